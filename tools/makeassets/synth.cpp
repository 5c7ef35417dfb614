// The synthesis kit of the generated sounds and music; see synth.h.
#include "synth.h"

#include <algorithm>

namespace synth {

// Must run before Process has any filtering effect, because the coefficients start at 0. The state
// s1 and s2 is left alone, so the cutoff can be changed between samples. The upper clamp stays
// below half the sample rate, where the tangent would grow without bound.
void Svf::Set(double cutoff, double q) {
    const double g = std::tan(Pi * std::clamp(cutoff, 10.0, 0.49 * Rate) / Rate);
    k = 1 / q;
    a1 = 1 / (1 + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
}

// Solves the band and low outputs for the current sample directly from the two stored states, then
// moves each state to twice the new output minus its old value. The outputs satisfy x = high + k *
// band + low.
void Svf::Process(double x) {
    const double v3 = x - s2;
    const double v1 = a1 * s1 + a2 * v3;
    const double v2 = s2 + a2 * s1 + a3 * v3;
    s1 = 2 * v1 - s1;
    s2 = 2 * v2 - s2;
    low = v2;
    band = v1;
    high = x - k * v1 - v2;
}

// Both branches equal 1 at t == attack, so the join has no step. With attack 0 the rising branch
// is never reached, which avoids a division by zero.
double AttackDecay(double t, double attack, double decay) {
    if (t < 0) return 0;
    if (t < attack) return 0.5 - 0.5 * std::cos(Pi * t / attack);
    return std::exp(-(t - attack) / decay);
}

// A ramp of length 0 never enters its branch, so it is a hard edge and divides by nothing. If the
// ramps overlap, the rising one takes precedence.
double Window(double t, double start, double end, double rampIn, double rampOut) {
    if (t <= start || t >= end) return 0;
    if (t < start + rampIn) return 0.5 - 0.5 * std::cos(Pi * (t - start) / rampIn);
    if (t > end - rampOut) return 0.5 - 0.5 * std::cos(Pi * (end - t) / rampOut);
    return 1;
}

void AddMode(Buffer& out, double start, double freq, double amp, double decay, double attack, bool wrap) {
    if (out.empty()) return;
    const size_t first = Samples(start);
    // A wrapped mode may run round the buffer more than once (a loop shorter than the ring).
    const size_t ring = Samples(decay * 9 + attack);
    // The inner min keeps the unsigned subtraction from wrapping round when the mode starts past
    // the end; the length is then 0.
    const size_t length = wrap ? ring : std::min(ring, out.size() - std::min(first, out.size()));
    // The sine and the decay advance by rotation and multiplication, one step per sample.
    const double w = TwoPi * freq / Rate, cw = std::cos(w), sw = std::sin(w);
    const double fall = std::exp(-1.0 / (decay * Rate));
    const size_t onset = std::max<size_t>(1, Samples(attack));
    double c = 1, s = 0, level = amp;
    for (size_t i = 0; i < length; i++) {
        size_t at = first + i;
        if (wrap) at %= out.size();
        const double shape = i < onset ? 0.5 - 0.5 * std::cos(Pi * static_cast<double>(i) / onset) : 1.0;
        out[at] += static_cast<float>(level * shape * s);
        // The new cosine is held aside because the next line still needs the old one.
        const double nc = c * cw - s * sw;
        s = s * cw + c * sw;
        c = nc;
        // The level stays at amp during the onset, so the decay begins only once the rise is
        // complete.
        if (i >= onset) level *= fall;
    }
}

// Sums the harmonics over one period, then scales the largest magnitude to 1, so only the ratios
// between the amplitudes matter.
Wavetable::Wavetable(const std::vector<double>& harmonics) : table(Size + 1) {
    double peak = 0;
    for (int i = 0; i < Size; i++) {
        double v = 0;
        for (size_t h = 0; h < harmonics.size(); h++)
            v += harmonics[h] * std::sin(TwoPi * static_cast<double>(h + 1) * i / Size);
        table[static_cast<size_t>(i)] = static_cast<float>(v);
        peak = std::max(peak, std::fabs(v));
    }
    for (float& v : table)
        v = static_cast<float>(v / peak);
    // The extra entry lets interpolation from the last sample read i + 1. It is copied after
    // scaling so that the wave closes exactly.
    table[Size] = table[0];
}

Reverb::Reverb(double roomSize, double damping) : feedback_(roomSize), damping_(damping) {
    static constexpr int CombLengths[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    static constexpr int AllPassLengths[4] = {556, 441, 341, 225};
    constexpr int Spread = 23;
    // Lengths are in samples and differ between combs, so their echoes do not fall together. The
    // first comb has 1116 on the left and 1139 on the right.
    for (int side = 0; side < 2; side++) {
        for (int i = 0; i < 8; i++)
            combs_[side][i].line.assign(static_cast<size_t>(CombLengths[i] + side * Spread), 0.0);
        for (int i = 0; i < 4; i++)
            allpasses_[side][i].line.assign(static_cast<size_t>(AllPassLengths[i] + side * Spread), 0.0);
    }
}

// Each side runs its own input through eight parallel combs and then four all-passes in series.
// The output holds no direct input, so a caller who wants the dry sound must mix it in.
void Reverb::Process(double inL, double inR, double* outL, double* outR) {
    const double input[2] = {inL, inR};
    double output[2];
    for (int side = 0; side < 2; side++) {
        const double in = input[side] * 0.015;
        double sum = 0;
        for (Comb& comb : combs_[side]) {
            const double y = comb.line[comb.at];
            // This low-pass sits inside the feedback loop, so highs die sooner on each pass. With
            // damping from 0 up to 1, the tail fades as long as roomSize is below 1.
            comb.store = y * (1 - damping_) + comb.store * damping_;
            comb.line[comb.at] = in + comb.store * feedback_;
            if (++comb.at == comb.line.size()) comb.at = 0;
            sum += y;
        }
        for (AllPass& pass : allpasses_[side]) {
            const double delayed = pass.line[pass.at];
            // The old value was read first, giving a delay of the full line length; sum must
            // remain the stage's input until the last line.
            pass.line[pass.at] = sum + delayed * 0.5;
            if (++pass.at == pass.line.size()) pass.at = 0;
            sum = delayed - sum;
        }
        output[side] = sum;
    }
    *outL = output[0];
    *outR = output[1];
}

void MakeLoop(Buffer& x, size_t fade) {
    // A buffer this short is left as it is, at its full length.
    if (fade == 0 || x.size() <= 2 * fade) return;
    // With 1000 samples and fade 100, samples 900 to 999 are mixed into 0 to 99. Sample 899 is
    // then followed by a near copy of the old 900, its natural successor.
    const size_t body = x.size() - fade;
    for (size_t i = 0; i < fade; i++) {
        const double a = (static_cast<double>(i) + 0.5) / fade * (Pi / 2);
        x[i] = static_cast<float>(x[i] * std::sin(a) + x[body + i] * std::cos(a));
    }
    x.resize(body);
}

void FadeEdges(Buffer& x, double fadeIn, double fadeOut) {
    // Fades longer than the sound are cut to its length; where the two overlap, both gains apply.
    const size_t in = std::min(Samples(fadeIn), x.size()), out = std::min(Samples(fadeOut), x.size());
    for (size_t i = 0; i < in; i++)
        x[i] *= static_cast<float>(0.5 - 0.5 * std::cos(Pi * static_cast<double>(i) / in));
    for (size_t i = 0; i < out; i++)
        x[x.size() - 1 - i] *= static_cast<float>(0.5 - 0.5 * std::cos(Pi * static_cast<double>(i) / out));
}

void Normalise(Buffer& x, double peak) {
    float largest = 0;
    for (float v : x)
        largest = std::max(largest, std::fabs(v));
    // An empty or silent buffer is left alone, as there is nothing to scale by.
    if (largest <= 0) return;
    const float scale = static_cast<float>(peak / largest);
    for (float& v : x)
        v *= scale;
}

} // namespace synth
