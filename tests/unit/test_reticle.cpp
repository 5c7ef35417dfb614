// The reticle: the target, place cell and face for every look direction, nothing in reach, a
// player inside a partly filled block, a front cell the player's body overlaps, the flags, the edge of the
// ship; and picking blocks into the hand with the real catalogue.
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "catalogue_fixture.h"
#include "core/log.h"
#include "core/options.h"
#include "player/player.h"
#include "player/reticle.h"
#include "player_helpers.h"
#include "testutil.h"

namespace {

using player_test::Printed;

// Holds a player at the centre of a cell and a reticle to update. A test sets position, view and
// flags, calls Update and reads the reticle back. Tests that never call Look depend on the view
// InitializePlayer leaves, which is along -z.
class ReticleTest : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        InitErrorSystem();
        SetDefaultOptions(&QuorvaneOptions);
        catalogue_.emplace();
        InitializePlayer(&player_);
        // This is a copy: updates change reticle_ and leave the player's own Reticle as it was.
        reticle_ = player_.Reticle;
        reticle_.ReticleFlags = 1; // following the aim, no screen open
        Place(5050.5f, 5050.5f, 5050.5f);
    }
    void TearDown() override {
        catalogue_.reset();
        TempDirTest::TearDown();
    }
    void Place(float x, float y, float z) {
        player_.Being.ShipRelX = x;
        player_.Being.ShipRelY = y;
        player_.Being.ShipRelZ = z;
    }
    // Looks along the given sines and cosines of pitch and yaw.
    void Look(float sinPitch, float cosPitch, float sinYaw, float cosYaw) {
        // The cases below fit a view direction of (-SinYaw * CosPitch, SinPitch, -CosYaw *
        // CosPitch): a SinYaw of 1 at level pitch looks along -x. Setting the sines directly keeps
        // the axis directions exact, with no rounding from angles.
        player_.Being.SinPitch = sinPitch;
        player_.Being.CosPitch = cosPitch;
        player_.Being.SinYaw = sinYaw;
        player_.Being.CosYaw = cosYaw;
    }
    uint8_t Update() { return UpdateReticleLocation(&reticle_, player_, &ship_.ship); }
    // Widens to int so that a cell compares directly with sums of signed offsets, and a failure
    // prints all three coordinates.
    static std::array<int, 3> Cell(const uint16_t c[3]) { return {c[0], c[1], c[2]}; }
    bool Flag(uint16_t bit) const { return (reticle_.ReticleFlags & bit) != 0; }

    std::optional<tiny::Catalogue> catalogue_; // after the options, which reset the table counts
    tiny::FixtureShip ship_;
    Player player_{};
    struct Reticle reticle_ {};
};

// The place cell is the wall cell moved one step back against the view. Looking along -x, the wall
// is at 5045, the place cell at 5046, and the face is number 4.
TEST_F(ReticleTest, AWallFiveBlocksAwayIsTargetedOnTheFaceTheAimCrosses) {
    struct Case {
        const char* name;
        float sinPitch, cosPitch, sinYaw, cosYaw;
        std::array<int, 3> wall; // offset from the player's cell
        uint8_t face;
        std::array<int, 3> front; // place cell offset from the wall
    } cases[] = {
        {"along -z", 0, 1, 0, 1, {0, 0, -5}, 1, {0, 0, 1}},
        {"along +z", 0, 1, 0, -1, {0, 0, 5}, 3, {0, 0, -1}},
        {"along -x", 0, 1, 1, 0, {-5, 0, 0}, 4, {1, 0, 0}},
        {"along +x", 0, 1, -1, 0, {5, 0, 0}, 6, {-1, 0, 0}},
        {"along +y", 1, 0, 0, 1, {0, 5, 0}, 5, {0, -1, 0}},
        {"along -y", -1, 0, 0, 1, {0, -5, 0}, 2, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new ship for each case keeps the walls of earlier directions out of the way.
        tiny::FixtureShip ship;
        const std::array<int, 3> wall = {5050 + c.wall[0], 5050 + c.wall[1], 5050 + c.wall[2]};
        ship.Put(static_cast<uint16_t>(wall[0]), static_cast<uint16_t>(wall[1]),
                 static_cast<uint16_t>(wall[2]), tiny::Foam, tiny::Full, 4, 2);
        Look(c.sinPitch, c.cosPitch, c.sinYaw, c.cosYaw);
        // Both result bits start out set, so the checks at the end show that a hit clears them.
        reticle_.ReticleFlags = 1 | BlockedBit | ReticleOffBit;
        EXPECT_EQ(UpdateReticleLocation(&reticle_, player_, &ship.ship), 1);
        EXPECT_EQ(Cell(reticle_.Target), wall);
        EXPECT_EQ(Cell(reticle_.DrawCell), wall);
        EXPECT_EQ(Cell(reticle_.PlaceCell),
                  (std::array<int, 3>{wall[0] + c.front[0], wall[1] + c.front[1], wall[2] + c.front[2]}));
        // The ghost block's Rotation carries the face number. It is independent of the target's
        // own rotation, which is 4 in every case and is copied into TargetBlock.
        EXPECT_EQ(reticle_.GhostBlock.Rotation, c.face);
        EXPECT_EQ(reticle_.GhostBlock.Component, ReticleTarget);
        EXPECT_EQ(reticle_.TargetBlock.Material, tiny::Foam);
        EXPECT_EQ(reticle_.TargetBlock.Rotation, 4);
        EXPECT_FALSE(Flag(BlockedBit));
        EXPECT_FALSE(Flag(ReticleOffBit));
    }
}

TEST_F(ReticleTest, NothingInReachSwitchesTheReticleOffAndKeepsTheCells) {
    ship_.Put(5050, 5050, 5037); // 13 blocks away along -z: out of reach
    // Marker values, one in each cell array, reveal any write made when nothing is hit.
    reticle_.Target[0] = 7;
    reticle_.PlaceCell[1] = 8;
    reticle_.DrawCell[2] = 9;
    reticle_.ReticleFlags = 3 | HudHiddenBit; // another mode, and a flag that must stay
    EXPECT_EQ(Update(), 0);
    EXPECT_EQ(reticle_.GhostBlock.Component, ReticleNothing);
    // The low bits go from 3 back to 1, HudHiddenBit survives, and both result bits are raised.
    EXPECT_EQ(reticle_.ReticleFlags, 1 | HudHiddenBit | ReticleOffBit | BlockedBit);
    EXPECT_EQ(reticle_.Target[0], 7);
    EXPECT_EQ(reticle_.PlaceCell[1], 8);
    EXPECT_EQ(reticle_.DrawCell[2], 9);
}

TEST_F(ReticleTest, InsideAPartlyFilledBlockItsOwnVoxelsAreTheTarget) {
    ship_.Put(5050, 5050, 5050, tiny::Heavy, tiny::Half); // solid for x in [5050, 5050.5)
    // The player stands in the empty half, a quarter of a block from the solid voxels, so the view
    // meets them without leaving the cell.
    Place(5050.75f, 5050.5f, 5050.5f);
    Look(0, 1, 1, 0); // along -x, at the solid half
    reticle_.PlaceCell[0] = 11;
    EXPECT_EQ(Update(), 1);
    EXPECT_EQ(Cell(reticle_.Target), (std::array<int, 3>{5050, 5050, 5050}));
    EXPECT_EQ(Cell(reticle_.DrawCell), (std::array<int, 3>{5050, 5050, 5050}));
    // The zeros replace the 11 set above. Without a usable front cell PlaceCell is cleared and the
    // ghost becomes ReticleNoFront, yet the call still returns 1 and nothing is flagged as
    // blocked.
    EXPECT_EQ(Cell(reticle_.PlaceCell), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(reticle_.GhostBlock.Component, ReticleNoFront);
    EXPECT_EQ(reticle_.TargetBlock.Component, tiny::Half);
    EXPECT_FALSE(Flag(BlockedBit));
}

TEST_F(ReticleTest, InsideABlockWhoseNeighbourChunkIsMissingTheReticleIsKept) {
    // The block has no solid voxels, so the view passes through it towards 5060, the first cell of
    // the next chunk along x.
    ship_.Put(5059, 5050, 5050, tiny::Heavy, tiny::Empty); // 5060 lies in a chunk never allocated
    Place(5059.5f, 5050.5f, 5050.5f);
    Look(0, 1, -1, 0); // along +x
    reticle_.Target[0] = 42;
    reticle_.GhostBlock.Component = ReticleNothing;
    EXPECT_EQ(Update(), 1);
    EXPECT_EQ(reticle_.Target[0], 42);
    // The ghost changes from ReticleNothing to ReticleTarget although the target cell is the old
    // one, so a return of 1 does not by itself mean that a new cell was found.
    EXPECT_EQ(reticle_.GhostBlock.Component, ReticleTarget);
}

TEST_F(ReticleTest, AStepFromTheCellCornerHasNoUsableFront) {
    ship_.Put(5050, 5050, 5050);
    // The wall block spans z from 5050 to 5051, so the player's point lies right on its near side.
    Place(5050.0f, 5050.0f, 5051.0f); // exactly on a cell corner, facing the wall along -z
    EXPECT_EQ(Update(), 1);
    EXPECT_EQ(Cell(reticle_.Target), (std::array<int, 3>{5050, 5050, 5050}));
    EXPECT_EQ(Cell(reticle_.PlaceCell), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(reticle_.GhostBlock.Component, ReticleNoFront);
    EXPECT_FALSE(Flag(BlockedBit)); // recomputed from TooFast
}

TEST_F(ReticleTest, AFrontCellThePlayersBodyOverlapsIsCrossedOut) {
    ship_.Put(5050, 5050, 5048); // facing it along -z: its front cell is 5049
    struct Case {
        const char* name;
        // The front cell spans z from 5049 to 5050. At 5049.97 the player is in it; at 5050.03 the
        // centre has left it but the body still reaches back across the side; at 5050.5 the body
        // no longer does. The target is the same each time.
        float z;
        bool free;
    } cases[] = {
        {"the player's own cell", 5049.97f, false},
        {"the body reaches over the cell's side", 5050.03f, false},
        {"the body clear of the cell", 5050.5f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Place(5050.5f, 5050.5f, c.z);
        EXPECT_EQ(Update(), 1);
        EXPECT_EQ(Cell(reticle_.Target), (std::array<int, 3>{5050, 5050, 5048}));
        if (c.free) {
            EXPECT_EQ(Cell(reticle_.PlaceCell), (std::array<int, 3>{5050, 5050, 5049}));
            EXPECT_EQ(reticle_.GhostBlock.Component, ReticleTarget);
        } else {
            EXPECT_EQ(Cell(reticle_.PlaceCell), (std::array<int, 3>{0, 0, 0}));
            EXPECT_EQ(reticle_.GhostBlock.Component, ReticleNoFront);
        }
    }
}

// The two result bits have different causes. Moving too fast raises both, while a hidden HUD, an
// open screen or the switched-off option raises ReticleOffBit alone.
TEST_F(ReticleTest, FlagsFollowTooFastTheHudScreensAndTheOption) {
    ship_.Put(5050, 5050, 5045);
    struct Case {
        uint16_t flags;
        uint8_t showReticle;
        bool off, blocked;
    } cases[] = {
        {0, 1, false, false},         {TooFastBit, 1, true, true}, {HudHiddenBit, 1, true, false},
        {GuiOpenBit, 1, true, false}, {0, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.flags << " " << int(c.showReticle));
        // The options are global, but SetUp restores the defaults before the next test.
        QuorvaneOptions.ShowReticle = c.showReticle;
        reticle_.ReticleFlags = static_cast<uint16_t>(1 | c.flags);
        // Cleared in each round, so that the 5045 found afterwards must come from this update.
        reticle_.Target[2] = 0;
        EXPECT_EQ(Update(), 1);
        EXPECT_EQ(reticle_.Target[2], 5045); // a hit moves the reticle even when too fast
        EXPECT_EQ(Flag(ReticleOffBit), c.off);
        EXPECT_EQ(Flag(BlockedBit), c.blocked);
        // Apart from its two result bits, the update has to hand the flags back exactly as they
        // came in.
        EXPECT_EQ(reticle_.ReticleFlags & ~(ReticleOffBit | BlockedBit), 1 | c.flags);
    }
}

TEST_F(ReticleTest, AShipWithoutABlockTreeSwitchesTheReticleOff) {
    Ship bare{};
    InitializeShip(&bare, 0);
    // A ship with no blocks allocated gives the same answer as an empty view: 0, with the reticle
    // off.
    EXPECT_EQ(UpdateReticleLocation(&reticle_, player_, &bare), 0);
    EXPECT_TRUE(Flag(ReticleOffBit));
    FreeShip(&bare);
}

// A ship whose record leaves the world is freed at once while another thread keeps aiming at
// whatever ship the record holds: each swap waits for the aim's walk, so the aim never reads a
// freed tree (the sanitizer build reports any read of one) and always finds the wall of the ship
// it was given, at one of the two distances the ships alternate between.
TEST_F(ReticleTest, TheAimSurvivesShipsSwappedOutOfTheWorldAndFreedAtOnce) {
    Look(0, 1, 0, 1); // along -z
    ship_.Put(5050, 5050, 5045);
    std::atomic<bool> stop{false};
    std::atomic<int> walks{0}, wrongTargets{0};
    std::thread aim([&] {
        Player player = player_;
        struct Reticle reticle = reticle_;
        while (!stop.load()) {
            if (UpdateReticleLocation(&reticle, player, &ship_.ship) != 1 ||
                (reticle.Target[2] != 5045 && reticle.Target[2] != 5047) || reticle.Target[0] != 5050)
                wrongTargets++;
            walks++;
        }
    });
    for (int round = 0; round < 200; round++) {
        Ship next{};
        InitializeShip(&next, 0);
        ASSERT_NE(InitializeShipMegaChunk(&next), nullptr);
        PutBlock(&next, 5050, 5050, round % 2 ? 5045 : 5047, tiny::Heavy, tiny::Full, 2, 1, KindIntact);
        const int before = walks.load();
        while (walks.load() < before + 2) std::this_thread::yield(); // an aim is under way on this ship
        SwapShipRecords(&ship_.ship, &next);
        FreeShip(&next);
    }
    stop = true;
    aim.join();
    EXPECT_EQ(wrongTargets.load(), 0);
    EXPECT_EQ(Update(), 1);
    EXPECT_EQ(Cell(reticle_.Target), (std::array<int, 3>{5050, 5050, 5045}));
}

TEST_F(ReticleTest, AtTheShipsEdgeTheFrontCellOutsideCannotTakeABlock) {
    // 9999 is the last cell on the axis, so the front cell facing the player would be 10000, where
    // no block can go.
    ship_.Put(5050, 5050, 9999);
    Place(5050.5f, 5050.5f, 10003.5f); // outside the ship, looking back along -z
    EXPECT_EQ(Update(), 1);
    EXPECT_EQ(Cell(reticle_.Target), (std::array<int, 3>{5050, 5050, 9999}));
    EXPECT_EQ(Cell(reticle_.PlaceCell), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(reticle_.GhostBlock.Component, ReticleNoFront);
    // Far away nothing is found, and nothing is looked up outside the ship.
    Place(-40000.0f, 5050.5f, 70000.0f);
    // Neither value fits sixteen bits: cut down, 70000 would read as 4464, a coordinate inside the
    // ship, and -40000 as 25536.
    EXPECT_EQ(Update(), 0);
    // The log is read once at the end and so covers both updates.
    const std::string log = ReadFile("errors.txt");
    EXPECT_EQ(log.find("outside bounds"), std::string::npos) << log;
}

// Picking with the game's real catalogue.
class BlockPickTest : public TempDirTest {
  protected:
    // The catalogue is loaded once for the whole suite and shared by its tests, while each test
    // gets its own ship and held block.
    static void SetUpTestSuite() { RealCatalogue::Load(); }
    static void TearDownTestSuite() { RealCatalogue::Release(); }
    void SetUp() override {
        TempDirTest::SetUp();
        InitErrorSystem();
        held_ = Block{};
        held_.Kind = KindIntact;
        held_.Rotation = 4;
        held_.Spin = 3;
        held_.Material = 1;
        held_.Component = RealCatalogue::Component(2);
        // A marker: a successful pick sets 800, so 123 still being there means the held block was
        // not written.
        held_.Temperature = 123;
    }
    Block held_{};
    tiny::FixtureShip ship_;
};

TEST_F(BlockPickTest, AVariantGivesItsBaseComponentAndTheHeldOrientationStays) {
    const uint16_t corner = RealCatalogue::Component(252); // the corner form of hull plating edges
    // Checks what the test relies on: a negative variantOffset marks a variant that leads back to
    // its base, here from 252 to 251.
    ASSERT_LT(ComponentsArray[corner].variantOffset, 0);
    // Rotation 6 and spin 1 differ from the held 4 and 3, so the checks can tell a kept
    // orientation from a copied one.
    ship_.Put(5050, 5050, 5050, 4, corner, 6, 1);
    EXPECT_EQ(BlockPick(&held_, 5050, 5050, 5050, &ship_.ship), PickDone);
    EXPECT_EQ(held_.Component, RealCatalogue::Component(251));
    EXPECT_EQ(held_.Material, 4);
    EXPECT_EQ(held_.Kind, KindIntact);
    EXPECT_EQ(held_.Temperature, 800);
    EXPECT_EQ(held_.Rotation, 4);
    EXPECT_EQ(held_.Spin, 3);
    // A base component is taken as it is.
    ship_.Put(5051, 5050, 5050, 2, RealCatalogue::Component(40));
    EXPECT_EQ(BlockPick(&held_, 5051, 5050, 5050, &ship_.ship), PickDone);
    EXPECT_EQ(held_.Component, RealCatalogue::Component(40));
}

TEST_F(BlockPickTest, NothingIsPickedFromDebugEmptyMissingOrUndescribedCells) {
    ship_.Put(5050, 5050, 5050, 1, RealCatalogue::Component(1));   // a reticle graphic, kind "debug"
    ship_.Put(5051, 5050, 5050, 1, 60000);                         // a component the tables do not have
    ship_.Put(5052, 5050, 5050, 250, RealCatalogue::Component(2)); // a material they do not have
    struct Case {
        uint16_t x;
        uint8_t result;
    } cases[] = {
        {5050, PickNothing}, {5051, PickNothing}, {5052, PickNothing}, {5053, PickNothing}, // empty
    };
    // Comparing all bytes with this snapshot catches a change to any field of the held block on a
    // refused pick.
    const Block before = held_;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(BlockPick(&held_, c.x, 5050, 5050, &ship_.ship), c.result);
        EXPECT_EQ(std::memcmp(&held_, &before, sizeof before), 0);
    }
    // The result tells at which level the tree ends. The blocks sit around 5050: 5150 differs in
    // the hundreds digit and so needs another SuperChunk, 5060 in the tens digit another Chunk,
    // and 50 in the thousands digit another MegaChunk.
    EXPECT_EQ(BlockPick(&held_, 5150, 5050, 5050, &ship_.ship), PickNoChunks);    // another SuperChunk
    EXPECT_EQ(BlockPick(&held_, 5060, 5050, 5050, &ship_.ship), PickNoBlocks);    // another Chunk
    EXPECT_EQ(BlockPick(&held_, 50, 5050, 5050, &ship_.ship), PickNoSuperChunks); // another MegaChunk
    EXPECT_EQ(std::memcmp(&held_, &before, sizeof before), 0);
}

TEST_F(BlockPickTest, ACoordinateOutsideTheShipIsReported) {
    // The refusal shows in four places: the return value of 0, the coordinates on the console, the
    // message in the log file and the unchanged held block.
    const std::string printed = Printed([&] { EXPECT_EQ(BlockPick(&held_, 10000, 0, 7, &ship_.ship), 0); });
    EXPECT_NE(printed.find("10000 0 7 :"), std::string::npos) << printed;
    EXPECT_NE(ReadFile("errors.txt").find("Block get attempt outside bounds"), std::string::npos);
    EXPECT_EQ(held_.Temperature, 123);
}

} // namespace
