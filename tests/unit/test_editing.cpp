// The player's building in the game: commands run against the reticle's aim (the aimed block for
// a corner, the free cell for a paste), the edit keys held with left Ctrl, the answers in the
// message area for a few seconds, a key taken by an edit key reading as not held, and the mirror
// keys.
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "catalogue_fixture.h"
#include "core/log.h"
#include "core/options.h"
#include "edit/editor.h"
#include "edit/mirror.h"
#include "player/editing.h"
#include "player/movement.h"
#include "player/player.h"
#include "player_helpers.h"
#include "ship/put.h"
#include "testutil.h"

namespace {

// Drives the player's side of editing with a reticle filled in by hand and times passed as plain
// numbers, so no window, input or clock is needed. Each test starts from a one-ship world with a
// block at (100, 100, 100), aimed at from above. Commands, edit keys, the selection key and the
// mirror keys act on the global PlayerEditor and the ship, and their answers are read back through
// CurrentEditMessage. Because that state is global, SetUp and TearDown both reset the selection,
// clipboard and history.
class EditingTest : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        InitErrorSystem();
        // The selection key test reads a default from these options, so they must not carry over
        // from another test.
        SetDefaultOptions(&QuorvaneOptions);
        // The catalogue has to exist before the world and the block, whose material and component
        // refer to it.
        catalogue_.emplace();
        ASSERT_NE(player_test::StartOneShipWorld(), nullptr);
        Block b{};
        b.Kind = KindIntact;
        b.Rotation = 2;
        b.Spin = 1;
        b.Material = tiny::Heavy;
        b.Component = tiny::Full;
        ASSERT_EQ(ShipPut(b, 100, 100, 100, ship()), 1);
        // Flags of 0 mean a usable aim. The free cell is one above the target, so the aimed face
        // is the top of the block.
        Reticle& r = CurrentPlayer.Reticle;
        r.ReticleFlags = 0;
        r.Target[0] = r.Target[1] = r.Target[2] = 100;
        r.PlaceCell[0] = r.PlaceCell[2] = 100;
        r.PlaceCell[1] = 101;
        PlayerEditor.Box = SelectionBox{};
        PlayerEditor.Copied = Clipboard{};
        PlayerEditor.History = EditHistory{};
    }
    void TearDown() override {
        PlayerEditor.Box = SelectionBox{};
        PlayerEditor.Copied = Clipboard{};
        PlayerEditor.History = EditHistory{};
        // Each ship's own storage is released before the list that holds them is cleared, and the
        // catalogue goes last because the ships' blocks refer to it.
        for (Ship& s : SolarSystem.Ships)
            FreeShip(&s);
        SolarSystem.Ships.clear();
        SolarSystem.ShipCount = 0;
        catalogue_.reset();
        TempDirTest::TearDown();
    }
    static Ship* ship() { return &SolarSystem.Ships[0]; }
    // Optional, so that SetUp and TearDown decide when the catalogue is built and destroyed, and
    // not the fixture's constructor and destructor.
    std::optional<tiny::Catalogue> catalogue_;
};

TEST_F(EditingTest, CommandsUseTheAimAndAnswerInTheMessageArea) {
    std::string answer;
    ASSERT_EQ(RunPlayerCommand("/pos1", 10.0, &answer), 1);
    EXPECT_EQ(answer, "pos1 100 100 100");
    // The aim has not moved, so both corners are the same block and the box is one cell.
    ASSERT_EQ(RunPlayerCommand("/pos2", 10.0), 1);
    EXPECT_TRUE(ShownSelection(&PlayerEditor).Set[1]) << "the wire frame is drawn";
    ASSERT_EQ(RunPlayerCommand("/copy", 10.0), 1);
    ASSERT_EQ(RunPlayerCommand("/paste", 11.0, &answer), 1);
    EXPECT_EQ(answer, "Placed 1 block");
    EXPECT_TRUE(ShipTest(100, 101, 100, ship())) << "pasted at the free cell";
    std::string shown;
    // The message dates from the paste at 11.0, not from the earlier commands at 10.0. It is still
    // shown just before its time is up and gone at exactly 11.0 + EditMessageSeconds.
    ASSERT_TRUE(CurrentEditMessage(11.0 + EditMessageSeconds - 0.1, &shown));
    EXPECT_EQ(shown, "Placed 1 block");
    EXPECT_FALSE(CurrentEditMessage(11.0 + EditMessageSeconds, &shown)) << "gone after a few seconds";
    EXPECT_NE(ReadFile("errors.txt").find("/paste: Placed 1 block"), std::string::npos) << "logged";

    // Nothing aimed at: the corner needs coordinates, the paste an origin.
    CurrentPlayer.Reticle.ReticleFlags = ReticleOffBit;
    EXPECT_EQ(RunPlayerCommand("/pos1", 12.0, &answer), 0);
    EXPECT_EQ(RunPlayerCommand("/paste", 12.0, &answer), 0);
    // Assigned, not added, so the off bit from the lines above is cleared and just the blocked
    // case remains.
    CurrentPlayer.Reticle.ReticleFlags = BlockedBit;
    EXPECT_EQ(RunPlayerCommand("/pos1", 12.0, &answer), 1) << "a blocked aim still names its block";
    EXPECT_EQ(RunPlayerCommand("/paste", 12.0, &answer), 0) << "but has no free cell";
}

TEST_F(EditingTest, EditKeysUndoRedoCopyCutAndPaste) {
    // One key press made with left Ctrl held, the result expected from it, and the start of its
    // message.
    struct Step {
        int32_t key;
        bool shift;
        int result;
        const char* answer;
    };
    // One corner alone is not a selection, so X and C below must still answer that nothing is
    // selected.
    ASSERT_EQ(RunPlayerCommand("/pos1 100 100 100", 1.0), 1);
    const Step steps[] = {
        {'Z', false, 0, "Nothing to undo"},
        {'X', false, 0, "Nothing selected"},
        {'V', false, 0, "The clipboard is empty"},
        {'C', false, 0, "Nothing selected"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.answer);
        // A refused edit key returns 0 but still leaves a message that explains why.
        EXPECT_EQ(EditKeyPressed(s.key, s.shift, 2.0), s.result);
        std::string shown;
        ASSERT_TRUE(CurrentEditMessage(2.0, &shown));
        // rfind with position 0 can match just at the start, so this tests a prefix and lets the
        // message say more after it.
        EXPECT_EQ(shown.rfind(s.answer, 0), 0u) << shown;
    }
    ASSERT_EQ(RunPlayerCommand("/pos2 100 100 100", 3.0), 1);
    // The steps build on each other: copy the block at y = 100, cut it, paste it at the free cell
    // y = 101, undo both edits, then redo both. The second redo uses Z with shift, which does the
    // same as Y. A last Y finds nothing left, so the order must not be changed.
    const Step more[] = {
        {'C', false, 1, "Copied 1 block"},          {'X', false, 1, "Removed 1 block"},
        {'V', false, 1, "Placed 1 block"},          {'Z', false, 1, "Undone: placed 1 block"},
        {'Z', false, 1, "Undone: removed 1 block"}, {'Y', false, 1, "Redone: removed 1 block"},
        {'Z', true, 1, "Redone: placed 1 block"},   {'Y', false, 0, "Nothing to redo"},
    };
    for (const Step& s : more) {
        SCOPED_TRACE(s.answer);
        EXPECT_EQ(EditKeyPressed(s.key, s.shift, 4.0), s.result);
        std::string shown;
        ASSERT_TRUE(CurrentEditMessage(4.0, &shown));
        EXPECT_EQ(shown.rfind(s.answer, 0), 0u) << shown;
    }
    // With both edits redone, the pasted block is there and the cut one is gone.
    EXPECT_TRUE(ShipTest(100, 101, 100, ship()));
    EXPECT_FALSE(ShipTest(100, 100, 100, ship()));
    for (int32_t key : {'Z', 'X', 'Y', 'C', 'V'})
        EXPECT_TRUE(IsEditKey(key));
    for (int32_t key : {'W', 'A', 'Q', 'E'})
        EXPECT_FALSE(IsEditKey(key));
}

TEST_F(EditingTest, AKeyTakenByAnEditKeyReadsAsNotHeld) {
    // This query reports every key as held, so a false answer below can come only from the taken
    // mark.
    SetPlayerKeyQuery([](int32_t) { return true; });
    EXPECT_TRUE(PlayerKeyHeld('Z'));
    SetKeyTaken('Z', true);
    EXPECT_FALSE(PlayerKeyHeld('Z'));
    EXPECT_TRUE(PlayerKeyHeld('X'));
    SetKeyTaken('Z', false);
    EXPECT_TRUE(PlayerKeyHeld('Z'));
    // The query is global; clearing it keeps the lambda from answering in later tests.
    SetPlayerKeyQuery(nullptr);
}

// The selection key: pos1, then pos2 at the block aimed at then, then pos1 again with pos2
// cleared; without an aim nothing changes.
TEST_F(EditingTest, TheSelectionKeyMarksCornersInTurn) {
    EXPECT_EQ(QuorvaneOptions.SelectCorner, 'B');
    Reticle& r = CurrentPlayer.Reticle;
    // Like /pos1 without coordinates, the key takes the aimed block as the corner.
    ASSERT_EQ(MarkSelectionCorner(1.0), 1);
    EXPECT_TRUE(PlayerEditor.Box.Set[0]);
    EXPECT_FALSE(PlayerEditor.Box.Set[1]);
    std::string text;
    ASSERT_TRUE(CurrentEditMessage(1.0, &text));
    EXPECT_EQ(text, "pos1 100 100 100");
    // The second corner at another block, aimed at now.
    Block b{};
    b.Kind = KindIntact;
    b.Rotation = 2;
    b.Material = tiny::Heavy;
    b.Component = tiny::Full;
    ASSERT_EQ(ShipPut(b, 102, 100, 100, ship()), 1);
    // Just x moves, so the box runs from 100 to 102 and measures 3 x 1 x 1.
    r.Target[0] = 102;
    ASSERT_EQ(MarkSelectionCorner(2.0), 1);
    EXPECT_TRUE(PlayerEditor.Box.Set[1]);
    EXPECT_EQ(PlayerEditor.Box.Corner[1][0], 102);
    ASSERT_TRUE(CurrentEditMessage(2.0, &text));
    EXPECT_NE(text.find("box 3 x 1 x 1"), std::string::npos) << text;
    r.Target[0] = 100;
    ASSERT_EQ(MarkSelectionCorner(3.0), 1);
    EXPECT_TRUE(PlayerEditor.Box.Set[0]);
    EXPECT_FALSE(PlayerEditor.Box.Set[1]) << "the third press starts again";
    EXPECT_FALSE(ShownSelection(&PlayerEditor).Set[1]) << "and the drawn box follows";
    ASSERT_TRUE(CurrentEditMessage(3.0, &text));
    EXPECT_EQ(text, "pos1 100 100 100; the box starts again");
    // Aiming at nothing: the key changes nothing.
    r.ReticleFlags |= ReticleOffBit;
    EXPECT_EQ(MarkSelectionCorner(4.0), 0);
    // The selection stays as the third press left it: one corner set, the other cleared.
    EXPECT_TRUE(PlayerEditor.Box.Set[0]);
    EXPECT_FALSE(PlayerEditor.Box.Set[1]);
}

} // namespace

// Left Ctrl + a digit: 1 to 3 put a plane through the aimed block or (with shift) on the aimed face,
// and take it away when aimed at again; 0 removes every plane; the other digits do nothing.
TEST_F(EditingTest, MirrorKeysSetAndRemovePlanesAtTheAim) {
    // The planes are written to a file in this folder, which is read back further down.
    std::filesystem::create_directory("saves");
    // Asks the ship again on each call, so the text shows the planes as they are after the latest
    // key.
    auto planes = [] { return DescribeMirrorPlanes(ShipMirrorPlanes(ship())); };
    std::string shown;
    EXPECT_TRUE(IsMirrorKey('0') && IsMirrorKey('5') && IsMirrorKey('9'));
    EXPECT_FALSE(IsMirrorKey('A') || IsMirrorKey('/'));
    // Without shift the plane goes through the aimed block's own cell, here x = 100.
    EXPECT_EQ(MirrorKeyPressed('1', false, 1.0), 1);
    EXPECT_EQ(planes(), "x 100");
    EXPECT_EQ(MirrorPlanesHudText(), "Mirror: x 100");
    EXPECT_EQ(MirrorKeyPressed('1', false, 1.0), 1);
    EXPECT_EQ(planes(), "none") << "aimed at a block on it, the key removes the plane";
    EXPECT_EQ(MirrorPlanesHudText(), "");
    // The aimed face is the top of the block (its free cell is above it).
    EXPECT_EQ(MirrorKeyPressed('1', true, 2.0), 0);
    ASSERT_TRUE(CurrentEditMessage(2.0, &shown));
    EXPECT_EQ(shown, "The aimed face is not perpendicular to the x axis");
    EXPECT_EQ(MirrorKeyPressed('2', true, 3.0), 1);
    // A plane on a face lies between two cells, written as the pair 100|101.
    EXPECT_EQ(planes(), "y 100|101");
    EXPECT_EQ(MirrorKeyPressed('2', true, 3.0), 1);
    EXPECT_EQ(planes(), "none");
    CurrentPlayer.Reticle.PlaceCell[1] = 99; // the bottom face
    EXPECT_EQ(MirrorKeyPressed('2', true, 4.0), 1);
    // The free cell is now below the block, so the shared face lies between y = 99 and y = 100.
    EXPECT_EQ(planes(), "y 99|100");
    EXPECT_EQ(MirrorKeyPressed('3', false, 4.0), 1);
    EXPECT_EQ(MirrorKeyPressed('7', false, 4.0), 0);
    EXPECT_EQ(planes(), "y 99|100, z 100");
    // The file keeps one coordinate for each plane: a plane between cells is stored as its lower
    // cell with even, 99|100 becoming 99 even, and a plane through a cell as that cell with odd.
    EXPECT_EQ(ReadFile("saves/Default.mirror"), "mirror planes 1\ny 99 even\nz 100 odd\n");
    EXPECT_EQ(MirrorKeyPressed('0', false, 5.0), 1);
    EXPECT_EQ(planes(), "none");
    // Without an aim a plane key has no position to use, so it fails with a message that names the
    // axis.
    CurrentPlayer.Reticle.ReticleFlags = ReticleOffBit;
    EXPECT_EQ(MirrorKeyPressed('1', false, 6.0), 0);
    ASSERT_TRUE(CurrentEditMessage(6.0, &shown));
    EXPECT_EQ(shown, "Aim at a block to set the x plane");
}
