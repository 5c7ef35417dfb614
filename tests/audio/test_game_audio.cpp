// The real game with its generated sounds and music, on OpenAL Soft's wave backend under a
// private X server: start-up opens the device and starts the breathing, the sound loop starts the
// theme, and shutdown closes the device (which completes the WAV). With sound disabled no device
// is opened and no song is started.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "audio/audio.h"
#include "audio_harness.h"
#include "testutil.h"

namespace {

class GameAudioTest : public TempDirTest {
  protected:
    // The game's data beside it: the catalogues copied (the game writes its options next to them),
    // everything else linked from the source tree.
    void SetUp() override {
        TempDirTest::SetUp();
        const std::filesystem::path config = std::filesystem::path(QUORVANE_SOURCE_DIR) / "config";
        std::filesystem::create_directories("config/text");
        std::filesystem::create_directories("saves");
        for (const char* name : {"materials", "components"})
            std::filesystem::copy_file(config / "text" / name, std::filesystem::path("config/text") / name);
        for (const char* name : {"audio", "graphics", "language", "shaders", "fonts"})
            if (std::filesystem::exists(config / name))
                std::filesystem::create_directory_symlink(config / name,
                                                          std::filesystem::path("config") / name);
        WriteFile("alsoftrc", "[general]\ndrivers = wave\n[wave]\nfile = " +
                                  (std::filesystem::current_path() / "out.wav").string() + "\n");
    }
    // Runs the game for the given seconds, then asks it to end; returns its exit status.
    int RunGame(double seconds) {
        const std::string command = "ALSOFT_CONF=alsoftrc ALSOFT_DRIVERS=wave " QUORVANE_SOURCE_DIR
                                    "/scripts/xvfb-run-private sh -c '" +
                                    std::string(QUORVANE_BINARY_DIR) +
                                    "/quorvaneship > console.txt 2>&1 & pid=$!; sleep " +
                                    std::to_string(seconds) + "; kill -TERM $pid; wait $pid'";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(GameAudioTest, TheGameBreathesAndPlaysTheTheme) {
    ASSERT_EQ(RunGame(10), 0);
    const std::string log = ReadFile("errors.txt");
    for (const char* failure : {"Unable to initialize sound system", "Could not initialize sound device",
                                "Could not load audio files", "Could not load music files",
                                "Cannot stream song", "Cannot selete sources", "Cannot stop sound device"})
        EXPECT_EQ(log.find(failure), std::string::npos) << log;
    EXPECT_NE(log.find("info: Playing song 2 \n"), std::string::npos) << "theme.ogg is the third by name\n"
                                                                      << log;
    const Wav wav = ReadWav("out.wav");
    ASSERT_TRUE(wav.ok) << "the device was shut down and its file completed";
    EXPECT_GT(wav.Seconds(), 3.0);
    EXPECT_GT(wav.Rms(0.0, 1.0), 0.001) << "the breathing";
    // The breathing alone stays below 0.004 in every second; the theme's opening chords lift the
    // level above it (its start in the WAV depends on how fast the game started).
    double loudest = 0;
    for (double t = 1.0; t + 1.0 <= wav.Seconds(); t += 0.5)
        loudest = std::max(loudest, wav.Rms(t, t + 1.0));
    EXPECT_GT(loudest, 0.008) << "the theme";
}

TEST_F(GameAudioTest, DisabledSoundOpensNoDevice) {
    WriteFile("config/text/options", "SwitchToInt 1\nDisableSound 1\nEnd 1\n");
    ASSERT_EQ(RunGame(3), 0);
    const std::string log = ReadFile("errors.txt");
    EXPECT_EQ(log.find("Playing song"), std::string::npos) << log;
    EXPECT_EQ(log.find("Unable to initialize sound system"), std::string::npos) << log;
    EXPECT_FALSE(std::filesystem::exists("out.wav"));
}

} // namespace
