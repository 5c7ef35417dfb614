// The building commands on small ships with the game's real catalogue and names: each command's
// effect, its answer and its errors (unknown commands, bad arguments, nothing selected, the cell
// limit), every failure leaving the ship and the history as they were.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue_fixture.h"
#include "edit/commands.h"
#include "edit/editor.h"
#include "edit_helpers.h"
#include "ship/put.h"

namespace {

using edit_test::BlockOf;
using edit_test::Cell;
using edit_test::ComponentIdAt;

// Runs the editor's slash commands as text against small ships and checks three things: the return
// value (1 or 0), the answer text, and the state left in the ship, clipboard, selection and
// history. The first test walks a table. Each row gets a fresh ship, editor and context, runs its
// preparatory commands, notes the history sizes, runs the command under test, then calls the row's
// own check if it has one. The second test uses the context supplied by the fixture to cover
// commands given without an aim. Rows share nothing but the save counter, which is reset for each
// row, so their order does not matter.
constexpr uint16_t Plating = 2, Lamp = 10;

using EditCommandTest = edit_test::CommandTest;

// The blocks in a box.
int Blocks(const Ship* ship, Cell low, Cell high) {
    // Both corners are inclusive, and low must not exceed high on any axis, or the loops do not
    // run and the count is 0. Corners must not be negative, because the cast to uint16_t would
    // wrap them to far cells.
    int n = 0;
    for (int x = low[0]; x <= high[0]; x++)
        for (int y = low[1]; y <= high[1]; y++)
            for (int z = low[2]; z <= high[2]; z++)
                n += ShipTest(static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(z),
                              ship);
    return n;
}

// The block starts zeroed and the result of ShipGet is not looked at, so check a cell with
// ShipTest first where it matters whether it is occupied.
Block At(const Ship* ship, Cell c) {
    Block b{};
    ShipGet(&b, static_cast<uint16_t>(c[0]), static_cast<uint16_t>(c[1]), static_cast<uint16_t>(c[2]), ship);
    return b;
}

// Lives outside the test because SaveOk is handed only the ship and has nowhere else to count. The
// save row expects exactly 1, which relies on the reset before each row.
int SavedCalls = 0;
int SaveOk(Ship*) {
    // The comma operator counts the call first, then returns 1, the value that means success.
    return ++SavedCalls, 1;
}
// Returns 0 so that /save takes its failure path.
int SaveFails(Ship*) {
    return 0;
}

// One row of the table. The lines in before run in order through the same RunCommand as the
// command itself, so selections, clipboard and history build up as in play. A null check means the
// answer alone is tested; otherwise check also runs after commands that are expected to fail.
struct CommandCase {
    const char* name;
    std::vector<std::string> before; // commands that must succeed first
    std::string command;
    bool ok;
    std::string answer; // a part of the answer
    std::function<void(const Ship*, const EditorState&)> check;
};

// Every ship starts with a 5 x 1 x 5 floor of steel plating at y = 100 (x, z 100..104) and a
// lamp at (102, 101, 102); the player aims at (102, 101, 102) with the free cell (102, 102, 102).
TEST_F(EditCommandTest, EachCommandsEffectAndErrors) {
    // Used for laying the floor and, by reference, in the clear row. There the box of 3 x 2 x 3
    // cells takes 9 of the 25 plates and the lamp, 10 blocks, which leaves 16 plates.
    const Cell floorLow = {100, 100, 100}, floorHigh = {104, 100, 104};
    // The 26 blocks are 25 plates and the lamp. The scan reaches well past the floor, so it also
    // catches blocks wrongly placed around 110. It demands an empty undo list, so it suits only
    // rows whose preparation makes no edits; selecting corners records none.
    auto unchanged = [](const Ship* s, const EditorState& e) {
        EXPECT_EQ(Blocks(s, {90, 90, 90}, {120, 120, 120}), 26);
        EXPECT_TRUE(e.History.Undo.empty());
    };
    // Sizes behind some answers: corners 0 0 0 and 99 99 100 span 100 x 100 x 101 = 1010000 cells,
    // just over the limit. A ball of radius 63 holds about 1.05 million. Radius 2 gives 33 cells,
    // those with dx² + dy² + dz² of at most 4. At the corner 0 0 0 a ball of radius 1 loses the 3
    // of its 7 cells that have a coordinate of -1.
    const std::vector<CommandCase> cases = {
        {"help lists every command", {}, "/help", true, "/sphere", unchanged},
        {"help of one command", {}, "/HELP set", true, "usage: /set MATERIAL COMPONENT", unchanged},
        {"help of an unknown command", {}, "/help frob", false, "Unknown command", unchanged},
        {"an unknown command", {}, "/frob 1 2", false, "Unknown command \"/frob\"", unchanged},
        {"a lone slash", {}, "/", false, "/help", unchanged},
        {"too many arguments", {}, "/count 1", false, "usage: /count", unchanged},
        {"pos1 at the aimed block",
         {},
         "/pos1",
         true,
         "pos1 102 101 102",
         [](const Ship*, const EditorState& e) {
             EXPECT_TRUE(e.Box.Set[0]);
             // Index 0 is pos1. The y of 101 shows that the aimed block was taken, since the free
             // cell above it has y 102.
             EXPECT_EQ(e.Box.Corner[0][1], 101);
         }},
        {"pos2 with coordinates gives the box",
         {"/pos1 1 2 3"},
         "/Pos2 3 2 1",
         true,
         "box 3 x 1 x 3, 9 cells",
         nullptr},
        {"two coordinates", {}, "/pos1 1 2", false, "usage: /pos1 [X Y Z]", nullptr},
        {"a coordinate outside the ship", {}, "/pos2 1 2 10000", false, "0 to 9999", nullptr},
        {"sel clear",
         {"/pos1 1 1 1", "/pos2 2 2 2"},
         "/sel CLEAR",
         true,
         "cleared",
         [](const Ship*, const EditorState& e) { EXPECT_FALSE(e.Box.Set[0] || e.Box.Set[1]); }},
        {"count without a selection", {}, "/count", false, "Nothing selected", unchanged},
        {"count",
         {"/pos1 100 100 100", "/pos2 104 101 104"},
         "/count",
         true,
         "26 blocks in the box of 50 cells",
         nullptr},
        {"count over the cell limit",
         {"/pos1 0 0 0", "/pos2 99 99 100"},
         "/count",
         false,
         "at most 1000000",
         nullptr},
        {"set fills the box unturned",
         {"/pos1 110 110 110", "/pos2 111 111 111"},
         "/set steel HULLPLATING",
         true,
         "Placed 8 blocks",
         [](const Ship* s, const EditorState& e) {
             EXPECT_EQ(Blocks(s, {110, 110, 110}, {111, 111, 111}), 8);
             const Block b = At(s, {111, 110, 111});
             // Block.Component is an index into ComponentsArray, not a catalogue id, so the id is
             // looked up before comparing.
             EXPECT_EQ(ComponentsArray[b.Component].id, Plating);
             EXPECT_EQ(b.Rotation, 2);
             EXPECT_EQ(b.Spin, 1);
             // Eight placed blocks make a single undo step.
             EXPECT_EQ(e.History.Undo.size(), 1u);
         }},
        {"set by catalogue ids replaces what was there",
         {"/pos1 100 100 100", "/pos2 104 101 104"},
         "/set id:1 id:10",
         true,
         "Placed 24 blocks, changed 25 blocks",
         [](const Ship* s, const EditorState&) {
             // This cell held plating before. Of the 50 cells 24 were empty and 25 held plates;
             // the one left over is the lamp, which already matched and is not counted as changed.
             EXPECT_EQ(ComponentIdAt(s, {100, 100, 100}), Lamp);
         }},
        {"set of an unknown material",
         {"/pos1 100 100 100", "/pos2 104 101 104"},
         "/set Cheese HullPlating",
         false,
         "Unknown material \"Cheese\"; usage: /set MATERIAL COMPONENT",
         unchanged},
        {"set of an unknown component",
         {"/pos1 100 100 100", "/pos2 104 101 104"},
         "/set Steel id:9999",
         false,
         "Unknown component",
         unchanged},
        {"set of a door is refused",
         {"/pos1 110 110 110", "/pos2 111 111 111"},
         "/set Steel Door",
         false,
         "place objects by hand",
         unchanged},
        {"set of a door's lower part is refused",
         {"/pos1 110 110 110", "/pos2 111 111 111"},
         "/set Steel id:121",
         false,
         "place objects by hand",
         unchanged},
        {"set over the cell limit changes nothing",
         {"/pos1 0 0 0", "/pos2 99 100 99"},
         "/set Steel HullPlating",
         false,
         "1010000 cells",
         unchanged},
        {"replace keeps component and orientation",
         {"/pos1 100 100 100", "/pos2 104 101 104"},
         "/replace Steel Aluminium",
         true,
         "Changed 26 blocks",
         [](const Ship* s, const EditorState&) {
             // The lamp's cell is the one to look at: its component differs from the floor's, so a
             // replace that also overwrote components would show here.
             EXPECT_EQ(MaterialsArray[At(s, {102, 101, 102}).Material].id, 2);
             EXPECT_EQ(ComponentIdAt(s, {102, 101, 102}), Lamp);
         }},
        {"replace of a material not in the box",
         {"/pos1 100 100 100", "/pos2 104 101 104"},
         "/replace Aluminium Steel",
         true,
         "Nothing changed",
         unchanged},
        {"clear",
         {"/pos1 100 100 100", "/pos2 102 101 102"},
         "/clear",
         true,
         "Removed 10 blocks",
         [&](const Ship* s, const EditorState&) { EXPECT_EQ(Blocks(s, floorLow, floorHigh), 16); }},
        {"walls make a closed shell",
         {"/pos1 110 110 110", "/pos2 112 112 112"},
         "/walls Steel HullPlating",
         true,
         "Placed 26 blocks",
         [](const Ship* s, const EditorState&) {
             // A cube of 3 x 3 x 3 has 27 cells, and only the middle one is not on a face.
             EXPECT_EQ(Blocks(s, {110, 110, 110}, {112, 112, 112}), 26);
             EXPECT_FALSE(ShipTest(111, 111, 111, s));
         }},
        {"hollow keeps the faces",
         {"/pos1 110 110 110", "/pos2 112 112 112", "/set Steel HullPlating"},
         "/hollow",
         true,
         "Removed 1 block",
         [](const Ship* s, const EditorState&) { EXPECT_FALSE(ShipTest(111, 111, 111, s)); }},
        {"a ball of radius 1 is 7 cells",
         {"/pos1 110 110 110"},
         "/sphere 1 Steel HullPlating",
         true,
         "Placed 7 blocks",
         [](const Ship* s, const EditorState&) {
             EXPECT_EQ(Blocks(s, {109, 109, 109}, {111, 111, 111}), 7);
             // One step below the centre, at a distance equal to the radius, so the limit is
             // inclusive.
             EXPECT_TRUE(ShipTest(110, 109, 110, s));
         }},
        {"a ball of radius 2",
         {"/pos1 110 110 110"},
         "/sphere 2 Steel HullPlating",
         true,
         "Placed 33 blocks",
         nullptr},
        {"a ball at the ship's edge",
         {"/pos1 0 0 0"},
         "/sphere 1 Steel HullPlating",
         true,
         "3 cells lie outside the ship",
         nullptr},
        {"a ball without a centre", {}, "/sphere 1 Steel HullPlating", false, "/pos1", unchanged},
        {"a ball over the cell limit",
         {"/pos1 5000 5000 5000"},
         "/sphere 63 Steel HullPlating",
         false,
         "at most 1000000",
         unchanged},
        {"copy",
         {"/pos1 100 100 100", "/pos2 104 101 104"},
         "/copy",
         true,
         "Copied 26 blocks",
         [](const Ship* s, const EditorState& e) {
             // The box has 50 cells, but only the occupied ones are stored.
             EXPECT_EQ(e.Copied.Cells.size(), 26u);
             EXPECT_EQ(Blocks(s, {100, 100, 100}, {104, 101, 104}), 26);
         }},
        {"cut",
         {"/pos1 100 100 100", "/pos2 104 101 104"},
         "/cut",
         true,
         "Removed 26 blocks; 26 blocks in the",
         [](const Ship* s, const EditorState& e) {
             EXPECT_EQ(e.Copied.Cells.size(), 26u);
             EXPECT_EQ(Blocks(s, {100, 100, 100}, {104, 101, 104}), 0);
             // Filling the clipboard adds no step of its own; the removal is the one edit.
             EXPECT_EQ(e.History.Undo.size(), 1u);
         }},
        {"paste at the aimed free cell",
         {"/pos1 102 101 102", "/pos2 102 101 102", "/copy"},
         "/paste",
         true,
         "Placed 1 block",
         [](const Ship* s, const EditorState&) {
             // The aimed cell still holds the original lamp, so the copy has to land in the free
             // cell above.
             EXPECT_EQ(ComponentIdAt(s, {102, 102, 102}), Lamp);
         }},
        {"paste over blocks keeps them and counts them",
         {"/pos1 100 100 100", "/pos2 104 101 104", "/copy"},
         "/paste 102 100 102",
         true,
         "Placed 17 blocks; 9 cells already held a block and kept it",
         [](const Ship* s, const EditorState&) {
             // Offsets count from pos1, so pasting at 102 100 102 shifts everything by 2 in x and
             // z. The floor then overlaps the old one in 3 x 3 = 9 cells; the other 16 plates and
             // the lamp make 17. The lamp moves from (102, 101, 102) to here.
             EXPECT_EQ(ComponentIdAt(s, {104, 101, 104}), Lamp);
         }},
        {"paste with an empty clipboard", {}, "/paste 1 1 1", false, "clipboard is empty", unchanged},
        {"rotate",
         {"/pos1 102 101 102", "/pos2 104 100 102", "/copy"},
         "/rotate Y 3",
         true,
         "3 quarter turns about y",
         [](const Ship*, const EditorState& e) {
             // Offset (2, -1, 0) turned three quarter turns about y: (0, -1, 2).
             bool found = false;
             // Searches all cells, so the order of the clipboard does not matter. Turning the
             // wrong way would give DZ -2 instead.
             for (const ClipboardCell& c : e.Copied.Cells)
                 found = found || (c.DX == 0 && c.DY == -1 && c.DZ == 2);
             EXPECT_TRUE(found);
         }},
        {"rotate about no axis",
         {"/pos1 1 1 1", "/pos2 1 1 1", "/copy"},
         "/rotate w",
         false,
         "usage: /rotate x|y|z [TURNS]",
         nullptr},
        {"rotate an empty clipboard", {}, "/rotate x", false, "clipboard is empty", nullptr},
        {"flip",
         {"/pos1 102 101 102", "/pos2 104 100 102", "/copy"},
         "/flip x",
         true,
         "mirrored along x",
         [](const Ship*, const EditorState& e) {
             bool found = false;
             // Offset (2, -1, 0) becomes (-2, -1, 0): the mirror is at the copy's origin, not at
             // the middle of the box.
             for (const ClipboardCell& c : e.Copied.Cells)
                 found = found || (c.DX == -2 && c.DY == -1 && c.DZ == 0);
             EXPECT_TRUE(found);
         }},
        {"undo with no history", {}, "/undo", false, "Nothing to undo", unchanged},
        {"redo with nothing undone", {}, "/redo", false, "Nothing to redo", unchanged},
        {"undo",
         {"/pos1 110 110 110", "/pos2 111 111 111", "/set Steel HullPlating"},
         "/undo",
         true,
         "Undone: placed 8 blocks",
         [](const Ship* s, const EditorState& e) {
             EXPECT_EQ(Blocks(s, {110, 110, 110}, {111, 111, 111}), 0);
             // The undone edit moves to the redo list.
             EXPECT_EQ(e.History.Redo.size(), 1u);
         }},
        {"undo N, fewer there",
         {"/pos1 110 110 110", "/pos2 111 111 111", "/set Steel HullPlating", "/clear"},
         "/undo 5",
         true,
         "Undone 2 edits; nothing more to undo",
         [](const Ship* s, const EditorState&) {
             // Undoing the clear brings the 8 blocks back, then undoing the set removes them
             // again.
             EXPECT_EQ(Blocks(s, {110, 110, 110}, {111, 111, 111}), 0);
         }},
        {"redo N",
         {"/pos1 110 110 110", "/pos2 111 111 111", "/set Steel HullPlating", "/clear", "/undo 2"},
         "/redo 1",
         true,
         "Redone: placed 8 blocks",
         [](const Ship* s, const EditorState&) {
             // Only the set is redone; redoing the clear as well would leave 0.
             EXPECT_EQ(Blocks(s, {110, 110, 110}, {111, 111, 111}), 8);
         }},
        {"undo 0 is a bad argument", {}, "/undo 0", false, "usage: /undo [N]", nullptr},
        {"save",
         {},
         "/save",
         true,
         "Saved",
         [](const Ship*, const EditorState&) { EXPECT_EQ(SavedCalls, 1); }},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        tiny::FixtureShip fixture;
        Ship* ship = &fixture.ship;
        // Built with ShipPut rather than commands, so the history starts empty. A failed ASSERT
        // here or in the preparation ends the whole test, leaving later rows unrun.
        for (int x = floorLow[0]; x <= floorHigh[0]; x++)
            for (int z = floorLow[2]; z <= floorHigh[2]; z++)
                ASSERT_EQ(ShipPut(BlockOf(Plating), x, 100, z, ship), 1);
        ASSERT_EQ(ShipPut(BlockOf(Lamp), 102, 101, 102, ship), 1);
        EditorState editor;
        CommandContext context;
        context.ship = ship;
        context.editor = &editor;
        context.HasAimedBlock = context.HasFreeCell = true;
        context.AimedBlock[0] = context.AimedBlock[2] = 102;
        context.AimedBlock[1] = 101;
        context.FreeCell[0] = context.FreeCell[2] = 102;
        context.FreeCell[1] = 102;
        context.Save = SaveOk;
        SavedCalls = 0;
        std::string answer;
        for (const std::string& line : c.before)
            ASSERT_EQ(RunCommand(line, &context, &answer), 1) << line << ": " << answer;
        // Taken after the preparation, whose own edits may already be in the lists.
        const size_t undo = editor.History.Undo.size(), redo = editor.History.Redo.size();
        EXPECT_EQ(RunCommand(c.command, &context, &answer), c.ok ? 1 : 0);
        EXPECT_NE(answer.find(c.answer), std::string::npos) << answer;
        // Every answer must fit on one line, even the list from /help.
        EXPECT_EQ(answer.find('\n'), std::string::npos);
        if (!c.ok) {
            EXPECT_EQ(editor.History.Undo.size(), undo) << "a failed command keeps no edit";
            EXPECT_EQ(editor.History.Redo.size(), redo);
        }
        if (c.check) c.check(ship, editor);
    }
}

// Without an aim (as in shiptool) the corners and the paste need coordinates; a failed save says so.
TEST_F(EditCommandTest, WithoutAnAimCoordinatesAreNeeded) {
    std::string answer;
    EXPECT_EQ(RunCommand("/pos1", &context, &answer), 0);
    EXPECT_EQ(answer, "No block aimed at: give the corner as X Y Z");
    ASSERT_EQ(RunCommand("/pos1 5 5 5", &context, &answer), 1);
    ASSERT_EQ(RunCommand("/pos2 5 5 5", &context, &answer), 1);
    ASSERT_EQ(RunCommand("/copy", &context, &answer), 1);
    // The copy comes first because an empty clipboard is refused with a different answer.
    EXPECT_EQ(RunCommand("/paste", &context, &answer), 0);
    EXPECT_EQ(answer, "No free cell aimed at: give the origin as X Y Z");
    EXPECT_EQ(RunCommand("/save", &context, &answer), 1) << "the caller writes the ship";
    // The 0 from the save function must come back as the command's own failure.
    context.Save = SaveFails;
    EXPECT_EQ(RunCommand("/save", &context, &answer), 0);
    EXPECT_EQ(answer, "Could not save the ship; see the log");
}

} // namespace
