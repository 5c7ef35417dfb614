// The sound effects: every file of the game's sound-slot table, written as mono Ogg Vorbis into
// config/audio/sounds/. Each effect is synthesised from noise, filters and struck modes: the
// four placing families differ in material (a soft thud, a plastic click, a hard knock, a metal
// clank), the breathing, heartbeat and jet-running sounds are seamless loops, and the airlock
// sound also serves, played sixteen times faster, as the click of a glove grabbing the hull.
// Deterministic: every run writes the same files. Depends on the synthesis kit and the Ogg writer.
#include "generators.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "ogg_writer.h"
#include "synth.h"

namespace {

using namespace synth;

// A buffer of the given length in seconds.
Buffer Silence(double seconds) {
    return Buffer(Samples(seconds), 0.0f);
}

// Adds noise shaped by an envelope and a band-pass whose centre may move:
// envelope(t) and centre(t) are evaluated per sample, q is the band's quality.
void AddNoiseBand(Buffer& out, Random& random, double q, const std::function<double(double)>& envelope,
                  const std::function<double(double)>& centre, double amp) {
    Svf band;
    for (size_t i = 0; i < out.size(); i++) {
        const double t = static_cast<double>(i) / Rate;
        const double e = envelope(t);
        if ((i & 15) == 0) band.Set(centre(t), q);
        band.Process(random.Signed());
        out[i] += static_cast<float>(amp * e * band.band);
    }
}

// A short filtered noise strike: the contact noise at the start of a hit.
void AddStrike(Buffer& out, Random& random, double start, double centre, double q, double decay, double amp) {
    Svf band;
    band.Set(centre, q);
    const size_t first = Samples(start),
                 length = std::min(out.size() - std::min(first, out.size()), Samples(decay * 8));
    for (size_t i = 0; i < length; i++) {
        band.Process(random.Signed());
        out[first + i] +=
            static_cast<float>(amp * AttackDecay(static_cast<double>(i) / Rate, 0.0007, decay) * band.band);
    }
}

// A tone whose frequency glides exponentially from f0 to f1 over glide seconds, with harmonic
// amplitudes and an attack-decay envelope; starts at the given time.
void AddGlide(Buffer& out, double start, double length, double f0, double f1, double glide,
              const std::vector<double>& harmonics, double attack, double decay, double amp) {
    const size_t first = Samples(start),
                 n = std::min(Samples(length), out.size() - std::min(first, out.size()));
    double phase = 0;
    for (size_t i = 0; i < n; i++) {
        const double t = static_cast<double>(i) / Rate;
        const double f = t < glide ? f0 * std::pow(f1 / f0, t / glide) : f1;
        phase += f / Rate;
        double v = 0;
        for (size_t h = 0; h < harmonics.size(); h++)
            v += harmonics[h] * std::sin(TwoPi * phase * static_cast<double>(h + 1));
        out[first + i] += static_cast<float>(amp * AttackDecay(t, attack, decay) * v);
    }
}

// Soft saturation, for a little warmth and audible harmonics on low sounds.
void Saturate(Buffer& x, double drive) {
    const double norm = std::tanh(drive);
    for (float& v : x)
        v = static_cast<float>(std::tanh(drive * v) / norm);
}

// A gentle low-pass over a whole buffer (the helmet and the hull damp the highest frequencies).
void Darken(Buffer& x, double cutoff) {
    Svf low;
    low.Set(cutoff, 0.707);
    for (float& v : x) {
        low.Process(v);
        v = static_cast<float>(low.low);
    }
}

// --- Impacts and interface -----------------------------------------------------------------

Buffer Impact() {
    Buffer x = Silence(0.9);
    Random random{101};
    AddGlide(x, 0, 0.9, 95, 48, 0.12, {1, 0.35, 0.12}, 0.002, 0.22, 0.9);
    AddStrike(x, random, 0, 700, 0.8, 0.06, 2.2);
    AddStrike(x, random, 0.012, 2400, 1.2, 0.02, 1.0);
    for (auto [f, a, d] :
         {std::tuple{173.0, 0.30, 0.32}, {389.0, 0.22, 0.22}, {731.0, 0.12, 0.15}, {1187.0, 0.06, 0.09}})
        AddMode(x, 0.004, f, a, d);
    Saturate(x, 1.6);
    FadeEdges(x, 0, 0.08);
    Normalise(x, 0.85);
    return x;
}

// The GUI button press: a short, bright two-tone tick.
Buffer Switch() {
    Buffer x = Silence(0.12);
    Random random{102};
    AddMode(x, 0, 1760, 0.6, 0.018, 0.0008);
    AddMode(x, 0.0005, 2637, 0.35, 0.010, 0.0008);
    AddMode(x, 0, 880, 0.25, 0.025, 0.001);
    AddStrike(x, random, 0, 5200, 1.5, 0.0015, 0.6);
    FadeEdges(x, 0, 0.03);
    Normalise(x, 0.7);
    return x;
}

// Refusal: two soft descending tones.
Buffer No() {
    Buffer x = Silence(0.42);
    const std::vector<double> tone = {1, 0.0, 0.22, 0.0, 0.08};
    AddGlide(x, 0.0, 0.16, NoteHz(71), NoteHz(71), 0, tone, 0.006, 0.09, 0.8);
    AddGlide(x, 0.15, 0.27, NoteHz(66), NoteHz(65.6), 0.2, tone, 0.006, 0.12, 0.8);
    Darken(x, 3500);
    FadeEdges(x, 0.002, 0.06);
    Normalise(x, 0.75);
    return x;
}

// --- Breathing and heartbeats (loops) ----------------------------------------------------

// One breath cycle through the helmet: an inhale and an exhale of shaped noise with moving
// formants, over a faint steady hiss of the suit's air; length is the cycle in seconds.
Buffer Breathing(double cycle, double inhale, double exhale, double gap, uint64_t seed, double effort) {
    const double fade = 0.25;
    Buffer x = Silence(cycle + fade);
    Random random{seed};
    auto breath = [&](double start, double length, double lowHz, double highHz, double amp) {
        auto envelope = [=](double t) {
            const double u = (t - start) / length;
            if (u <= 0 || u >= 1) return 0.0;
            return std::pow(std::sin(Pi * std::pow(u, 0.7)), 2.0);
        };
        auto moving = [=](double base) {
            return [=](double t) { return base * (1 + 0.15 * std::clamp((t - start) / length, 0.0, 1.0)); };
        };
        AddNoiseBand(x, random, 1.4, envelope, moving(lowHz), amp);
        AddNoiseBand(x, random, 2.2, envelope, moving(highHz), amp * 0.55);
    };
    breath(0.05, inhale, 650, 1900, 0.9 * effort);
    breath(0.05 + inhale + gap, exhale, 480, 1350, 0.7 * effort);
    // The suit's air supply, steady under the breath; the loop's cross-fade hides its seam.
    AddNoiseBand(
        x, random, 0.5, [](double) { return 1.0; }, [](double) { return 2600.0; }, 0.035);
    Darken(x, 3800);
    MakeLoop(x, Samples(fade));
    Normalise(x, 0.8);
    return x;
}

// One heartbeat at the given rate, drawn into a circular buffer of exactly one beat, so that the
// loop repeats without a seam: the low "lub" and the softer, higher "dub".
Buffer Heartbeat(double bpm, uint64_t seed) {
    const double period = 60.0 / bpm;
    Buffer x(Samples(period), 0.0f);
    Random random{seed};
    const double dub = 0.12 + 0.16 * period;
    for (auto [at, f, amp, decay] : {std::tuple{0.0, 52.0, 1.0, 0.075},
                                     {0.004, 83.0, 0.45, 0.05},
                                     {dub, 64.0, 0.7, 0.06},
                                     {dub + 0.003, 101.0, 0.3, 0.04}}) {
        AddMode(x, at, f, amp, decay, 0.012, true);
        AddMode(x, at, f * 2.02, amp * 0.18, decay * 0.6, 0.01, true);
    }
    // A muffled thump of tissue with each sound.
    Buffer thump(x.size(), 0.0f);
    for (double at : {0.0, dub}) {
        Svf low;
        low.Set(180, 0.7);
        for (size_t i = 0; i < Samples(0.09); i++) {
            low.Process(random.Signed());
            thump[(Samples(at) + i) % thump.size()] +=
                static_cast<float>(0.9 * AttackDecay(static_cast<double>(i) / Rate, 0.008, 0.02) * low.low);
        }
    }
    for (size_t i = 0; i < x.size(); i++)
        x[i] += thump[i];
    Saturate(x, 2.0);
    Normalise(x, 0.85);
    return x;
}

// --- Lasers ------------------------------------------------------------------------------

Buffer Laser1() {
    Buffer x = Silence(0.34);
    AddGlide(x, 0, 0.34, 2600, 240, 0.22, {1, 0.0, 0.3, 0.0, 0.1}, 0.002, 0.11, 0.9);
    FadeEdges(x, 0, 0.05);
    Normalise(x, 0.8);
    return x;
}

// A heavier blaster: detuned buzzing sweeps with a burst of noise.
Buffer Laser2() {
    Buffer x = Silence(0.5);
    Random random{112};
    std::vector<double> buzz;
    for (int h = 1; h <= 12; h++)
        buzz.push_back(1.0 / h);
    AddGlide(x, 0, 0.5, 1100, 130, 0.3, buzz, 0.003, 0.14, 0.6);
    AddGlide(x, 0, 0.5, 1135, 124, 0.32, buzz, 0.003, 0.13, 0.5);
    AddStrike(x, random, 0, 3000, 0.7, 0.03, 1.5);
    Darken(x, 7000);
    FadeEdges(x, 0, 0.08);
    Normalise(x, 0.8);
    return x;
}

// A short zap: a high tone ring-modulated by a falling low one.
Buffer Laser3() {
    Buffer x = Silence(0.24);
    double carrier = 0, modulator = 0;
    for (size_t i = 0; i < x.size(); i++) {
        const double t = static_cast<double>(i) / Rate;
        carrier += 3100 * std::pow(0.5, t / 0.15) / Rate;
        modulator += (180 + 900 * std::exp(-t / 0.03)) / Rate;
        x[i] = static_cast<float>(AttackDecay(t, 0.0015, 0.05) * std::sin(TwoPi * carrier) *
                                  (0.6 + 0.4 * std::sin(TwoPi * modulator)));
    }
    FadeEdges(x, 0, 0.04);
    Normalise(x, 0.75);
    return x;
}

// --- Placing blocks ----------------------------------------------------------------------

// Soft or organic materials: a low, muffled thud with no ring.
Buffer PlaceSoft() {
    Buffer x = Silence(0.26);
    Random random{121};
    AddGlide(x, 0, 0.26, 120, 68, 0.06, {1, 0.2}, 0.004, 0.055, 0.9);
    Buffer noise = Silence(0.26);
    AddStrike(noise, random, 0, 380, 0.6, 0.035, 2.0);
    for (size_t i = 0; i < x.size(); i++)
        x[i] += noise[i];
    Darken(x, 900);
    FadeEdges(x, 0, 0.06);
    Normalise(x, 0.85);
    return x;
}

// Medium or plastic materials: a light, hollow click.
Buffer PlaceMedium() {
    Buffer x = Silence(0.16);
    Random random{122};
    AddStrike(x, random, 0, 3200, 1.0, 0.003, 1.2);
    for (auto [f, a, d] :
         {std::tuple{1240.0, 0.5, 0.022}, {2910.0, 0.35, 0.014}, {4130.0, 0.2, 0.009}, {330.0, 0.45, 0.03}})
        AddMode(x, 0, f, a, d, 0.0006);
    FadeEdges(x, 0, 0.03);
    Normalise(x, 0.8);
    return x;
}

// Hard, ceramic, stone or crystal materials: a dry knock with a short woody body.
Buffer PlaceHard() {
    Buffer x = Silence(0.3);
    Random random{123};
    AddStrike(x, random, 0, 1900, 0.9, 0.006, 1.6);
    for (auto [f, a, d] :
         {std::tuple{262.0, 0.8, 0.07}, {613.0, 0.5, 0.05}, {1047.0, 0.3, 0.035}, {1633.0, 0.16, 0.025}})
        AddMode(x, 0, f, a, d, 0.0008);
    Saturate(x, 1.3);
    FadeEdges(x, 0, 0.05);
    Normalise(x, 0.85);
    return x;
}

// Metal, magnetic or tech materials: a ringing clank of inharmonic plate modes, each a slowly
// beating pair, struck twice as the block settles.
Buffer PlaceMetal() {
    Buffer x = Silence(0.95);
    Random random{124};
    const std::tuple<double, double, double> modes[] = {{421, 0.55, 0.32},  {1162, 0.45, 0.26},
                                                        {1743, 0.3, 0.22},  {2274, 0.3, 0.18},
                                                        {3160, 0.18, 0.12}, {4410, 0.1, 0.08}};
    for (double hit : {0.0, 0.034}) {
        const double strength = hit == 0 ? 1.0 : 0.4;
        AddStrike(x, random, hit, 3600, 1.1, 0.004, 1.3 * strength);
        for (auto [f, a, d] : modes) {
            AddMode(x, hit, f, a * strength, d, 0.0006);
            AddMode(x, hit, f * 1.0035, a * 0.6 * strength, d * 0.9, 0.0006);
        }
    }
    FadeEdges(x, 0, 0.15);
    Normalise(x, 0.85);
    return x;
}

// --- Suit jets ---------------------------------------------------------------------------

// The running jet: a steady hiss over a rumble, with a slow swell of whole cycles in the loop.
// start and stop shape the same noise for the start and stop sounds: level(t) and bright(t)
// give the level and the hiss's band centre.
Buffer JetNoise(double seconds, uint64_t seed, const std::function<double(double)>& level,
                const std::function<double(double)>& bright) {
    Buffer x = Silence(seconds);
    Random random{seed};
    Svf hiss, rumble;
    rumble.Set(140, 0.8);
    for (size_t i = 0; i < x.size(); i++) {
        const double t = static_cast<double>(i) / Rate;
        if ((i & 15) == 0) hiss.Set(bright(t), 0.55);
        const double n = random.Signed();
        hiss.Process(n);
        rumble.Process(n);
        x[i] = static_cast<float>(level(t) * (0.55 * hiss.band + 0.8 * rumble.low));
    }
    return x;
}

constexpr double JetLoopSeconds = 2.0;

Buffer JetStart() {
    Buffer x = JetNoise(
        0.7, 131, [](double t) { return std::min(1.0, 0.15 + t / 0.3) * Window(t, 0, 0.7, 0.004, 0.1); },
        [](double t) { return 400 + 1000 * std::min(1.0, t / 0.35); });
    Random random{132};
    AddStrike(x, random, 0, 1500, 1.2, 0.01, 0.5);
    Normalise(x, 0.6);
    return x;
}

Buffer JetLoop() {
    const double fade = 0.3;
    Buffer x = JetNoise(
        JetLoopSeconds + fade, 133,
        [](double t) { return 1.0 + 0.08 * std::sin(TwoPi * 3 * t / JetLoopSeconds); },
        [](double t) { return 1400 + 120 * std::sin(TwoPi * 2 * t / JetLoopSeconds); });
    MakeLoop(x, Samples(fade));
    Normalise(x, 0.6);
    return x;
}

Buffer JetStop() {
    Buffer x = JetNoise(
        0.65, 134, [](double t) { return std::exp(-t / 0.12) * Window(t, 0, 0.65, 0.01, 0.1); },
        [](double t) { return 300 + 1100 * std::exp(-t / 0.15); });
    Random random{135};
    AddStrike(x, random, 0.02, 900, 1.4, 0.02, 0.4);
    Normalise(x, 0.55);
    return x;
}

// --- Airlocks ----------------------------------------------------------------------------

// The door seal's clunk followed by the hiss of air equalising. Played sixteen times faster it
// is the short tick of a glove grabbing the hull.
Buffer Airlock1() {
    Buffer x = Silence(1.8);
    Random random{141};
    for (auto [f, a, d] :
         {std::tuple{88.0, 0.9, 0.16}, {207.0, 0.55, 0.11}, {331.0, 0.35, 0.08}, {612.0, 0.2, 0.05}})
        AddMode(x, 0, f, a, d, 0.001);
    AddStrike(x, random, 0, 1200, 0.9, 0.012, 1.4);
    AddNoiseBand(
        x, random, 0.7,
        [](double t) { return AttackDecay(t - 0.12, 0.08, 0.45) * Window(t, 0, 1.8, 0.01, 0.3); },
        [](double t) { return 5200 - 1800 * std::min(1.0, t / 1.6); }, 0.55);
    Saturate(x, 1.2);
    Normalise(x, 0.85);
    return x;
}

// The sliding door: a servo's rising hum, then the end stop's clunk and a short sigh of air.
Buffer Airlock2() {
    Buffer x = Silence(2.3);
    Random random{142};
    std::vector<double> motor;
    for (int h = 1; h <= 10; h++)
        motor.push_back((h % 2 ? 1.0 : 0.5) / h);
    double phase = 0;
    std::vector<double> hum(x.size());
    for (size_t i = 0; i < x.size(); i++) {
        const double t = static_cast<double>(i) / Rate;
        phase += (105 + 30 * std::min(1.0, t / 1.2) + 2 * std::sin(TwoPi * 6 * t)) / Rate;
        double v = 0;
        for (size_t h = 0; h < motor.size(); h++)
            v += motor[h] * std::sin(TwoPi * phase * static_cast<double>(h + 1));
        hum[i] = 0.22 * Window(t, 0.02, 1.5, 0.15, 0.08) * v;
    }
    Svf low;
    low.Set(1600, 0.9);
    for (size_t i = 0; i < x.size(); i++) {
        low.Process(hum[i]);
        x[i] += static_cast<float>(low.low);
    }
    for (auto [f, a, d] : {std::tuple{95.0, 0.9, 0.14}, {228.0, 0.5, 0.1}, {517.0, 0.25, 0.06}})
        AddMode(x, 1.5, f, a, d, 0.001);
    AddStrike(x, random, 1.5, 1400, 0.9, 0.01, 1.2);
    AddNoiseBand(
        x, random, 0.8, [](double t) { return AttackDecay(t - 1.55, 0.05, 0.2); },
        [](double) { return 3800.0; }, 0.35);
    Saturate(x, 1.2);
    FadeEdges(x, 0.01, 0.15);
    Normalise(x, 0.85);
    return x;
}

// A living door: a wet, wobbling squelch with little bubbles, closing with a soft low thump.
Buffer OrganicAirlock() {
    Buffer x = Silence(1.4);
    Random random{151};
    AddNoiseBand(
        x, random, 3.0,
        [](double t) { return Window(t, 0, 1.15, 0.2, 0.35) * (0.7 + 0.3 * std::sin(TwoPi * 5 * t)); },
        [](double t) {
            return 300 + 550 * std::sin(Pi * std::min(1.0, t / 1.1)) + 80 * std::sin(TwoPi * 5 * t);
        },
        1.4);
    for (int i = 0; i < 7; i++) {
        const double at = 0.1 + 0.14 * i + 0.04 * random.Uniform(), f = 220 + 260 * random.Uniform();
        AddGlide(x, at, 0.05, f, f * 2.4, 0.03, {1}, 0.002, 0.012, 0.25);
    }
    AddGlide(x, 1.1, 0.3, 90, 55, 0.1, {1, 0.25}, 0.01, 0.07, 0.8);
    Darken(x, 2500);
    FadeEdges(x, 0.01, 0.1);
    Normalise(x, 0.8);
    return x;
}

struct Effect {
    const char* file;
    Buffer (*make)();
};

Buffer SlowBreathing() {
    return Breathing(4.8, 1.7, 2.2, 0.35, 161, 0.8);
}
Buffer FastBreathing() {
    return Breathing(1.6, 0.6, 0.75, 0.08, 162, 1.0);
}
Buffer Heart1() {
    return Heartbeat(60, 171);
}
Buffer Heart2() {
    return Heartbeat(78, 172);
}
Buffer Heart3() {
    return Heartbeat(96, 173);
}
Buffer Heart4() {
    return Heartbeat(118, 174);
}
Buffer Heart5() {
    return Heartbeat(142, 175);
}

// Every file of the sound-slot table.
constexpr Effect Effects[] = {
    {"impact.ogg", Impact},
    {"switch.ogg", Switch},
    {"slowbreathing.ogg", SlowBreathing},
    {"fastbreathing.ogg", FastBreathing},
    {"heart1.ogg", Heart1},
    {"heart2.ogg", Heart2},
    {"heart3.ogg", Heart3},
    {"heart4.ogg", Heart4},
    {"heart5.ogg", Heart5},
    {"laser1.ogg", Laser1},
    {"laser2.ogg", Laser2},
    {"laser3.ogg", Laser3},
    {"placesoft.ogg", PlaceSoft},
    {"placemedium.ogg", PlaceMedium},
    {"placehard.ogg", PlaceHard},
    {"placemetal.ogg", PlaceMetal},
    {"suitjet1.ogg", JetStart},
    {"suitjet2.ogg", JetLoop},
    {"suitjet3.ogg", JetStop},
    {"airlock1.ogg", Airlock1},
    {"airlock2.ogg", Airlock2},
    {"no.ogg", No},
    {"organicairlock.ogg", OrganicAirlock},
};

} // namespace

int GenerateSounds(const std::string& sourceDir) {
    std::vector<OggPiece> pieces;
    for (const Effect& effect : Effects)
        pieces.push_back({effect.file, effect.file, effect.make});
    return WriteOggFolder(sourceDir, "config/audio/sounds", pieces, 1, Rate, 0.5f);
}
