// Child processes on OpenAL Soft's test backends, WAV reading and the test's sound data; see
// audio_harness.h.
#include "audio_harness.h"

#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <AL/al.h>

#include "audio/audio.h"
#include "core/options.h"
#include "testutil.h"

namespace {
// Set at program start so that Now has a base before MarkDeviceOpened is called. After the fork
// the child restarts its own copy, and the parent's stays as it was.
std::chrono::steady_clock::time_point DeviceStart = std::chrono::steady_clock::now();
}

double Report::Now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - DeviceStart).count();
}

void Report::Write(const std::string& path) const {
    std::ofstream out(path);
    // The parent splits this text at whitespace, so a key must not contain any. Values keep the
    // stream's default six significant digits: 12.3456789 arrives as 12.3457.
    for (const auto& [key, value] : values_)
        out << key << ' ' << value << '\n';
}

void MarkDeviceOpened() {
    DeviceStart = std::chrono::steady_clock::now();
}

void Wait(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

std::map<std::string, double> RunAudioChild(Backend backend, const std::function<void(Report&)>& body,
                                            int* exitStatus) {
    const std::filesystem::path dir = std::filesystem::current_path();
    // The missing device is a wave backend whose file cannot be created.
    const std::string wave =
        backend == Backend::Missing ? "/nonexistent/out.wav" : (dir / "out.wav").string();
    // All three backends share this file; for Null, the ALSOFT_DRIVERS variable set in the child
    // overrides the driver named here.
    WriteFile("alsoftrc", "[general]\ndrivers = wave\n[wave]\nfile = " + wave + "\n");
    // A report left by an earlier run in the same directory must not pass for this child's.
    std::filesystem::remove("report.txt");
    // Text still buffered at the fork would be copied into the child and written twice.
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        // The child's console goes to console.txt, beside its errors.txt.
        if (!std::freopen("console.txt", "w", stdout)) _exit(3);
        // The variables are set in the child, before the body first uses OpenAL, and leave the
        // parent's environment alone.
        setenv("ALSOFT_CONF", (dir / "alsoftrc").c_str(), 1);
        setenv("ALSOFT_DRIVERS", backend == Backend::Null ? "null" : "wave", 1);
        setenv("ALSOFT_LOGLEVEL", "0", 1);
        Report report;
        body(report);
        report.Write("report.txt");
        // _exit skips stdio flushing, exit handlers and static destructors, so the test framework
        // inherited from the parent is not torn down here. It does not close the audio device
        // either; the body must call ReleaseAudio. The status is 0 even if a test assertion failed
        // in the body, so results have to travel through the report.
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // This is the raw waitpid status, to be decoded with WIFEXITED and its relatives.
    if (exitStatus) *exitStatus = status;
    std::map<std::string, double> values;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return values;
    std::istringstream in(ReadFile("report.txt"));
    std::string key;
    double value;
    while (in >> key >> value)
        values[key] = value;
    return values;
}

void LinkGameAudio(const std::vector<std::string>& skipEffects, const std::vector<std::string>& songs) {
    const std::filesystem::path source = std::filesystem::path(QUORVANE_SOURCE_DIR) / "config/audio";
    std::filesystem::create_directories("config/audio/sounds");
    std::filesystem::create_directories("config/audio/music");
    for (const auto& entry : std::filesystem::directory_iterator(source / "sounds")) {
        const std::string name = entry.path().filename().string();
        bool skip = false;
        for (const std::string& s : skipEffects)
            skip |= s == name;
        // The link target is resolved from the link's own directory, so QUORVANE_SOURCE_DIR has to
        // be absolute. create_symlink throws when the link exists, so a directory can be filled
        // once.
        if (!skip)
            std::filesystem::create_symlink(entry.path(),
                                            std::filesystem::path("config/audio/sounds") / name);
    }
    for (const auto& entry : std::filesystem::directory_iterator(source / "music")) {
        const std::string name = entry.path().filename().string();
        // An empty list takes all songs, while a list whose names match no file, such as "none",
        // leaves the music directory empty.
        bool take = songs.empty();
        for (const std::string& s : songs)
            take |= s == name;
        if (take)
            std::filesystem::create_symlink(entry.path(), std::filesystem::path("config/audio/music") / name);
    }
}

void DefaultAudioOptions() {
    SetDefaultOptions(&QuorvaneOptions);
}

int SourceInt(int slot, int what) {
    // OpenAL leaves the value alone when the query fails, so an error reads as 0. The call needs
    // the context opened by InitAudio in the same process.
    ALint value = 0;
    alGetSourcei(SoundArray[slot], what, &value);
    return value;
}

float SourceFloat(int slot, int what) {
    ALfloat value = 0;
    alGetSourcef(SoundArray[slot], what, &value);
    return value;
}

double Wav::Rms(double from, double to) const {
    // Times are cut to whole frames before multiplying by the channels, so the span starts on the
    // first channel: 0.5 s of 44100 Hz stereo is index 44100.
    const size_t a = static_cast<size_t>(std::max(0.0, from) * rate) * channels;
    const size_t b = std::min(samples.size(), static_cast<size_t>(std::max(0.0, to) * rate) * channels);
    // An empty or reversed span gives 0, the same as silence; the test also keeps the unsigned
    // subtraction below from wrapping.
    if (b <= a) return 0;
    double sum = 0;
    for (size_t i = a; i < b; i++)
        sum += static_cast<double>(samples[i]) * samples[i];
    return std::sqrt(sum / static_cast<double>(b - a));
}

double Wav::FirstSound(double after, float level) const {
    // Any channel can end the search, and i / channels turns the index back into a frame: index
    // 88201 in stereo is frame 44100, or 1 s at 44100 Hz. With level 0 the first nonzero sample
    // counts.
    for (size_t i = static_cast<size_t>(std::max(0.0, after) * rate) * channels; i < samples.size(); i++)
        if (std::fabs(samples[i]) > level) return static_cast<double>(i / channels) / rate;
    return -1;
}

double Wav::Centroid(double from, double to) const {
    // A plain DFT of the first channel over frames of 1024 samples, summed over the span.
    constexpr size_t Frame = 1024;
    const size_t first = static_cast<size_t>(std::max(0.0, from) * rate);
    const size_t last = std::min(samples.size() / channels, static_cast<size_t>(to * rate));
    std::vector<double> power(Frame / 2, 0.0);
    // Only whole frames are used, so a span shorter than 1024 samples (about 23 ms at 44100 Hz)
    // gives 0.
    for (size_t start = first; start + Frame <= last; start += Frame) {
        // Bin 0 is the constant offset and is left out; the bins above the half mirror the lower
        // ones for real input.
        for (size_t k = 1; k < Frame / 2; k++) {
            std::complex<double> sum = 0;
            const double w = -2 * M_PI * static_cast<double>(k) / Frame;
            for (size_t n = 0; n < Frame; n++) {
                // The Hann window fades both ends of the frame, so that cutting the sound there
                // does not smear power into distant bins.
                const double hann = 0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(n) / Frame);
                sum += hann * samples[(start + n) * channels] * std::polar(1.0, w * static_cast<double>(n));
            }
            power[k] += std::norm(sum);
        }
    }
    double weighted = 0, total = 0;
    for (size_t k = 1; k < Frame / 2; k++) {
        // Bin k lies at k * rate / 1024 Hz. At 44100 Hz, power 3 in bin 10 and 1 in bin 20 average
        // to bin 12.5, about 538 Hz.
        weighted += power[k] * static_cast<double>(k) * rate / Frame;
        total += power[k];
    }
    return total > 0 ? weighted / total : 0;
}

Wav ReadWav(const std::filesystem::path& path) {
    Wav wav;
    const std::string data = ReadFile(path);
    auto u16 = [&](size_t at) {
        // Without the cast to uint8_t, a byte from 0x80 up could be negative as a char and set the
        // higher bits.
        return static_cast<uint32_t>(static_cast<uint8_t>(data[at]) | static_cast<uint8_t>(data[at + 1])
                                                                          << 8);
    };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    if (data.size() < 12 || data.compare(0, 4, "RIFF") != 0 || data.compare(8, 4, "WAVE") != 0) return wav;
    int bits = 0;
    for (size_t at = 12; at + 8 <= data.size();) {
        const std::string id = data.substr(at, 4);
        const size_t size = u32(at + 4), body = at + 8;
        if (id == "fmt ") {
            wav.channels = static_cast<int>(u16(body + 2));
            wav.rate = static_cast<int>(u32(body + 4));
            bits = static_cast<int>(u16(body + 14));
        } else if (id == "data" && bits && body + size <= data.size()) {
            // Samples are decoded only when a fmt chunk came earlier and the whole body lies
            // within the file; otherwise ok stays false.
            const size_t bytes = static_cast<size_t>(bits / 8);
            for (size_t i = body; i + bytes <= body + size; i += bytes) {
                if (bits == 32) {
                    uint32_t raw = u32(i);
                    float v;
                    std::memcpy(&v, &raw, 4);
                    wav.samples.push_back(v);
                } else if (bits == 16) {
                    // Dividing by 32768 maps 16-bit samples to -1 up to just below 1: 16384
                    // becomes 0.5.
                    wav.samples.push_back(static_cast<int16_t>(u16(i)) / 32768.0f);
                }
            }
            wav.ok = wav.channels > 0 && wav.rate > 0;
        }
        // RIFF chunks are padded to even length and the size leaves the pad byte out, so a chunk
        // of 5 bytes advances by 6.
        at = body + size + (size & 1);
    }
    return wav;
}
