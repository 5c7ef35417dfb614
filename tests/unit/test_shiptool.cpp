// shiptool, the real binary, run in a temporary game directory holding a small config/: its
// statistics, block dump, asteroid, check and usage, on the saves of tests/fixtures/saves.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "persistence/folderlock.h"
#include "testutil.h"

namespace fs = std::filesystem;

namespace {

// Runs the shiptool binary as a child process and judges it by its exit status, its two output
// streams and the files it leaves. SetUp builds a small game directory with catalogues, models and
// copies of the saves, and the tests then work in it by relative path. Shiptool passes a command
// line through the shell and returns the captured result as a ToolRun. Tests of writing commands
// usually run the tool again with check, stats or dump to read back what was saved. Status 0
// stands for success, 1 for a command that failed and 2 for bad arguments.
struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

// A 16 x 16 x 16 model whose voxels below height `filled` are set, in the 3MP format.
std::string Model(int filled, uint8_t alpha) {
    std::string bytes = "3MP";
    // Appends the value lowest byte first whatever the host's byte order, so 16 becomes 10 00 00
    // 00 in hexadecimal.
    auto put32 = [&bytes](uint32_t v) {
        for (int i = 0; i < 4; i++)
            bytes += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    put32(2);
    for (int i = 0; i < 3; i++)
        put32(16);
    for (int i = 0; i < 3; i++)
        put32(0);
    // This byte completes a header of 3 + 4 + 12 + 12 + 1 = 32 bytes. With 4096 voxels of 4 bytes
    // the model is 16416 bytes long.
    bytes += '\0';
    for (int i = 0; i < 4096; i++) {
        // The height is the middle of the three coordinates packed into i. With filled at 8, voxel
        // 127 has height 7 and is set, 128 has height 8 and is empty, and 256 starts the next
        // slice at height 0 and is set again.
        bool on = (i / 16) % 16 < filled;
        // Both branches yield four bytes, so an empty voxel still takes its place. The count
        // constructor is used because a "\0" literal would give an empty string.
        bytes += on ? std::string{'\x50', '\x60', '\x70', static_cast<char>(alpha)} : std::string(4, '\0');
    }
    return bytes;
}

class ShiptoolTest : public TempDirTest {
  protected:
    // googletest calls this before each test, so a test may overwrite saves or catalogues without
    // affecting the next one.
    void SetUp() override {
        TempDirTest::SetUp();
        // Materials 1-6 (density 100 per index); components 1 plating, 2 lamp (id 10), 3 wire,
        // 4-8 the rocks (ids 215-219), 9 a half-filled plate.
        std::string materials =
            "# id extra density conduct capacity melt boil e2 e3 e4 e5 r g b opacity sound groups\n";
        // Writes the 17 columns named in the header line. Material 2, for example, gets density
        // 200, and the other columns are the same for all six.
        for (int i = 1; i <= 6; i++) {
            materials += std::to_string(i) + " 0 " + std::to_string(100 * i) +
                         " 1 1 1000 2000 0 0 0 0 90 80 70 255 stone Common\n";
        }
        WriteFile("config/text/materials", materials);
        // The ids have gaps while the tool's dump shows positions in this list: id 10 is component
        // 2 and id 300 is component 9. The eighth column names the model file, so cube.3mp serves
        // seven of the nine entries.
        WriteFile("config/text/components", "1 0 0 0 0 0 0 cube plating 0 - 0 Hull\n"
                                            "10 0 0 0 255 240 200 lamp light 0 - 0 Lights\n"
                                            "30 0 0 0 0 0 0 cube wire 0 - 0 Wires\n"
                                            "215 0 0 0 0 0 0 cube rock 0 - 0 Nature\n"
                                            "216 0 0 0 0 0 0 cube rock 0 - 0 Nature\n"
                                            "217 0 0 0 0 0 0 cube rock 0 - 0 Nature\n"
                                            "218 0 0 0 0 0 0 cube rock 0 - 0 Nature\n"
                                            "219 0 0 0 0 0 0 cube rock 0 - 0 Nature\n"
                                            "300 0 0 0 0 0 0 half plating 0 - 0 Hull\n");
        WriteFile("config/graphics/components/cube.3mp", Model(16, 255));
        WriteFile("config/graphics/components/lamp.3mp", Model(16, 254));
        WriteFile("config/graphics/components/half.3mp", Model(8, 255));
        // The tests work on copies because some of them edit cross.sts in place.
        for (const char* name : {"cross.sts", "damaged.sts", "cut.sts", "asteroid.sts"})
            fs::copy_file(Fixture(std::string("saves/") + name), name);
    }

    // The arguments go into a shell command as they are, so a caller must quote an argument that
    // holds spaces. Input defaults to /dev/null, which makes a command that reads standard input
    // see its end at once instead of waiting on the terminal.
    ToolRun Shiptool(const std::string& arguments, const std::string& input = "/dev/null") {
        std::string command =
            std::string(QUORVANE_BINARY_DIR) + "/shiptool " + arguments + " > out.txt 2> err.txt < " + input;
        // Each run overwrites out.txt and err.txt, which is why their contents are copied into the
        // result straight away.
        int status = std::system(command.c_str());
        // If the shell did not exit normally the status becomes -1, which matches none of the
        // expected values.
        return ToolRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile("out.txt"),
                       ReadFile("err.txt")};
    }

    // The key: value lines of an output.
    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        // A final newline adds no empty entry, so eight terminated lines give a count of 8.
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
};

// The whole output is compared, which also pins the order of the lines. The size counts both end
// cells: from 99 to 101 is 101 - 99 + 1 = 3.
TEST_F(ShiptoolTest, StatsPrintsTheShipsFiguresAsKeyValueLines) {
    ToolRun run = Shiptool("stats cross.sts");
    ASSERT_EQ(run.status, 0) << run.err;
    // The mass-weighted centre is truncated after every block, in tree order: the blocks at z 299,
    // y 199 and x 99 come first, and the truncations keep it there.
    EXPECT_EQ(run.out, "name: Cross\n"
                       "blocks: 7\n"
                       "billions: 0\n"
                       "mass: 1600\n"
                       "min: 99 199 299\n"
                       "max: 101 201 301\n"
                       "size: 3 3 3\n"
                       "center: 99 199 299\n");
}

TEST_F(ShiptoolTest, DumpPrintsTheBlockOfOneCell) {
    ToolRun run = Shiptool("dump cross.sts 101 200 300");
    ASSERT_EQ(run.status, 0) << run.err;
    // A search with rfind from position 0 can match only at the start, so this is a prefix test.
    // The blanks before the line ends are part of the format.
    EXPECT_EQ(run.out.rfind("101x, 200y, 300z : 0 321 0 1 \n", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("M  C  D  R \n5 9 2 1 \n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Temp: 200.000000 \n"), std::string::npos) << run.out;
    // The cross's centre is lit by nothing, so it has no light list; every arm is visible.
    EXPECT_NE(run.out.find("\nVisible"), std::string::npos) << run.out;

    // The first cell lies one past the ship's highest z of 301 and holds no block. The second has
    // well-formed numbers but lies outside the space, so it fails with status 1 and not with the
    // usage text.
    struct Case {
        const char* cell;
        const char* message;
    } failures[] = {
        {"100 200 302", "*ERR: Damage wrong \n"},
        {"100 200 10000", "100 200 10000 :*ERR: Out of bounds. That's not good. What did you do? \n"},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.cell);
        ToolRun failed = Shiptool(std::string("dump cross.sts ") + c.cell);
        EXPECT_EQ(failed.status, 1);
        // These messages are expected on standard output, unlike the usage text, which goes to
        // standard error.
        EXPECT_NE(failed.out.find(c.message), std::string::npos) << failed.out;
    }
}

TEST_F(ShiptoolTest, AsteroidWritesASaveThatChecksClean) {
    // The empty string leaves the size out. It goes through the same checks as size 1 below, which
    // pins 1 as the default.
    for (const char* size : {"", " 1", " 3"}) {
        SCOPED_TRACE(size);
        ToolRun made = Shiptool(std::string("asteroid new.sts") + size);
        ASSERT_EQ(made.status, 0) << made.err;
        std::vector<std::string> lines = Lines(made.out);
        ASSERT_EQ(lines.size(), 8u) << made.out;
        EXPECT_EQ(lines[0], "name: Default");
        ToolRun checked = Shiptool("check new.sts");
        EXPECT_EQ(checked.status, 0) << checked.out;
        ToolRun stats = Shiptool("stats new.sts");
        // The figures printed on creation must equal those read back from the file, so a block
        // lost in saving would show here.
        EXPECT_EQ(stats.out, made.out);
        if (std::string(size) != " 3") {
            // Size 1: the light at 5000, 5000, 5000 with single rocks at most two blocks out.
            ToolRun centre = Shiptool("dump new.sts 5000 5000 5000");
            EXPECT_NE(centre.out.find("M  C  D  R \n5 2 2 2 \n"), std::string::npos) << centre.out;
            // The second line has the form "blocks: N", and the number starts after the blank. The
            // bounds allow the light itself and 1 to 80 rocks.
            int count = std::stoi(lines[1].substr(lines[1].find(' ') + 1));
            EXPECT_GE(count, 2);
            EXPECT_LE(count, 81);
        }
    }
}

TEST_F(ShiptoolTest, CheckTellsCleanFromDamagedFiles) {
    struct Case {
        std::string file;
        int status;
        std::string out;
    } cases[] = {
        {"cross.sts", 0, "ok: 7 blocks\n"},
        {"asteroid.sts", 0, ""},
        {"damaged.sts", 1, "damaged: 1 blocks skipped, 1 chunk records skipped\n"},
        {"cut.sts", 1, "damaged: 4 blocks skipped, ends inside a record\n"},
        {"missing.sts", 1, "unreadable: No such file or directory\n"},
        {"empty.sts", 1, "unreadable: the header is cut short\n"},
    };
    // Has to exist before the loop, because the case for it expects a header cut short and not a
    // missing file.
    WriteFile("empty.sts", "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ToolRun run = Shiptool("check " + c.file);
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        // An empty expectation means that only the status is checked, as for asteroid.sts, whose
        // block count is not fixed here.
        if (!c.out.empty()) {
            EXPECT_EQ(run.out, c.out);
        }
    }
    // check only reads: the damaged file stays where it is.
    EXPECT_TRUE(fs::exists("damaged.sts"));
    // Blocks beyond the catalogue load cleanly and are counted.
    WriteFile("config/text/components", "1 0 0 0 0 0 0 cube plating 0 - 0 Hull\n");
    // The catalogue now describes one component, so six of the seven blocks are unknown to it, yet
    // the status stays 0. This step comes last because the cases above need the full catalogue.
    ToolRun fewer = Shiptool("check cross.sts");
    EXPECT_EQ(fewer.status, 0);
    EXPECT_EQ(fewer.out, "ok: 7 blocks (6 not described by the catalogues)\n");
}

TEST_F(ShiptoolTest, RecoverWritesWhatADamagedSaveStillHolds) {
    // cross.sts with a byte of its gzip trailer (the CRC) changed: every block is still there.
    std::string crc = ReadFile("cross.sts");
    // A gzip stream ends with four CRC bytes and four length bytes, so the sixth byte from the end
    // is the third of the CRC. An exclusive or with a nonzero value is certain to change it.
    crc[crc.size() - 6] = static_cast<char>(crc[crc.size() - 6] ^ 0x21);
    WriteFile("crc.sts", crc);
    struct Case {
        const char* file;
        std::string out;
        const char* check; // shiptool check on what was written
    } cases[] = {
        {"damaged.sts", "recovered: 7 blocks\nleft out: 1 blocks skipped, 1 chunk records skipped\n",
         "ok: 7 blocks\n"},
        {"cut.sts", "recovered: 3 blocks\nleft out: 4 blocks skipped, ends inside a record\n",
         "ok: 3 blocks\n"},
        {"crc.sts", "recovered: 7 blocks\nleft out: corrupt or cut gzip stream\n", "ok: 7 blocks\n"},
        {"cross.sts", "recovered: 7 blocks\n", "ok: 7 blocks\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Without this, a recover that wrote nothing could pass on the file left by the previous
        // case.
        fs::remove("out.sts");
        ToolRun run = Shiptool(std::string("recover ") + c.file + " out.sts");
        // Leaving blocks out is still a success; the loss is told in the output and not by the
        // status.
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(Shiptool("check out.sts").out, c.check);
        EXPECT_EQ(Shiptool("stats out.sts").out.rfind("name: Cross\n", 0), 0u);
    }
    // Nothing to recover, or the damaged file named as the output: status 1, the file untouched.
    const std::string damaged = ReadFile("damaged.sts");
    struct Failure {
        const char* arguments;
        const char* message;
    } failures[] = {
        {"recover missing.sts new.sts", "cannot read missing.sts: No such file or directory"},
        {"recover damaged.sts damaged.sts", "is the damaged file itself"},
        {"recover damaged.sts ./damaged.sts", "is the damaged file itself"},
    };
    // The case with ./damaged.sts shows that another spelling of the same path is refused too.
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.arguments);
        ToolRun run = Shiptool(f.arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(f.message), std::string::npos) << run.err;
    }
    // Compared byte for byte after all the failures, since a refused command must not have opened
    // the file for writing.
    EXPECT_EQ(ReadFile("damaged.sts"), damaged);
    EXPECT_FALSE(fs::exists("new.sts"));
}

TEST_F(ShiptoolTest, WritingCommandsRefuseTheFolderOfARunningGame) {
    fs::create_directories("saves");
    // A game running here holds saves/.lock (the lock is taken as the game takes it).
    int ready[2];
    // The pipe tells the parent when the child has tried to take the lock. Without it the tool
    // could run before the folder is held.
    ASSERT_EQ(pipe(ready), 0);
    pid_t game = fork();
    // The child must not return into googletest, or the remaining tests would run twice. It
    // reports through the pipe and then sleeps, keeping the lock until it is killed.
    if (game == 0) {
        std::string why;
        char held = LockGameFolder("saves", &why) == 1 ? '1' : '0';
        if (write(ready[1], &held, 1) != 1) _exit(1);
        for (;;)
            pause();
    }
    // With the parent's write end closed, a child that dies early makes the read below return 0
    // instead of blocking for ever.
    close(ready[1]);
    char held = 0;
    ASSERT_EQ(read(ready[0], &held, 1), 1);
    close(ready[0]);
    ASSERT_EQ(held, '1');
    // The refusal has to name the process that holds the lock, which is the child forked above.
    const std::string refusal = "saves/.lock is held by process " + std::to_string(game);
    // One case for each of the three commands that write a save: asteroid, recover and edit.
    for (const char* arguments : {"asteroid saves/Default.sts", "recover damaged.sts saves/Default.sts",
                                  "edit cross.sts -o saves/Default.sts /count"}) {
        SCOPED_TRACE(arguments);
        ToolRun run = Shiptool(arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(
            run.err.find("not writing saves/Default.sts: another game is running in this folder (" + refusal),
            std::string::npos)
            << run.err;
        EXPECT_FALSE(fs::exists("saves/Default.sts"));
    }
    // Reading is fine, and so is writing elsewhere.
    EXPECT_EQ(Shiptool("check cross.sts").status, 0);
    EXPECT_EQ(Shiptool("recover damaged.sts rescued.sts").status, 0);
    // The signal alone does not mean that the child has gone. Waiting for it makes sure that the
    // lock is released before the next command tries the folder.
    kill(game, SIGKILL);
    waitpid(game, nullptr, 0);
    // Once the game has ended the folder is free again.
    EXPECT_EQ(Shiptool("asteroid saves/Default.sts").status, 0);
    EXPECT_TRUE(fs::exists("saves/Default.sts"));
}

TEST_F(ShiptoolTest, BadArgumentsGiveTheUsageAndStatusTwo) {
    // Covers missing, extra and malformed arguments as well as numbers just out of range, such as
    // sizes 0 and 1001. The coordinate 65536 is already refused here, whereas 10000 passes as an
    // argument and fails later in dump with status 1.
    const char* cases[] = {"",
                           "stats",
                           "frobnicate cross.sts",
                           "stats cross.sts extra",
                           "check cross.sts extra",
                           "dump cross.sts 1 2",
                           "dump cross.sts 1 2 3 4",
                           "dump cross.sts a 2 3",
                           "dump cross.sts -1 2 3",
                           "dump cross.sts 1 2 65536",
                           "asteroid new.sts 0",
                           "asteroid new.sts 1001",
                           "asteroid new.sts 2x",
                           "asteroid new.sts 2 3",
                           "recover damaged.sts",
                           "recover damaged.sts new.sts extra",
                           "edit",
                           "edit cross.sts -o"};
    for (const char* arguments : cases) {
        SCOPED_TRACE(arguments);
        ToolRun run = Shiptool(arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("usage: shiptool stats FILE.sts"), std::string::npos) << run.err;
    }
    // One check after the loop is enough, because no case removes new.sts.
    EXPECT_FALSE(fs::exists("new.sts"));
}

// shiptool edit: the commands as arguments or as lines of standard input, each answer a line of
// standard output, the result written crash-safely to OUT or back to FILE; the first failing
// command stops it with status 1 and nothing written.
TEST_F(ShiptoolTest, EditRunsBuildingCommandsOnASave) {
    // The commands look up materials and components by these names. The lamp is listed under its
    // catalogue id 10, not under its position 2.
    WriteFile("config/language/english",
              "QuorvaneShip test texts\n0 #MatStart\n1 Steel\n2 Brass\n0 #ComStart\n"
              "1 Plating\n10 Lamp\n0 #CatStart\n");
    const std::string original = ReadFile("cross.sts");
    // The single quotes keep each command with its blanks as one argument. The mixed case of
    // /POS2, steel and lamp checks that letter case is ignored.
    ToolRun run =
        Shiptool("edit cross.sts -o out.sts '/pos1 1 1 1' '/POS2 2 2 2' '/set steel plating' /count "
                 "'/sphere 1 brass lamp'");
    ASSERT_EQ(run.status, 0) << run.err;
    // The sphere of radius 1 around 1 1 1 has seven cells: the centre and its six neighbours. The
    // centre and the three neighbours at coordinate 2 are already filled and change, and the three
    // at coordinate 0 are new.
    EXPECT_EQ(run.out, "pos1 1 1 1\n"
                       "pos2 2 2 2; box 2 x 2 x 2, 8 cells\n"
                       "Placed 8 blocks\n"
                       "8 blocks in the box of 8 cells\n"
                       "Placed 3 blocks, changed 4 blocks\n");
    EXPECT_EQ(ReadFile("cross.sts"), original) << "the input stays as it was";
    // The cross has 7 blocks, the box adds 8 and the sphere 3, which makes 18.
    EXPECT_NE(Shiptool("stats out.sts").out.find("blocks: 18\n"), std::string::npos);
    // The dump shows positions in the catalogues: brass is material 2 and the lamp with id 10 is
    // component 2.
    EXPECT_NE(Shiptool("dump out.sts 1 1 1").out.find("M  C  D  R \n2 2 2 2 \n"), std::string::npos)
        << "brass lamp, unturned";
    for (const auto& entry : fs::directory_iterator("."))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos)
            << "a temporary file is left";

    // From standard input, blank lines and comments left out, written back to FILE; a paste over
    // blocks is no failure.
    WriteFile("commands.txt",
              "# a comment\n\n  /pos1 100 200 300\n/pos2 100 200 300\n/copy\n/paste 100 200 301\n"
              "/paste 100 200 305\n");
    ToolRun piped = Shiptool("edit cross.sts", "commands.txt");
    ASSERT_EQ(piped.status, 0) << piped.err;
    // Five commands give five answers; the comment and the blank line give none.
    EXPECT_EQ(Lines(piped.out).size(), 5u) << piped.out;
    // The cell at z 301 holds an arm of the cross, so the first paste leaves it alone. The second
    // paste lands on a free cell and accounts for the count of 8 below.
    EXPECT_NE(piped.out.find("Nothing changed; 1 cell already held a block and kept it\n"), std::string::npos)
        << piped.out;
    EXPECT_NE(Shiptool("stats cross.sts").out.find("blocks: 8\n"), std::string::npos);

    // Each case names the text that must end the output. The box from 0 to 100 has 101 cells a
    // side, 1030301 in all, and so just exceeds the limit of 1000000.
    struct Failing {
        const char* arguments;
        const char* last;
    } failing[] = {
        {"'/pos1 0 0 0' /frob '/pos2 1 1 1'", "Unknown command \"/frob\"; /help lists the commands\n"},
        {"'/pos1 0 0 0' '/pos2 1 1 1' '/set steel cheese'", "usage: /set MATERIAL COMPONENT\n"},
        {"/count", "Nothing selected: set both corners with /pos1 and /pos2 first\n"},
        {"'/pos1 0 0 0' /pos2", "No block aimed at: give the corner as X Y Z\n"},
        {"'/pos1 0 0 0' '/pos2 100 100 100' /clear", "at most 1000000\n"},
        {"/undo", "Nothing to undo\n"},
    };
    // The run above has rewritten cross.sts, so the later comparisons need its present contents
    // and not the original.
    const std::string edited = ReadFile("cross.sts");
    for (const Failing& f : failing) {
        SCOPED_TRACE(f.arguments);
        fs::remove("never.sts");
        // The extra /pos1 at the end is a probe: its answer would appear if the tool went on after
        // the failing command.
        ToolRun failed =
            Shiptool(std::string("edit cross.sts -o never.sts ") + f.arguments + " '/pos1 9 9 9'");
        EXPECT_EQ(failed.status, 1);
        // The subtraction wraps round when the output is shorter than the expected text. The next
        // line then starts at 0, so substr does not throw and the test reports an ordinary
        // mismatch.
        const size_t at = failed.out.size() - std::strlen(f.last);
        EXPECT_EQ(failed.out.substr(failed.out.size() < std::strlen(f.last) ? 0 : at), f.last) << failed.out;
        EXPECT_EQ(failed.out.find("pos1 9 9 9"), std::string::npos) << "it stops at the failure";
        EXPECT_FALSE(fs::exists("never.sts"));
        EXPECT_EQ(ReadFile("cross.sts"), edited);
    }
    EXPECT_EQ(Shiptool("edit missing.sts /count").status, 1);
}

// /mirror in shiptool edit: the planes are read from beside FILE and kept beside OUT (nothing is
// written when a command fails); /place and /remove are mirrored by them.
TEST_F(ShiptoolTest, EditKeepsTheMirrorPlanesBesideTheSave) {
    WriteFile("config/language/english",
              "QuorvaneShip test texts\n0 #MatStart\n1 Steel\n0 #ComStart\n10 Lamp\n0 #CatStart\n");
    // The mirror image of x 498 in the plane at 500 is 2 * 500 - 498 = 502. The block set at y 1
    // has no copy, while the one placed at y 2 gets one.
    ToolRun run = Shiptool("edit cross.sts -o out.sts '/mirror x 500' '/pos1 498 1 1' '/pos2 498 1 1' "
                           "'/set steel lamp' '/place 498 2 1 steel lamp 2' /mirror");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Lines(run.out).back(), "Mirror planes: x 500");
    EXPECT_NE(run.out.find("Placed 1 block\n"), std::string::npos) << "/set acts on its box only";
    EXPECT_NE(run.out.find("Placed 2 blocks; 1 mirrored copy\n"), std::string::npos) << run.out;
    EXPECT_EQ(ReadFile("out.mirror"), "mirror planes 1\nx 500 odd\n");
    EXPECT_FALSE(fs::exists("cross.mirror")) << "the input's side is left as it was";
    // The expected text stops after material and component, so damage and rotation of the copy are
    // left open.
    EXPECT_NE(Shiptool("dump out.sts 502 2 1").out.find("M  C  D  R \n1 2"), std::string::npos)
        << "the copy is in the save";

    // Without -o the save is edited in place, and the plane comes from out.mirror, as this run
    // gives none. Removing the copy at 502 also takes the block at 498.
    ToolRun again = Shiptool("edit out.sts '/remove 502 2 1' /mirror");
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, "Removed 2 blocks; 1 mirrored copy\nMirror planes: x 500\n");
    // The new plane is accepted before /frob fails, so this shows that an accepted change is
    // dropped as well when a later command stops the run.
    ToolRun failed = Shiptool("edit out.sts -o never.sts '/mirror y 3' /frob");
    EXPECT_EQ(failed.status, 1);
    EXPECT_FALSE(fs::exists("never.mirror"));
    EXPECT_EQ(ReadFile("out.mirror"), "mirror planes 1\nx 500 odd\n");

    // An unreadable plane file is not fatal: the edit goes on with no planes, warns on standard
    // error and ends with status 0.
    WriteFile("out.mirror", "mirror planes 1\nx 500 sideways\n");
    ToolRun broken = Shiptool("edit out.sts -o other.sts /mirror");
    ASSERT_EQ(broken.status, 0) << broken.err;
    EXPECT_EQ(broken.out, "No mirror planes\n");
    EXPECT_NE(broken.err.find("WARN: The mirror planes in out.mirror are broken"), std::string::npos)
        << broken.err;
    EXPECT_FALSE(fs::exists("other.mirror"));
}

// shiptool edit keeps blueprints in blueprints/ of the directory it runs in, as the game does.
TEST_F(ShiptoolTest, EditSavesAndLoadsBlueprints) {
    // The selection is the single cell at the centre of the cross, so the blueprint holds one
    // block.
    ToolRun saved = Shiptool("edit cross.sts -o out.sts '/pos1 100 200 300' '/pos2 100 200 300' /copy "
                             "'/bp save Stub' '/bp list'");
    ASSERT_EQ(saved.status, 0) << saved.out << saved.err;
    EXPECT_NE(saved.out.find("Saved the clipboard as blueprint Stub (1 block)\n1 blueprint: Stub\n"),
              std::string::npos)
        << saved.out;
    ASSERT_TRUE(fs::exists("blueprints/Stub.sts"));
    EXPECT_NE(Shiptool("stats blueprints/Stub.sts").out.find("name: Stub\n"), std::string::npos);
    // This is a new process with an empty clipboard, so the block can come only from the blueprint
    // file.
    ToolRun pasted = Shiptool("edit cross.sts -o pasted.sts '/bp load Stub' '/paste 7 7 7'");
    ASSERT_EQ(pasted.status, 0) << pasted.out << pasted.err;
    // The same block (material, component, damage, rotation line), at the paste's origin.
    const auto blockLine = [](const std::string& dump) {
        // The values are on the third line of a dump, after the cell line and the column heads. A
        // shorter output gives an empty string instead of reading past the end.
        return Lines(dump).size() > 2 ? Lines(dump)[2] : "";
    };
    EXPECT_EQ(blockLine(Shiptool("dump pasted.sts 7 7 7").out),
              blockLine(Shiptool("dump cross.sts 100 200 300").out));
    // Two failed dumps would also compare equal above, so the exact values are checked too.
    EXPECT_EQ(blockLine(Shiptool("dump pasted.sts 7 7 7").out), "1 1 2 2 ");
    EXPECT_EQ(Shiptool("edit cross.sts -o never.sts '/bp load Gone'").status, 1);
    EXPECT_FALSE(fs::exists("never.sts"));
}

TEST_F(ShiptoolTest, WithoutTheGameDataItSaysWhereToRunIt) {
    // Takes away what SetUp wrote but leaves the saves, so the missing catalogues are the reason
    // for the failure.
    fs::remove_all("config");
    for (const char* arguments : {"stats cross.sts", "check cross.sts", "asteroid new.sts"}) {
        SCOPED_TRACE(arguments);
        ToolRun run = Shiptool(arguments);
        // The arguments are valid, so the status is 1 and not the 2 of a usage error.
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("cannot load the catalogues from config/"), std::string::npos) << run.err;
    }
}

} // namespace
