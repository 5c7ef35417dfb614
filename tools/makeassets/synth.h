// A small synthesis kit for the generated sounds and music: a fixed random generator, filters,
// envelopes, struck modes, band-limited wavetable oscillators, a stereo reverb and the finishing
// steps (seamless loops, edge fades, peak normalisation). Everything is plain arithmetic on
// doubles, so the same program always makes the same samples. Depends on the standard library.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace synth {

inline constexpr int Rate = 44100;
inline constexpr double Pi = 3.14159265358979323846;
inline constexpr double TwoPi = 2 * Pi;

using Buffer = std::vector<float>;

// The number of samples in a span of seconds.
inline size_t Samples(double seconds) {
    return seconds <= 0 ? 0 : static_cast<size_t>(seconds * Rate + 0.5);
}
// The frequency of a MIDI note number (69 is A4, 440 Hz).
inline double NoteHz(double midi) {
    return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0);
}

// splitmix64: a fixed generator, so no sound depends on the platform's library.
struct Random {
    uint64_t state;
    uint64_t Next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // In [0, 1).
    double Uniform() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
    // In [-1, 1).
    double Signed() { return 2 * Uniform() - 1; }
};

// A state-variable filter (trapezoidal integration): stable under fast cutoff changes, with
// low-, band- and high-pass outputs at once.
struct Svf {
    double s1 = 0, s2 = 0, k = 1, a1 = 0, a2 = 0, a3 = 0;
    double low = 0, band = 0, high = 0;
    void Set(double cutoff, double q);
    void Process(double x);
};

// A one-pole low-pass, for smoothing and gentle darkening.
struct OnePole {
    double z = 0, a = 0;
    void Set(double cutoff) { a = 1 - std::exp(-TwoPi * cutoff / Rate); }
    double Process(double x) { return z += a * (x - z); }
};

// Raised-cosine rise over attack seconds, then an exponential fall with time constant decay.
double AttackDecay(double t, double attack, double decay);
// 0 before start and after end, 1 in between, with raised-cosine ramps of the given lengths.
double Window(double t, double start, double end, double rampIn, double rampOut);

// Adds a struck mode (a decaying sine with a short raised-cosine onset) into out, starting at
// the given time. With wrap set the tail continues at the buffer's start, for loops.
void AddMode(Buffer& out, double start, double freq, double amp, double decay, double attack = 0.0015,
             bool wrap = false);

// One period of a band-limited wave with the given harmonic amplitudes (index 0 = fundamental),
// read with linear interpolation. Phase runs from 0 to 1.
struct Wavetable {
    static constexpr int Size = 4096;
    std::vector<float> table;
    explicit Wavetable(const std::vector<double>& harmonics);
    float operator()(double phase) const {
        double p = (phase - std::floor(phase)) * Size;
        int i = static_cast<int>(p);
        float f = static_cast<float>(p - i);
        return table[static_cast<size_t>(i)] * (1 - f) + table[static_cast<size_t>(i + 1)] * f;
    }
};

// A stereo reverb after Schroeder and Moorer: eight damped combs and four all-passes per side,
// the right side's delays spread from the left's.
class Reverb {
  public:
    Reverb(double roomSize, double damping);
    void Process(double inL, double inR, double* outL, double* outR);

  private:
    struct Comb {
        std::vector<double> line;
        size_t at = 0;
        double store = 0;
    };
    struct AllPass {
        std::vector<double> line;
        size_t at = 0;
    };
    double feedback_, damping_;
    Comb combs_[2][8];
    AllPass allpasses_[2][4];
};

// Turns a buffer into a seamless loop: its last fade samples are blended (equal power) into its
// first ones and then dropped, so the end runs on into the start without a step.
void MakeLoop(Buffer& x, size_t fade);
// Raised-cosine fade-in and fade-out at the edges, so a sound starts and ends at rest.
void FadeEdges(Buffer& x, double fadeIn, double fadeOut);
// Scales the buffer so that its largest magnitude is peak.
void Normalise(Buffer& x, double peak);

} // namespace synth
