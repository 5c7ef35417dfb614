// The ship library screen without a display: opened from the escape menu, it lists the ships of
// saves/ with the one being played marked; a click selects a row, Delete moves the selected ship
// to the trash but refuses the one being played, Backups lists and Restore puts one back, a failed
// save shows on the bottom line, Back returns to the escape menu; the Blueprints button opens the
// blueprints list.
#include <filesystem>
#include <string>
#include <utime.h>

#include <gtest/gtest.h>

#include "edit/editor.h"
#include "gui/library.h"
#include "gui_fixture.h"
#include "persistence/backups.h"
#include "persistence/saveworker.h"
#include "persistence/tightsave.h"
#include "picture/thumbnails.h"
#include "player/editing.h"
#include "ship/put.h"

namespace fs = std::filesystem;

namespace {

class GuiLibraryTest : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        fs::create_directories("saves");
        fs::create_directories("config/text");
        InitializeSolarSystem(&SolarSystem);
        SolarSystem.ShipCount = 1;
        SolarSystem.Ships.resize(1);
        InitializeShip(ship(), 0);
        ASSERT_NE(InitializeShipMegaChunk(ship()), nullptr);
        ship()->FileName = ship()->Name = "Alpha";
        Block b{};
        b.Kind = KindIntact;
        b.Rotation = 2;
        b.Material = tiny::Heavy;
        b.Component = tiny::Full;
        ASSERT_EQ(ShipPut(b, 100, 100, 100, ship()), 1);
        ASSERT_EQ(QuorvaneShipSaveTight(ship()), 1);
        Ship other{};
        InitializeShip(&other, 0);
        ASSERT_NE(InitializeShipMegaChunk(&other), nullptr);
        other.Name = "Beta";
        ASSERT_EQ(QuorvaneShipSaveTightInternal("saves/Beta.sts", &other), 1);
        FreeShip(&other);
        // Alpha saved an hour ago, Beta now: Beta comes first.
        const time_t hourAgo = time(nullptr) - 3600;
        struct utimbuf times {
            hourAgo, hourAgo
        };
        ASSERT_EQ(utime("saves/Alpha.sts", &times), 0);
    }
    void TearDown() override {
        WaitForSaves();
        // The screen asks the worker for thumbnails; it reads the catalogues this fixture frees.
        WaitForThumbnails();
        PlayerEditor.History = EditHistory{};
        for (Ship& s : SolarSystem.Ships)
            FreeShip(&s);
        SolarSystem.Ships.clear();
        SolarSystem.ShipCount = 0;
        GuiTest::TearDown();
    }
    static Ship* ship() { return &SolarSystem.Ships[0]; }
    // The index of the button with this text, or -1.
    static int Find(const std::string& text) {
        for (int i = 0; i < QuorvaneGui.ButtonCount; i++)
            if (Text(i) == text) return i;
        return -1;
    }
    static bool HasText(const std::string& part) {
        for (int i = 0; i < QuorvaneGui.ButtonCount; i++)
            if (Text(i).find(part) != std::string::npos) return true;
        return false;
    }
    void Press(const std::string& text) {
        const int index = Find(text);
        ASSERT_GE(index, 0) << text;
        EXPECT_EQ(Click(index), 1);
    }
};

TEST_F(GuiLibraryTest, ListSelectDeleteBackupsAndBack) {
    ASSERT_EQ(ToggleUIMode(&UIMode, &CurrentPlayer.Reticle), 1);
    EXPECT_EQ(Click(EscapeLoadShip), 1);
    ASSERT_EQ(QuorvaneGui.Screen, ScreenLibrary);
    EXPECT_EQ(Text(0), "Line 49");
    const int beta = Find("Beta"), alpha = Find("Alpha (playing)");
    ASSERT_GE(beta, 0);
    ASSERT_GE(alpha, 0);
    EXPECT_GT(QuorvaneGui.Buttons[beta].Y, QuorvaneGui.Buttons[alpha].Y) << "newest first: Beta above (y up)";
    EXPECT_EQ(QuorvaneGui.Buttons[alpha].Style, GuiStyle::ListButtonChosen) << "the ship played is selected";

    // The one being played cannot be deleted.
    Press("Line 55");
    EXPECT_TRUE(fs::exists("saves/Alpha.sts"));
    EXPECT_TRUE(HasText("you are playing Alpha"));
    Press("Beta");
    EXPECT_EQ(QuorvaneGui.Buttons[Find("Beta")].Style, GuiStyle::ListButtonChosen);
    Press("Line 55");
    EXPECT_FALSE(fs::exists("saves/Beta.sts"));
    EXPECT_TRUE(fs::exists("saves/trash/Beta.sts"));
    EXPECT_EQ(Find("Beta"), -1);
    EXPECT_TRUE(HasText("moved Beta to saves/trash/Beta.sts"));

    // A second save of Alpha keeps the first as a backup; Restore puts it back.
    ShipDelNoNetwork(100, 100, 100, ship());
    ASSERT_EQ(QuorvaneShipSaveTight(ship()), 1);
    Press("Line 56");
    EXPECT_TRUE(HasText("Backups of Alpha"));
    const std::vector<BackupEntry> backups = ListBackups("saves", "Alpha");
    ASSERT_EQ(backups.size(), 1u);
    Press(backups[0].FileName);
    Press("Line 57");
    EXPECT_TRUE(HasText("restored Alpha from " + backups[0].FileName));
    EXPECT_TRUE(ShipTest(100, 100, 100, ship())) << "the game plays the restored ship";

    // A failed save is on the bottom line.
    ASSERT_EQ(QueueShipSaveAt("missing/Alpha.sts", ship()), 1);
    WaitForSaves();
    Press("Line 56");
    EXPECT_TRUE(HasText("Could not save: No such file or directory - your last good save is from "));
    // So does the escape menu, under its buttons, whose places stay.
    SetupEscapeScreen();
    ASSERT_EQ(QuorvaneGui.ButtonCount, 6);
    EXPECT_EQ(Text(5).rfind("Could not save: No such file or directory", 0), 0u) << Text(5);
    EXPECT_EQ(Click(EscapeLoadShip), 1);
    ASSERT_EQ(QuorvaneGui.Screen, ScreenLibrary);
    ASSERT_EQ(QueueShipSave(ship()), 1);
    WaitForSaves();

    Press("Line 58");
    EXPECT_EQ(QuorvaneGui.Screen, ScreenEscape);
    EXPECT_EQ(QuorvaneGui.ButtonCount, 5) << "after a good save the line is gone";
    EXPECT_EQ(Click(EscapeBlueprints), 1);
    EXPECT_EQ(QuorvaneGui.Screen, ScreenBlueprints);
    EXPECT_EQ(Text(0), "Line 20");
    EXPECT_TRUE(HasText("no blueprints yet"));
}

// Load on the Blueprints screen puts the blueprint into the clipboard and goes back to the game
// in paste mode, its ghost shown.
TEST_F(GuiLibraryTest, LoadingABlueprintEntersPasteMode) {
    ASSERT_EQ(RunPlayerCommand("/pos1 100 100 100", 1.0), 1);
    ASSERT_EQ(RunPlayerCommand("/pos2 100 100 100", 1.0), 1);
    ASSERT_EQ(RunPlayerCommand("/copy", 1.0), 1);
    ASSERT_EQ(RunPlayerCommand("/bp save Rock", 1.0), 1);
    PlayerEditor.Copied = Clipboard{};
    ASSERT_EQ(ToggleUIMode(&UIMode, &CurrentPlayer.Reticle), 1);
    EXPECT_EQ(Click(EscapeBlueprints), 1);
    ASSERT_EQ(QuorvaneGui.Screen, ScreenBlueprints);
    int row = -1;
    for (int i = 0; i < QuorvaneGui.ButtonCount && row < 0; i++)
        if (Text(i).find("Rock") != std::string::npos) row = i;
    ASSERT_GE(row, 0);
    EXPECT_EQ(Click(row), 1);
    EXPECT_FALSE(PasteModeActive());
    Press("Line 50");
    EXPECT_TRUE(PasteModeActive());
    EXPECT_EQ(UIMode, UIModePlay) << "back in the game";
    const auto ghost = ShownPasteCells(&PlayerEditor);
    ASSERT_TRUE(ghost);
    EXPECT_EQ(ghost->size(), 1u);
    EXPECT_EQ(PasteModeHudText(), "PASTE 1 x 1 x 1, 1 block");
    LeavePasteMode(2.0);
    PlayerEditor.Copied = Clipboard{};
    PlayerEditor.Box = SelectionBox{};
    // The screen asked for the blueprint's thumbnail: drawn before the catalogue goes.
    WaitForThumbnails();
}

} // namespace
