// Start-up of the real binary: the first log lines, the command line recorded in the options file,
// and the exit status.
#include <cstdlib>
#include <string>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "data_helpers.h"
#include "testutil.h"

namespace {

class StartupTest : public TempDirTest {
  protected:
    // The least data with which start-up gets past the catalogues and the heat check.
    static void WriteGameData() {
        WriteFile("config/text/materials", "1 0 100 1 1 1 1 0 0 0 0 9 9 9 255 metal Common\n");
        WriteFile("config/text/components", "800 0 0 0 0 0 0 cube melted 0 - 0 debug\n"
                                            "850 0 0 0 0 0 0 cube boiled 0 - 0 debug\n"
                                            "900 0 0 0 0 0 0 cube solidified 0 - 0 debug\n");
        WriteGraphic("cube", FullVoxels);
        WriteFile("config/language/english", "0 #MatStart\n0 #ComStart\n0 #CatStart\n");
    }
    // Runs the game in the temporary directory, with the data above, and returns its exit status.
    int RunGame(const std::string& arguments) {
        WriteGameData();
        std::string command = std::string(QUORVANE_BINARY_DIR) + "/quorvaneship " + arguments + " > console.txt 2>&1";
        int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The value of one key in the options file ("" when absent).
    std::string Option(const std::string& key) {
        std::string text = ReadFile("config/text/options");
        size_t at = text.find("\n" + key + " ");
        if (at == std::string::npos) return "";
        size_t start = at + key.size() + 2;
        return text.substr(start, text.find('\n', start) - start);
    }
};

TEST_F(StartupTest, LogBeginsWithTheSystemLineAndTheVersion) {
    std::filesystem::create_directories("config/text");
    ASSERT_EQ(RunGame(""), 0);
    std::string log = ReadFile("errors.txt");
    EXPECT_EQ(log.rfind("info: Error System Initialized \ninfo: Version Bleeding Edge \ninfo: OS: ", 0), 0u) << log;
    EXPECT_NE(log.find("info: Number of Cores: "), std::string::npos);
    // The console also shows the ship loader's progress line, which is not logged.
    std::string console = ReadFile("console.txt");
    const std::string loading = "Loading ship: saves/Default.sts \n";
    if (size_t at = console.find(loading); at != std::string::npos) console.erase(at, loading.size());
    EXPECT_EQ(console, log);
}

TEST_F(StartupTest, CommandLineIsRecordedInTheOptionsFile) {
    struct Case {
        const char* arguments;
        const char* server;
        const char* name;
        const char* singlePlayer;
    } cases[] = {
        {"", "play.quorvaneship.net", "Unknown", "1"},
        {"single", "single", "Unknown", "1"},
        {"0 Zoe", "0", "Zoe", "1"},
        {"ships.example.org Kai", "ships.example.org", "Kai", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        std::filesystem::remove_all("config");
        std::filesystem::create_directories("config/text");
        ASSERT_EQ(RunGame(c.arguments), 0);
        EXPECT_EQ(Option("ServerURL"), c.server);
        EXPECT_EQ(Option("PlayerName"), c.name);
        EXPECT_EQ(Option("SinglePlayer"), c.singlePlayer);
    }
}

TEST_F(StartupTest, NoArgumentsKeepTheSavedServerAndName) {
    WriteFile("config/text/options", "SwitchToChar 1\nPlayerName Ada\nServerURL home.example.net\nEnd 1\n");
    ASSERT_EQ(RunGame(""), 0);
    EXPECT_EQ(Option("ServerURL"), "home.example.net");
    EXPECT_EQ(Option("PlayerName"), "Ada");
}

} // namespace
