// Sound effects and music through OpenAL (via ALURE, whose own thread refreshes music streams and
// runs the end-of-play callbacks every 0.1 s). Effects are short Ogg files loaded at start-up into
// a fixed table of 64 sources; an effect that may sound several times at once fills several
// consecutive slots. Music is streamed from every file in config/audio/music.
//
// Three switches keep the game running silently when something is missing: NoSound (no device,
// or sound disabled by the options: nothing plays), NoEffects (an effect file could not be
// loaded: effects are off, music still plays) and NoMusic (no music files).
// Depends on core/log, core/options, OpenAL and ALURE.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int SoundSlots = 64;
// The source that plays the music stream.
inline constexpr int MusicSource = 1;
// The theme: the song the game starts with, by its file name in config/audio/music.
inline constexpr const char* ThemeSongName = "theme.ogg";

// One effect file of the slot table: loaded into slots First to Last, repeating when Loop is set.
struct SoundFile {
    uint8_t First;
    uint8_t Last;
    const char* File;
    bool Loop;
};

// The slot table, in loading order; slots 0 and 60 to 63 hold no effect, slot 1 is the music.
inline constexpr SoundFile SoundFiles[] = {
    {2, 2, "impact.ogg", false},
    {3, 3, "switch.ogg", false},
    {4, 4, "slowbreathing.ogg", true},
    {5, 5, "fastbreathing.ogg", true},
    {6, 6, "heart1.ogg", true},
    {7, 7, "heart2.ogg", true},
    {8, 8, "heart3.ogg", true},
    {9, 9, "heart4.ogg", true},
    {10, 10, "heart5.ogg", true},
    {11, 11, "laser1.ogg", false},
    {12, 12, "laser2.ogg", false},
    {13, 16, "laser3.ogg", false},
    {17, 22, "placesoft.ogg", false},
    {23, 28, "placemedium.ogg", false},
    {29, 34, "placehard.ogg", false},
    {35, 44, "placemetal.ogg", false},
    {45, 45, "suitjet1.ogg", false},
    {46, 46, "suitjet2.ogg", true},
    {47, 47, "suitjet3.ogg", false},
    {48, 49, "airlock1.ogg", false},
    {50, 51, "airlock2.ogg", false},
    {52, 57, "no.ogg", false},
    {58, 59, "organicairlock.ogg", false},
};
inline constexpr const char* SoundDirectory = "config/audio/sounds/";
inline constexpr const char* MusicDirectory = "config/audio/music";

// The 64 OpenAL source names (null until InitAudio has created them).
extern uint32_t* SoundArray;
extern std::atomic<uint8_t> NoSound;
extern std::atomic<uint8_t> NoEffects;
extern std::atomic<uint8_t> NoMusic;
// 1 while a song plays: set by PlayMusic, cleared by the end-of-play callback.
extern std::atomic<uint8_t> MusicPlaying;
// Full paths of the songs, numbered from 0 in name order.
extern std::vector<std::string> MusicArray;
extern int MaxSongs;
// The song last started (0 at start).
extern int LastSong;
// The theme's number in MusicArray, or 255 when there is no theme.
extern uint8_t ThemeSong;

// Opens the default device, creates the sources, starts the update thread, loads the effects and
// the music list, and starts the breathing loop. 1 on success (also when sound is disabled by the
// options), 0 when the sound system could not be set up; the game then runs silently.
int InitAudio();
// Loads every file of the slot table into its slots; 0 (with a warning) at the first that fails.
int LoadAudio();
// Lists config/audio/music into MusicArray and finds the theme; 0 when there is no song.
int LoadMusic();

// Sets the slot's gain to volume x SoundVolume and its pitch and starts it. 1 if it started, 0 if
// not (sound or effects off, or the source is still playing: it is not restarted).
int PlaySoundInternal(int slot, float pitch, float volume);
// Starts the slot with its current gain and pitch; 1 if it started.
int PlaySoundSimple(int slot);
// Sets the slot's gain to volume x SoundVolume; 1, or 0 with sound or effects off.
int AdjustVolume(int slot, float volume);
// Stops the slot; 0 with a warning when that fails.
int StopSound(int slot);

// Starts a song: song is its number, or negative for a random one other than the last. Returns
// the song's length in whole seconds, or 0 when nothing was started (sound or music off, the music
// volume below 0.2, or the file could not be streamed).
int PlayMusic(int song);
// End-of-play callback of every started source (runs on ALURE's thread).
void SoundEnds(void* userdata, uint32_t source);

// Deletes the sources and buffers and shuts the device down, whenever one was opened.
void ReleaseAudio();
