// The generated sound data, decoded and measured: every effect of the slot table exists, decodes,
// stays below full scale and lasts as long as its use needs; the loops join without a step; the
// music is long, calm and musical (in one key, with changing chords and moving dynamics, tonal
// rather than noise). Reads config/audio/ of the source tree, which the build generates.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include "audio/audio.h"

namespace {

const std::filesystem::path Audio = std::filesystem::path(QUORVANE_SOURCE_DIR) / "config/audio";

struct Decoded {
    bool ok = false;
    int channels = 0;
    long rate = 0;
    std::vector<float> samples; // interleaved
    size_t Frames() const { return channels ? samples.size() / static_cast<size_t>(channels) : 0; }
    double Seconds() const { return rate ? static_cast<double>(Frames()) / rate : 0; }
    // The first channel, or the mean of both.
    std::vector<float> Mono() const {
        std::vector<float> mono(Frames());
        for (size_t i = 0; i < mono.size(); i++) {
            float sum = 0;
            for (int c = 0; c < channels; c++)
                sum += samples[i * static_cast<size_t>(channels) + static_cast<size_t>(c)];
            mono[i] = sum / static_cast<float>(channels);
        }
        return mono;
    }
};

Decoded Decode(const std::filesystem::path& path) {
    Decoded d;
    OggVorbis_File file;
    if (ov_fopen(path.c_str(), &file) != 0) return d;
    const vorbis_info* info = ov_info(&file, -1);
    d.channels = info->channels;
    d.rate = info->rate;
    for (;;) {
        float** pcm;
        int section;
        const long n = ov_read_float(&file, &pcm, 4096, &section);
        if (n < 0) {
            ov_clear(&file);
            return d;
        }
        if (n == 0) break;
        for (long i = 0; i < n; i++)
            for (int c = 0; c < d.channels; c++)
                d.samples.push_back(pcm[c][i]);
    }
    ov_clear(&file);
    d.ok = !d.samples.empty();
    return d;
}

float Peak(const std::vector<float>& x) {
    float peak = 0;
    for (float v : x)
        peak = std::max(peak, std::fabs(v));
    return peak;
}

double Percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(fraction * static_cast<double>(values.size() - 1))];
}

// How far a loop's join stands out: the first and second differences across the seam (end into
// start), each divided by the larger of the 99.9th percentile of that difference inside the loop
// and the coding noise (0.4 % of the peak, 48 dB down, which lossy coding leaves at the file's
// edges). A step or a click at the seam gives values well above 1.
std::pair<double, double> SeamStep(const std::vector<float>& x) {
    const size_t n = x.size();
    auto at = [&](size_t i) { return static_cast<double>(x[i % n]); };
    std::vector<double> first, second;
    for (size_t i = 1; i + 1 < n; i++) {
        first.push_back(std::fabs(at(i + 1) - at(i)));
        second.push_back(std::fabs(at(i + 1) - 2 * at(i) + at(i - 1)));
    }
    const double noise = 0.004 * Peak(x);
    double seamFirst = std::fabs(at(n) - at(n - 1)), seamSecond = 0;
    for (size_t i = n - 1; i <= n; i++)
        seamSecond = std::max(seamSecond, std::fabs(at(i + 1) - 2 * at(i) + at(i - 1)));
    return {seamFirst / std::max(Percentile(first, 0.999), noise),
            seamSecond / std::max(Percentile(second, 0.999), noise)};
}

// An in-place radix-2 FFT.
void Fft(std::vector<std::complex<double>>& a) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; i++) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2 * M_PI / static_cast<double>(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> wk = 1;
            for (size_t k = 0; k < len / 2; k++, wk *= w) {
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * wk;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

// The power spectrum of a Hann-windowed frame of 8192 samples starting at first.
std::vector<double> PowerSpectrum(const std::vector<float>& x, size_t first) {
    constexpr size_t N = 8192;
    std::vector<std::complex<double>> a(N);
    for (size_t i = 0; i < N; i++)
        a[i] = (first + i < x.size() ? x[first + i] : 0.0f) *
               (0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / N));
    Fft(a);
    std::vector<double> power(N / 2);
    for (size_t k = 0; k < N / 2; k++)
        power[k] = std::norm(a[k]);
    return power;
}

// Pitch-class energy (C = 0) of a spectrum between two frequencies.
std::vector<double> Chroma(const std::vector<double>& power, double rate, double low, double high) {
    std::vector<double> chroma(12, 0.0);
    const double binHz = rate / 8192;
    for (size_t k = 1; k < power.size(); k++) {
        const double f = static_cast<double>(k) * binHz;
        if (f < low || f > high) continue;
        const int midi = static_cast<int>(std::lround(69 + 12 * std::log2(f / 440)));
        chroma[static_cast<size_t>(((midi % 12) + 12) % 12)] += power[k];
    }
    return chroma;
}

// The best share of chroma energy that one major scale (or its relative minor) holds, and that
// scale's tonic.
std::pair<double, int> BestKey(const std::vector<double>& chroma) {
    const int major[7] = {0, 2, 4, 5, 7, 9, 11};
    const double total = std::accumulate(chroma.begin(), chroma.end(), 0.0);
    double best = 0;
    int tonic = 0;
    for (int t = 0; t < 12; t++) {
        double in = 0;
        for (int step : major)
            in += chroma[static_cast<size_t>((t + step) % 12)];
        if (in > best) best = in, tonic = t;
    }
    return {best / total, tonic};
}

TEST(SoundFilesTest, EveryEffectDecodesBelowFullScaleAndLastsAsItsUseNeeds) {
    for (const SoundFile& file : SoundFiles) {
        SCOPED_TRACE(file.File);
        const Decoded d = Decode(Audio / "sounds" / file.File);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.channels, 1);
        EXPECT_EQ(d.rate, 44100);
        const float peak = Peak(d.samples);
        EXPECT_LT(peak, 0.99f) << "clipping";
        EXPECT_GT(peak, 0.3f) << "too quiet";
        EXPECT_GE(d.Seconds(), 0.05);
        EXPECT_LE(d.Seconds(), file.Loop ? 6.0 : 3.0);
        // A family of n slots placing a block every 0.2 s runs out when one sound lasts longer
        // than n x 0.2 s.
        if (std::string(file.File).rfind("place", 0) == 0) {
            EXPECT_LE(d.Seconds(), (file.Last - file.First + 1) * 0.2);
        }
        if (file.Loop) {
            EXPECT_GE(d.Seconds(), 0.4);
        }
    }
    EXPECT_LE(Decode(Audio / "sounds/switch.ogg").Seconds(), 0.2) << "a button click is short";
    EXPECT_GE(Decode(Audio / "sounds/suitjet1.ogg").Seconds(), 0.5)
        << "the loop takes over after half a second";
}

// Each placing family has its own character: the soft thud is darkest, the metal clank rings
// longest, the plastic click is the shortest.
TEST(SoundFilesTest, PlacingFamiliesSoundDifferent) {
    struct Measure {
        double centroid, ringing, length;
    };
    auto measure = [](const char* name) {
        const Decoded d = Decode(Audio / "sounds" / name);
        const std::vector<float> x = d.Mono();
        const std::vector<double> power = PowerSpectrum(x, 0);
        double weighted = 0, total = 0;
        for (size_t k = 1; k < power.size(); k++)
            weighted += power[k] * static_cast<double>(k) * 44100 / 8192, total += power[k];
        // Ringing: the time until the level falls 40 dB below the peak.
        const float peak = Peak(x);
        size_t last = 0;
        for (size_t i = 0; i < x.size(); i++)
            if (std::fabs(x[i]) > peak * 0.01f) last = i;
        return Measure{weighted / total, static_cast<double>(last) / 44100, d.Seconds()};
    };
    const Measure soft = measure("placesoft.ogg"), medium = measure("placemedium.ogg"),
                  hard = measure("placehard.ogg"), metal = measure("placemetal.ogg");
    EXPECT_LT(soft.centroid, 400) << "a thud";
    EXPECT_GT(medium.centroid, 2 * soft.centroid);
    EXPECT_GT(hard.centroid, 2 * soft.centroid);
    EXPECT_GT(metal.centroid, 2 * soft.centroid);
    EXPECT_GT(metal.ringing, 2 * hard.ringing) << "the clank rings on";
    EXPECT_LT(medium.ringing, hard.ringing) << "the click is over first";
}

TEST(SoundFilesTest, SeamDetectorFindsAStep) {
    std::vector<float> loop(22050);
    for (size_t i = 0; i < loop.size(); i++)
        loop[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * 100.0 * static_cast<double>(i) / 44100));
    EXPECT_LE(SeamStep(loop).first, 1.0) << "100 Hz fits 50 whole cycles into the half second";
    loop.resize(22000);
    EXPECT_GT(SeamStep(loop).first, 10.0);
}

TEST(SoundFilesTest, LoopsJoinWithoutAStep) {
    for (const SoundFile& file : SoundFiles) {
        if (!file.Loop) continue;
        SCOPED_TRACE(file.File);
        const Decoded d = Decode(Audio / "sounds" / file.File);
        ASSERT_TRUE(d.ok);
        const auto [first, second] = SeamStep(d.Mono());
        EXPECT_LE(first, 1.0);
        EXPECT_LE(second, 1.0);
    }
}

TEST(SoundFilesTest, MusicIsLongCalmAndMusical) {
    std::vector<std::filesystem::path> songs;
    uintmax_t bytes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Audio / "music")) {
        songs.push_back(entry.path());
        bytes += entry.file_size();
    }
    EXPECT_GE(songs.size(), 3u);
    EXPECT_TRUE(std::filesystem::exists(Audio / "music" / ThemeSongName));
    EXPECT_LT(bytes, 4u << 20) << "the music stays small";
    for (const auto& path : songs) {
        SCOPED_TRACE(path.filename().string());
        const Decoded d = Decode(path);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.channels, 2);
        EXPECT_EQ(d.rate, 44100);
        EXPECT_GE(d.Seconds(), 60.0);
        EXPECT_LT(Peak(d.samples), 0.99f);

        // Level per second: never silent in the body of the piece, never loud, and moving.
        const std::vector<float> x = d.Mono();
        std::vector<double> rms;
        for (size_t s = 0; (s + 1) * 44100 <= x.size(); s++) {
            double sum = 0;
            for (size_t i = s * 44100; i < (s + 1) * 44100; i++)
                sum += static_cast<double>(x[i]) * x[i];
            rms.push_back(std::sqrt(sum / 44100));
        }
        const std::vector<double> body(rms.begin() + 3, rms.end() - 6);
        EXPECT_GT(*std::min_element(body.begin(), body.end()), 0.01) << "a gap in the music";
        EXPECT_LT(*std::max_element(body.begin(), body.end()), 0.3) << "too loud for calm music";
        EXPECT_GT(Percentile(body, 0.9), 1.3 * Percentile(body, 0.1)) << "no dynamics";

        // Tonal, in one key, with changing chords: chroma every half second (the key from 220 Hz
        // up, where a frame's frequency bins are finer than a semitone).
        std::vector<double> total(12, 0.0);
        std::vector<int> roots;
        double flatness = 0;
        int frames = 0;
        for (size_t first = 3 * 44100; first + 8192 < x.size() - 6 * 44100; first += 22050, frames++) {
            const std::vector<double> power = PowerSpectrum(x, first);
            const std::vector<double> chroma = Chroma(power, 44100, 220, 3000);
            for (int c = 0; c < 12; c++)
                total[static_cast<size_t>(c)] += chroma[static_cast<size_t>(c)];
            const std::vector<double> bass = Chroma(power, 44100, 30, 130);
            roots.push_back(static_cast<int>(std::max_element(bass.begin(), bass.end()) - bass.begin()));
            // Spectral flatness between 100 Hz and 8 kHz: near 0 for tones, near 0.5 for noise.
            double logSum = 0, sum = 0;
            int bins = 0;
            for (size_t k = 19; k < 1486; k++, bins++)
                logSum += std::log(power[k] + 1e-20), sum += power[k];
            flatness += std::exp(logSum / bins) / (sum / bins);
        }
        EXPECT_LT(flatness / frames, 0.05) << "noise rather than tones";
        const auto [share, tonic] = BestKey(total);
        EXPECT_GT(share, 0.9) << "not in one key (best tonic " << tonic << ")";
        // The bass moves between chord roots: count the changes of its root between 4-second
        // spans (the most common root of each span).
        std::vector<int> spans;
        for (size_t i = 0; i + 8 <= roots.size(); i += 8) {
            int counts[12] = {};
            for (size_t j = i; j < i + 8; j++)
                counts[roots[j]]++;
            spans.push_back(static_cast<int>(std::max_element(counts, counts + 12) - counts));
        }
        int changes = 0;
        for (size_t i = 1; i < spans.size(); i++)
            changes += spans[i] != spans[i - 1];
        EXPECT_GE(changes, 5) << "the harmony hardly moves";
        EXPECT_GE(std::set<int>(spans.begin(), spans.end()).size(), 3u);
        std::printf(
            "%s: %.1f s, key share %.2f on pitch class %d, flatness %.3f, %d bass changes, rms %.3f..%.3f\n",
            path.filename().c_str(), d.Seconds(), share, tonic, flatness / frames, changes,
            Percentile(body, 0.1), Percentile(body, 0.9));
    }
}

} // namespace
