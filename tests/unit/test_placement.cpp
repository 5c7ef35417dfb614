// Oriented placement with the game's real catalogue: the dispatch by component id, the default,
// edge and corner rules, multi-block objects, the four connection rules with their pieces and
// recursion limit, random variants, the tables' out-of-range entries, and the placing sounds.
#include <array>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue_fixture.h"
#include "core/log.h"
#include "core/options.h"
#include "data/components.h"
#include "player/placement.h"
#include "player_helpers.h"
#include "ship/voxels.h"
#include "ship/world.h"
#include "testutil.h"

namespace {

using Cell = std::array<int, 3>;

// Player positions and voxel probes in the tests are written as literals against this value:
// 5050.5 is the centre of the cell on an axis. Moving C means changing those literals as well.
constexpr Cell C = {5050, 5050, 5050}; // the place cell of most cases

// The offsets are signed and the sum stays an int, so steps to the minus side work; nothing is
// range-checked here. The narrowing to uint16_t happens later, in Put, Place and At.
Cell Offset(Cell c, int dx, int dy, int dz) {
    return {c[0] + dx, c[1] + dy, c[2] + dz};
}

// The six neighbour offsets in the rules' order: +x, -x, +y, -y, +z, -z.
constexpr int Neighbour[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};

// The catalogue is loaded once for the whole suite and shared by its tests, while gtest builds a
// new fixture, and with it a new ship, for each test. A test that edits a catalogue table must
// therefore put the old contents back before it ends.
class PlacementTest : public TempDirTest {
  protected:
    static void SetUpTestSuite() { RealCatalogue::Load(); }
    static void TearDownTestSuite() { RealCatalogue::Release(); }
    // gtest calls only the most derived SetUp, so the base class's has to be called by hand, and
    // first.
    void SetUp() override {
        TempDirTest::SetUp();
        InitErrorSystem();
        SetDefaultOptionsKeepingCatalogues();
    }

    // The held block of a component id; rotation 0 is the automatic style.
    static Block Held(uint16_t id, uint8_t rotation = 0, uint8_t spin = 0) {
        Block b{};
        b.Kind = KindIntact;
        b.Material = 1;
        // Blocks store an index into the component table, not the catalogue's id, so the id is
        // translated here and IdAt translates it back.
        b.Component = RealCatalogue::Component(id);
        // The masks match the ranges of the fields, 0 to 7 for rotation and 0 to 3 for spin. A
        // larger argument wraps instead of failing: rotation 9 would be held as 1.
        b.Rotation = rotation & 7u;
        b.Spin = spin & 3u;
        return b;
    }
    // Writes a block of a component id into a cell.
    void Put(Cell c, uint16_t id, uint8_t rotation = 2, uint8_t spin = 1) {
        // The default rotation 2 and spin 1 give neighbours a known orientation, so a test can
        // tell whether a rule turned them. Tests that depend on the neighbour's spin or rotation
        // pass their own values.
        ship_->Put(static_cast<uint16_t>(c[0]), static_cast<uint16_t>(c[1]), static_cast<uint16_t>(c[2]), 1,
                   RealCatalogue::Component(id), rotation, spin);
    }
    // Skips the id lookup, so a test can store an index that has no catalogue entry, such as
    // 60000. Rotation and spin then come from the ship helper's own defaults.
    void PutIndex(Cell c, uint16_t component) {
        ship_->Put(static_cast<uint16_t>(c[0]), static_cast<uint16_t>(c[1]), static_cast<uint16_t>(c[2]), 1,
                   component);
    }
    // Places the held block at cell aiming at target, the player at the given position.
    uint8_t Place(const Block& held, Cell cell, Cell target,
                  std::array<float, 3> player = {5050.5f, 5055.5f, 5050.5f}) {
        const uint16_t t[3] = {static_cast<uint16_t>(target[0]), static_cast<uint16_t>(target[1]),
                               static_cast<uint16_t>(target[2])};
        // The result is 1 when the block was placed and 0 when it was refused. Cell is where the
        // block goes and target is what the player aims at; the two may be equal. The default
        // player floats five cells above the centre of C, whichever cell is passed.
        return AdvancedShipPut(held, player[0], player[1], player[2], static_cast<uint16_t>(cell[0]),
                               static_cast<uint16_t>(cell[1]), static_cast<uint16_t>(cell[2]), &ship_->ship,
                               t);
    }
    // The block in a cell, or null when it is empty.
    const Block* At(Cell c) {
        Block* b;
        GraphicBlock* g;
        // Both pointers are uninitialised until ReturnBlocks fills them, so b may be read only
        // when the call reports a block.
        return ReturnBlocks(static_cast<uint16_t>(c[0]), static_cast<uint16_t>(c[1]),
                            static_cast<uint16_t>(c[2]), &b, &g, &ship_->ship)
                   ? b
                   : nullptr;
    }
    uint16_t IdAt(Cell c) {
        const Block* b = At(c);
        // An empty cell gives id 0, which would pass an upper bound such as "at most 22" on its
        // own. Pair such a check with a lower bound or with the result of Place.
        return b ? RealCatalogue::IdOf(b->Component) : 0;
    }
    // An empty cell gives -1, which no stored rotation can equal, so a missing block fails the
    // comparison instead of crashing the test.
    int RotationAt(Cell c) { return At(c) ? At(c)->Rotation : -1; }
    int SpinAt(Cell c) { return At(c) ? At(c)->Spin : -1; }

    // Solid voxels of a cell in the voxel layer against one face (in the rules' neighbour order).
    int SolidVoxelsOnFace(Cell c, int face) {
        int count = 0;
        // Faces come in pairs per axis, the even one on the plus side. Face 3 gives axis 1 and is
        // odd, so it is the -y face, and the loops then scan z and x.
        const int axis = face / 2;
        for (int i = 0; i < 16; i++)
            for (int j = 0; j < 16; j++) {
                float point[3];
                // Samples the centre of the outermost of 16 voxel layers: 0.03125 on the minus
                // side, 0.96875 on the plus side. These are multiples of 1/32, which a float still
                // holds exactly near 5050. With 16 by 16 samples the result lies between 0 and
                // 256.
                point[axis] = face % 2 ? 0.5f / 16 : 15.5f / 16;
                point[(axis + 1) % 3] = (i + 0.5f) / 16;
                point[(axis + 2) % 3] = (j + 0.5f) / 16;
                count +=
                    TestVoxelFloat(&ship_->ship, static_cast<float>(c[0]) + point[0],
                                   static_cast<float>(c[1]) + point[1], static_cast<float>(c[2]) + point[2]);
            }
        return count;
    }
    // Starts again with an empty ship.
    void NewShip() {
        // The old ship is destroyed before the new one is built, so the two never exist side by
        // side. Table-driven tests call this at the start of each case to keep blocks of one case
        // out of the next.
        ship_.reset();
        ship_.emplace();
    }

    // The optional lets NewShip rebuild the ship in place; in_place makes sure a ship already
    // exists when a test body starts.
    std::optional<tiny::FixtureShip> ship_{std::in_place};
};

// Connection rules -----------------------------------------------------------------------------

TEST_F(PlacementTest, AWireBetweenTwoWiresIsStraightAndTurnsThem) {
    // Both wires start with rotation 2, the value a line along y gets, so the expected values
    // below can only come from the rule having turned them.
    Put(Offset(C, 1, 0, 0), 20, 2, 0);
    Put(Offset(C, -1, 0, 0), 20, 2, 0);
    ASSERT_EQ(Place(Held(20), C, Offset(C, 1, 0, 0)), 1);
    // Ids 20 to 22 are all straight wires and any of them is accepted, hence a range and not one
    // id.
    EXPECT_GE(IdAt(C), 20);
    EXPECT_LE(IdAt(C), 22);
    EXPECT_EQ(RotationAt(C), 4);
    // Each neighbour now ends the line: one connection makes it the junction piece, Rotation 1.
    for (Cell n : {Offset(C, 1, 0, 0), Offset(C, -1, 0, 0)}) {
        EXPECT_EQ(IdAt(n), 23);
        EXPECT_EQ(RotationAt(n), 1);
    }
}

// Checks the result in the voxel layer and not by rotation numbers, so it fails if the rotation
// table and the models' own direction disagree.
TEST_F(PlacementTest, ConnectedPiecesReachTheirNeighboursInTheGamesModels) {
    // The models run their connections along Y; the rules turn Y towards the neighbours.
    struct Case {
        uint16_t id;
        int axis; // the neighbours lie at -1 and +1 on this axis
    } cases[] = {{20, 0}, {20, 1}, {20, 2}, {310, 0}, {310, 1}, {310, 2}, {340, 0}, {340, 1}, {340, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " along axis " << c.axis);
        NewShip();
        Cell plus = C, minus = C;
        plus[c.axis]++;
        minus[c.axis]--;
        Put(plus, c.id);
        Put(minus, c.id);
        ASSERT_EQ(Place(Held(c.id), C, plus), 1);
        // Near both faces that meet the neighbours, on the centre line, the piece is solid.
        for (float at : {0.03f, 0.97f}) {
            float point[3] = {5050.5f, 5050.5f, 5050.5f};
            // The other two coordinates stay at the cell's centre. Along the axis, 0.03 and 0.97
            // fall into the first and last of the 16 voxel layers (0.48 and 15.52 sixteenths),
            // where the piece has to touch its neighbours.
            point[c.axis] = 5050.0f + at;
            EXPECT_EQ(TestVoxelFloat(&ship_->ship, point[0], point[1], point[2]), 1) << at;
        }
    }
}

TEST_F(PlacementTest, WirePiecesByTheirNeighbours) {
    // Two opposite wires give a straight piece turned along them, while a single wire or a bend
    // gives 23 with rotation 1. Walls on all four sides in x and y give 24, even when a wire also
    // connects along z; three walls are not enough.
    struct Case {
        const char* name;
        std::vector<std::pair<Cell, uint16_t>> around; // offset and component id
        std::set<uint16_t> ids;
        int rotation;
    } cases[] = {
        {"none", {}, {20, 21, 22}, 1},
        {"one wire along z", {{{0, 0, -1}, 20}}, {23}, 1},
        {"two wires along y", {{{0, 1, 0}, 20}, {{0, -1, 0}, 21}}, {20, 21, 22}, 2},
        {"a bend at +x and +y", {{{1, 0, 0}, 20}, {{0, 1, 0}, 20}}, {23}, 1},
        {"four walls", {{{1, 0, 0}, 2}, {{-1, 0, 0}, 120}, {{0, 1, 0}, 122}, {{0, -1, 0}, 60}}, {24}, 1},
        {"three walls", {{{1, 0, 0}, 2}, {{-1, 0, 0}, 2}, {{0, 1, 0}, 2}}, {20, 21, 22}, 1},
        {"walls and a wire along z",
         {{{1, 0, 0}, 2}, {{-1, 0, 0}, 2}, {{0, 1, 0}, 2}, {{0, -1, 0}, 2}, {{0, 0, 1}, 20}},
         {24},
         1},
        {"a machine is no wall",
         {{{1, 0, 0}, 62}, {{-1, 0, 0}, 62}, {{0, 1, 0}, 62}, {{0, -1, 0}, 62}},
         {20, 21, 22},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewShip();
        for (const auto& [offset, id] : c.around)
            Put(Offset(C, offset[0], offset[1], offset[2]), id, 2, 0);
        // The aim is the cell below in each case, so differences come from the neighbours alone.
        // The default rule would answer this aim with rotation 5; the expected 1 for a lone wire
        // shows that the wire rule ignores the target.
        ASSERT_EQ(Place(Held(20), C, Offset(C, 0, -1, 0)), 1);
        EXPECT_TRUE(c.ids.count(IdAt(C))) << IdAt(C);
        EXPECT_EQ(RotationAt(C), c.rotation);
    }
}

TEST_F(PlacementTest, InManualStyleAWireStillConnects) {
    Put(Offset(C, 0, 0, 1), 20, 2, 0);
    Put(Offset(C, 0, 0, -1), 20, 2, 0);
    // A nonzero held rotation means manual style. The 3 is still replaced by the direction of the
    // line; only the spin is taken from the held block.
    ASSERT_EQ(Place(Held(20, 3, 2), C, Offset(C, 0, 0, 1)), 1);
    EXPECT_EQ(RotationAt(C), 1); // along z
    EXPECT_EQ(SpinAt(C), 2);     // the wheel's spin stays
    EXPECT_LE(IdAt(C), 22);
}

TEST_F(PlacementTest, PipeBendsFaceTheirTwoNeighbours) {
    // Of the 15 pairs of the six neighbours, three are opposite and make straight pieces; the
    // remaining 12 are the bends listed here. Indices refer to the Neighbour table, so {0, 2}
    // means pipes at +x and +y and expects rotation 6, spin 3.
    struct Case {
        int a, b; // neighbour indices
        int rotation, spin;
    } cases[] = {
        {0, 2, 6, 3}, {0, 3, 6, 1}, {0, 4, 6, 0}, {0, 5, 6, 2}, {1, 2, 4, 1}, {1, 3, 4, 3},
        {1, 4, 4, 2}, {1, 5, 4, 0}, {2, 4, 3, 3}, {2, 5, 1, 1}, {3, 4, 2, 1}, {3, 5, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "neighbours " << c.a << " and " << c.b);
        NewShip();
        for (int n : {c.a, c.b})
            Put(Offset(C, Neighbour[n][0], Neighbour[n][1], Neighbour[n][2]), 40);
        ASSERT_EQ(Place(Held(40), C, Offset(C, 0, -1, 0)), 1);
        EXPECT_EQ(IdAt(C), 46); // base + 6
        EXPECT_EQ(RotationAt(C), c.rotation);
        EXPECT_EQ(SpinAt(C), c.spin);
        // The game's elbow model, so turned, opens onto exactly the two neighbours.
        for (int face = 0; face < 6; face++) {
            const bool connected = face == c.a || face == c.b;
            // Tests the turned model itself: a wrong spin would leave an opening on a face without
            // a pipe, even if the numbers above had been changed to agree with it.
            EXPECT_EQ(SolidVoxelsOnFace(C, face) > 0, connected) << "face " << face;
        }
    }
}

TEST_F(PlacementTest, PipePiecesByTheirNeighbours) {
    struct Case {
        const char* name;
        std::vector<std::pair<Cell, uint16_t>> around;
        std::set<uint16_t> ids;
        int rotation;
    } cases[] = {
        {"alone: an end", {}, {42}, 1},
        {"one pipe at +y: an end facing it", {{{0, 1, 0}, 40}}, {42}, 5},
        {"one pipe at -x", {{{-1, 0, 0}, 41}}, {42}, 4},
        {"two along x: straight", {{{1, 0, 0}, 40}, {{-1, 0, 0}, 40}}, {40, 41}, 4},
        {"three: the junction", {{{1, 0, 0}, 40}, {{0, 1, 0}, 40}, {{0, 0, 1}, 40}}, {43}, 1},
        {"four walls: the wall piece",
         {{{1, 0, 0}, 2}, {{-1, 0, 0}, 2}, {{0, 0, 1}, 124}, {{0, 0, -1}, 2}},
         {45},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewShip();
        for (const auto& [offset, id] : c.around)
            Put(Offset(C, offset[0], offset[1], offset[2]), id, 2, 0);
        ASSERT_EQ(Place(Held(40), C, Offset(C, 0, -1, 0)), 1);
        EXPECT_TRUE(c.ids.count(IdAt(C))) << IdAt(C);
        EXPECT_EQ(RotationAt(C), c.rotation);
    }
}

TEST_F(PlacementTest, APipeValveIsLeftAsPlaced) {
    // The valve gets an orientation other than the helper's defaults, so any rewrite by the pipe
    // rule would show. It still counts as a connection: otherwise the new pipe would be a lone end
    // with rotation 1 and not 6.
    Put(Offset(C, 1, 0, 0), 44, 6, 2);
    ASSERT_EQ(Place(Held(40), C, Offset(C, 1, 0, 0)), 1);
    EXPECT_EQ(IdAt(Offset(C, 1, 0, 0)), 44);
    EXPECT_EQ(RotationAt(Offset(C, 1, 0, 0)), 6);
    EXPECT_EQ(SpinAt(Offset(C, 1, 0, 0)), 2);
    EXPECT_EQ(IdAt(C), 42); // an end piece facing the valve
    EXPECT_EQ(RotationAt(C), 6);
}

TEST_F(PlacementTest, BonePiecesByTheirNeighbours) {
    // Ends come in two variants, 311 and 312, so either is accepted. A bone at -z gives the same
    // rotation 1 as no bone at all; only the +y case shows that an end turns.
    struct Case {
        const char* name;
        std::vector<Cell> around;
        std::set<uint16_t> ids;
        int rotation;
    } cases[] = {
        {"alone: an end", {}, {311, 312}, 1},
        {"one bone at -z: an end", {{0, 0, -1}}, {311, 312}, 1},
        {"one bone at +y", {{0, 1, 0}}, {311, 312}, 5},
        {"two along x: the shaft", {{1, 0, 0}, {-1, 0, 0}}, {310}, 4},
        {"a bend: the joint", {{1, 0, 0}, {0, -1, 0}}, {313}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewShip();
        for (const Cell& o : c.around)
            Put(Offset(C, o[0], o[1], o[2]), 310);
        ASSERT_EQ(Place(Held(310), C, Offset(C, 0, -1, 0)), 1);
        EXPECT_TRUE(c.ids.count(IdAt(C))) << IdAt(C);
        EXPECT_EQ(RotationAt(C), c.rotation);
    }
}

TEST_F(PlacementTest, ArteryPiecesByTheirNeighbours) {
    // Rotations are not interchangeable between families: an artery end with its neighbour at +x
    // gets 4 where a pipe end gets 6, and a line along z gets 3 where a wire gets 1.
    struct Case {
        const char* name;
        std::vector<Cell> around;
        std::set<uint16_t> ids;
        int rotation;
    } cases[] = {
        {"alone: an end", {}, {341, 342, 343}, 1},
        {"one artery at +x", {{1, 0, 0}}, {341, 342, 343}, 4},
        {"two along z: the vessel", {{0, 0, 1}, {0, 0, -1}}, {340}, 3},
        {"three: the junction", {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}}, {344}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewShip();
        for (const Cell& o : c.around)
            Put(Offset(C, o[0], o[1], o[2]), 340);
        ASSERT_EQ(Place(Held(340), C, Offset(C, 0, -1, 0)), 1);
        EXPECT_TRUE(c.ids.count(IdAt(C))) << IdAt(C);
        EXPECT_EQ(RotationAt(C), c.rotation);
    }
}

// Placing at C is depth 0 and each further wire is one deeper, so the wires at +1 to +3 are
// updated and those at +4 and +5 must keep the id and rotation they were written with.
TEST_F(PlacementTest, ConnectionsReachThreeStepsAndNoFurther) {
    for (int k = 1; k <= 5; k++)
        Put(Offset(C, k, 0, 0), 20, 2, 0);
    ASSERT_EQ(Place(Held(20), C, Offset(C, 1, 0, 0)), 1);
    EXPECT_EQ(RotationAt(Offset(C, 3, 0, 0)), 4); // turned along x at depth 3
    for (int k = 4; k <= 5; k++) {
        EXPECT_EQ(RotationAt(Offset(C, k, 0, 0)), 2) << k;
        EXPECT_EQ(IdAt(Offset(C, k, 0, 0)), 20) << k;
    }
    // A call deeper than three changes nothing.
    const Cell empty = Offset(C, 0, 5, 0);
    // Calls the rule directly at depth 4, one past the limit. It has to return 0 and, as the check
    // below shows, leave the cell empty.
    EXPECT_EQ(RecursivelyRotateWires(Held(20), static_cast<uint16_t>(empty[0]),
                                     static_cast<uint16_t>(empty[1]), static_cast<uint16_t>(empty[2]), 4,
                                     &ship_->ship),
              0);
    EXPECT_EQ(At(empty), nullptr);
}

TEST_F(PlacementTest, NeighboursTheTablesDoNotDescribeTakePartInNoRule) {
    PutIndex(Offset(C, 1, 0, 0), 60000);
    PutIndex(Offset(C, -1, 0, 0), 60000);
    ASSERT_EQ(Place(Held(20), C, Offset(C, 1, 0, 0)), 1);
    EXPECT_LE(IdAt(C), 22);
    EXPECT_EQ(RotationAt(C), 1); // no connection
    // Reads the stored index directly, because IdAt would look 60000 up in the catalogue, where it
    // has no entry.
    EXPECT_EQ(At(Offset(C, 1, 0, 0))->Component, 60000);
    EXPECT_EQ(At(Offset(C, 1, 0, 0))->Rotation, 2);
}

// Multi-block objects ---------------------------------------------------------------------------

TEST_F(PlacementTest, ObjectsFillTheirCellsWithConsecutiveParts) {
    // The list position is the part number, so a cell holds id + position. For 120 the cell above
    // holds 120 and the place cell 121; for 350 the place cell is third in the list and holds 352.
    struct Case {
        uint16_t id;
        std::vector<Cell> cells; // in placing order
    } cases[] = {
        {30, {{0, 0, 0}, {0, 0, 1}}},
        {120, {{0, 1, 0}, {0, 0, 0}}},
        {124, {{0, 1, 0}, {0, 0, 0}}},
        {350, {{0, 1, 0}, {0, 1, 1}, {0, 0, 0}, {0, 0, 1}, {1, 1, 0}, {1, 1, 1}, {1, 0, 0}, {1, 0, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        NewShip();
        // Held in manual style with rotation 5, yet the parts are expected with rotation 3: these
        // objects do not take the held orientation.
        ASSERT_EQ(Place(Held(c.id, 5, 1), C, Offset(C, 0, -1, 0)), 1);
        for (size_t part = 0; part < c.cells.size(); part++) {
            const Cell cell = Offset(C, c.cells[part][0], c.cells[part][1], c.cells[part][2]);
            EXPECT_EQ(IdAt(cell), c.id + part) << part;
            EXPECT_EQ(RotationAt(cell), 3);
        }
    }
}

TEST_F(PlacementTest, AnObjectWhoseSpaceIsTakenPlacesNothing) {
    const std::vector<Cell> cells = {{0, 1, 0}, {0, 1, 1}, {0, 0, 1}, {1, 1, 0},
                                     {1, 1, 1}, {1, 0, 0}, {1, 0, 1}};
    for (const Cell& taken : cells) {
        SCOPED_TRACE(testing::Message() << taken[0] << taken[1] << taken[2]);
        NewShip();
        Put(Offset(C, taken[0], taken[1], taken[2]), 2);
        // All cells of the object have to be checked before the first is written. Writing while
        // checking would leave some parts behind whenever a later cell turned out to be taken.
        EXPECT_EQ(Place(Held(350), C, Offset(C, 0, -1, 0)), 0);
        EXPECT_EQ(At(C), nullptr);
        for (const Cell& other : cells)
            if (other != taken) {
                EXPECT_EQ(At(Offset(C, other[0], other[1], other[2])), nullptr);
            }
    }
    // A door whose upper half would stand outside the ship.
    EXPECT_EQ(Place(Held(120), {5050, 9999, 5050}, {5050, 9998, 5050}), 0);
    // Coordinates run to 9999, so the upper half would need y = 10000. The lower cell itself is
    // valid and free and must still stay empty.
    EXPECT_EQ(At({5050, 9999, 5050}), nullptr);
}

// Plating edges and corners --------------------------------------------------------------------

TEST_F(PlacementTest, CornersFollowThePlatingAroundThem) {
    // Edges such as 251 and 257 count as plating, a corner such as 252 does not. In the last case
    // the corner at +x is looked at first and hides the plating at -x, so the x axis counts as
    // bare; +y and -z remain and give the edge with rotation 1, spin 1.
    struct Case {
        const char* name;
        std::vector<std::pair<Cell, uint16_t>> around;
        uint16_t id;
        int rotation, spin;
    } cases[] = {
        {"plating at +x, +y and -z: the corner",
         {{{1, 0, 0}, 2}, {{0, 1, 0}, 2}, {{0, 0, -1}, 2}},
         252,
         2,
         3},
        {"plating at -x, -y and -z", {{{-1, 0, 0}, 401}, {{0, -1, 0}, 2}, {{0, 0, -1}, 2}}, 252, 3, 0},
        {"plating at +x and -y: the edge", {{{1, 0, 0}, 2}, {{0, -1, 0}, 2}}, 251, 2, 0},
        {"plating at +y and +z", {{{0, 1, 0}, 2}, {{0, 0, 1}, 2}}, 251, 3, 3},
        {"plating at +x and a machine at +y", {{{1, 0, 0}, 2}, {{0, 1, 0}, 62}}, 251, 5, 0},
        {"edges at -x and +z", {{{-1, 0, 0}, 251}, {{0, 0, 1}, 257}}, 251, 3, 0},
        {"the + neighbour is classified first",
         {{{1, 0, 0}, 252}, {{-1, 0, 0}, 2}, {{0, 1, 0}, 2}, {{0, 0, -1}, 2}},
         251,
         1,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewShip();
        for (const auto& [offset, id] : c.around)
            Put(Offset(C, offset[0], offset[1], offset[2]), id, 4, 2);
        // The neighbours were written with rotation 4 and spin 2, a rotation no case expects, so
        // an orientation merely copied from a neighbour would be noticed.
        ASSERT_EQ(Place(Held(251), C, Offset(C, 0, -1, 0)), 1);
        EXPECT_EQ(IdAt(C), c.id);
        EXPECT_EQ(RotationAt(C), c.rotation);
        EXPECT_EQ(SpinAt(C), c.spin);
    }
}

TEST_F(PlacementTest, EveryCornerFormOfPlatingOnTwoOrThreeAxes) {
    // Per axis: 0 no plating, -1 plating on the minus side, +1 on the plus side.
    struct Case {
        int x, y, z;
        bool corner;
        int rotation, spin;
    } cases[] = {
        {0, -1, -1, false, 1, 3}, {0, -1, 1, false, 2, 1}, {0, 1, -1, false, 1, 1},  {0, 1, 1, false, 3, 3},
        {-1, 0, -1, false, 1, 2}, {-1, 0, 1, false, 3, 0}, {-1, -1, 0, false, 2, 2}, {-1, -1, -1, true, 3, 0},
        {-1, -1, 1, true, 6, 0},  {-1, 1, 0, false, 4, 1}, {-1, 1, -1, true, 2, 2},  {-1, 1, 1, true, 1, 2},
        {1, 0, -1, false, 1, 0},  {1, 0, 1, false, 3, 2},  {1, -1, 0, false, 2, 0},  {1, -1, -1, true, 3, 1},
        {1, -1, 1, true, 1, 0},   {1, 1, 0, false, 5, 0},  {1, 1, -1, true, 2, 3},   {1, 1, 1, true, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.z);
        NewShip();
        // A nonzero value doubles as the offset, so -1 puts plating on the minus side and 0 puts
        // none.
        if (c.x) Put(Offset(C, c.x, 0, 0), 2);
        if (c.y) Put(Offset(C, 0, c.y, 0), 2);
        if (c.z) Put(Offset(C, 0, 0, c.z), 2);
        ASSERT_EQ(Place(Held(620), C, Offset(C, 0, -1, 0)), 1);
        // The corner's id follows the edge's directly, 620 and 621 here just as 251 and 252 in the
        // test above.
        EXPECT_EQ(IdAt(C), c.corner ? 621 : 620);
        EXPECT_EQ(RotationAt(C), c.rotation);
        EXPECT_EQ(SpinAt(C), c.spin);
    }
}

TEST_F(PlacementTest, ACornerWithoutPlatingCopiesANearbyEdgeOrTakesARandomForm) {
    Put(Offset(C, 1, 1, 0), 251, 5, 2); // a diagonal neighbour, no face neighbour
    Put(Offset(C, 0, 0, 1), 252, 4, 3); // a corner sets no direction
    // The edge at the diagonal supplies rotation 5 and spin 2. The corner touching the cell at +z
    // has 4 and 3, so taking the orientation from it would fail the checks below.
    ASSERT_EQ(Place(Held(251), C, Offset(C, 0, 0, 1)), 1);
    EXPECT_EQ(IdAt(C), 251);
    EXPECT_EQ(RotationAt(C), 5);
    EXPECT_EQ(SpinAt(C), 2);

    std::set<std::tuple<int, int, int>> seen;
    for (int k = 0; k < 24; k++) {
        // Cells are three apart along x and ten above the blocks of the first half, so no two
        // blocks touch even diagonally. Closer together, a later block could copy an earlier one
        // and would no longer be a random draw.
        const Cell cell = Offset(C, 3 * k - 40, 10, 0);
        ASSERT_EQ(Place(Held(510), cell, Offset(cell, 0, -1, 0)), 1);
        const uint16_t id = IdAt(cell);
        EXPECT_GE(id, 510);
        EXPECT_LE(id, 517);
        EXPECT_GE(RotationAt(cell), 1);
        EXPECT_LE(RotationAt(cell), 6);
        seen.insert({id, RotationAt(cell), SpinAt(cell)});
    }
    // Single draws may repeat by chance, so only a second form is demanded; 24 equal draws would
    // mean the choice is fixed.
    EXPECT_GT(seen.size(), 1u);
}

TEST_F(PlacementTest, InManualStyleEdgesAndCornersKeepTheWheelsOrientation) {
    Put(Offset(C, 1, 0, 0), 2);
    Put(Offset(C, 0, 1, 0), 2);
    Put(Offset(C, 0, 0, -1), 2);
    // With these three plated sides automatic style would turn the piece into corner 252 with
    // rotation 2, spin 3. The manual block keeps its own id and orientation.
    ASSERT_EQ(Place(Held(251, 3, 2), C, Offset(C, 1, 0, 0)), 1);
    EXPECT_EQ(IdAt(C), 251);
    EXPECT_EQ(RotationAt(C), 3);
    EXPECT_EQ(SpinAt(C), 2);
    const Cell next = Offset(C, 0, 0, -2);
    Put(Offset(next, 1, 0, 0), 70, 5, 0);
    // The neighbour is the same component with rotation 5, which the edge rule would copy in
    // automatic style; held in manual style the piece keeps 6 and 1.
    ASSERT_EQ(Place(Held(70, 6, 1), next, Offset(next, 1, 0, 0)), 1);
    EXPECT_EQ(RotationAt(next), 6);
    EXPECT_EQ(SpinAt(next), 1);
}

// Default and edge rules ------------------------------------------------------------------------

TEST_F(PlacementTest, TheDefaultRuleFacesTheSupport) {
    struct Case {
        Cell target;
        int rotation;
    } cases[] = {
        {{0, -1, 0}, 5}, // on the top face of a block below
        {{0, 1, 0}, 2},  {{1, 0, 0}, 4}, {{-1, 0, 0}, 6}, {{0, 0, 1}, 1}, {{0, 0, -1}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.target[0] << c.target[1] << c.target[2]);
        NewShip();
        const Cell target = Offset(C, c.target[0], c.target[1], c.target[2]);
        Put(target, 2);
        ASSERT_EQ(Place(Held(10), C, target), 1);
        EXPECT_EQ(IdAt(C), 10);
        EXPECT_EQ(RotationAt(C), c.rotation);
        // In manual style the block is placed as it is held.
        const Cell other = Offset(C, 0, 0, 3);
        // The cell aimed at here is empty, since the support was put next to C and not next to
        // this cell. Placement must succeed all the same: a target only gives a direction.
        ASSERT_EQ(Place(Held(10, 3, 2), other, Offset(other, c.target[0], c.target[1], c.target[2])), 1);
        EXPECT_EQ(RotationAt(other), 3);
        EXPECT_EQ(SpinAt(other), 2);
    }
}

TEST_F(PlacementTest, PlacingIntoTheTargetCellTurnsTowardsThePlayer) {
    // Aim and place cell are the same, so the target gives no direction and the player's position
    // decides. In the first case the player is 10 away in x and 1 in y, and x wins. Along z the
    // numbers differ from aiming: a player at +z gives 3, a target at +z gives 1.
    struct Case {
        std::array<float, 3> player;
        int rotation;
    } cases[] = {
        {{5060.5f, 5051.5f, 5050.5f}, 4}, {{5040.5f, 5051.5f, 5050.5f}, 6}, {{5050.5f, 5050.5f, 5060.5f}, 3},
        {{5050.5f, 5050.5f, 5040.5f}, 1}, {{5050.5f, 5060.5f, 5050.5f}, 2}, {{5050.5f, 5040.5f, 5050.5f}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation);
        NewShip();
        ASSERT_EQ(Place(Held(60), C, C, c.player), 1); // the default rule
        EXPECT_EQ(RotationAt(C), c.rotation);
        const Cell edge = Offset(C, 0, 0, 20);
        // The second cell lies 20 further along z, so the player is moved by 20 too and keeps the
        // same position relative to it.
        ASSERT_EQ(Place(Held(240), edge, edge, {c.player[0], c.player[1], c.player[2] + 20.0f}),
                  1); // the edge rule
        EXPECT_EQ(RotationAt(edge), c.rotation);
    }
}

TEST_F(PlacementTest, EdgePiecesFollowTheirNeighbours) {
    // A neighbour of the same component gives its rotation.
    Put(Offset(C, 0, 0, -1), 2);
    Put(Offset(C, 1, 0, 0), 70, 5, 0);
    // The plating at -z is both a neighbour and the target, yet the matching piece at +x decides
    // the rotation.
    ASSERT_EQ(Place(Held(70), C, Offset(C, 0, 0, -1)), 1);
    EXPECT_EQ(RotationAt(C), 5);

    // With neighbours of another component, the side they are on and the player's position
    // together choose the rotation. In the last case +x with the player above would give 2, as in
    // the second row; the neighbour at -z comes later in the neighbour order and makes it 6.
    struct Case {
        const char* name;
        std::vector<Cell> around;
        std::array<float, 3> player;
        int rotation;
    } cases[] = {
        {"no neighbour: faces the target below", {}, {5050.5f, 5055.5f, 5050.5f}, 5},
        {"+x, player above", {{1, 0, 0}}, {5050.5f, 5055.5f, 5050.5f}, 2},
        {"+x, player below and behind", {{1, 0, 0}}, {5050.5f, 5045.5f, 5052.5f}, 4},
        {"-x, player level and in front", {{-1, 0, 0}}, {5050.5f, 5050.5f, 5047.5f}, 3},
        {"+y, player at -x", {{0, 1, 0}}, {5047.5f, 5050.5f, 5050.5f}, 5},
        {"+z, player below at +x", {{0, 0, 1}}, {5053.5f, 5047.5f, 5050.5f}, 4},
        {"+x then -z: the later one decides", {{1, 0, 0}, {0, 0, -1}}, {5047.5f, 5055.5f, 5050.5f}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewShip();
        for (const Cell& o : c.around)
            Put(Offset(C, o[0], o[1], o[2]), 2);
        ASSERT_EQ(Place(Held(70), C, Offset(C, 0, -1, 0), c.player), 1);
        EXPECT_EQ(RotationAt(C), c.rotation);
    }
}

// Random variants -------------------------------------------------------------------------------

TEST_F(PlacementTest, RandomVariantsDifferWithinTheSameSecond) {
    struct Case {
        uint16_t id;
        // Variants are consecutive ids starting at the base: 200 with 12 variants covers 200 to
        // 211.
        int variants;
    } cases[] = {{200, 12}, {320, 3}, {370, 3}, {420, 4}, {3520, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        NewShip();
        std::set<std::tuple<int, int, int>> seen;
        for (int k = 0; k < 24; k++) {
            const Cell cell = Offset(C, 2 * k, 0, 0);
            // Manual style is drawn at random too.
            ASSERT_EQ(Place(Held(c.id, k % 2 ? 4 : 0), cell, Offset(cell, 0, -1, 0)), 1);
            const int id = IdAt(cell);
            EXPECT_GE(id, c.id);
            EXPECT_LT(id, c.id + c.variants);
            EXPECT_GE(RotationAt(cell), 1);
            EXPECT_LE(RotationAt(cell), 6);
            seen.insert({id, RotationAt(cell), SpinAt(cell)});
        }
        // Some families have only three ids, so more than three different results require that
        // rotation or spin varies as well as the id.
        EXPECT_GT(seen.size(), 3u);
    }
}

// Refusals --------------------------------------------------------------------------------------

TEST_F(PlacementTest, NothingIsPlacedIntoATakenCellOrFromOutsideTheTables) {
    Put(C, 2);
    EXPECT_EQ(Place(Held(2), C, Offset(C, 0, -1, 0)), 0);
    EXPECT_EQ(IdAt(C), 2);

    const Cell free = Offset(C, 0, 3, 0);
    Block unknown = Held(2);
    // Each refused block is valid except for one field, the component here and the material below,
    // so each table limit is tested by itself.
    unknown.Component = 60000;
    EXPECT_EQ(Place(unknown, free, Offset(free, 0, -1, 0)), 0);
    Block noMaterial = Held(2);
    noMaterial.Material = 250;
    EXPECT_EQ(Place(noMaterial, free, Offset(free, 0, -1, 0)), 0);
    EXPECT_EQ(At(free), nullptr);

    EXPECT_EQ(Place(Held(2), {10000, 5050, 5050}, {9999, 5050, 5050}), 0);
    // The cell at x = 10000 must be refused quietly, without a bounds message in the error file.
    EXPECT_EQ(ReadFile("errors.txt").find("outside bounds"), std::string::npos);

    // Plain plating is placed as it is held.
    ASSERT_EQ(Place(Held(2, 0, 0), free, Offset(free, 0, -1, 0)), 1);
    EXPECT_EQ(IdAt(free), 2);
    // Rotation 0 only marks automatic style in the hand; the placed block is stored with 1.
    EXPECT_EQ(RotationAt(free), 1);
    // Held never sets a temperature, so the 800 is given by the placing itself.
    EXPECT_EQ(At(free)->Temperature, 800);
}

// Placing sounds --------------------------------------------------------------------------------

TEST_F(PlacementTest, PlacingSoundsFollowTheMaterialsSoundClass) {
    struct Case {
        const char* soundClass;
        // First and last slot are both part of the range, so "soft" has the six slots 17 to 22. A
        // first slot of 0 stands for no sound.
        uint8_t first, last;
        float gain;
        const char* message;
    } cases[] = {
        {"soft", 17, 22, 0.4f, "Ran out of SoftPlace sounds"},
        {"organic", 17, 22, 0.4f, "Ran out of SoftPlace sounds"},
        {"medium", 23, 28, 0.5f, "Ran out of MediumPlace sounds"},
        {"plastic", 23, 28, 0.5f, "Ran out of MediumPlace sounds"},
        {"hard", 29, 34, 0.6f, "Ran out of HardPlace sounds"},
        {"ceramic", 29, 34, 0.6f, "Ran out of HardPlace sounds"},
        {"stone", 29, 34, 0.6f, "Ran out of HardPlace sounds"},
        {"crystal", 29, 34, 0.6f, "Ran out of HardPlace sounds"},
        {"metal", 35, 44, 0.6f, "Ran out of MetalPlace sounds"},
        {"magnetic", 35, 44, 0.6f, "Ran out of MetalPlace sounds"},
        {"tech", 35, 44, 0.6f, "Ran out of MetalPlace sounds"},
    };
    std::set<std::string> found;
    // Starts at 1 because entry 0 is not treated as a material; its missing sound is checked at
    // the end.
    for (uint16_t m = 1; m < QuorvaneOptions.MaterialCount; m++) {
        const std::string sound = MaterialsArray[m].soundClass;
        const PlaceSoundFamily family = ChooseBlockPlaceSound(m);
        bool known = false;
        for (const Case& c : cases)
            if (sound == c.soundClass) {
                SCOPED_TRACE(sound);
                known = true;
                found.insert(sound);
                EXPECT_EQ(family.FirstSlot, c.first);
                EXPECT_EQ(family.LastSlot, c.last);
                EXPECT_FLOAT_EQ(family.Gain, c.gain);
                EXPECT_STREQ(family.Message, c.message);
            }
        if (!known) {
            // A catalogue class that is not in the table above must be silent. Giving it a sound
            // in the game therefore needs a row here too.
            EXPECT_EQ(family.FirstSlot, 0) << sound;
        }
    }
    EXPECT_GE(found.size(), 4u); // the catalogue uses every family
    // A class without a family, and a material outside the tables, have no sound.
    char saved[64];
    // The table is shared with the other tests, so the name is saved and restored. The check in
    // between has to stay an EXPECT: a failing ASSERT would return before the restore.
    std::memcpy(saved, MaterialsArray[1].soundClass, sizeof saved);
    std::strcpy(MaterialsArray[1].soundClass, "glassy");
    EXPECT_EQ(ChooseBlockPlaceSound(1).FirstSlot, 0);
    std::memcpy(MaterialsArray[1].soundClass, saved, sizeof saved);
    EXPECT_EQ(ChooseBlockPlaceSound(0).FirstSlot, 0);
    // The count itself is the first index past the end, the tightest case for the upper bound.
    EXPECT_EQ(ChooseBlockPlaceSound(QuorvaneOptions.MaterialCount).FirstSlot, 0);
}

} // namespace
