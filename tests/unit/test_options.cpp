// The options record and its file: defaults, the four sections, kept bits, messages with their
// entry numbers, unknown keys, the save's order and malformed files.
#include <cmath>
#include <set>
#include <string>
#include <type_traits>
#include <variant>

#include <gtest/gtest.h>

#include "core/log.h"
#include "core/options.h"
#include "testutil.h"

namespace {

// Drives the loading, saving and stepping of the options record, through both the global
// QuorvaneOptions and its text file. Each test starts from a temporary folder and a default
// record; most then write a small file, load it, and compare the fields and the lines left in
// errors.txt. The file is a stream of key and value words, so one bad value shifts the entries
// after it, and several tests trace that shift. Since the record is global, defaults must be set
// again before a load if the result is to show what the file alone changed.
class OptionsTest : public TempDirTest {
  protected:
    // The base class sets up first, because the paths used here are relative. The config/text
    // folder must exist before a test writes or saves the options file.
    void SetUp() override {
        TempDirTest::SetUp();
        std::filesystem::create_directories("config/text");
        SetDefaultOptions(&QuorvaneOptions);
        InitErrorSystem();
    }
    // Writes the options file, loads it over the defaults and returns the log lines it caused.
    std::string Load(const std::string& text, bool* opened = nullptr) {
        // Setting the defaults and the log afresh lets one test call this repeatedly, as the table
        // tests do, without fields or messages carried over from the previous file.
        WriteFile(OptionsFileName, text);
        SetDefaultOptions(&QuorvaneOptions);
        InitErrorSystem();
        testing::internal::CaptureStdout();
        bool result = LoadOptions();
        testing::internal::GetCapturedStdout();
        if (opened) *opened = result;
        std::string log = ReadFile("errors.txt");
        // Drops the first line of the log, so that a load without messages gives an empty string.
        // If there were no newline at all, find would give npos, npos + 1 wraps to 0, and the
        // whole text would be returned.
        return log.substr(log.find('\n') + 1);
    }
};

// The file written for the default record, key by key in the order the game writes them.
const char* const DefaultFile =
    "AntiAliasing 2\nFullScreen 0\nScreenWidth 1024\nScreenHeight 768\nInvertMouse 1\n"
    "FOV 75\nFrustumCull 0\nTutorial 1\nShowReticle 1\nThreadedInput 0\n"
    "ExplosionBounce 1\nExplosionFade 12\nHighResDiameter 100\nMidResDiameter 900\n"
    "LowResDiameter 1000\nHighResBlocks 1000\nMidResBlocks 3000\nLowResBlocks 9000\n"
    "ExperimentalLight 0\nFlashlight 1\nCrosshair 1\nHighQualityTransparency 1\n"
    "HighQualityFlashlight 0\nTargetFPS 25\nMesaGPU 0\nDisableSound 0\n"
    "DistanceScale 1\nMaxSpeed 0\nSinglePlayer 1\nEightCache 1\nQuadCache 1\n"
    "MaxVoxels 1000000\nAutomaticBudget 1\nLevelOfDetail 1\nCachePerFrame 75\nStealCpu 0\n"
    "SwitchToFloat 1\nMouseSensitivity 0.050000\nGuiScaleX 0.500000\n"
    "GuiScaleY 0.500000\nSoundVolume 1.000000\nMusicVolume 0.700000\n"
    "InertialDampening 1.000000\nExplosionScale 4.000000\nStarlight 0.100000\n"
    "SwitchToChar 1\nLanguage english\nPlayerName Unknown\n"
    "ServerURL play.quorvaneship.net\n"
    "LastShip Default\n"
    "SwitchToControls 1\nUse 69\nBlockSelect 81\nMoveForward 87\nMoveBackward 83\n"
    "MoveLeft 65\nMoveRight 68\nMoveUp 90\nMoveDown 88\nStop 32\nMainMouse 0\n"
    "SecondaryMouse 1\nThirdMouse 2\nFineJets 71\nToggleFlashlight 70\nScreenshot 326\n"
    "ScreenshotOther 263\nHotbar1 49\nHotbar2 50\nHotbar3 51\nHotbar4 52\nHotbar5 53\n"
    "Hotbar6 54\nHotbar7 55\nHotbar8 56\nHotbar9 57\nSelectCorner 66\n"
    "End 1\n";

// MeasuredFPS, Clip, SceneCapacity, FullScreenWidth and WindowWidth have no key in DefaultFile, so
// the comparisons of the saved file can't notice a change in their defaults.
TEST_F(OptionsTest, DefaultsHaveTheDocumentedValues) {
    const Options& o = QuorvaneOptions;
    EXPECT_EQ(o.MaxVoxels, 1000000u);
    EXPECT_EQ(o.MeasuredFPS, 30);
    EXPECT_EQ(o.Clip, 1);
    EXPECT_EQ(o.SceneCapacity, 16384u);
    EXPECT_EQ(o.FullScreenWidth, 1024);
    EXPECT_EQ(o.WindowWidth, 0);
    EXPECT_FLOAT_EQ(o.MusicVolume, 0.7f);
    EXPECT_EQ(o.Language, "english");
    EXPECT_EQ(o.ServerURL, "play.quorvaneship.net");
}

TEST_F(OptionsTest, FileWithOnlyEndKeepsDefaultsAndIsRewrittenWithEveryKey) {
    WriteFile(OptionsFileName, "End 1\n");
    testing::internal::CaptureStdout();
    OptionsInit();
    testing::internal::GetCapturedStdout();
    // Compares the whole text, so a new key, another order or another number format, such as
    // floats without six decimals, fails here until DefaultFile is changed to match.
    EXPECT_EQ(ReadFile(OptionsFileName), DefaultFile);
    // The window size is 0 in the default record and gets the screen size during OptionsInit when
    // the file exists; with the file missing it stays 0, as the next test shows.
    EXPECT_EQ(QuorvaneOptions.WindowWidth, 1024);
    EXPECT_EQ(QuorvaneOptions.WindowHeight, 768);
}

TEST_F(OptionsTest, MissingFileLeavesDefaultsAndWritesNothing) {
    testing::internal::CaptureStdout();
    OptionsInit();
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(std::filesystem::exists(OptionsFileName));
    EXPECT_EQ(QuorvaneOptions.WindowWidth, 0);
    // Has to come before the save: SaveOptions creates the file, after which a load would succeed.
    EXPECT_FALSE(LoadOptions());
    EXPECT_TRUE(SaveOptions());
    EXPECT_EQ(ReadFile(OptionsFileName), DefaultFile);
}

TEST_F(OptionsTest, SaveFailsQuietlyWhenTheFileCannotBeWritten) {
    // Removes the folder that holds the options file, so the save has nowhere to create it and
    // must report this by its return value.
    std::filesystem::remove_all("config");
    EXPECT_FALSE(SaveOptions());
}

// The integers are chosen to fit the bits their keys keep, such as 17 in 5 bits and 9 in 4, and
// 0.125 and 0.25 are exact both in binary and in six decimals. A difference after the load is
// therefore a fault of the round trip, not of rounding or masking.
TEST_F(OptionsTest, RoundTripKeepsEveryPersistentField) {
    Options& o = QuorvaneOptions;
    o.AntiAliasing = 17;
    o.FullScreen = 1;
    o.ScreenWidth = 1920;
    o.ScreenHeight = 1080;
    o.FOV = 90;
    o.DistanceScale = 9;
    o.MaxSpeed = 3000000000u; // above the signed range: written and read back unsigned
    o.MaxVoxels = 20000;
    o.CachePerFrame = 65535;
    o.MouseSensitivity = 0.125f;
    o.InertialDampening = 0.25f;
    o.Language = "english";
    o.PlayerName = "Zoe";
    o.ServerURL = "single";
    o.Use = 294;
    o.ThirdMouse = 5;
    ASSERT_TRUE(SaveOptions());
    // A copy is needed because o refers to the global record, which the next line resets to prove
    // that the values come back from the file.
    Options saved = o;
    SetDefaultOptions(&o);
    ASSERT_TRUE(LoadOptions());
    EXPECT_EQ(o.AntiAliasing, saved.AntiAliasing);
    EXPECT_EQ(o.FullScreen, 1);
    EXPECT_EQ(o.ScreenWidth, 1920);
    EXPECT_EQ(o.ScreenHeight, 1080);
    EXPECT_EQ(o.FOV, 90);
    EXPECT_EQ(o.DistanceScale, 9);
    EXPECT_EQ(o.MaxSpeed, 3000000000u);
    EXPECT_EQ(o.MaxVoxels, 20000u);
    EXPECT_EQ(o.CachePerFrame, 65535);
    EXPECT_FLOAT_EQ(o.MouseSensitivity, 0.125f);
    EXPECT_FLOAT_EQ(o.InertialDampening, 0.25f);
    EXPECT_EQ(o.PlayerName, "Zoe");
    EXPECT_EQ(o.ServerURL, "single");
    EXPECT_EQ(o.Use, 294);
    EXPECT_EQ(o.ThirdMouse, 5);
}

TEST_F(OptionsTest, OnlyTheKeptBitsAreStored) {
    // 35 is 32 + 3, so its low five bits give 3; 300 - 256 leaves 44. The width shows why the
    // clamp must precede any cut: 70000 in 16 bits would be 4464, a plausible width that no later
    // clamp would catch.
    Load("AntiAliasing 35\nFullScreen 2\nInvertMouse 3\nDistanceScale 31\nFOV 300\nScreenWidth 70000\nEnd 1\n");
    const Options& o = QuorvaneOptions;
    EXPECT_EQ(o.AntiAliasing, 3);   // 35 in 5 bits
    EXPECT_EQ(o.FullScreen, 0);     // bit 0 of 2
    EXPECT_EQ(o.InvertMouse, 1);    // bit 0 of 3
    EXPECT_EQ(o.DistanceScale, 15); // 31 in 4 bits
    EXPECT_EQ(o.FOV, 44);           // 300 in 8 bits
    EXPECT_EQ(o.ScreenWidth, 16384); // clamped before it is stored (see below)
}

// For MaxVoxels, 100000 replaces a negative value and is not a lower limit, since 20000 is kept.
// The screen sizes do have lower limits, 640 and 480, so a height of 479 becomes 480.
TEST_F(OptionsTest, UnusableWindowSizesAndBudgetsAreClampedAsTheyAreRead) {
    struct Case {
        const char* key;
        const char* value;
        uint32_t stored;
    } cases[] = {
        {"ScreenWidth", "100000", 16384}, {"ScreenWidth", "-5", 640},      {"ScreenWidth", "0", 640},
        {"ScreenWidth", "800", 800},      {"ScreenWidth", "16384", 16384}, {"ScreenHeight", "65536", 16384},
        {"ScreenHeight", "-1", 480},      {"ScreenHeight", "479", 480},    {"ScreenHeight", "600", 600},
        {"MaxVoxels", "-5", 100000},      {"MaxVoxels", "20000", 20000},   {"MaxVoxels", "3000000", 3000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.value);
        Load(std::string(c.key) + " " + c.value + "\nEnd 1\n");
        const Options& o = QuorvaneOptions;
        uint32_t stored = std::string(c.key) == "ScreenWidth"    ? o.ScreenWidth
                          : std::string(c.key) == "ScreenHeight" ? o.ScreenHeight
                                                                 : o.MaxVoxels;
        EXPECT_EQ(stored, c.stored);
        // What is written back is the clamped value, which reads back as itself.
        ASSERT_TRUE(SaveOptions());
        // The newlines on both sides make the match a whole line, so that 1638 can't pass for
        // 16384. The leading one works because none of these keys is first in the file.
        EXPECT_NE(
            ReadFile(OptionsFileName).find(std::string("\n") + c.key + " " + std::to_string(c.stored) + "\n"),
            std::string::npos);
    }
}

// Entries are counted from 0, switches included. A value that doesn't parse stays unread and
// becomes the next key: after "FOV abc", entry 1 is "abc" with "End" as its value, which fails
// too, and then "End 1" closes the file. Hence one bad word gives three messages, or two among the
// controls, where unknown keys are silent.
TEST_F(OptionsTest, MalformedFilesAreReportedWithTheirEntryNumbers) {
    struct Case {
        const char* name;
        const char* file;
        const char* log;
    } cases[] = {
        {"float key in the int section", "FOV 80\nMouseSensitivity 2\nEnd 1\n",
         "info: Unknown option on line 1 \n"},
        {"int value that does not parse", "FOV abc\nEnd 1\n",
         "info: Error in int section of config/text/options on line 0 \n"
         "info: Error in int section of config/text/options on line 1 \n"
         "info: Unknown option on line 1 \n"},
        {"float value that does not parse", "SwitchToFloat 1\nGuiScaleX x\nEnd 1\n",
         "info: Error in float section of config/text/options on line 1 \n"
         "info: Error in float section of config/text/options on line 2 \n"
         "info: Unknown option on line 2 \n"},
        {"controls value that does not parse", "SwitchToControls 1\nUse E\nEnd 1\n",
         "info: Error in controls section of config/text/options on line 1 \n"
         "info: Error in controls section of config/text/options on line 2 \n"},
        {"a switch to the own section is an unknown key", "SwitchToInt 1\nEnd 1\n",
         "info: Unknown option on line 0 \n"},
        {"unknown control keys are ignored silently", "SwitchToControls 1\nJump 5\nEnd 1\n", ""},
        {"unknown string key", "SwitchToChar 1\nColour blue\nEnd 1\n", "info: Unknown option on line 1 \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool opened = false;
        EXPECT_EQ(Load(c.file, &opened), c.log);
        // The result of the load says that the file was opened, not that its content was well
        // formed.
        EXPECT_TRUE(opened);
    }
}

TEST_F(OptionsTest, ValueThatFailsToParseKeepsTheLastValueRead) {
    // "FOV abc": the number is missing, so the entry is stored with the value still in the buffer.
    Load("ScreenWidth 800\nFOV abc\nEnd 1\n");
    EXPECT_EQ(QuorvaneOptions.ScreenWidth, 800);
    // 800 is 3 x 256 + 32, so FOV becomes 32 rather than keeping its default of 75.
    EXPECT_EQ(QuorvaneOptions.FOV, static_cast<uint8_t>(800 & 0xFF));
}

TEST_F(OptionsTest, TwoWordNameStoresTheFirstWordAndReadsOnFromTheSecond) {
    std::string log = Load("SwitchToChar 1\nPlayerName John Smith\nLanguage english\nEnd 1\n");
    EXPECT_EQ(QuorvaneOptions.PlayerName, "John");
    // "Smith" becomes a key with "Language" as its value, then "english" a key with "End" as value...
    EXPECT_NE(log.find("Unknown option on line 2"), std::string::npos) << log;
    // The file's Language line was used up as key and value of other entries, so this is the
    // default left untouched.
    EXPECT_EQ(QuorvaneOptions.Language, "english");
}

TEST_F(OptionsTest, OverLongWordsAreCutWithoutOverrun) {
    std::string longName(300, 'n');
    Load("SwitchToChar 1\nPlayerName " + longName + "\nServerURL host\nEnd 1\n");
    // 63 characters are kept and the rest of the word is consumed. If the rest stayed in the
    // stream it would be read as a key, and ServerURL below would no longer line up with its
    // value.
    EXPECT_EQ(QuorvaneOptions.PlayerName, std::string(63, 'n'));
    EXPECT_EQ(QuorvaneOptions.ServerURL, "host");
    std::string log = Load(std::string(200, 'K') + " 5\nFOV 60\nEnd 1\n");
    EXPECT_EQ(log, "info: Unknown option on line 0 \n");
    EXPECT_EQ(QuorvaneOptions.FOV, 60);
}

TEST_F(OptionsTest, FileWithoutEndKeepsWhatWasRead) {
    bool opened = false;
    // Running out of entries ends the load without a message, and the last entry before the end
    // still counts.
    std::string log = Load("FOV 60\nSwitchToFloat 1\nGuiScaleX 0.75\n", &opened);
    EXPECT_TRUE(opened);
    EXPECT_EQ(log, "");
    EXPECT_EQ(QuorvaneOptions.FOV, 60);
    EXPECT_FLOAT_EQ(QuorvaneOptions.GuiScaleX, 0.75f);
}

TEST_F(OptionsTest, KeysAreCaseSensitiveAndReadOnlyInTheirSection) {
    // Entry 0 fails on its case and entry 2 because FOV is not a float key, so neither 60 nor 50
    // replaces the default 75.
    std::string log = Load("fov 60\nSwitchToFloat 1\nFOV 50\nSwitchToControls 1\nStop 13\nEnd 1\n");
    EXPECT_EQ(QuorvaneOptions.FOV, 75);
    EXPECT_EQ(QuorvaneOptions.Stop, 13);
    EXPECT_EQ(log, "info: Unknown option on line 0 \ninfo: Unknown option on line 2 \n");
}

// A file with values off the defaults, beyond the kept bits, odd floats and long words: the game
// writes it back exactly as the earlier writer did (the fixture is that writer's output, but for
// the window width and the negative voxel budget, which are now clamped as they are read), and
// reads its own file back to the same bytes.
TEST_F(OptionsTest, UnusualValuesAreWrittenBackByteForByte) {
    const std::string written = ReadFile(Fixture("options/unusual_values_written"));
    ASSERT_FALSE(written.empty());
    for (const char* input : {"options/unusual_values", "options/unusual_values_written"}) {
        SCOPED_TRACE(input);
        Load(ReadFile(Fixture(input)));
        ASSERT_TRUE(SaveOptions());
        EXPECT_EQ(ReadFile(OptionsFileName), written);
    }
}

// The table itself: each key once in its section, each default a value the file can keep, and
// each slider walks from its default to both ends of its range and stays there.
TEST_F(OptionsTest, EveryRowIsConsistent) {
    std::set<std::string> keys;
    Options o;
    SetDefaultOptions(&o);
    for (const OptionRow& row : OptionTable()) {
        if (!row.Name) continue;
        SCOPED_TRACE(row.Name);
        EXPECT_TRUE(keys.insert(row.Name).second) << "key listed twice";
        const bool intSection = std::visit(
            [](auto member) {
                // Selecting a member through a temporary Options yields a reference type, which
                // must be stripped or the unsigned test would be false for every field.
                return std::is_unsigned_v<std::remove_reference_t<decltype(Options{}.*member)>>;
            },
            row.Field);
        if (intSection) {
            const double value = OptionValue(o, row);
            // A default with bits outside the row's mask would change on its first save and load,
            // as 35 would turn into 3 under a five-bit mask.
            EXPECT_EQ(static_cast<uint32_t>(value) & row.Mask, static_cast<uint32_t>(value))
                << "the default does not survive the file";
        }
        const OptionSteps& steps = row.Control.Steps;
        // Equal ends mean the row has no range to walk.
        if (steps.Min == steps.Max) continue;
        EXPECT_GE(OptionValue(o, row), steps.Min);
        EXPECT_LE(OptionValue(o, row), steps.Max);
        for (int direction : {1, 0}) {
            Options walked = o;
            // 100 clicks must be enough to cross the range from the default; the surplus clicks
            // check that the value stops at the end. A slider with finer steps than that would
            // need more clicks here.
            for (int click = 0; click < 100; click++)
                StepOption(&walked, row, direction);
            const double end = direction == 1 ? steps.Max : steps.Min;
            // The tolerance allows for the rounding that repeated float steps add up.
            EXPECT_NEAR(OptionValue(walked, row), end, 1e-4) << (direction == 1 ? "top" : "bottom");
        }
    }
}

} // namespace
