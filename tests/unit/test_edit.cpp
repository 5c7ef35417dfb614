// The edit layer with the game's real catalogue: recording what hand placement, removal, an
// explosion and the building commands change, undo and redo of every kind of edit (the ship after
// an undo dumps cell for cell, and saves, as before the edit), batched lighting against block by
// block lighting, the history's limits, the encoding, and the orientation maths of the clipboard.
#include <array>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue_fixture.h"
#include "core/locks.h"
#include "edit/clipboard.h"
#include "edit/commands.h"
#include "edit/edit.h"
#include "edit/editor.h"
#include "edit/history.h"
#include "edit/orientation.h"
#include "edit_helpers.h"
#include "persistence/tightsave.h"
#include "player/placement.h"
#include "ship/put.h"
#include "ship/visibility.h"
#include "ship/voxels.h"

namespace {

using edit_test::BlockOf;
using edit_test::Cell;
using edit_test::ComponentIdAt;
using edit_test::DumpRegion;
using edit_test::FirstDifference;

// The command strings below spell their coordinates out, so 5047 stands for C - 3 and 5053 for C +
// 3. A change here must be carried into them.
constexpr int C = 5050;
// Catalogue ids, not table indices. BlockOf takes an id; a record that stores a component needs
// edit_test::ComponentIndex.
constexpr uint16_t Plating = 2, Lamp = 10, Wire = 20, Door = 120;

// The named catalogue is loaded once for all tests, while the options are set back before each
// one, so a test may change the lighting rule without restoring it. The members are public because
// the lambdas in the case table call Put through an EditTest pointer, which protected access would
// not allow.
class EditTest : public TempDirTest {
  public:
    static void SetUpTestSuite() { edit_test::LoadNamedCatalogue(); }
    static void TearDownTestSuite() { edit_test::ReleaseNamedCatalogue(); }
    void SetUp() override {
        TempDirTest::SetUp();
        InitErrorSystem();
        SetDefaultOptionsKeepingCatalogues();
    }

    // Places the block as given, without the placement rules that HeldPlace goes through. A failed
    // assertion leaves only this helper, and the test goes on.
    void Put(uint16_t id, int x, int y, int z, Ship* ship) {
        ASSERT_EQ(ShipPut(BlockOf(id), x, y, z, ship), 1);
    }
    // A floor of plating under the cells around (C, C, C).
    void Floor(Ship* ship) {
        // Seven by seven cells, so 49 blocks; the cell counts expected below rely on it.
        for (int x = C - 3; x <= C + 3; x++)
            for (int z = C - 3; z <= C + 3; z++)
                Put(Plating, x, C - 1, z, ship);
    }
    // Places a block as a player would, against the cell directly below. The viewing position is
    // the same for every call, so the orientation depends only on the cell and its neighbours. The
    // target cell may be empty, as in the test that places wires without a floor.
    static uint8_t HeldPlace(uint16_t id, Cell cell, Ship* ship) {
        const uint16_t target[3] = {static_cast<uint16_t>(cell[0]), static_cast<uint16_t>(cell[1] - 1),
                                    static_cast<uint16_t>(cell[2])};
        Block held = BlockOf(id);
        held.Rotation = 0; // the rules choose the orientation
        return AdvancedShipPut(held, C + 0.5f, C + 4.5f, C + 6.5f, static_cast<uint16_t>(cell[0]),
                               static_cast<uint16_t>(cell[1]), static_cast<uint16_t>(cell[2]), ship, target);
    }
    // Each call makes a new context, so the corners, the clipboard and the history last between
    // commands only through the editor passed in. A refused command is reported with its answer,
    // and the test continues.
    static int Command(EditorState* editor, Ship* ship, const std::string& line) {
        CommandContext context;
        context.ship = ship;
        context.editor = editor;
        std::string answer;
        const int ok = RunCommand(line, &context, &answer);
        EXPECT_EQ(ok, 1) << line << ": " << answer;
        return ok;
    }
    // The saved form of the ship, compared byte for byte to show that an undo leaves no trace in a
    // save.
    static std::vector<uint8_t> Saved(const Ship* ship) {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(TightSerialize(ship, &bytes));
        return bytes;
    }
};

// Every kind of edit: built on a floor, made, undone, redone and undone again. After each undo
// every cell within light range of the edit dumps as before (block, light list, visibility,
// check counters) and the ship saves the same bytes; after the redo it dumps as after the edit.
struct RoundTrip {
    const char* name;
    std::function<void(EditTest*, Ship*)> build;
    std::function<void(EditorState*, Ship*)> edit;
    // Counts cells whose block record differs, including neighbours turned by the placement. Cells
    // that only gain or lose light are not counted.
    size_t cells;                                 // cells the edit changed
    std::function<void(const Ship*, bool)> check; // a fact of the ship after (true) or before the edit
};

TEST_F(EditTest, EveryKindOfEditIsUndoneCellForCellAndRedone) {
    // A box of 41 cells a side; the paste at 5040, which is C - 10, falls well inside it.
    const Cell low = {C - 20, C - 20, C - 20}, high = {C + 20, C + 20, C + 20};
    // Gives the number of lights reaching a block, or -1 where there is no block, so that an empty
    // cell is not mistaken for an unlit one.
    auto lit = [](const Ship* ship, int x, int y, int z) {
        Block* b;
        GraphicBlock* g;
        return ReturnBlocks(static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(z), &b,
                            &g, ship)
                   ? static_cast<int>(g->LightCount)
                   : -1;
    };
    const std::vector<RoundTrip> cases = {
        {"a wire between two wires turns them",
         [](EditTest*, Ship* s) {
             ASSERT_EQ(HeldPlace(Wire, {C - 1, C, C}, s), 1);
             ASSERT_EQ(HeldPlace(Wire, {C + 1, C, C}, s), 1);
         },
         [](EditorState* e, Ship* s) { RecordEdit(e, s, [&] {
                                           // One wire is placed but three cells change: the new
                                           // one and the two beside it, which turn to meet it.
                                           return HeldPlace(Wire, {C, C, C}, s);
                                       }); }, 3,
         [](const Ship* s, bool after) {
             EXPECT_EQ(ComponentIdAt(s, {C, C, C}) != 0, after);
         }},
        {"a door is an object of two blocks", [](EditTest*, Ship*) {},
         [](EditorState* e, Ship* s) { RecordEdit(e, s, [&] {
                                           // The single placement also fills the cell above, and
                                           // one undo must remove both halves.
                                           return HeldPlace(Door, {C, C, C}, s);
                                       }); }, 2,
         [](const Ship* s, bool after) {
             EXPECT_EQ(ComponentIdAt(s, {C, C + 1, C}) == Door, after);
         }},
        {"a lamp lights the floor", [](EditTest*, Ship*) {},
         [](EditorState* e, Ship* s) { RecordEdit(e, s, [&] {
                                           // Only the lamp's own cell is recorded. The light on
                                           // the floor is worked out again on undo, which the
                                           // check at the floor's corner shows.
                                           return HeldPlace(Lamp, {C, C, C}, s);
                                       }); }, 1,
         [&](const Ship* s, bool after) { EXPECT_EQ(lit(s, C + 3, C - 1, C + 3), after ? 1 : 0); }},
        {"a removed lamp's light goes", [](EditTest* t, Ship* s) { t->Put(Lamp, C, C, C, s); },
         [](EditorState* e, Ship* s) { RecordEdit(e, s, [&] { return ShipDel(C, C, C, s); }); }, 1,
         [&](const Ship* s, bool after) { EXPECT_EQ(lit(s, C + 3, C - 1, C + 3), after ? 0 : 1); }},
        {"an explosion takes a lamp", [](EditTest* t, Ship* s) { t->Put(Lamp, C, C, C, s); },
         [](EditorState* e, Ship* s) {
             RecordEdit(e, s, [&] {
                 // ShipDelNoNetworkLocked runs with ParseMutex already held by its caller. The
                 // guard ends with the callback, so the mutex is free again when the recording is
                 // finished.
                 std::lock_guard<std::mutex> lock(ParseMutex);
                 return ShipDelNoNetworkLocked(C, C, C, s);
             });
         },
         1, [&](const Ship* s, bool after) { EXPECT_EQ(lit(s, C - 3, C - 1, C), after ? 0 : 1); }},
        {"/set over a lamp and the floor, lighting batched",
         [](EditTest* t, Ship* s) {
             t->Put(Lamp, C + 1, C, C + 1, s);
             // This lamp stands at x 5042, outside the box that starts at 5046, so its light has
             // to survive the command and its undo.
             t->Put(Lamp, C - 8, C + 2, C, s);
         },
         [](EditorState* e, Ship* s) {
             // The box holds 9 * 3 * 9 = 243 cells. The lamp already standing in it is left as it
             // was, so 242 cells are recorded.
             Command(e, s, "/pos1 5046 5049 5046");
             Command(e, s, "/pos2 5054 5051 5054");
             Command(e, s, "/set Steel WhiteLamp");
         },
         9 * 3 * 9 - 1,
         [&](const Ship* s, bool after) { EXPECT_EQ(lit(s, C + 3, C + 1, C + 3) > 0, after); }},
        {"/cut of the floor and the lamp", [](EditTest* t, Ship* s) { t->Put(Lamp, C, C, C, s); },
         [](EditorState* e, Ship* s) {
             // The box has 7 * 2 * 7 = 98 cells, but empty ones are not recorded: the 49 floor
             // blocks and the lamp make 50.
             Command(e, s, "/pos1 5047 5049 5047");
             Command(e, s, "/pos2 5053 5050 5053");
             Command(e, s, "/cut");
         },
         7 * 7 + 1,
         [](const Ship* s, bool after) {
             EXPECT_EQ(ComponentIdAt(s, {C, C, C}) == 0, after);
         }},
        {"/paste of a wire and a lamp, turned",
         [](EditTest* t, Ship* s) {
             t->Put(Lamp, C, C, C, s);
             t->Put(Wire, C + 1, C, C, s);
         },
         [](EditorState* e, Ship* s) {
             // Only the paste changes the ship, so the copy and the rotation add nothing to the
             // history. The wire lies one cell along x from the lamp; a turn about y takes (1, 0,
             // 0) to (0, 0, -1), and the paste at z 5040 puts it at 5039.
             Command(e, s, "/pos1 5050 5050 5050");
             Command(e, s, "/pos2 5051 5050 5050");
             Command(e, s, "/copy");
             Command(e, s, "/rotate y");
             Command(e, s, "/paste 5040 5050 5040");
         },
         2,
         [](const Ship* s, bool after) {
             EXPECT_EQ(ComponentIdAt(s, {5040, 5050, 5039}) == Wire, after);
         }},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own ship and editor, so no blocks or history carry over.
        tiny::FixtureShip fixture;
        Ship* ship = &fixture.ship;
        Floor(ship);
        c.build(this, ship);
        // Undo is compared exactly, visibility included, so the ship has to be classified before
        // the first dump.
        FillAllVisibility(ship); // as a loaded ship is
        EditorState editor;
        const auto before = DumpRegion(ship, low, high);
        const auto savedBefore = Saved(ship);
        // Shows that the checked fact is false beforehand, so that it can tell the two states
        // apart.
        c.check(ship, false);

        c.edit(&editor, ship);
        ASSERT_EQ(editor.History.Undo.size(), 1u);
        EXPECT_EQ(editor.History.Undo.back().Cells.size(), c.cells);
        c.check(ship, true);
        const auto after = DumpRegion(ship, low, high);
        const auto savedAfter = Saved(ship);
        // If the edit left the dump unchanged, the comparisons after the undo would prove nothing.
        ASSERT_NE(before, after);

        // Undo, redo, undo: the second undo starts from what the redo built and not from the
        // original edit. The break leaves the undo list empty for the last check.
        for (int round = 0; round < 2; round++) {
            ASSERT_EQ(UndoEdit(&editor.History, ship), 1);
            c.check(ship, false);
            EXPECT_EQ(FirstDifference(before, DumpRegion(ship, low, high)), "") << "undo " << round;
            EXPECT_EQ(Saved(ship), savedBefore);
            if (round == 1) break;
            ASSERT_EQ(RedoEdit(&editor.History, ship), 1);
            c.check(ship, true);
            // A redo is batched: it also classifies the visibility of blocks a hand placement left
            // unclassified.
            EXPECT_EQ(FirstDifference(after, DumpRegion(ship, low, high), true), "") << "redo";
            EXPECT_EQ(Saved(ship), savedAfter);
        }
        EXPECT_EQ(UndoEdit(&editor.History, ship), 0) << "one edit only";
    }
}

// The neighbours the connection rules turn are in the edit with their old and new records.
TEST_F(EditTest, AWireEditHoldsTheNeighboursItTurned) {
    tiny::FixtureShip fixture;
    Ship* ship = &fixture.ship;
    ASSERT_EQ(HeldPlace(Wire, {C, C, C - 1}, ship), 1);
    // Read before the second wire goes in, as this is the state the edit must hold as the
    // neighbour's old record.
    const EditBlock end = ReadEditBlock(C, C, C - 1, ship);
    EditRecording recording;
    // Recording starts after the first wire is placed, so that wire enters the edit only because
    // the second one turns it.
    BeginEditRecording(ship, &recording);
    ASSERT_EQ(HeldPlace(Wire, {C, C, C}, ship), 1);
    const Edit edit = EndEditRecording(&recording);
    ASSERT_EQ(edit.Cells.size(), 2u);
    // The placed cell comes first, the neighbour it turned second.
    EXPECT_EQ(edit.Cells[0].X, C);
    EXPECT_FALSE(edit.Cells[0].Before.Present);
    EXPECT_EQ(edit.Cells[1].Z, C - 1);
    EXPECT_EQ(edit.Cells[1].Before, end);
    EXPECT_EQ(edit.Cells[1].After, ReadEditBlock(C, C, C - 1, ship));
    EXPECT_FALSE(edit.Cells[1].After == end);
    // A cell that was empty before counts as placed; one with a block both before and after counts
    // as changed.
    EXPECT_EQ(DescribeEdit(edit), "placed 1 block, changed 1 block");
}

// A command's batched lighting gives every cell the lights that placing or removing its blocks
// one by one gives, with either lighting rule; its visibility is that of the whole-ship pass.
TEST_F(EditTest, BatchedLightingMatchesBlockByBlockLighting) {
    struct Case {
        const char* name;
        uint8_t experimental;
        const char* command;
    };
    // Between them the commands add, swap and remove blocks. Set and clear run under both lighting
    // rules, replace under the plain one only.
    const Case cases[] = {
        {"set, plain light", 0, "/set Steel HullPlating"},
        {"replace, a lamp among them, plain light", 0, "/replace Steel Aluminium"},
        {"clear, plain light", 0, "/clear"},
        {"set, light rays", 1, "/set Steel HullPlating"},
        {"clear, light rays", 1, "/clear"},
    };
    const Cell low = {C - 24, C - 24, C - 24}, high = {C + 24, C + 24, C + 24};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the ships are built, so that both are lit by the same rule from their first
        // lamp.
        QuorvaneOptions.ExperimentalLight = c.experimental;
        tiny::FixtureShip batched, single;
        // Both ships start out the same. One lamp lies inside the box the commands change; the
        // other two and the block at C + 14 lie outside it, so light crosses the border in both
        // directions.
        for (Ship* s : {&batched.ship, &single.ship}) {
            Floor(s);
            Put(Lamp, C + 2, C + 1, C, s);
            Put(Lamp, C - 12, C, C + 3, s);
            Put(Lamp, C, C, C - 9, s);
            Put(Plating, C + 14, C + 2, C, s);
            FillAllVisibility(s);
        }
        EditorState editor;
        Command(&editor, &batched.ship, "/pos1 5047 5049 5047");
        Command(&editor, &batched.ship, "/pos2 5053 5052 5053");
        Command(&editor, &batched.ship, c.command);
        const Edit& edit = editor.History.Undo.back();
        // Replays the command's result on the second ship one block at a time, with lighting
        // updated at each step. The records tell which cells changed, and Present in the new
        // record decides between placing and removing.
        for (const EditCell& cell : edit.Cells) {
            if (cell.After.Present)
                ASSERT_EQ(ShipPutNoNetwork(BlockOfEdit(cell.After), cell.X, cell.Y, cell.Z, &single.ship), 1);
            else
                ASSERT_EQ(ShipDelNoNetwork(cell.X, cell.Y, cell.Z, &single.ship), 1);
        }
        const auto batchedDump = DumpRegion(&batched.ship, low, high);
        // The last argument allows for visibility that the single placements left unclassified;
        // the lights have to agree.
        EXPECT_EQ(FirstDifference(DumpRegion(&single.ship, low, high), batchedDump, true), "");
        // The dump was taken before this pass. If the whole-ship pass changes nothing in it, the
        // command had already classified every block correctly.
        FillAllVisibility(&batched.ship);
        EXPECT_EQ(FirstDifference(DumpRegion(&batched.ship, low, high), batchedDump), "");
    }
}

TEST_F(EditTest, HistoryKeepsTheNewestEditsWithinItsLimits) {
    tiny::FixtureShip fixture;
    // An edit of one cell whose x serves as its tag, so a test can tell which edits are left.
    auto single = [](uint16_t x) {
        Edit e;
        e.Cells.push_back(EditCell{x, 1, 1, EditBlock{}, EditBlock{1, 1, 2, 1, 1}});
        return e;
    };
    EditHistory h;
    // Five edits too many: those tagged 0 to 4 are dropped, which leaves 5 at the front.
    for (uint16_t i = 0; i < HistoryEditLimit + 5; i++)
        PushEdit(single(i), &h);
    EXPECT_EQ(h.Undo.size(), HistoryEditLimit);
    EXPECT_EQ(h.Undo.front().Cells[0].X, 5) << "the oldest went first";
    PushEdit(Edit{}, &h);
    EXPECT_EQ(h.Undo.size(), HistoryEditLimit) << "an empty edit is not kept";

    // One edit larger than the byte limit is kept while it is the newest.
    Edit large;
    // The division rounds down, so one cell more is sure to take the cells alone past the byte
    // limit.
    large.Cells.assign(HistoryByteLimit / sizeof(EditCell) + 1,
                       EditCell{1, 1, 1, EditBlock{}, EditBlock{1, 1, 2, 1, 1}});
    PushEdit(std::move(large), &h);
    // The large edit pushes out all older ones but is not itself dropped, or the latest change
    // could not be undone.
    ASSERT_EQ(h.Undo.size(), 1u);
    EXPECT_GT(h.Bytes, HistoryByteLimit);
    PushEdit(single(7), &h);
    // Once it is no longer the newest, the large edit goes, and the byte total must fall with it.
    ASSERT_EQ(h.Undo.size(), 1u);
    EXPECT_EQ(h.Undo.back().Cells.size(), 1u);
    EXPECT_LT(h.Bytes, size_t{4096});

    // A new edit clears the redo list.
    PushEdit(single(8), &h);
    // The ship never held this block, yet the undo succeeds: it writes the old record whatever the
    // cell holds.
    ASSERT_EQ(UndoEdit(&h, &fixture.ship), 1);
    ASSERT_EQ(h.Redo.size(), 1u);
    PushEdit(single(9), &h);
    EXPECT_TRUE(h.Redo.empty());
    EXPECT_EQ(RedoEdit(&h, &fixture.ship), 0);
}

TEST_F(EditTest, EditsEncodeAndDecodeWithEveryFieldChecked) {
    Edit edit;
    // The values sit at the upper ends of their ranges, rotation 6 and spin 3, and component 300
    // needs more than one byte. The first cell is a placement, the second a removal.
    edit.Cells.push_back(EditCell{1, 9999, 3, EditBlock{}, EditBlock{2, 300, 6, 3, 1}});
    edit.Cells.push_back(EditCell{5050, 5051, 5052, EditBlock{7, 8, 1, 0, 1}, EditBlock{}});
    const std::vector<uint8_t> bytes = EncodeEdit(edit);
    Edit decoded;
    ASSERT_EQ(DecodeEdit(bytes.data(), bytes.size(), &decoded), 1);
    ASSERT_EQ(decoded.Cells.size(), 2u);
    EXPECT_EQ(decoded.Cells[0].Y, 9999);
    EXPECT_EQ(decoded.Cells[0].After, edit.Cells[0].After);
    EXPECT_EQ(decoded.Cells[1].Before, edit.Cells[1].Before);

    struct Bad {
        const char* name;
        size_t offset;
        uint8_t value;
    };
    // Cell 0 starts at byte 4: x, y, z, then Before (material, component, rotation, spin, present).
    const Bad bad[] = {{"x outside the ship", 5, 0x28},
                       {"rotation 8", 4 + 6 + 4, 8},
                       {"spin 4", 4 + 6 + 5, 4},
                       {"presence 2", 4 + 6 + 6, 2},
                       {"an empty block with a material", 4 + 6, 1}};
    for (const Bad& b : bad) {
        // A new copy each time, so that only one byte is wrong when the decoder refuses it.
        std::vector<uint8_t> broken = bytes;
        broken[b.offset] = b.value;
        EXPECT_EQ(DecodeEdit(broken.data(), broken.size(), &decoded), 0) << b.name;
    }
    EXPECT_EQ(DecodeEdit(bytes.data(), bytes.size() - 1, &decoded), 0) << "cut short";
    // Three bytes cannot hold the four-byte count that comes first.
    EXPECT_EQ(DecodeEdit(bytes.data(), 3, &decoded), 0) << "no count";
    std::vector<uint8_t> counted = bytes;
    // Byte 0 is the low byte of the count: it now claims three cells while the data ends after
    // two.
    counted[0] = 3;
    EXPECT_EQ(DecodeEdit(counted.data(), counted.size(), &decoded), 0) << "count larger than the cells";
}

// Orientation maths -------------------------------------------------------------------------

// The voxel position v turned by a quarter turn about an axis, about the block's centre.
std::array<int, 3> TurnVoxel(int axis, std::array<int, 3> v) {
    // The centre lies at 7.5, between voxels. Doubling keeps it in whole numbers: 0 to 15 become
    // the odd values -15 to 15, and the way back divides evenly. About axis 1, (0, 0, 0) becomes
    // (-15, -15, -15), turns to (-15, -15, 15) and ends at (0, 0, 15).
    int centred[3] = {2 * v[0] - 15, 2 * v[1] - 15, 2 * v[2] - 15};
    TurnOffset(axis, centred);
    return {(centred[0] + 15) / 2, (centred[1] + 15) / 2, (centred[2] + 15) / 2};
}

TEST_F(EditTest, AQuarterTurnTurnsEveryOrientationsVoxels) {
    for (int rotation = 1; rotation <= 6; rotation++)
        for (int spin = 0; spin < 4; spin++)
            for (int axis = 0; axis < 3; axis++) {
                uint8_t r = static_cast<uint8_t>(rotation), s = static_cast<uint8_t>(spin);
                // Changes r and s in place, so the loop's own rotation and spin stay available as
                // the original.
                TurnOrientation(axis, &r, &s);
                int wrong = 0;
                for (int i = 0; i < 4096; i++) {
                    // x runs fastest, then y, then z: 291 gives (3, 2, 1).
                    const std::array<int, 3> v = {i % 16, i / 16 % 16, i / 256};
                    const std::array<int, 3> w = TurnVoxel(axis, v);
                    // The turned block shows at the turned position what the block showed at v.
                    wrong += ReturnVLoc(static_cast<int8_t>(w[0]), static_cast<int8_t>(w[1]),
                                        static_cast<int8_t>(w[2]), r,
                                        s) != ReturnVLoc(static_cast<int8_t>(v[0]), static_cast<int8_t>(v[1]),
                                                         static_cast<int8_t>(v[2]), rotation, spin);
                }
                EXPECT_EQ(wrong, 0) << rotation << " " << spin << " about " << axis;
                // With the turn above these make four, which must bring back the same rotation and
                // spin and not merely one that looks alike.
                for (int k = 0; k < 3; k++)
                    TurnOrientation(axis, &r, &s);
                EXPECT_EQ(r, rotation);
                EXPECT_EQ(s, spin) << "four turns are none";
            }
    // About axis 1 the new x is the old z and the new z is the negated old x.
    int offset[3] = {1, 2, 3};
    TurnOffset(1, offset);
    EXPECT_EQ((std::array<int, 3>{offset[0], offset[1], offset[2]}), (std::array<int, 3>{3, 2, -1}));
}

// A model with a mirror symmetry (solid where its model x < 8, the same under y and z mirrors)
// mirrors exactly in every orientation along every axis; a block outside the 24 is left.
TEST_F(EditTest, MirroringIsExactForAMirrorSymmetricModel) {
    tiny::Catalogue catalogue;
    for (int rotation = 1; rotation <= 6; rotation++)
        for (int spin = 0; spin < 4; spin++)
            for (int axis = 0; axis < 3; axis++) {
                uint8_t r = static_cast<uint8_t>(rotation), s = static_cast<uint8_t>(spin);
                // The component is passed along because a mirrored shape cannot be had by turning
                // in general; which orientation matches depends on the model.
                MirrorOrientation(axis, tiny::Half, &r, &s);
                const GraphicVoxel* g = ComponentsArray[tiny::Half].graphic;
                int wrong = 0;
                for (int i = 0; i < 4096; i++) {
                    std::array<int, 3> v = {i % 16, i / 16 % 16, i / 256};
                    std::array<int, 3> m = v;
                    // Mirrors within the block: position 3 goes to 12.
                    m[axis] = 15 - m[axis];
                    const int shown = ReturnVLoc(static_cast<int8_t>(m[0]), static_cast<int8_t>(m[1]),
                                                 static_cast<int8_t>(m[2]), r, s);
                    const int original = ReturnVLoc(static_cast<int8_t>(v[0]), static_cast<int8_t>(v[1]),
                                                    static_cast<int8_t>(v[2]), rotation, spin);
                    // Compares only whether a voxel is there. A mirror is not a turn, so the two
                    // positions need not show the same voxel of the model.
                    wrong += (g[shown].alpha != 0) != (g[original].alpha != 0);
                }
                EXPECT_EQ(wrong, 0) << rotation << " " << spin << " along " << axis;
            }
    // Rotations 1 to 6 with four spins make the 24 orientations; 7 is outside them.
    uint8_t r = 7, s = 1;
    MirrorOrientation(0, tiny::Half, &r, &s);
    EXPECT_EQ(r, 7);
}

TEST_F(EditTest, ClipboardTurnsAndMirrorsOffsetsAboutItsOrigin) {
    Clipboard clip;
    clip.Filled = true;
    // The record holds a table index, so the id is translated first.
    clip.Cells.push_back(ClipboardCell{1, 2, 3, EditBlock{1, edit_test::ComponentIndex(Plating), 2, 1, 1}});
    // The arguments are the axis and the number of quarter turns: (1, 2, 3) becomes (3, 2, -1).
    RotateClipboard(1, 1, &clip);
    EXPECT_EQ(clip.Cells[0].DX, 3);
    EXPECT_EQ(clip.Cells[0].DY, 2);
    EXPECT_EQ(clip.Cells[0].DZ, -1);
    // A negative count turns back, restoring the block's own rotation and spin as well as its
    // offset.
    RotateClipboard(1, -1, &clip);
    EXPECT_EQ(clip.Cells[0].DX, 1);
    EXPECT_EQ(clip.Cells[0].DZ, 3);
    EXPECT_EQ(clip.Cells[0].Block.Rotation, 2);
    EXPECT_EQ(clip.Cells[0].Block.Spin, 1);
    // Two quarter turns about x negate y and z and leave x at 1.
    RotateClipboard(0, 2, &clip);
    EXPECT_EQ(clip.Cells[0].DY, -2);
    EXPECT_EQ(clip.Cells[0].DZ, -3);
    // A flip negates the offset along its own axis only, so y keeps the -2 from the turn before.
    FlipClipboard(0, &clip);
    EXPECT_EQ(clip.Cells[0].DX, -1);
    EXPECT_EQ(clip.Cells[0].DY, -2);
}

} // namespace
