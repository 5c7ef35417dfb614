// Backups of ship files: which backups the rotation keeps across days, that a save keeps the file
// it replaces, that a writer killed between the backup and the rename leaves a ship that loads,
// and that a backup can be put back.
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>
#include <vector>

#include <gtest/gtest.h>

#include "persistence/backups.h"
#include "persistence/tightsave.h"
#include "ship/put.h"
#include "ship_fixture.h"

namespace fs = std::filesystem;

namespace {

// A local time: day d of December 2026 at hh:mm.
time_t At(int day, int hour, int minute = 0) {
    struct tm local {};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 11;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_isdst = -1;
    return mktime(&local);
}

TEST(BackupNames, RoundTripAndRefusals) {
    const time_t when = At(18, 14, 2);
    EXPECT_EQ(BackupFileName("My-Ship", when), "My-Ship-20261218-140200.sts");
    std::string ship;
    time_t back = 0;
    ASSERT_TRUE(ParseBackupFileName("My-Ship-20261218-140200.sts", &ship, &back));
    EXPECT_EQ(ship, "My-Ship");
    EXPECT_EQ(back, when);
    // A ship whose own name looks like a stamp is split at the last one.
    ASSERT_TRUE(ParseBackupFileName("A-20250101-000000-20261218-140200.sts", &ship, &back));
    EXPECT_EQ(ship, "A-20250101-000000");
    for (const char* bad :
         {"Default.sts", "-20261218-140200.sts", "A-20261218-140200.st", "A-2026121x-140200.sts",
          "A-20261318-140200.sts", "A-20261218-250200.sts", "A_20261218-140200.sts"})
        EXPECT_FALSE(ParseBackupFileName(bad, &ship, &back)) << bad;
    EXPECT_TRUE(IsShipFilePath("saves/Default.sts"));
    EXPECT_TRUE(IsShipFilePath("/game/saves/Default.sts"));
    EXPECT_FALSE(IsShipFilePath("saves/.sts"));
    EXPECT_FALSE(IsShipFilePath("blueprints/Default.sts"));
    EXPECT_FALSE(IsShipFilePath("saves/backups/Default-20261218-140200.sts"));
    EXPECT_FALSE(IsShipFilePath("Default.sts"));
}

// The rotation on tables of backup times: the newest ten always, then the newest of each of the
// last seven days.
TEST(BackupRotation, KeepsNewestTenAndOnePerDay) {
    struct Case {
        const char* what;
        std::vector<time_t> times;
        time_t now;
        std::set<size_t> removed;
    };
    std::vector<time_t> burst; // twelve saves a minute apart today
    for (int i = 0; i < 12; i++)
        burst.push_back(At(18, 10, i));
    std::vector<time_t> week = burst; // and one each morning and evening of the eight days before
    for (int d = 1; d <= 8; d++) {
        week.push_back(At(18 - d, 8));
        week.push_back(At(18 - d, 20));
    }
    // Indices: burst 0..11 (10:00..10:11), then day 17 at 12 (8:00) and 13 (20:00), day 16 at 14
    // and 15, ... day 11 at 24 and 25, day 10 at 26 and 27.
    std::set<size_t> weekRemoved{0, 1};
    for (size_t i = 12; i < week.size(); i += 2)
        weekRemoved.insert(i); // each earlier day keeps its evening save
    weekRemoved.insert(25);    // day 11 is seven days ago: outside the window
    weekRemoved.insert(27);
    const Case cases[] = {
        {"none", {}, At(18, 12), {}},
        {"ten or fewer are all kept", {At(1, 1), At(2, 2), At(3, 3)}, At(18, 12), {}},
        {"a burst today keeps its newest ten (the day's newest among them)", burst, At(18, 12), {0, 1}},
        {"a week of days keeps one per day for seven days", week, At(18, 12), weekRemoved},
        {"order of the list does not matter",
         {At(18, 10, 5), At(18, 10, 1), At(18, 10, 9), At(18, 10, 0), At(18, 10, 2), At(18, 10, 3),
          At(18, 10, 4), At(18, 10, 6), At(18, 10, 7), At(18, 10, 8), At(18, 10, 10)},
         At(18, 12),
         {3}},
        {"a clock turned back: future backups count as today",
         {At(20, 1), At(20, 2), At(20, 3), At(20, 4), At(20, 5), At(20, 6), At(20, 7), At(20, 8), At(20, 9),
          At(20, 10), At(17, 1)},
         At(18, 12),
         {}},
    };
    for (const Case& c : cases) {
        const std::vector<size_t> got = BackupsToRemove(c.times, c.now);
        EXPECT_EQ(std::set<size_t>(got.begin(), got.end()), c.removed) << c.what;
    }
}

class BackupFiles : public ShipFixture {
  protected:
    void SetUp() override {
        ShipFixture::SetUp();
        fs::create_directories("saves");
        ship_.FileName = "Hull";
        ship_.Name = "Hull";
    }
    void Put(int i) {
        ShipPutNoNetwork(MakeBlock(ship_test::MatSteel, ship_test::CompPlating),
                         static_cast<uint16_t>(4000 + i), 4000, 4000, &ship_);
    }
    // Saves the ship with its first n blocks placed.
    void SaveWith(int n) {
        for (int i = 0; i < n; i++)
            Put(i);
        ASSERT_EQ(QuorvaneShipSaveTight(&ship_), 1);
    }
    static int LoadedBlocks(const std::string& path) {
        Ship loaded{};
        InitializeShip(&loaded, 0);
        InitializeShipMegaChunk(&loaded);
        TightLoadReport report{};
        const int result = QuorvaneShipLoadTight(&loaded, path.c_str(), 1, 0, &report);
        FreeShip(&loaded);
        return result && !TightLoadDamaged(report) ? static_cast<int>(report.BlocksLoaded) : -1;
    }
    static void SetWritten(const std::string& path, time_t when) {
        struct utimbuf times {
            when, when
        };
        ASSERT_EQ(utime(path.c_str(), &times), 0);
    }
    static std::vector<std::string> Backups() {
        std::vector<std::string> names;
        for (const BackupEntry& e : ListBackups("saves", "Hull"))
            names.push_back(e.FileName);
        return names;
    }
};

TEST_F(BackupFiles, SaveKeepsTheReplacedFileAsALinkedBackup) {
    SaveWith(1);
    EXPECT_TRUE(Backups().empty()) << "the first save replaces nothing";
    SetWritten("saves/Hull.sts", At(18, 14, 2));
    struct stat before {};
    ASSERT_EQ(stat("saves/Hull.sts", &before), 0);
    SaveWith(3);
    ASSERT_EQ(Backups(), std::vector<std::string>{"Hull-20261218-140200.sts"});
    struct stat backup {};
    ASSERT_EQ(stat("saves/backups/Hull-20261218-140200.sts", &backup), 0);
    EXPECT_EQ(backup.st_ino, before.st_ino) << "a hard link to the old file, not a rewrite";
    EXPECT_EQ(LoadedBlocks("saves/backups/Hull-20261218-140200.sts"), 1);
    EXPECT_EQ(LoadedBlocks("saves/Hull.sts"), 3);
    // Files elsewhere (a blueprint, a tool's output) get no backups.
    fs::create_directories("other");
    ASSERT_EQ(QuorvaneShipSaveTightInternal("other/Hull.sts", &ship_), 1);
    ASSERT_EQ(QuorvaneShipSaveTightInternal("other/Hull.sts", &ship_), 1);
    EXPECT_FALSE(fs::exists("other/backups"));
}

TEST_F(BackupFiles, RotationAcrossSimulatedDays) {
    SaveWith(1);
    // Two saves a day for nine days, the replaced file written at 9:00 and 21:00 of each day,
    // then a burst of eleven on the last day.
    std::vector<time_t> written;
    for (int d = 9; d <= 17; d++) {
        written.push_back(At(d, 9));
        written.push_back(At(d, 21));
    }
    for (int m = 0; m < 11; m++)
        written.push_back(At(18, 9, m));
    for (time_t when : written) {
        SetWritten("saves/Hull.sts", when);
        ASSERT_EQ(KeepBackup("saves", "saves/Hull.sts", when + 60), 1);
        // A hard link shares the time: the next backup needs a file of its own.
        ASSERT_EQ(QuorvaneShipSaveTightInternal("saves/elsewhere.tmp", &ship_), 1);
        fs::rename("saves/elsewhere.tmp", "saves/Hull.sts");
    }
    std::vector<std::string> expected;
    for (int m = 10; m >= 1; m--)
        expected.push_back(BackupFileName("Hull", At(18, 9, m)));
    for (int d = 17; d >= 12; d--)
        expected.push_back(BackupFileName("Hull", At(d, 21)));
    EXPECT_EQ(Backups(), expected);
}

TEST_F(BackupFiles, RestorePutsTheBackupBackAndKeepsTheCurrentFile) {
    SaveWith(1);
    SetWritten("saves/Hull.sts", At(18, 10));
    SaveWith(2);
    SetWritten("saves/Hull.sts", At(18, 11));
    SaveWith(5);
    ASSERT_EQ(Backups().size(), 2u);
    std::string why;
    ASSERT_EQ(RestoreBackup("saves", BackupFileName("Hull", At(18, 10)), &why), 1) << why;
    EXPECT_EQ(LoadedBlocks("saves/Hull.sts"), 1);
    const std::vector<std::string> after = Backups();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(LoadedBlocks("saves/backups/" + after[0]), 5) << "the file it replaced became a backup";
    EXPECT_EQ(LoadedBlocks("saves/backups/" + BackupFileName("Hull", At(18, 10))), 1) << "the backup stays";
    for (const char* bad : {"Hull.sts", "../Hull-20261218-100000.sts", "Hull-20261201-100000.sts"}) {
        EXPECT_EQ(RestoreBackup("saves", bad, &why), 0) << bad;
        EXPECT_FALSE(why.empty());
    }
    EXPECT_EQ(LoadedBlocks("saves/Hull.sts"), 1);
}

// A writer killed after the backup link and before the rename: the ship's file is the old one,
// whole, the backup is the same file, and the next start removes the temporary file.
TEST_F(BackupFiles, CrashBetweenLinkAndRenameLeavesALoadableShip) {
    SaveWith(2);
    SetWritten("saves/Hull.sts", At(18, 13));
    for (int i = 0; i < 7; i++)
        Put(i);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TightBeforeRenameHook = [](const char*) { _exit(0); };
        QuorvaneShipSaveTight(&ship_);
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the writer stopped at the hook";
    EXPECT_EQ(LoadedBlocks("saves/Hull.sts"), 2);
    EXPECT_EQ(LoadedBlocks("saves/backups/" + BackupFileName("Hull", At(18, 13))), 2);
    EXPECT_EQ(RemoveStaleSaveTemporaries("saves/Hull.sts"), 1);
    // A writer killed between its link and the link's rename leaves a temporary file in the
    // backups folder; the next pruning removes it (a live writer's stays).
    const std::string dead =
        "saves/backups/Hull-20261218-130000.sts.tmp-" + std::to_string(child) + "-1000000000";
    const std::string live =
        "saves/backups/Hull-20261218-130000.sts.tmp-" + std::to_string(getpid()) + "-1000000001";
    WriteFile(dead, "x");
    WriteFile(live, "x");
    PruneBackups("saves", "Hull", time(nullptr));
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::exists(live));
    fs::remove(live);
    // The next save goes on from there.
    ASSERT_EQ(QuorvaneShipSaveTight(&ship_), 1);
    EXPECT_EQ(LoadedBlocks("saves/Hull.sts"), 7);
}

} // namespace
