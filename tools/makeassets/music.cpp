// The music: three calm ambient pieces for drifting through space, written as stereo Ogg Vorbis
// into config/audio/music/ (the theme, which the game plays first, and two more). Each piece is
// composed here as chords, arpeggios and melodies in one key, and played by a small studio:
// slow detuned pads through moving low-pass filters, a soft sine bass, plucked arpeggios through
// a ping-pong echo, FM bells and a breath of filtered air, all sent into a stereo reverb.
// Deterministic: every run writes the same files. Depends on the synthesis kit and the Ogg writer.
#include "generators.h"

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "ogg_writer.h"
#include "synth.h"

namespace {

using namespace synth;

// The file name of the theme: the game looks for this name in its music folder.
constexpr const char* ThemeFile = "theme.ogg";

// A warm, saw-like wave with its upper harmonics rolled off, and a hollow one of odd harmonics.
const Wavetable& WarmWave() {
    static const Wavetable wave([] {
        std::vector<double> h;
        for (int n = 1; n <= 20; n++)
            h.push_back(std::exp(-(n - 1) / 6.0) / n);
        return h;
    }());
    return wave;
}
const Wavetable& SineWave() {
    static const Wavetable wave({1.0});
    return wave;
}
const Wavetable& HollowWave() {
    static const Wavetable wave([] {
        std::vector<double> h;
        for (int n = 1; n <= 19; n++)
            h.push_back(n % 2 ? std::pow(n, -1.4) : 0.08 / n);
        return h;
    }());
    return wave;
}

// The buses of one piece: dry, reverb send and echo send, each stereo.
class Studio {
  public:
    explicit Studio(double seconds) : n_(Samples(seconds)) {
        for (Buffer* b : {&dryL_, &dryR_, &verbL_, &verbR_, &echoL_, &echoR_})
            b->assign(n_, 0.0f);
    }

    // A pad chord: each note two slightly detuned oscillators, the notes spread across the
    // speakers in two groups, each group through a low-pass that breathes slowly; the chord swells
    // in over attack seconds and fades over release seconds after length.
    void Pad(double start, double length, const std::vector<int>& notes, double amp, double brightness,
             double spread, bool hollow, uint64_t seed) {
        Random random{seed};
        const double attack = std::min(2.5, length * 0.4), release = 3.0;
        const size_t n = Samples(length + release);
        std::vector<double> left(n), right(n);
        const Wavetable& warm = WarmWave();
        const Wavetable& odd = HollowWave();
        struct Voice {
            double phase[2], step[2];
            bool hollow;
        };
        std::vector<Voice> voices;
        double lowest = 1e9;
        for (size_t v = 0; v < notes.size(); v++) {
            const double f = NoteHz(notes[v]);
            lowest = std::min(lowest, f);
            voices.push_back({{random.Uniform(), random.Uniform()},
                              {f * std::pow(2.0, 5.0 / 1200) / Rate, f * std::pow(2.0, -6.0 / 1200) / Rate},
                              hollow && v % 2 == 1});
        }
        const double lfoRate = 0.07 + 0.05 * random.Uniform(), lfoPhase = random.Uniform();
        Svf lowL, lowR;
        const double scale = amp / 2;
        for (size_t i = 0; i < n; i++) {
            const double t = static_cast<double>(i) / Rate;
            if ((i & 31) == 0) {
                const double sweep = 1 + 0.35 * std::sin(TwoPi * (lfoRate * t + lfoPhase));
                const double cutoff = std::min(lowest * 2.5 * brightness * sweep, 9000.0);
                lowL.Set(cutoff, 0.9);
                lowR.Set(cutoff * 1.07, 0.9);
            }
            double sum[2] = {0, 0};
            for (size_t v = 0; v < voices.size(); v++) {
                Voice& voice = voices[v];
                const Wavetable& wave = voice.hollow ? odd : warm;
                voice.phase[0] += voice.step[0];
                voice.phase[1] += voice.step[1];
                if (voice.phase[0] >= 1) voice.phase[0] -= 1;
                if (voice.phase[1] >= 1) voice.phase[1] -= 1;
                sum[v % 2] += wave(voice.phase[0]) + wave(voice.phase[1]);
            }
            lowL.Process(sum[0]);
            lowR.Process(sum[1]);
            const double envelope = t < attack   ? 0.5 - 0.5 * std::cos(Pi * t / attack)
                                    : t < length ? 1.0
                                                 : 0.5 + 0.5 * std::cos(Pi * (t - length) / release);
            const double l = scale * envelope * lowL.low, r = scale * envelope * lowR.low;
            // Each group leans to its side; a little of it reaches the other.
            left[i] = l + (1 - spread) * r;
            right[i] = r + (1 - spread) * l;
        }
        PlaceStereo(left, right, start, 0.6, 0.9);
    }

    // A low sine bass with a touch of its octave, swelling slowly.
    void Bass(double start, double length, double midi, double amp) {
        const double f = NoteHz(midi), attack = 1.5, release = 2.5;
        std::vector<double> voice(Samples(length + release));
        const double w = TwoPi * f / Rate, cw = std::cos(w), sw = std::sin(w);
        double c = 1, s = 0;
        for (size_t i = 0; i < voice.size(); i++) {
            const double t = static_cast<double>(i) / Rate;
            const double envelope = t < attack   ? 0.5 - 0.5 * std::cos(Pi * t / attack)
                                    : t < length ? 1.0
                                                 : 0.5 + 0.5 * std::cos(Pi * (t - length) / release);
            // The fundamental by rotation; its octave is sin 2x = 2 sin x cos x.
            voice[i] = amp * envelope * (s + 0.36 * s * c);
            const double nc = c * cw - s * sw;
            s = s * cw + c * sw;
            c = nc;
        }
        Place(voice, start, 0, 1.0, 1.0, 0.3, 0.0);
    }

    // A plucked note: a few harmonics, the higher ones dying sooner, sent into the echo.
    void Pluck(double start, double midi, double amp, double pan, double decay) {
        Place(Voice(0, midi, decay), start, pan, amp, 0.7, 0.5, 0.45);
    }

    // A soft FM bell: the carrier modulated at 3.5 times its frequency, the brightness fading
    // faster than the tone.
    void Bell(double start, double midi, double amp, double pan, double decay) {
        Place(Voice(1, midi, decay), start, pan, amp, 0.55, 0.8, 0.25);
    }

    // A breath of air: filtered noise swelling and fading, slowly wandering between the speakers.
    void Air(double start, double length, double amp, double centre, uint64_t seed) {
        Random random{seed};
        std::vector<double> left(Samples(length)), right(Samples(length));
        Svf a, b;
        for (size_t i = 0; i < left.size(); i++) {
            const double t = static_cast<double>(i) / Rate;
            if ((i & 31) == 0) {
                a.Set(centre * (1 + 0.3 * std::sin(TwoPi * 0.05 * t)), 0.8);
                b.Set(centre * (1 + 0.3 * std::cos(TwoPi * 0.043 * t)), 0.8);
            }
            a.Process(random.Signed());
            b.Process(random.Signed());
            const double envelope = std::pow(std::sin(Pi * t / length), 2);
            left[i] = amp * envelope * a.band;
            right[i] = amp * envelope * b.band;
        }
        const size_t first = Samples(start);
        for (size_t i = 0; i < left.size() && first + i < n_; i++) {
            verbL_[first + i] += static_cast<float>(left[i]);
            verbR_[first + i] += static_cast<float>(right[i]);
            dryL_[first + i] += static_cast<float>(0.4 * left[i]);
            dryR_[first + i] += static_cast<float>(0.4 * right[i]);
        }
    }

    // Runs the echo into the reverb, the reverb into the mix, and returns the interleaved stereo
    // piece with its peak at peak.
    Buffer Mixdown(double echoSeconds, double echoFeedback, double room, double wet, double peak) {
        const size_t delay = Samples(echoSeconds);
        std::vector<double> lineL(delay, 0.0), lineR(delay, 0.0);
        OnePole toneL, toneR;
        toneL.Set(3500);
        toneR.Set(3500);
        size_t at = 0;
        Reverb reverb(room, 0.35);
        Buffer out(2 * n_);
        for (size_t i = 0; i < n_; i++) {
            // Ping-pong: each side's echo returns on the other side, a little darker each time.
            const double el = lineL[at], er = lineR[at];
            lineL[at] = echoL_[i] + toneR.Process(er) * echoFeedback;
            lineR[at] = echoR_[i] * 0.3 + toneL.Process(el) * echoFeedback;
            if (++at == delay) at = 0;
            double wl, wr;
            reverb.Process(verbL_[i] + 0.6 * el, verbR_[i] + 0.6 * er, &wl, &wr);
            out[2 * i] = static_cast<float>(dryL_[i] + 0.5 * el + wet * wl);
            out[2 * i + 1] = static_cast<float>(dryR_[i] + 0.5 * er + wet * wr);
        }
        // Start and end at rest.
        const size_t fadeIn = Samples(0.5), fadeOut = Samples(4.0);
        for (size_t i = 0; i < n_; i++) {
            double g = 1;
            if (i < fadeIn) g = 0.5 - 0.5 * std::cos(Pi * static_cast<double>(i) / fadeIn);
            if (n_ - i <= fadeOut) g *= 0.5 - 0.5 * std::cos(Pi * static_cast<double>(n_ - i) / fadeOut);
            out[2 * i] *= static_cast<float>(g);
            out[2 * i + 1] *= static_cast<float>(g);
        }
        Normalise(out, peak);
        return out;
    }

  private:
    // The sound of a plucked (kind 0) or bell (kind 1) note at unit level. Arpeggios repeat the
    // same few notes many times, so each note is rendered once and kept.
    const std::vector<double>& Voice(int kind, double midi, double decay) {
        const auto key = std::make_tuple(kind, midi, decay);
        auto found = voices_.find(key);
        if (found != voices_.end()) return found->second;
        return voices_[key] = kind == 0 ? RenderPluck(NoteHz(midi), decay) : RenderBell(NoteHz(midi), decay);
    }

    static std::vector<double> RenderPluck(double f, double decay) {
        std::vector<double> voice(Samples(decay * 5));
        const double weights[4] = {1.0, 0.32, 0.12, 0.05};
        const double onsetStep = 1.0 / static_cast<double>(Samples(0.004));
        for (int h = 0; h < 4; h++) {
            const double w = TwoPi * f * (h + 1) / Rate, fall = std::exp(-(1 + 0.8 * h) / (decay * Rate));
            const double cw = std::cos(w), sw = std::sin(w);
            double c = 1, s = 0, level = weights[h];
            for (size_t i = 0; i < voice.size() && level > 1e-4; i++) {
                voice[i] += level * std::min(1.0, static_cast<double>(i) * onsetStep) * s;
                const double nc = c * cw - s * sw;
                s = s * cw + c * sw;
                c = nc;
                level *= fall;
            }
        }
        return voice;
    }

    static std::vector<double> RenderBell(double f, double decay) {
        std::vector<double> voice(Samples(decay * 4.5));
        const Wavetable& sine = SineWave();
        const double indexFall = std::exp(-1.0 / (0.35 * Rate)), levelFall = std::exp(-1.0 / (decay * Rate));
        const size_t onset = Samples(0.004);
        double carrier = 0, modulator = 0, index = 1.8, level = 1;
        for (size_t i = 0; i < voice.size(); i++) {
            carrier += f / Rate;
            modulator += 3.5 * f / Rate;
            if (carrier >= 1) carrier -= 1;
            if (modulator >= 1) modulator -= 1;
            const double shape = i < onset ? 0.5 - 0.5 * std::cos(Pi * static_cast<double>(i) / onset) : 1.0;
            voice[i] = level * shape * sine(carrier + (0.25 + index) * sine(modulator) / TwoPi);
            index *= indexFall;
            if (i >= onset) level *= levelFall;
        }
        return voice;
    }

    // Adds a mono voice at start with the given gain, panned with constant power, into the dry,
    // reverb and echo buses.
    void Place(const std::vector<double>& voice, double start, double pan, double gain, double dry,
               double verb, double echo) {
        const double angle = (std::clamp(pan, -1.0, 1.0) + 1) * Pi / 4;
        const double l = std::cos(angle), r = std::sin(angle);
        const size_t first = Samples(start);
        for (size_t i = 0; i < voice.size() && first + i < n_; i++) {
            const double v = gain * voice[i];
            dryL_[first + i] += static_cast<float>(dry * l * v);
            dryR_[first + i] += static_cast<float>(dry * r * v);
            verbL_[first + i] += static_cast<float>(verb * l * v);
            verbR_[first + i] += static_cast<float>(verb * r * v);
            echoL_[first + i] += static_cast<float>(echo * l * v);
            echoR_[first + i] += static_cast<float>(echo * r * v);
        }
    }

    // Adds a stereo voice at start into the dry and reverb buses.
    void PlaceStereo(const std::vector<double>& left, const std::vector<double>& right, double start,
                     double dry, double verb) {
        const size_t first = Samples(start);
        for (size_t i = 0; i < left.size() && first + i < n_; i++) {
            dryL_[first + i] += static_cast<float>(dry * left[i]);
            dryR_[first + i] += static_cast<float>(dry * right[i]);
            verbL_[first + i] += static_cast<float>(verb * left[i]);
            verbR_[first + i] += static_cast<float>(verb * right[i]);
        }
    }

    size_t n_;
    Buffer dryL_, dryR_, verbL_, verbR_, echoL_, echoR_;
    std::map<std::tuple<int, double, double>, std::vector<double>> voices_;
};

// One chord of a progression: the pad's voicing, the bass note and the notes its arpeggio
// climbs through (MIDI numbers).
struct Chord {
    std::vector<int> pad;
    int bass;
    std::vector<int> arp;
};

// A melody note: its beat from the start of a cycle of the progression, its pitch and its
// length in beats.
struct Note {
    double beat;
    int midi;
    double beats;
};

// Pads and bass for the first count chords of the repeated progression, then the final chord.
void PlayChords(Studio& studio, const std::vector<Chord>& chords, int count, const Chord& last, double start,
                double chordSeconds, double padAmp, double brightness, bool hollow, uint64_t seed) {
    for (int k = 0; k <= count; k++) {
        const bool final = k == count;
        const Chord& chord = final ? last : chords[static_cast<size_t>(k) % chords.size()];
        const double at = start + k * chordSeconds, length = chordSeconds * (final ? 1.3 : 1.0) + 0.4;
        // The piece swells towards its middle and settles again towards the end.
        const double arc = 0.5 + 0.5 * std::sin(Pi * (k + 0.5) / (count + 1));
        studio.Pad(at, length, chord.pad, padAmp * arc, brightness, 0.6, hollow,
                   seed + static_cast<uint64_t>(k));
        if (k > 0 || final) studio.Bass(at, length, chord.bass, 0.11 * (0.6 + 0.4 * arc));
    }
}

// Arpeggios over chords first to last (indices into the repeated progression): notes per chord
// evenly spaced, following the pattern of indices into the chord's arpeggio notes.
void PlayArpeggios(Studio& studio, const std::vector<Chord>& chords, int first, int last, double start,
                   double chordSeconds, const std::vector<int>& pattern, double amp, double decay,
                   bool bells) {
    for (int k = first; k <= last; k++) {
        const Chord& chord = chords[static_cast<size_t>(k) % chords.size()];
        const double step = chordSeconds / static_cast<double>(pattern.size());
        for (size_t i = 0; i < pattern.size(); i++) {
            if (pattern[i] < 0) continue;
            const int midi = chord.arp[static_cast<size_t>(pattern[i]) % chord.arp.size()];
            // Accents on the beat, softer notes between; a gentle rise and fall over the chord.
            const double swell = 0.45 + 0.55 * std::sin(Pi * (k - first + 0.5) / (last - first + 1));
            const double accent = swell * (i % 2 == 0 ? 1.0 : 0.7) *
                                  (0.85 + 0.15 * std::sin(Pi * static_cast<double>(i) / pattern.size()));
            const double at = start + k * chordSeconds + i * step;
            const double pan = (i % 2 == 0 ? -0.3 : 0.3);
            if (bells)
                studio.Bell(at, midi, amp * accent, pan, decay);
            else
                studio.Pluck(at, midi, amp * accent, pan, decay);
        }
    }
}

// A melody over a cycle of the progression starting at start.
void PlayMelody(Studio& studio, const std::vector<Note>& notes, double start, double beat, double amp,
                bool bell) {
    int i = 0;
    for (const Note& note : notes) {
        const double at = start + note.beat * beat, pan = 0.15 * ((i++ % 3) - 1);
        if (bell)
            studio.Bell(at, note.midi, amp, pan, std::max(1.0, note.beats * beat * 0.9));
        else
            studio.Pluck(at, note.midi, amp, pan, std::max(0.8, note.beats * beat * 0.8));
    }
}

// The theme, in D major at 80 beats a minute: I, vi, IV, V with added ninths, ten chords and
// home, an arpeggio from the third chord, a bell melody in two phrases over the last eight.
Buffer Theme() {
    const double beat = 60.0 / 80, chord = 8 * beat;
    const std::vector<Chord> chords = {
        {{50, 57, 61, 64, 66}, 38, {62, 66, 69, 73, 76, 78}},
        {{54, 57, 59, 61, 62}, 47, {62, 66, 69, 71, 73, 74}},
        {{50, 54, 55, 57, 59}, 43, {62, 67, 71, 74, 78, 81}},
        {{52, 57, 59, 61, 64}, 45, {64, 69, 71, 73, 76, 81}},
    };
    const Chord last = {{50, 57, 61, 62, 64, 66}, 38, {}};
    Studio studio(11 * chord + 7);
    PlayChords(studio, chords, 10, last, 0.5, chord, 0.05, 4.0, false, 1000);
    PlayArpeggios(studio, chords, 2, 9, 0.5, chord, {0, 1, 2, 3, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 4, 2}, 0.07,
                  0.7, false);
    PlayMelody(studio,
               {{0, 78, 3},
                {3, 76, 1},
                {4, 69, 4},
                {8, 74, 3},
                {11, 73, 1},
                {12, 71, 4},
                {16, 74, 2},
                {18, 76, 1},
                {19, 78, 1},
                {20, 79, 2},
                {22, 78, 2},
                {24, 76, 3},
                {27, 73, 1},
                {28, 76, 4}},
               0.5 + 2 * chord, beat, 0.07, true);
    PlayMelody(studio,
               {{0, 78, 2},
                {2, 81, 2},
                {4, 78, 2},
                {6, 76, 2},
                {8, 74, 3},
                {11, 76, 1},
                {12, 73, 4},
                {16, 71, 2},
                {18, 74, 2},
                {20, 78, 4},
                {24, 76, 2},
                {26, 73, 2},
                {28, 69, 4},
                {32, 74, 8}},
               0.5 + 6 * chord, beat, 0.07, true);
    studio.Air(0.5, 11 * chord, 0.05, 2200, 1100);
    return studio.Mixdown(beat * 0.75, 0.35, 0.86, 2.2, 0.7);
}

// Drift, in A minor at 66 beats a minute: i, VI, III, VII with sevenths and ninths, twice, with
// quiet quarter-note arpeggios echoing across and a plucked melody the second time.
Buffer Drift() {
    const double beat = 60.0 / 66, chord = 8 * beat;
    const std::vector<Chord> chords = {
        {{52, 55, 57, 59, 60}, 45, {69, 72, 76, 79, 83}},
        {{53, 55, 57, 60, 64}, 41, {69, 72, 76, 77, 79}},
        {{52, 55, 59, 60, 64}, 36, {67, 71, 72, 76, 79}},
        {{55, 57, 59, 62, 64}, 43, {67, 71, 74, 76, 81}},
    };
    const Chord last = {{45, 52, 57, 59, 60, 64}, 45, {}};
    Studio studio(9 * chord + 8);
    PlayChords(studio, chords, 8, last, 0.5, chord, 0.055, 2.6, true, 2000);
    PlayArpeggios(studio, chords, 1, 7, 0.5, chord, {0, 2, 1, 3, 2, 4, 3, 1}, 0.05, 1.1, false);
    PlayMelody(studio,
               {{0, 76, 4},
                {4, 74, 2},
                {6, 72, 2},
                {8, 69, 6},
                {14, 72, 2},
                {16, 71, 4},
                {20, 67, 4},
                {24, 69, 2},
                {26, 71, 2},
                {28, 74, 4},
                {32, 72, 3},
                {35, 71, 1},
                {36, 69, 8}},
               0.5 + 4 * chord, beat, 0.075, false);
    studio.Air(0.5, 9 * chord, 0.07, 1500, 2100);
    return studio.Mixdown(0.75, 0.45, 0.88, 2.4, 0.7);
}

// Nebula, in C major at 72 beats a minute: IV, V, iii, vi circling without coming home until the
// end, with bell arpeggios every half bar, a high hollow shimmer and a few long bell notes.
Buffer Nebula() {
    const double beat = 60.0 / 72, chord = 8 * beat;
    const std::vector<Chord> chords = {
        {{53, 57, 60, 64, 67}, 41, {72, 76, 79, 81, 84}},
        {{55, 59, 62, 64, 69}, 43, {71, 74, 76, 79, 83}},
        {{52, 55, 59, 62, 67}, 40, {71, 74, 76, 79, 83}},
        {{57, 60, 64, 67, 71}, 45, {72, 76, 79, 81, 84}},
    };
    const Chord last = {{48, 52, 55, 59, 62, 64}, 36, {}};
    Studio studio(9 * chord + 7);
    PlayChords(studio, chords, 8, last, 0.5, chord, 0.05, 3.2, false, 3000);
    // The shimmer: the chords again an octave up, quieter and brighter, from the second chord on.
    for (int k = 1; k < 8; k++) {
        const std::vector<int>& pad = chords[static_cast<size_t>(k) % 4].pad;
        std::vector<int> high;
        for (size_t v = 2; v < pad.size(); v++)
            high.push_back(pad[v] + 12);
        studio.Pad(0.5 + k * chord, chord + 0.4, high, 0.018, 2.5, 0.9, true,
                   3500 + static_cast<uint64_t>(k));
    }
    PlayArpeggios(studio, chords, 1, 7, 0.5, chord, {0, 2, 4, 3, 1, 3, 2, 4}, 0.045, 1.6, true);
    PlayMelody(studio, {{0, 76, 8}, {8, 74, 8}, {16, 71, 6}, {22, 72, 2}, {24, 69, 8}, {32, 67, 8}},
               0.5 + 4 * chord, beat, 0.06, true);
    studio.Air(0.5, 9 * chord, 0.06, 3000, 3100);
    return studio.Mixdown(beat * 1.5, 0.4, 0.9, 2.5, 0.7);
}

struct Piece {
    const char* file;
    const char* title;
    Buffer (*make)();
};

constexpr Piece Pieces[] = {
    {ThemeFile, "QuorvaneShip Theme", Theme},
    {"drift.ogg", "Drift", Drift},
    {"nebula.ogg", "Nebula", Nebula},
};

} // namespace

int GenerateMusic(const std::string& sourceDir) {
    std::vector<OggPiece> pieces;
    for (const Piece& piece : Pieces)
        pieces.push_back({piece.file, piece.title, piece.make});
    return WriteOggFolder(sourceDir, "config/audio/music", pieces, 2, Rate, 0.3f);
}
