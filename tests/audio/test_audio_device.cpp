// The audio on a real OpenAL device: OpenAL Soft's wave backend (playback measured in the WAV it
// writes) and its null backend (real-time playback with end callbacks, state read back from
// OpenAL). Every scenario runs in a child process; see audio_harness.h.
#include <AL/al.h>

#include <gtest/gtest.h>

#include "audio/audio.h"
#include "audio_harness.h"
#include "core/log.h"
#include "core/options.h"
#include "core/tasks.h"
#include "data/materials.h"
#include "player/placement.h"
#include "render/window.h"
#include "testutil.h"

namespace {

// The placing sound of a block of the given material, as the input rules play it: the family
// ChooseBlockPlaceSound names, its slots tried in turn, its message warned when all are busy.
int PlaceSound(uint16_t material) {
    const PlaceSoundFamily family = ChooseBlockPlaceSound(material);
    if (family.FirstSlot == 0) return 0;
    for (int slot = family.FirstSlot; slot <= family.LastSlot; slot++)
        if (PlaySoundInternal(slot, 1.0f, family.Gain)) return 1;
    Warn(family.Message);
    return 0;
}

// Two materials: 1 of the metal family, 2 of the soft one.
constexpr uint16_t Metal = 1, Soft = 2;
void WriteMaterials() {
    WriteFile("config/text/materials", "1 0 100 1 1 1 1 0 0 0 0 9 9 9 255 metal Common\n"
                                       "2 0 100 1 1 1 1 0 0 0 0 9 9 9 255 soft Common\n");
}

// Every play call, reported under its name.
void TryEveryPlay(Report& r) {
    r.Set("internal", PlaySoundInternal(3, 1.0f, 0.9f));
    r.Set("simple", PlaySoundSimple(45));
    r.Set("adjust", AdjustVolume(45, 0.5f));
    r.Set("stop", StopSound(45));
    r.Set("breathing", PlaySoundInternal(4, 1.0f, 0.03f));
    r.Set("music", PlayMusic(-1));
    r.Set("theme", PlayMusic(0));
}

// The start of a scenario: a fresh log, the default options, then the audio.
void Start(Report& r) {
    InitErrorSystem();
    DefaultAudioOptions();
    r.Set("init", InitAudio());
    MarkDeviceOpened();
}

class AudioDeviceTest : public TempDirTest {
  protected:
    std::string Log() { return ReadFile("errors.txt"); }
    bool Logged(const std::string& line) { return Log().find(line) != std::string::npos; }
};

TEST_F(AudioDeviceTest, WithoutADeviceTheGameRunsSilently) {
    LinkGameAudio();
    auto v = RunAudioChild(Backend::Missing, [](Report& r) {
        Start(r);
        r.Set("nosound", NoSound);
        TryEveryPlay(r);
        ReleaseAudio();
    });
    ASSERT_FALSE(v.empty());
    EXPECT_EQ(v["init"], 0);
    EXPECT_EQ(v["nosound"], 1);
    for (const char* play : {"internal", "simple", "adjust", "stop", "breathing", "music", "theme"})
        EXPECT_EQ(v[play], 0) << play;
    EXPECT_TRUE(Logged("WARN: Could not initialize sound device \n")) << Log();
    // The devices OpenAL knows are listed on the console, from the last to the first.
    const std::string log = Log();
    const size_t listed = log.find("info: Sound Devices ");
    ASSERT_NE(listed, std::string::npos) << log;
    const int devices = std::atoi(log.c_str() + listed + 20);
    const std::string console = ReadFile("console.txt");
    size_t last = 0;
    for (int i = devices - 1; i >= 0; i--) {
        const size_t at = console.find("Audio dev " + std::to_string(i) + ": ", last);
        ASSERT_NE(at, std::string::npos) << console;
        last = at;
    }
    // Nothing failed to stop or shut down: there was nothing to stop.
    EXPECT_FALSE(Logged("Cannot")) << Log();
}

TEST_F(AudioDeviceTest, DisableSoundOpensNoDeviceAndPlaysNothing) {
    LinkGameAudio();
    auto v = RunAudioChild(Backend::Wave, [](Report& r) {
        InitErrorSystem();
        DefaultAudioOptions();
        QuorvaneOptions.DisableSound = 1;
        r.Set("init", InitAudio());
        r.Set("nosound", NoSound);
        TryEveryPlay(r);
        ReleaseAudio();
    });
    ASSERT_FALSE(v.empty());
    EXPECT_EQ(v["init"], 1);
    EXPECT_EQ(v["nosound"], 1);
    for (const char* play : {"internal", "simple", "adjust", "stop", "breathing", "music", "theme"})
        EXPECT_EQ(v[play], 0) << play;
    // The wave backend creates its file when a device opens.
    EXPECT_FALSE(std::filesystem::exists("out.wav"));
    EXPECT_EQ(Log(), "info: Error System Initialized \n");
}

TEST_F(AudioDeviceTest, MissingEffectFileSwitchesEffectsOffButMusicStillPlays) {
    LinkGameAudio({"no.ogg"});
    auto v = RunAudioChild(Backend::Wave, [](Report& r) {
        Start(r);
        r.Set("nosound", NoSound);
        r.Set("noeffects", NoEffects);
        r.Set("click", PlaySoundInternal(3, 1.0f, 0.9f));
        r.Set("breathing", SourceInt(4, AL_SOURCE_STATE) == AL_PLAYING);
        Wait(0.5);
        r.Set("musicAt", r.Now());
        r.Set("length", PlayMusic(-1));
        Wait(3.0);
        ReleaseAudio();
    });
    ASSERT_FALSE(v.empty());
    EXPECT_EQ(v["init"], 1);
    EXPECT_EQ(v["nosound"], 0);
    EXPECT_EQ(v["noeffects"], 1);
    EXPECT_EQ(v["click"], 0);
    EXPECT_EQ(v["breathing"], 0);
    EXPECT_GE(v["length"], 60);
    const std::string log = Log();
    const size_t buffer = log.find("WARN: Could not make audio buffer from file \n");
    ASSERT_NE(buffer, std::string::npos) << log;
    EXPECT_NE(log.find("config/audio/sounds/no.ogg", buffer), std::string::npos) << log;
    EXPECT_GT(log.find("WARN: Could not load audio files \n"), buffer) << log;
    EXPECT_FALSE(Logged("Could not load music files")) << log;

    // The WAV's timeline follows the clock only roughly on a busy machine: find the music's start
    // in the WAV itself, near the time it was started.
    const Wav wav = ReadWav("out.wav");
    ASSERT_TRUE(wav.ok);
    const double at = v["musicAt"], onset = wav.FirstSound(0.0, 0.0f);
    EXPECT_GT(onset, at - 0.3) << "no effect plays before the music, not even the breathing";
    EXPECT_GT(wav.Rms(onset + 1.0, onset + 2.5), 0.003) << "the music plays";
}

TEST_F(AudioDeviceTest, OneSongIsPlayedAgain) {
    LinkGameAudio({}, {"drift.ogg"});
    auto v = RunAudioChild(Backend::Null, [](Report& r) {
        Start(r);
        r.Set("songs", MaxSongs);
        r.Set("theme", ThemeSong);
        r.Set("first", PlayMusic(-1));
        r.Set("firstSong", LastSong);
        r.Set("second", PlayMusic(-1));
        r.Set("secondSong", LastSong);
        r.Set("playing", MusicPlaying);
        ReleaseAudio();
    });
    ASSERT_FALSE(v.empty());
    EXPECT_EQ(v["songs"], 1);
    EXPECT_EQ(v["theme"], 255) << "drift.ogg is not the theme";
    EXPECT_GE(v["first"], 60);
    EXPECT_EQ(v["second"], v["first"]);
    EXPECT_EQ(v["firstSong"], 0);
    EXPECT_EQ(v["secondSong"], 0);
    EXPECT_EQ(v["playing"], 1);
    const std::string log = Log();
    const size_t first = log.find("info: Playing song 0 \n");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find("info: Playing song 0 \n", first + 1), std::string::npos) << log;
}

TEST_F(AudioDeviceTest, RandomSongsNeverRepeatTheLastOne) {
    LinkGameAudio();
    auto v = RunAudioChild(Backend::Null, [](Report& r) {
        Start(r);
        r.Set("songs", MaxSongs);
        r.Set("themeLength", PlayMusic(ThemeSong));
        int repeats = 0;
        for (int i = 0; i < 12; i++) {
            const int before = LastSong;
            PlayMusic(-1);
            repeats += LastSong == before;
        }
        r.Set("repeats", repeats);
        ReleaseAudio();
    });
    ASSERT_FALSE(v.empty());
    EXPECT_GE(v["songs"], 3);
    EXPECT_GE(v["themeLength"], 60);
    EXPECT_EQ(v["repeats"], 0);
}

// The sound loop's music: the theme as the loop starts, the next song three minutes after it
// ends; then a random other song, the next one two to six minutes after that one ends.
TEST_F(AudioDeviceTest, MusicScheduleStartsWithTheThemeThenRotates) {
    LinkGameAudio();
    auto v = RunAudioChild(Backend::Null, [](Report& r) {
        Start(r);
        r.Set("theme", ThemeSong);
        r.Set("firstDue", StartTheme());
        r.Set("afterTheme", LastSong);
        r.Set("themeLength", PlayMusic(ThemeSong));
        const double before = GetTime();
        double deadline = 0;
        DoMusic(&deadline);
        r.Set("nextDue", deadline - before);
        r.Set("next", LastSong);
        r.Set("nextLength", PlayMusic(LastSong));
        ReleaseAudio();
    });
    ASSERT_FALSE(v.empty());
    ASSERT_NE(v["theme"], 255);
    EXPECT_EQ(v["afterTheme"], v["theme"]);
    EXPECT_EQ(v["firstDue"], 180 + v["themeLength"]);
    EXPECT_NE(v["next"], v["theme"]);
    EXPECT_GE(v["nextDue"], v["nextLength"] + 120);
    EXPECT_LT(v["nextDue"], v["nextLength"] + 360 + 0.5);
}

TEST_F(AudioDeviceTest, MusicVolumeBelowOneFifthPlaysNoMusic) {
    LinkGameAudio();
    auto v = RunAudioChild(Backend::Null, [](Report& r) {
        Start(r);
        QuorvaneOptions.MusicVolume = 0.19f;
        r.Set("low", PlayMusic(0));
        r.Set("lowPlaying", MusicPlaying);
        r.Set("lowSource", SourceInt(MusicSource, AL_SOURCE_STATE) == AL_PLAYING);
        QuorvaneOptions.MusicVolume = 0.2f;
        r.Set("edge", PlayMusic(0));
        r.Set("edgeGain", SourceFloat(MusicSource, AL_GAIN));
        Wait(0.3);
        r.Set("edgeSource", SourceInt(MusicSource, AL_SOURCE_STATE) == AL_PLAYING);
        ReleaseAudio();
    });
    ASSERT_FALSE(v.empty());
    EXPECT_EQ(v["low"], 0);
    EXPECT_EQ(v["lowPlaying"], 0);
    EXPECT_EQ(v["lowSource"], 0);
    EXPECT_GT(v["edge"], 0);
    EXPECT_NEAR(v["edgeGain"], 0.1, 1e-6);
    EXPECT_EQ(v["edgeSource"], 1);
}

// A song's end reaches the callback on ALURE's thread, which clears MusicPlaying.
TEST_F(AudioDeviceTest, TheEndOfASongClearsMusicPlaying) {
    LinkGameAudio({}, {"none"});
    std::filesystem::create_symlink(std::filesystem::path(QUORVANE_SOURCE_DIR) /
                                        "config/audio/sounds/placesoft.ogg",
                                    "config/audio/music/short.ogg");
    auto v = RunAudioChild(Backend::Null, [](Report& r) {
        Start(r);
        r.Set("length", PlayMusic(0));
        r.Set("playing", MusicPlaying);
        Wait(0.9);
        r.Set("after", MusicPlaying);
        ReleaseAudio();
    });
    ASSERT_FALSE(v.empty());
    EXPECT_EQ(v["length"], 0) << "a quarter of a second is 0 whole seconds";
    EXPECT_EQ(v["playing"], 1);
    EXPECT_EQ(v["after"], 0);
}

TEST_F(AudioDeviceTest, AFileThatIsNoSongIsReportedAndTheRestGoesOn) {
    LinkGameAudio({}, {"none"});
    WriteFile("config/audio/music/readme.txt", "not a song\n");
    auto v = RunAudioChild(Backend::Null, [](Report& r) {
        Start(r);
        r.Set("songs", MaxSongs);
        r.Set("music", PlayMusic(0));
        r.Set("playing", MusicPlaying);
        r.Set("click", PlaySoundInternal(3, 1.0f, 0.9f));
        ReleaseAudio();
    });
    ASSERT_FALSE(v.empty());
    EXPECT_EQ(v["songs"], 1);
    EXPECT_EQ(v["music"], 0);
    EXPECT_EQ(v["playing"], 0);
    EXPECT_EQ(v["click"], 1);
    EXPECT_TRUE(Logged("*ERR: Cannot stream song \n")) << Log();
}

// The placing sound of a metal block is the metal family's clank: the WAV is silent before it and
// sounds while it plays, brighter than the soft family's thud that follows.
TEST_F(AudioDeviceTest, PlacingAMetalBlockSoundsTheMetalFamily) {
    LinkGameAudio();
    WriteMaterials();
    auto v = RunAudioChild(Backend::Wave, [](Report& r) {
        Start(r);
        InitializeMaterialsArray();
        StopSound(4);
        Wait(0.5);
        r.Set("metal", PlaceSound(Metal));
        r.Set("metalSlot", SourceInt(35, AL_SOURCE_STATE) == AL_PLAYING);
        r.Set("metalGain", SourceFloat(35, AL_GAIN));
        Wait(1.3);
        r.Set("soft", PlaceSound(Soft));
        r.Set("softSlot", SourceInt(17, AL_SOURCE_STATE) == AL_PLAYING);
        Wait(0.6);
        ReleaseAudio();
    });
    ASSERT_FALSE(v.empty());
    EXPECT_EQ(v["metal"], 1);
    EXPECT_EQ(v["metalSlot"], 1);
    EXPECT_NEAR(v["metalGain"], 0.6, 1e-6);
    EXPECT_EQ(v["soft"], 1);
    EXPECT_EQ(v["softSlot"], 1);
    // The sounds are found in the WAV itself (its timeline follows the clock only roughly on a
    // busy machine): silence, the clank of the metal block, silence once it has rung out, then
    // the thud.
    const Wav wav = ReadWav("out.wav");
    ASSERT_TRUE(wav.ok);
    EXPECT_EQ(wav.rate, 44100);
    const double metal = wav.FirstSound(0.25, 0.01f);
    ASSERT_GT(metal, 0);
    EXPECT_EQ(wav.Rms(0.25, metal - 0.01), 0.0) << "nothing sounds before the block is placed";
    EXPECT_GT(wav.Rms(metal, metal + 0.35), 0.01);
    const double soft = wav.FirstSound(metal + 1.0, 0.01f);
    ASSERT_GT(soft, 0);
    EXPECT_EQ(wav.Rms(metal + 1.0, soft - 0.01), 0.0) << "nothing else sounds between the two";
    EXPECT_GT(wav.Rms(soft, soft + 0.2), 0.01);
    const double metalBrightness = wav.Centroid(metal, metal + 0.35);
    const double softBrightness = wav.Centroid(soft, soft + 0.2);
    EXPECT_GT(metalBrightness, 3 * softBrightness)
        << metalBrightness << " Hz against " << softBrightness << " Hz";
}

// A source that still plays is not restarted: the family's next slot plays instead, and when
// every slot is busy the family's message is warned.
TEST_F(AudioDeviceTest, ABusySourceIsNotRestartedAndTheNextSlotPlays) {
    LinkGameAudio();
    WriteMaterials();
    auto v = RunAudioChild(Backend::Null, [](Report& r) {
        Start(r);
        InitializeMaterialsArray();
        r.Set("first", PlaySoundInternal(35, 1.0f, 0.6f));
        Wait(0.15);
        const int offset = SourceInt(35, AL_SAMPLE_OFFSET);
        r.Set("again", PlaySoundInternal(35, 1.0f, 0.6f));
        Wait(0.1);
        r.Set("advanced", SourceInt(35, AL_SAMPLE_OFFSET) > offset);
        r.Set("family", PlaceSound(Metal));
        r.Set("next", SourceInt(36, AL_SOURCE_STATE) == AL_PLAYING);
        r.Set("third", SourceInt(37, AL_SOURCE_STATE) == AL_PLAYING);
        int started = 0;
        for (int i = 0; i < 8; i++)
            started += PlaceSound(Metal);
        r.Set("rest", started);
        r.Set("none", PlaceSound(Metal));
        ReleaseAudio();
    });
    ASSERT_FALSE(v.empty());
    EXPECT_EQ(v["first"], 1);
    EXPECT_EQ(v["again"], 0);
    EXPECT_EQ(v["advanced"], 1) << "the playing source went on instead of starting over";
    EXPECT_EQ(v["family"], 1);
    EXPECT_EQ(v["next"], 1);
    EXPECT_EQ(v["third"], 0);
    EXPECT_EQ(v["rest"], 8);
    EXPECT_EQ(v["none"], 0);
    EXPECT_TRUE(Logged("WARN: Ran out of MetalPlace sounds \n")) << Log();
}

TEST_F(AudioDeviceTest, BreathingLoopStartsWithTheSoundVolume) {
    LinkGameAudio();
    for (float volume : {1.0f, 0.5f}) {
        SCOPED_TRACE(volume);
        auto v = RunAudioChild(Backend::Null, [volume](Report& r) {
            InitErrorSystem();
            DefaultAudioOptions();
            QuorvaneOptions.SoundVolume = volume;
            r.Set("init", InitAudio());
            r.Set("playing", SourceInt(4, AL_SOURCE_STATE) == AL_PLAYING);
            r.Set("looping", SourceInt(4, AL_LOOPING));
            r.Set("gain", SourceFloat(4, AL_GAIN));
            r.Set("pitch", SourceFloat(4, AL_PITCH));
            ReleaseAudio();
        });
        ASSERT_FALSE(v.empty());
        EXPECT_EQ(v["init"], 1);
        EXPECT_EQ(v["playing"], 1);
        EXPECT_EQ(v["looping"], 1);
        EXPECT_NEAR(v["gain"], 0.03 * volume, 1e-6);
        EXPECT_NEAR(v["pitch"], 1.0, 1e-6);
    }
}

// The jet sounds as the sound task drives them: the start sound, the running loop past its own
// length, its gain by the thrust, and the stop.
TEST_F(AudioDeviceTest, JetLoopRunsUntilStopped) {
    LinkGameAudio();
    auto v = RunAudioChild(Backend::Null, [](Report& r) {
        Start(r);
        QuorvaneOptions.SoundVolume = 0.8f;
        r.Set("start", PlaySoundSimple(45));
        r.Set("stopStart", StopSound(45));
        r.Set("startState", SourceInt(45, AL_SOURCE_STATE) == AL_PLAYING);
        r.Set("loop", PlaySoundSimple(46));
        r.Set("adjust", AdjustVolume(46, 85.0f / 180));
        r.Set("gain", SourceFloat(46, AL_GAIN));
        Wait(2.5);
        r.Set("running", SourceInt(46, AL_SOURCE_STATE) == AL_PLAYING);
        r.Set("stop", StopSound(46));
        r.Set("stopped", SourceInt(46, AL_SOURCE_STATE) == AL_PLAYING);
        ReleaseAudio();
    });
    ASSERT_FALSE(v.empty());
    EXPECT_EQ(v["start"], 1);
    EXPECT_EQ(v["stopStart"], 1);
    EXPECT_EQ(v["startState"], 0);
    EXPECT_EQ(v["loop"], 1);
    EXPECT_EQ(v["adjust"], 1);
    EXPECT_NEAR(v["gain"], 85.0 / 180 * 0.8, 1e-5);
    EXPECT_EQ(v["running"], 1) << "the loop repeats";
    EXPECT_EQ(v["stop"], 1);
    EXPECT_EQ(v["stopped"], 0);
}

// The wave backend completes its file only when the device shuts down: a finished WAV shows
// that ReleaseAudio shut it down, also after sound was switched off.
TEST_F(AudioDeviceTest, ReleaseShutsTheDeviceDownAlsoWhenSoundWasSwitchedOff) {
    LinkGameAudio();
    for (bool release : {true, false}) {
        SCOPED_TRACE(release);
        std::filesystem::remove("out.wav");
        auto v = RunAudioChild(Backend::Wave, [release](Report& r) {
            Start(r);
            Wait(0.3);
            NoSound = 1;
            if (release) ReleaseAudio();
        });
        ASSERT_FALSE(v.empty());
        const Wav wav = ReadWav("out.wav");
        EXPECT_EQ(wav.ok && wav.Seconds() > 0.2, release);
        EXPECT_FALSE(Logged("Cannot")) << Log();
    }
}

} // namespace
