// The ship library: typed names made safe for file names (a table of hostile names), the files
// in saves/ listed, duplicated, renamed (with a clash) and moved to the trash, and the game's
// side: loading another ship saves the current one first, switches the ship the player is in,
// remembers it for the next start and clears the old ship's history; the current ship cannot be
// deleted, and renaming it renames its file.
#include <filesystem>
#include <optional>
#include <string>
#include <utime.h>

#include <gtest/gtest.h>

#include "catalogue_fixture.h"
#include "core/log.h"
#include "core/options.h"
#include "edit/editor.h"
#include "persistence/backups.h"
#include "persistence/library.h"
#include "persistence/saveworker.h"
#include "persistence/tightsave.h"
#include "player/editing.h"
#include "player/player.h"
#include "player/shiplibrary.h"
#include "ship/put.h"
#include "testutil.h"

namespace fs = std::filesystem;

namespace {

TEST(ShipNames, HostileNamesAreRefusedOrMadeSafe) {
    // Exactly the longest name allowed. One byte more is refused, not cut.
    const std::string long64(64, 'x');
    // The typed text is a std::string, so built values such as long64 + "y" are copied into the
    // table. The expected name is a bare pointer, so it may only point to a literal or to long64,
    // which outlives the table.
    struct Case {
        std::string typed;
        const char* name; // null: refused
    } cases[] = {
        {"Default", "Default"},
        {"  My Ship\t", "My_Ship"},
        {"tab\there", "tab_here"},
        {std::string("bell\x07") + "x", "bell_x"},
        {"Ünïcode Schiff", "Ünïcode_Schiff"},
        {long64, long64.c_str()},
        {long64 + "y", nullptr},
        {"a/b", nullptr},
        {"../../etc/passwd", nullptr},
        {"/abs", nullptr},
        {"back\\slash", nullptr},
        {".hidden", nullptr},
        {"..", nullptr},
        {"   .x", nullptr},
        {"", nullptr},
        {"   ", nullptr},
    };
    for (const Case& c : cases) {
        std::string name, why;
        // Blanks at the ends are trimmed before the name is judged: "  My Ship\t" becomes
        // "My_Ship", "   .x" is refused as a hidden name and "   " as an empty one. Blanks and
        // control characters inside turn into underscores, while letters outside ASCII stay.
        const bool ok = SanitiseShipName(c.typed, &name, &why);
        if (c.name) {
            EXPECT_TRUE(ok) << c.typed << ": " << why;
            EXPECT_EQ(name, c.name);
        } else {
            EXPECT_FALSE(ok) << c.typed << " became " << name;
            // A refusal must give a reason, whatever its wording.
            EXPECT_FALSE(why.empty());
        }
    }
}

// Fixture for work on ship files in a temporary directory. Write makes a ship file with a known
// name, block count and time; Inside and Names read the results back, so the tests judge what is
// on disk and not only the return values.
class LibraryFiles : public TempDirTest {
  protected:
    // The base goes first, since "saves" is a relative path that has to land in the temporary
    // directory.
    void SetUp() override {
        TempDirTest::SetUp();
        InitErrorSystem();
        SetDefaultOptions(&QuorvaneOptions);
        catalogue_.emplace();
        fs::create_directories("saves");
    }
    void TearDown() override {
        // Saves still in the queue must finish before the catalogue and the directory go away.
        WaitForSaves();
        catalogue_.reset();
        TempDirTest::TearDown();
    }
    // Writes saves/NAME.sts holding `blocks` blocks and the name inside, last written at when.
    void Write(const std::string& name, int blocks, time_t when) {
        Ship ship{};
        InitializeShip(&ship, 0);
        ASSERT_NE(InitializeShipMegaChunk(&ship), nullptr);
        ship.Name = name;
        // The blocks stand in a row from x = 100, each in a cell of its own, so the number saved
        // equals the number asked for.
        for (int i = 0; i < blocks; i++)
            ShipPutNoNetwork(Full(), static_cast<uint16_t>(100 + i), 100, 100, &ship);
        ASSERT_EQ(QuorvaneShipSaveTightInternal(ShipFilePath("saves", name).c_str(), &ship), 1);
        FreeShip(&ship);
        // The two fields are the access and the modification time, in seconds. They are set after
        // the save, because writing the file would replace them with the present time.
        struct utimbuf times {
            when, when
        };
        ASSERT_EQ(utime(ShipFilePath("saves", name).c_str(), &times), 0);
    }
    // The material and component ids come from the tiny catalogue, so catalogue_ must exist when
    // such a block is put.
    static Block Full() {
        Block b{};
        b.Kind = KindIntact;
        b.Rotation = 2;
        b.Spin = 1;
        b.Material = tiny::Heavy;
        b.Component = tiny::Full;
        return b;
    }
    // The name inside a ship file and its block count; blocks -1 when it does not load.
    static std::pair<std::string, int> Inside(const std::string& path) {
        Ship ship{};
        InitializeShip(&ship, 0);
        // The ship gets its chunk storage before the loader fills it.
        InitializeShipMegaChunk(&ship);
        TightLoadReport report{};
        const int ok = QuorvaneShipLoadTight(&ship, path.c_str(), TightLoadBlocks, 0, &report);
        // The name and count are copied out before FreeShip releases the ship.
        std::pair<std::string, int> result{ship.Name, ok ? static_cast<int>(report.BlocksLoaded) : -1};
        FreeShip(&ship);
        return result;
    }
    // Keeps the order of ListShipFiles, so comparing the result checks the sorting too.
    static std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (const ShipFileEntry& e : ListShipFiles("saves"))
            names.push_back(e.Name);
        return names;
    }
    // Optional, so that the catalogue starts in SetUp and ends in TearDown, after the last save
    // and before the directory is removed.
    std::optional<tiny::Catalogue> catalogue_;
};

TEST_F(LibraryFiles, ListsShipsNewestFirstAndNothingElse) {
    // The times make New, Middle, Old the right order, which is neither the order of writing nor
    // that of the alphabet.
    Write("Old", 1, 1000);
    Write("New", 2, 3000);
    Write("Middle", 3, 2000);
    // Decoys: a folder with the ship suffix, a hidden file, another suffix, a leftover temporary
    // file and a ship already in the trash.
    fs::create_directories("saves/folder.sts");
    WriteFile("saves/.hidden.sts", "x");
    WriteFile("saves/notes.txt", "x");
    WriteFile("saves/Old.sts.tmp-1-1", "x");
    fs::create_directories("saves/trash");
    WriteFile("saves/trash/Gone.sts", "x");
    EXPECT_EQ(Names(), (std::vector<std::string>{"New", "Middle", "Old"}));
    // A folder that does not exist gives an empty list, not an error.
    EXPECT_TRUE(ListShipFiles("no-such-folder").empty());
}

TEST_F(LibraryFiles, DuplicateAndRenameChangeTheNameInsideAndRefuseClashes) {
    Write("Alpha", 2, 1000);
    Write("Beta", 1, 2000);
    std::string why;
    // The typed name passes through the same clean-up as any other, so both the file and the name
    // inside become "Alpha_Copy".
    ASSERT_EQ(DuplicateShipFile("saves", "Alpha", "Alpha Copy", &why), 1) << why;
    EXPECT_EQ(Inside("saves/Alpha_Copy.sts"), (std::pair<std::string, int>{"Alpha_Copy", 2}));
    EXPECT_EQ(Inside("saves/Alpha.sts"), (std::pair<std::string, int>{"Alpha", 2}));
    // Clashes and bad names change nothing.
    for (const char* to : {"Beta", "Alpha", "a/b", ".x", ""}) {
        EXPECT_EQ(RenameShipFile("saves", "Alpha", to, &why), 0) << to;
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(DuplicateShipFile("saves", "Alpha", to, &why), 0) << to;
    }
    EXPECT_EQ(DuplicateShipFile("saves", "Nobody", "Someone", &why), 0);
    // The copy comes first because it was written just now, while Beta and Alpha carry the times
    // 2000 and 1000.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Alpha_Copy", "Beta", "Alpha"}));
    ASSERT_EQ(RenameShipFile("saves", "Alpha", "Gamma", &why), 1) << why;
    EXPECT_FALSE(fs::exists("saves/Alpha.sts"));
    EXPECT_EQ(Inside("saves/Gamma.sts"), (std::pair<std::string, int>{"Gamma", 2}));
    ASSERT_EQ(ListBackups("saves", "Alpha").size(), 1u) << "the old file is kept as a backup of its name";
    // The backup still holds both blocks, so the old content can be recovered under the old name.
    EXPECT_EQ(Inside("saves/backups/" + ListBackups("saves", "Alpha")[0].FileName).second, 2);
}

TEST_F(LibraryFiles, UniqueNamesStayWithinTheLimit) {
    Write("Ship", 1, 1000);
    EXPECT_EQ(UniqueShipName("saves", "Free"), "Free");
    EXPECT_EQ(UniqueShipName("saves", "Ship"), "Ship-2");
    Write("Ship-2", 1, 1000);
    // Both "Ship" and "Ship-2" are taken, so the number goes on to 3.
    EXPECT_EQ(UniqueShipName("saves", "Ship"), "Ship-3");
    // A name of 64 bytes ending in a two-byte character: cut before that character, not inside it.
    const std::string full = std::string(61, 'x') + "\xC3\xA9" + "z";
    ASSERT_EQ(full.size(), 64u);
    Write(full, 1, 1000);
    // The suffix "-2" needs two bytes, which leaves 62 for the name. Byte 62 is the first half of
    // the two-byte character, so the cut moves back to 61 and the result has 63 bytes.
    const std::string unique = UniqueShipName("saves", full);
    EXPECT_EQ(unique, std::string(61, 'x') + "-2");
    std::string clean, why;
    // A generated name has to pass the same check as a typed one.
    EXPECT_TRUE(SanitiseShipName(unique, &clean, &why));
}

TEST_F(LibraryFiles, DeleteMovesToTheTrashAndNeverOverwritesIt) {
    Write("Wreck", 3, 1000);
    std::string where, why;
    ASSERT_EQ(TrashShipFile("saves", "Wreck", &where, &why), 1) << why;
    EXPECT_EQ(where, "saves/trash/Wreck.sts");
    EXPECT_FALSE(fs::exists("saves/Wreck.sts"));
    EXPECT_EQ(Inside(where).second, 3);
    // A second ship with the same name but 5 blocks instead of 3, so that the two files in the
    // trash can be told apart.
    Write("Wreck", 5, 2000);
    ASSERT_EQ(TrashShipFile("saves", "Wreck", &where, &why), 1) << why;
    // The name in the trash is taken, so the file gets another one, and the caller learns it
    // through where.
    EXPECT_NE(where, "saves/trash/Wreck.sts");
    EXPECT_EQ(Inside(where).second, 5);
    EXPECT_EQ(Inside("saves/trash/Wreck.sts").second, 3) << "the first one stays";
    // "Wreck" is no longer in saves after the second delete, and the other two are not names of a
    // ship.
    for (const char* bad : {"Wreck", "../saves/Wreck", ""})
        EXPECT_EQ(TrashShipFile("saves", bad, &where, &why), 0) << bad;
}

// The game's side, with the player in ship 0.
class PlayerLibrary : public LibraryFiles {
  protected:
    void SetUp() override {
        LibraryFiles::SetUp();
        fs::create_directories("config/text");
        InitializeSolarSystem(&SolarSystem);
        SolarSystem.ShipCount = 1;
        // The vector gets its size before ship() takes the address of its first element, and
        // ShipCount is set to match.
        SolarSystem.Ships.resize(1);
        InitializeShip(ship(), 0);
        ASSERT_NE(InitializeShipMegaChunk(ship()), nullptr);
        InitializePlayer(&CurrentPlayer);
        ship()->FileName = "Default";
        ship()->Name = "Default";
        // One block to begin with; the block counts in the tests below build on it.
        ASSERT_EQ(ShipPut(Full(), 100, 100, 100, ship()), 1);
        // The editor is a global shared by all tests, so its selection and history are cleared
        // here and again in TearDown.
        PlayerEditor.Box = SelectionBox{};
        PlayerEditor.History = EditHistory{};
    }
    void TearDown() override {
        PlayerEditor.Box = SelectionBox{};
        PlayerEditor.History = EditHistory{};
        // Each ship is freed before the vector drops it.
        for (Ship& s : SolarSystem.Ships)
            FreeShip(&s);
        SolarSystem.Ships.clear();
        SolarSystem.ShipCount = 0;
        LibraryFiles::TearDown();
    }
    // Looks the ship up on each call, so no test holds a pointer across a command that changes the
    // ship.
    static Ship* ship() { return &SolarSystem.Ships[0]; }
    // Runs a chat line as the player would type it, at time 0, and returns the answer shown.
    static std::string Run(const std::string& line) {
        std::string answer;
        RunPlayerCommand(line, 0.0, &answer);
        return answer;
    }
};

TEST_F(PlayerLibrary, LoadSavesTheCurrentShipSwitchesAndIsRememberedAtStart) {
    Write("Other", 4, 1000);
    // An edit on the current ship, so that its history is not empty.
    ASSERT_EQ(RecordEdit(&PlayerEditor, ship(), [] { return ShipPut(Full(), 100, 101, 100, ship()); }), 1);
    ASSERT_FALSE(PlayerEditor.History.Undo.empty());
    EXPECT_EQ(Run("/ship load Other"), "loaded Other");
    EXPECT_EQ(ship()->FileName, "Other");
    EXPECT_EQ(ship()->Name, "Other");
    ASSERT_NE(ship()->Statistics, nullptr);
    EXPECT_EQ(ship()->Statistics->BlockCount, 4u);
    EXPECT_TRUE(PlayerEditor.History.Undo.empty()) << "the old ship's edits cannot be undone on this one";
    // The count is 2 only if the save came after the edit and before the switch.
    EXPECT_EQ(Inside("saves/Default.sts").second, 2) << "the ship left was saved first";
    EXPECT_EQ(QuorvaneOptions.LastShip, "Other");
    // The choice must also be in the options file, not just in memory, to last until the next
    // start.
    EXPECT_NE(ReadFile(OptionsFileName).find("LastShip Other"), std::string::npos);
    EXPECT_EQ(StartShipName(), "Other");
    // A missing last ship falls back to Default.
    QuorvaneOptions.LastShip = "Vanished";
    EXPECT_EQ(StartShipName(), "Default");
    // A remembered name that is really a path is not followed, although Other.sts exists; the
    // start falls back to Default.
    QuorvaneOptions.LastShip = "../Other";
    EXPECT_EQ(StartShipName(), "Default");
    QuorvaneOptions.LastShip = "Other";
    // Refusals change nothing.
    EXPECT_EQ(Run("/ship load Other"), "Other is the ship you are playing");
    EXPECT_EQ(Run("/ship load Nobody"), "there is no ship named Nobody");
    EXPECT_EQ(Run("/ship load ../saves/Default"), "there is no ship named ../saves/Default");
    EXPECT_EQ(ship()->FileName, "Other");
    // The list names both, the one played marked.
    const std::string list = Run("/ship list");
    // Default.sts exists only because loading Other saved the ship being left, which makes two
    // files.
    EXPECT_NE(list.find("2 ships:"), std::string::npos) << list;
    EXPECT_NE(list.find("Other (playing)"), std::string::npos) << list;
}

TEST_F(PlayerLibrary, CurrentShipCannotBeDeletedAndRenamesWithItsFile) {
    Write("Spare", 1, 1000);
    EXPECT_EQ(Run("/ship delete Default"), "you are playing Default; load another ship to delete it");
    // Default has not been saved yet in this test, so its file may be absent. In that case the
    // missing trash folder shows that nothing was moved.
    EXPECT_TRUE(fs::exists("saves/Default.sts") || !fs::exists("saves/trash"));
    EXPECT_EQ(Run("/ship rename Spare"), "a ship named Spare already exists");
    EXPECT_EQ(Run("/ship rename Flagship"), "renamed Default to Flagship");
    EXPECT_EQ(ship()->FileName, "Flagship");
    EXPECT_EQ(ship()->Name, "Flagship");
    EXPECT_FALSE(fs::exists("saves/Default.sts"));
    // The new file holds the ship's single block and the new name, though no Default.sts was
    // written beforehand by the test.
    EXPECT_EQ(Inside("saves/Flagship.sts"), (std::pair<std::string, int>{"Flagship", 1}));
    EXPECT_EQ(QuorvaneOptions.LastShip, "Flagship");
    EXPECT_EQ(Run("/ship copy Flagship Escort"), "copied Flagship to Escort");
    EXPECT_EQ(Inside("saves/Escort.sts"), (std::pair<std::string, int>{"Escort", 1}));
    // Only the first 11 characters are compared, the length of "moved Spare"; the rest of the
    // answer is left open.
    EXPECT_EQ(Run("/ship delete Spare").substr(0, 11), "moved Spare");
    EXPECT_TRUE(fs::exists("saves/trash/Spare.sts"));
    EXPECT_EQ(Run("/ship new ../x"), "a ship's name cannot hold a path separator (/ or \\)");
    EXPECT_EQ(Run("/ship new Escort"), "a ship named Escort already exists");
    EXPECT_EQ(Run("/ship frobnicate").substr(0, 12), "usage: /ship");
}

} // namespace

namespace {

// A save that fails is shown in the message area once, with the time of the last good save.
TEST_F(PlayerLibrary, AFailedSaveIsShownInTheMessageArea) {
    ShowNewSaveFailures(0.0); // whatever earlier tests left
    // A good save first, so that the failure message has a time to name.
    ASSERT_EQ(QueueShipSave(ship()), 1);
    ASSERT_EQ(WaitForSaves(), 1);
    // The folder "missing" does not exist, so the write fails with the system's text "No such file
    // or directory".
    ASSERT_EQ(QueueShipSaveAt("missing/Default.sts", ship()), 1);
    EXPECT_EQ(WaitForSaves(), 0);
    const SaveStatus status = CurrentSaveStatus();
    ASSERT_TRUE(status.Failed);
    ShowNewSaveFailures(100.0);
    std::string text;
    ASSERT_TRUE(CurrentEditMessage(100.5, &text));
    // rfind with position 0 matches only at the start of the text. The time that follows differs
    // from run to run, so it is compared through SaveFailureText instead.
    EXPECT_EQ(text.rfind("Could not save: No such file or directory - your last good save is from ", 0), 0u)
        << text;
    EXPECT_EQ(text, SaveFailureText(status));
    // Shown once: a later call with no new failure leaves the message area alone.
    ShowEditMessage("something else", 101.0);
    ShowNewSaveFailures(101.0);
    ASSERT_TRUE(CurrentEditMessage(101.5, &text));
    EXPECT_EQ(text, "something else");
    // The next good save clears the failure.
    ASSERT_EQ(QueueShipSave(ship()), 1);
    ASSERT_EQ(WaitForSaves(), 1);
    EXPECT_FALSE(CurrentSaveStatus().Failed);
}

} // namespace
