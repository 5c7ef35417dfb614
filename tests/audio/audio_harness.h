// Helpers for the audio tests: each scenario runs in a child process with OpenAL Soft on its
// null backend (real-time playback, end callbacks) or its wave backend (playback into out.wav in
// the test's directory, finalised when the device shuts down), because OpenAL Soft reads its
// configuration once per process. The child reports values back through a small text file and
// writes its console to console.txt; the parent reads them and measures the WAV. Also a reader for the WAV
// and the game's sound data laid out in the test's directory.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Values a child scenario reports to the test.
class Report {
  public:
    void Set(const std::string& key, double value) { values_[key] = value; }
    // Seconds since the child's device was opened (the first sample of the WAV).
    double Now() const;
    void Write(const std::string& path) const;
    std::map<std::string, double> values_;
};

enum class Backend { Null, Wave, Missing };

// Runs body in a child process on the given backend. Returns the reported values (empty when
// the child failed; exitStatus then says how).
std::map<std::string, double> RunAudioChild(Backend backend, const std::function<void(Report&)>& body,
                                            int* exitStatus = nullptr);
// Restarts the clock that Report::Now reads; the scenario calls it right after InitAudio.
void MarkDeviceOpened();
// Sleeps for the given seconds.
void Wait(double seconds);

// The generated sounds and music, linked into config/audio/ of the working directory. Effect files
// named in skipEffects are left out; songs lists the music files to link (all when empty).
void LinkGameAudio(const std::vector<std::string>& skipEffects = {},
                   const std::vector<std::string>& songs = {});
// The options the audio reads, at their defaults.
void DefaultAudioOptions();
// A source's integer or float property (AL_SOURCE_STATE, AL_GAIN, ...) of a sound slot.
int SourceInt(int slot, int what);
float SourceFloat(int slot, int what);

// A WAV file as floats, interleaved when it has two channels.
struct Wav {
    int rate = 0;
    int channels = 0;
    std::vector<float> samples;
    bool ok = false;
    double Seconds() const { return channels ? static_cast<double>(samples.size()) / channels / rate : 0; }
    // Root mean square over the given span of seconds (all channels).
    double Rms(double from, double to) const;
    // The time of the first sample after the given time whose magnitude exceeds level, or -1.
    double FirstSound(double after, float level) const;
    // The mean frequency of the spectrum over the span, weighted by power (a brightness measure).
    double Centroid(double from, double to) const;
};
Wav ReadWav(const std::filesystem::path& path);
