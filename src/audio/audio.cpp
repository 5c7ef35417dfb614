// Sound effects and music; see audio.h.
#include "audio/audio.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <new>

#include <AL/al.h>
#include <AL/alure.h>

#include "core/log.h"
#include "core/options.h"

// Plays effects from a fixed table of OpenAL sources and one music stream through ALURE. InitAudio
// must come first: it opens the device, creates the sources, starts the update interval and then
// fills the effect slots and the song list. Play calls pass through the readiness checks and
// return 0 when sound is unavailable, so callers need no checks of their own. SoundEnds reports
// the end of a song through the atomic MusicPlaying, and ReleaseAudio takes everything down again.
static_assert(sizeof(ALuint) == sizeof(uint32_t), "source names are stored as 32-bit values");

uint32_t* SoundArray = nullptr;
std::atomic<uint8_t> NoSound{0};
std::atomic<uint8_t> NoEffects{0};
std::atomic<uint8_t> NoMusic{0};
std::atomic<uint8_t> MusicPlaying{0};
std::vector<std::string> MusicArray;
int MaxSongs = 0;
int LastSong = 0;
uint8_t ThemeSong = 255;

namespace {

constexpr int FileCount = static_cast<int>(sizeof SoundFiles / sizeof SoundFiles[0]);
// Stream chunks of 2.5 seconds (stream sizes are in microseconds), three of them queued.
constexpr ALsizei MusicChunk = 2500000;
constexpr ALsizei MusicBuffers = 3;

// Whether a device was opened: it is shut down at release even when sound was switched off later.
bool DeviceOpen = false;
// Whether SoundArray holds real sources.
bool SourcesMade = false;
// One buffer per effect file, shared by the file's slots.
ALuint Buffers[FileCount] = {};
// Which slots hold an effect.
bool EffectSlot[SoundSlots] = {};
// The open music stream, or null; PlayMusic destroys it before opening the next one.
alureStream* Stream = nullptr;

// Both tests are needed: NoSound can be set while the sources still exist, as when the update
// interval cannot be set.
bool SourcesReady() {
    return !NoSound && SourcesMade;
}

// A slot that holds a loaded effect while sound and effects are on.
bool EffectReady(int slot) {
    return SourcesReady() && !NoEffects && slot >= 0 && slot < SoundSlots && EffectSlot[slot];
}

// Starts a source unless it is still playing; the end callback is registered with it.
int StartSource(ALuint source) {
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING) return 0;
    return alurePlaySource(source, SoundEnds, nullptr) ? 1 : 0;
}

float Gain(float volume) {
    return std::max(0.0f, volume * QuorvaneOptions.SoundVolume);
}

// Stops every source and releases the music stream, so that ALURE's thread holds none of them.
void StopEverything() {
    // This includes the music source, which must stop before its stream is destroyed. AL_FALSE
    // keeps SoundEnds from being called.
    for (int slot = 0; slot < SoundSlots; slot++)
        alureStopSource(SoundArray[slot], AL_FALSE);
    if (Stream) {
        alureDestroyStream(Stream, 0, nullptr);
        Stream = nullptr;
    }
}

} // namespace

int InitAudio() {
    MusicPlaying = 0;
    ThemeSong = 255;
    LastSong = 0;
    NoSound = 0;
    NoEffects = 0;
    NoMusic = 0;
    MusicArray.clear();
    MaxSongs = 0;
    if (QuorvaneOptions.DisableSound) {
        NoSound = 1;
        return 1;
    }
    if (!alureInitDevice(nullptr, nullptr)) {
        ALCsizei count = 0;
        const ALCchar** names = alureGetDeviceNames(AL_FALSE, &count);
        InfoI("Sound Devices", count);
        for (ALCsizei i = count - 1; names && i >= 0; i--)
            std::printf("Audio dev %i: %s \n", static_cast<int>(i), names[i]);
        std::fflush(stdout);
        if (names) alureFreeDeviceNames(names);
        NoSound = 1;
        // Warn and Error both return 0, so returning their result reports the failure to the
        // caller.
        return Warn("Could not initialize sound device");
    }
    DeviceOpen = true;
    SoundArray = new (std::nothrow) uint32_t[SoundSlots]();
    if (!SoundArray) {
        NoSound = 1;
        return Error("Unable to allocate memory for SoundArray");
    }
    // Clears any older error, so that the check below sees only the result of alGenSources.
    alGetError();
    alGenSources(SoundSlots, SoundArray);
    if (ALenum error = alGetError(); error != AL_NO_ERROR) {
        NoSound = 1;
        Warn("Unable to generate sources");
        InfoI("ALErr:", error);
        return 0;
    }
    // Set before the remaining steps, so that ReleaseAudio deletes the sources even if one of
    // those fails.
    SourcesMade = true;
    if (!alureUpdateInterval(0.1f)) {
        NoSound = 1;
        return Warn("Unable to set up sound update thread");
    }
    if (!LoadAudio()) {
        NoEffects = 1;
        Warn("Could not load audio files");
    }
    if (!LoadMusic()) {
        NoMusic = 1;
        Warn("Could not load music files");
    }
    PlaySoundInternal(4, 1.0f, 0.03f);
    return 1;
}

int LoadAudio() {
    std::fill(std::begin(EffectSlot), std::end(EffectSlot), false);
    for (int f = 0; f < FileCount; f++) {
        const SoundFile& file = SoundFiles[f];
        const std::string path = std::string(SoundDirectory) + file.File;
        // A buffer left by an earlier call is reused, so loading again does not create a second
        // one.
        if (Buffers[f] == 0) Buffers[f] = alureCreateBufferFromFile(path.c_str());
        if (Buffers[f] == 0) {
            Warn("Could not make audio buffer from file");
            InfoS(path.c_str(), alureGetErrorString());
            return 0;
        }
        // The sources of a range share one buffer but play independently: laser3.ogg fills slots
        // 13 to 16, so four shots can overlap.
        for (int slot = file.First; slot <= file.Last; slot++) {
            alSourcei(SoundArray[slot], AL_BUFFER, static_cast<ALint>(Buffers[f]));
            alSourcei(SoundArray[slot], AL_LOOPING, file.Loop ? AL_TRUE : AL_FALSE);
            EffectSlot[slot] = true;
        }
    }
    return 1;
}

int LoadMusic() {
    // Makes ALURE read MusicChunk as microseconds instead of bytes; it must be set before
    // PlayMusic creates a stream.
    alureStreamSizeIsMicroSec(AL_TRUE);
    MusicArray.clear();
    MaxSongs = 0;
    DIR* dir = opendir(MusicDirectory);
    if (!dir) return Error("Cannot open music directory");
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    // Name order, so that song numbers do not depend on the file system.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        // The size before the push is the song's number: with a.ogg, theme.ogg and z.ogg the theme
        // is 1. Number 255 is excluded because it means no theme.
        if (name == ThemeSongName && MusicArray.size() < 255)
            ThemeSong = static_cast<uint8_t>(MusicArray.size());
        MusicArray.push_back(std::string(MusicDirectory) + "/" + name);
    }
    MaxSongs = static_cast<int>(MusicArray.size());
    return MaxSongs > 0 ? 1 : 0;
}

int PlaySoundInternal(int slot, float pitch, float volume) {
    if (!EffectReady(slot)) return 0;
    const ALuint source = SoundArray[slot];
    // Gain and pitch are set before the playing check, so a call on a running loop still changes
    // its sound, although it returns 0.
    alSourcef(source, AL_GAIN, Gain(volume));
    alSourcef(source, AL_PITCH, pitch);
    return StartSource(source);
}

int PlaySoundSimple(int slot) {
    if (!EffectReady(slot)) return 0;
    return StartSource(SoundArray[slot]);
}

int AdjustVolume(int slot, float volume) {
    if (!EffectReady(slot)) return 0;
    alSourcef(SoundArray[slot], AL_GAIN, Gain(volume));
    return 1;
}

int StopSound(int slot) {
    if (!EffectReady(slot)) return 0;
    if (!alureStopSource(SoundArray[slot], AL_FALSE)) return Warn("Cannot stop sound");
    return 1;
}

int PlayMusic(int song) {
    // The negated comparison also refuses a volume that is NaN. MaxSongs must be positive for the
    // remainder below.
    if (!SourcesReady() || NoMusic || MaxSongs <= 0 || !(QuorvaneOptions.MusicVolume >= 0.2f)) return 0;
    // Set before the source starts, because SoundEnds may clear it from ALURE's thread; setting it
    // afterwards could overwrite that. The failure paths below reset it.
    MusicPlaying = 1;
    if (song < 0 || song >= MaxSongs) {
        std::srand(static_cast<unsigned>(std::time(nullptr)));
        song = MaxSongs == 1 ? 0 : std::rand() % MaxSongs;
        // Draws again until the song changes: with 5 songs and LastSong 2, a draw of 12 gives 2
        // and is repeated. A single song would loop forever, hence the MaxSongs test.
        while (MaxSongs > 1 && song == LastSong)
            song = std::rand() % MaxSongs;
    }
    LastSong = song;
    InfoI("Playing song", song);
    const ALuint source = SoundArray[MusicSource];
    if (Stream) {
        // Stopping without the callback keeps MusicPlaying at 1 for the new song.
        alureStopSource(source, AL_FALSE);
        alureDestroyStream(Stream, 0, nullptr);
        Stream = nullptr;
    }
    const std::string& path = MusicArray[static_cast<size_t>(song)];
    Stream = alureCreateStreamFromFile(path.c_str(), MusicChunk, 0, nullptr);
    if (!Stream) {
        std::printf("%s: %s\n", path.c_str(), alureGetErrorString());
        std::fflush(stdout);
        MusicPlaying = 0;
        return Error("Cannot stream song");
    }
    alSourcef(source, AL_GAIN, QuorvaneOptions.MusicVolume * 0.5f);
    // A loop count of 0 plays the song once, after which SoundEnds is called.
    if (!alurePlaySourceStream(source, Stream, MusicBuffers, 0, SoundEnds, nullptr)) {
        MusicPlaying = 0;
        return Error("Cannot stream song for unknown reason");
    }
    const ALsizei frequency = alureGetStreamFrequency(Stream);
    // The length is in sample frames: 441000 at 44100 Hz gives 10 seconds, and fractions are
    // dropped. The test prevents a division by zero.
    return frequency > 0 ? static_cast<int>(alureGetStreamLength(Stream) / frequency) : 0;
}

void SoundEnds(void*, uint32_t source) {
    // Effects share this callback, so only the music source may clear the flag.
    if (SoundArray && source == SoundArray[MusicSource]) MusicPlaying = 0;
}

void ReleaseAudio() {
    // Tests the device rather than NoSound, so a second call does nothing.
    if (!DeviceOpen) return;
    NoSound = 1;
    // Stop ALURE's thread first, so that no callback or stream refill runs during the teardown.
    alureUpdateInterval(0.0f);
    if (SourcesMade) {
        StopEverything();
        alGetError();
        // Sources go before buffers, because OpenAL refuses to delete a buffer still attached to a
        // source.
        alDeleteSources(SoundSlots, SoundArray);
        if (alGetError() != AL_NO_ERROR) Warn("Cannot selete sources");
        for (ALuint& buffer : Buffers)
            if (buffer) {
                alDeleteBuffers(1, &buffer);
                buffer = 0;
            }
        std::fill(std::begin(EffectSlot), std::end(EffectSlot), false);
        SourcesMade = false;
    }
    delete[] SoundArray;
    SoundArray = nullptr;
    if (!alureShutdownDevice()) Warn("Cannot stop sound device");
    DeviceOpen = false;
    MusicPlaying = 0;
}
