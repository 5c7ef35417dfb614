// Log lines: prefixes, formats and results, written to errors.txt and the console alike.
#include <functional>

#include <gtest/gtest.h>

#include "core/log.h"
#include "testutil.h"

namespace {

// Runs the logging functions with stdout captured and compares what reaches errors.txt and the
// console as exact strings, along with each function's result. InitErrorSystem comes before the
// calls under test wherever the file is read back, because it empties errors.txt and writes its
// own line to both places. Whether the capture starts before or after that call decides whether
// the expected console text includes that line.
class LogTest : public TempDirTest {};

struct LogCase {
    const char* name;
    std::function<int()> call;
    const char* line;
    int result; // -1: the number of characters printed
};

TEST_F(LogTest, EveryFunctionWritesItsLineToFileAndConsoleAndReturnsItsResult) {
    const LogCase cases[] = {
        {"Error", [] { return Error("x"); }, "*ERR: x \n", 0},
        {"Warn", [] { return Warn("careful"); }, "WARN: careful \n", 0},
        {"Alert", [] { return Alert("done"); }, "info: done \n", 1},
        {"Info", [] { return Info("hello"); }, "info: hello \n", -1},
        {"InfoI", [] { return InfoI("Number of Cores:", 4); }, "info: Number of Cores: 4 \n", -1},
        {"InfoIXYZ", [] { return InfoIXYZ("at", 1, 2, 3); }, "info: at 1x 2y 3z\n", -1},
        {"InfoS", [] { return InfoS("name", "Default"); }, "info: name Default \n", -1},
        {"LogI", [] { return LogI("Parse:", 12); }, ":Parse: 12 \n", -1},
    };
    for (const LogCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting the file afresh for each case leaves just the initialization line and this
        // case's line in it. Calling this before the capture keeps the initialization line out of
        // the console text.
        InitErrorSystem();
        testing::internal::CaptureStdout();
        int result = c.call();
        std::string console = testing::internal::GetCapturedStdout();
        EXPECT_EQ(console, c.line);
        EXPECT_EQ(ReadFile("errors.txt"), std::string("info: Error System Initialized \n") + c.line);
        // For -1 the expected result is the length of the whole line, newline included: "info:
        // hello \n" gives 13.
        EXPECT_EQ(result, c.result < 0 ? static_cast<int>(strlen(c.line)) : c.result);
    }
}

TEST_F(LogTest, InitTruncatesTheFileAndLinesAppendInOrder) {
    WriteFile("errors.txt", "old run\n");
    testing::internal::CaptureStdout();
    InitErrorSystem();
    Warn("one");
    Alert("two");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "info: Error System Initialized \nWARN: one \ninfo: two \n");
    EXPECT_EQ(ReadFile("errors.txt"), "info: Error System Initialized \nWARN: one \ninfo: two \n");
}

TEST_F(LogTest, ConsoleLineIsWrittenWhenTheFileCannotBeOpened) {
    std::filesystem::create_directory("errors.txt"); // a directory cannot be opened for appending
    testing::internal::CaptureStdout();
    InitErrorSystem();
    EXPECT_EQ(Error("still here"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "info: Error System Initialized \n*ERR: still here \n");
}

TEST_F(LogTest, ReportOsReturnsTheOnlineProcessorCount) {
    testing::internal::CaptureStdout();
    unsigned char cores = ReportOS();
    std::string console = testing::internal::GetCapturedStdout();
    EXPECT_GT(cores, 0);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(console.rfind("info: OS: ", 0), 0u) << console;
}

} // namespace
