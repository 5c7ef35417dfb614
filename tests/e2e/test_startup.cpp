// Start-up of the real binary under its own X server: the first log lines, the command line
// recorded in the options file, the exit status, and a start-up that ends when no window can be
// opened.
#include <csignal>
#include <cstdlib>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue_fixture.h"
#include "persistence/tightsave.h"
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
    // Runs the game in the temporary directory, with the data above and the game's shaders, and
    // returns its exit status. prefix goes before the command (environment settings, a wrapper).
    int RunGame(const std::string& arguments, const std::string& prefix = "") {
        WriteGameData();
        std::filesystem::remove("errors.txt"); // the wait below looks for this run's lines only
        std::filesystem::create_directories("config/shaders");
        for (const char* name : {"MainVertShader.txt", "MainFragShader.txt", "2DVertShader.txt",
                                 "2DFragShader.txt", "SkyVertShader.txt", "SkyFragShader.txt"})
            std::filesystem::copy_file(std::filesystem::path(QUORVANE_SOURCE_DIR) / "config/shaders" / name,
                                       std::filesystem::path("config/shaders") / name,
                                       std::filesystem::copy_options::overwrite_existing);
        // The game runs until it is told to stop: once its task loops have started (or it has
        // ended by itself), SIGTERM asks it to end, and the shell reports the game's own status.
        std::string game = prefix + " " + std::string(QUORVANE_BINARY_DIR) + "/quorvaneship " + arguments;
        std::string command = "sh -c '" + Escape(game) +
                              " > console.txt 2>&1 & pid=$!; for i in $(seq 1 600); do"
                              " grep -q \"threading system\" errors.txt 2>/dev/null && break;"
                              " kill -0 $pid 2>/dev/null || break; sleep 0.1; done;"
                              " kill -TERM $pid 2>/dev/null; wait $pid'";
        int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Quotes a command for use inside single quotes.
    static std::string Escape(const std::string& text) {
        std::string out;
        for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return out;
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
    EXPECT_EQ(log.rfind("info: Error System Initialized \ninfo: Version Bleeding Edge \ninfo: OS: ", 0), 0u)
        << log;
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
        // Values the options file could not hold as one word are refused.
        {"\"two words\" \"\"", "play.quorvaneship.net", "Unknown", "1"},
        // The option form: --connect records the address (and joins), --name the name; an option
        // without its value or one not known is left out.
        {"--connect 127.0.0.1:9 --name Zed", "127.0.0.1:9", "Zed", "1"},
        {"--name Ida --connect", "play.quorvaneship.net", "Ida", "1"},
        {"--bogus x --name \"two words\"", "play.quorvaneship.net", "Unknown", "1"},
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

// A server that never answers leaves the game on its own ship: it runs, is told to stop and ends
// with status 0; an address without a valid port is refused in words.
TEST_F(StartupTest, ConnectingToNoServerGoesOnWithTheOwnShip) {
    std::filesystem::create_directories("config/text");
    ASSERT_EQ(RunGame("--connect 127.0.0.1:9 --name Zed"), 0);
    std::string log = ReadFile("errors.txt");
    EXPECT_NE(log.find("info: Connecting to 127.0.0.1:9 as Zed"), std::string::npos) << log;
    EXPECT_EQ(log.find("Joined"), std::string::npos) << log;
    ASSERT_EQ(RunGame("--connect 127.0.0.1:0"), 0);
    log = ReadFile("errors.txt");
    EXPECT_NE(log.find("The server address must be host or host:port"), std::string::npos) << log;
}

TEST_F(StartupTest, NoArgumentsKeepTheSavedServerAndName) {
    WriteFile("config/text/options", "SwitchToChar 1\nPlayerName Ada\nServerURL home.example.net\nEnd 1\n");
    ASSERT_EQ(RunGame(""), 0);
    EXPECT_EQ(Option("ServerURL"), "home.example.net");
    EXPECT_EQ(Option("PlayerName"), "Ada");
}

TEST_F(StartupTest, GraphicsStartsAfterTheOptions) {
    std::filesystem::create_directories("config/text");
    ASSERT_EQ(RunGame(""), 0);
    std::string log = ReadFile("errors.txt");
    size_t cores = log.find("info: Number of Cores: ");
    size_t graphics = log.find("info: Trying MacOSX window method \n");
    size_t shaders = log.find("info: Successfully initialized shaders \n");
    ASSERT_NE(graphics, std::string::npos) << log;
    EXPECT_LT(cores, graphics);
    EXPECT_NE(shaders, std::string::npos) << log;
    EXPECT_EQ(log.find("Unable to initialize graphics system"), std::string::npos) << log;
}

// A second game started in a folder where one runs ends at once with status 0, before it writes
// anything (its reason is appended to the log and shown on the console); once the first game is
// gone, even killed, the folder is free again.
TEST_F(StartupTest, ASecondGameInTheFolderEndsBeforeTouchingIt) {
    std::filesystem::create_directories("config/text");
    std::filesystem::create_directories("saves");
    WriteGameData();
    WriteFile("saves/Default.sts", "the first game's ship");
    WriteFile("errors.txt", "the first game's log\n");
    // The first game's lock, held by another program until it is killed.
    pid_t first = fork();
    if (first == 0) {
        execlp("python3", "python3", "-c",
               "import fcntl, time\nlock = open('saves/.lock', 'w')\nfcntl.flock(lock, fcntl.LOCK_EX)\n"
               "time.sleep(120)\n",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(first, 0);
    for (int i = 0; i < 100 && std::system("flock --nonblock saves/.lock true") == 0; i++)
        usleep(50000);
    std::string game = "timeout 60 " + std::string(QUORVANE_BINARY_DIR) + "/quorvaneship > console.txt 2>&1";
    int status = std::system(game.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string refusal = "*ERR: Not starting: another game is running in this folder (saves/.lock is "
                                "held). Quit the other game first, or run this one from another folder \n";
    EXPECT_EQ(ReadFile("console.txt"), refusal);
    EXPECT_EQ(ReadFile("errors.txt"), "the first game's log\n" + refusal);
    EXPECT_EQ(ReadFile("saves/Default.sts"), "the first game's ship");
    EXPECT_FALSE(std::filesystem::exists("config/text/options"));

    kill(first, SIGKILL);
    waitpid(first, nullptr, 0);
    ASSERT_EQ(RunGame(""), 0);
    EXPECT_NE(ReadFile("errors.txt").find("threading system"), std::string::npos) << ReadFile("errors.txt");
}

// A window size no screen can show (16 bits once made 34464 of 100000 and 65531 of -5) opens at
// the screen's size, 1920 x 1200 here, and only a usable size is written back.
TEST_F(StartupTest, AnUnusableWindowSizeOpensAtTheScreensSize) {
    struct Case {
        const char* width;
        const char* height;
        const char* keptWidth;
        const char* keptHeight;
    } cases[] = {
        {"100000", "-5", "1920", "480"}, {"-5", "100000", "640", "1200"}, {"70000", "70000", "1920", "1200"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.width) + " x " + c.height);
        WriteFile("config/text/options",
                  std::string("ScreenWidth ") + c.width + "\nScreenHeight " + c.height + "\nEnd 1\n");
        for (int start = 0; start < 2; start++) {
            ASSERT_EQ(RunGame(""), 0);
            EXPECT_NE(ReadFile("errors.txt").find("threading system"), std::string::npos)
                << ReadFile("errors.txt");
            EXPECT_EQ(Option("ScreenWidth"), c.keptWidth);
            EXPECT_EQ(Option("ScreenHeight"), c.keptHeight);
        }
    }
}

// Under a file size limit smaller than the ship's save, the save at exit fails with a warning and
// the game still ends normally, with the previous save whole.
TEST_F(StartupTest, AFileSizeLimitFailsTheSaveButNotTheGame) {
    std::filesystem::create_directories("config/text");
    std::filesystem::create_directories("saves");
    // 64,000 blocks of random orientation: a save of a few hundred kilobytes.
    std::vector<uint8_t> bytes = {1, 4, 'B', 'i', 'g', ' ', 0};
    std::mt19937 random(5);
    auto put = [&bytes](int value) {
        bytes.push_back(static_cast<uint8_t>(value & 0xFF));
        bytes.push_back(static_cast<uint8_t>(value >> 8));
    };
    for (int chunk = 0; chunk < 64; chunk++) {
        for (int field : {555, 0, chunk % 4 + 10 * (chunk / 4 % 4) + 100 * (chunk / 16), 1000})
            put(field);
        for (int i = 0; i < 1000; i++) {
            put(static_cast<int>(1 + random() % 6) | static_cast<int>(random() % 4) << 3 | 1 << 5);
            put(1 + static_cast<int>(random() % 3));
            put(i);
        }
    }
    ASSERT_EQ(TightWriteFile("saves/Default.sts", bytes), 1);
    const std::string save = ReadFile("saves/Default.sts");
    ASSERT_GT(save.size(), 100000u);
    // dash counts the limit in blocks of 512 bytes: 64 KiB, enough for the log and the options.
    ASSERT_EQ(RunGame("", "ulimit -f 128;"), 0);
    std::string log = ReadFile("errors.txt");
    EXPECT_NE(log.find("threading system"), std::string::npos) << log;
    EXPECT_NE(log.find("WARN: Unable to save ship to saves/Default.sts: File too large \n"),
              std::string::npos)
        << log;
    EXPECT_EQ(ReadFile("saves/Default.sts"), save);
    for (const auto& entry : std::filesystem::directory_iterator("saves"))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
}

// Without a window start-up ends at the graphics step, before the options are saved, and the
// process still ends with status 0.
TEST_F(StartupTest, NoWindowEndsStartup) {
    struct Case {
        const char* name;
        const char* prefix;
        const char* reason;
    } cases[] = {
        {"no X display", "env -u DISPLAY", "*ERR: Failed to Initialize glfw \n"},
        {"an X server without GL",
         "XVFB_PRIVATE_ARGS='-extension GLX' " QUORVANE_SOURCE_DIR "/scripts/xvfb-run-private",
         "*ERR: Unable to open a window with an OpenGL 3.2 core context \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all("config");
        std::filesystem::create_directories("config/text");
        ASSERT_EQ(RunGame("", c.prefix), 0);
        std::string log = ReadFile("errors.txt");
        EXPECT_NE(log.find(c.reason), std::string::npos) << log;
        EXPECT_NE(log.find("*ERR: Unable to initialize graphics system \n"), std::string::npos) << log;
        EXPECT_FALSE(std::filesystem::exists("config/text/options"));
    }
}

} // namespace
