// The audio's parts that need no sound device: the music list, and every call while sound is
// disabled or was never set up.
#include <gtest/gtest.h>

#include "audio/audio.h"
#include "core/log.h"
#include "core/options.h"
#include "core/tasks.h"
#include "render/window.h"
#include "testutil.h"

namespace {

class AudioTest : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        InitErrorSystem();
        SetDefaultOptions(&QuorvaneOptions);
        ThemeSong = 255;
    }
};

TEST_F(AudioTest, MusicListHoldsEveryEntryInNameOrderAndFindsTheTheme) {
    for (const char* name : {"nebula.ogg", ThemeSongName, "drift.ogg", "ambient one.ogg"})
        WriteFile(std::string("config/audio/music/") + name, "x");
    ASSERT_EQ(LoadMusic(), 1);
    EXPECT_EQ(MaxSongs, 4);
    EXPECT_EQ(MusicArray,
              (std::vector<std::string>{"config/audio/music/ambient one.ogg", "config/audio/music/drift.ogg",
                                        "config/audio/music/nebula.ogg", "config/audio/music/theme.ogg"}));
    EXPECT_EQ(ThemeSong, 3);
}

TEST_F(AudioTest, MusicListWithoutTheThemeKeepsItMissing) {
    WriteFile("config/audio/music/drift.ogg", "x");
    ASSERT_EQ(LoadMusic(), 1);
    EXPECT_EQ(MaxSongs, 1);
    EXPECT_EQ(ThemeSong, 255);
    EXPECT_EQ(static_cast<int8_t>(ThemeSong), -1) << "taken as a signed byte it asks for a random song";
}

TEST_F(AudioTest, NoMusicFolderOrAnEmptyOneIsAFailure) {
    EXPECT_EQ(LoadMusic(), 0);
    EXPECT_EQ(MaxSongs, 0);
    EXPECT_NE(ReadFile("errors.txt").find("*ERR: Cannot open music directory \n"), std::string::npos);
    std::filesystem::create_directories("config/audio/music");
    EXPECT_EQ(LoadMusic(), 0);
    EXPECT_EQ(MaxSongs, 0);
    EXPECT_TRUE(MusicArray.empty());
}

// With DisableSound set nothing is opened or loaded, and every call answers 0 at once.
TEST_F(AudioTest, DisabledSoundAnswersEveryCallWithZero) {
    WriteFile("config/audio/music/theme.ogg", "x");
    QuorvaneOptions.DisableSound = 1;
    EXPECT_EQ(InitAudio(), 1);
    EXPECT_EQ(NoSound, 1);
    EXPECT_EQ(MaxSongs, 0) << "the music list is not read";
    EXPECT_EQ(SoundArray, nullptr);
    for (int slot : {0, 3, 4, 35, 46, 63, 64, -1}) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(PlaySoundInternal(slot, 1.0f, 0.9f), 0);
        EXPECT_EQ(PlaySoundSimple(slot), 0);
        EXPECT_EQ(AdjustVolume(slot, 0.5f), 0);
        EXPECT_EQ(StopSound(slot), 0);
    }
    EXPECT_EQ(PlayMusic(-1), 0);
    EXPECT_EQ(PlayMusic(0), 0);
    EXPECT_EQ(MusicPlaying, 0);
    ReleaseAudio();
    EXPECT_EQ(ReadFile("errors.txt"), "info: Error System Initialized \n");
}

// Without sound the music schedule still runs: the first song is due three minutes after the
// loop starts, each next one two to six minutes later.
TEST_F(AudioTest, SilentMusicScheduleKeepsItsPace) {
    QuorvaneOptions.DisableSound = 1;
    InitAudio();
    EXPECT_EQ(StartTheme(), 180.0);
    for (int i = 0; i < 20; i++) {
        const double before = GetTime();
        double deadline = 0;
        DoMusic(&deadline);
        EXPECT_GE(deadline, before + 120);
        EXPECT_LT(deadline, GetTime() + 360);
    }
}

} // namespace
