// Options files found by fuzzing: a string value that comes out empty keeps the option's value,
// so that the file written back reads the same and the entries after it stay in place.
#include <string>

#include <gtest/gtest.h>

#include "core/log.h"
#include "core/options.h"
#include "testutil.h"

namespace {

class OptionsFuzzedTest : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        std::filesystem::create_directories("config/text");
        InitErrorSystem();
    }
};

struct EmptyValueCase {
    const char* name;
    std::string file;
};

TEST_F(OptionsFuzzedTest, EmptyStringValueKeepsTheOptionAndSurvivesTheRoundTrip) {
    static const char zeroByte[] = "SwitchToChar 1\nServerURL \0\x7f\nSwitchToControls 1\nUse 5\nEnd 1\n";
    const EmptyValueCase cases[] = {
        {"value starting with a zero byte", std::string(zeroByte, sizeof zeroByte - 1)},
        {"file ending before the first value", "SwitchToControls 1\nUse 5\nSwitchToChar 1\nLanguage"},
    };
    for (const EmptyValueCase& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(OptionsFileName, c.file);
        SetDefaultOptions(&QuorvaneOptions);
        testing::internal::CaptureStdout();
        ASSERT_TRUE(LoadOptions());
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(QuorvaneOptions.Language, "english");
        EXPECT_EQ(QuorvaneOptions.ServerURL, "play.quorvaneship.net");
        EXPECT_EQ(QuorvaneOptions.Use, 5);
        EXPECT_NE(ReadFile("errors.txt").find("Empty value ignored on line"), std::string::npos);

        // Written back and read over fresh defaults, nothing shifts.
        ASSERT_TRUE(SaveOptions());
        SetDefaultOptions(&QuorvaneOptions);
        testing::internal::CaptureStdout();
        ASSERT_TRUE(LoadOptions());
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(QuorvaneOptions.Language, "english");
        EXPECT_EQ(QuorvaneOptions.PlayerName, "Unknown");
        EXPECT_EQ(QuorvaneOptions.ServerURL, "play.quorvaneship.net");
        EXPECT_EQ(QuorvaneOptions.Use, 5);
        EXPECT_EQ(QuorvaneOptions.ThirdMouse, 2);
    }
}

} // namespace
