// Player collision against voxels: clip off, inside a wall, holding on, standing still, the probes
// ahead, the swept test (fast and slow) with its stop at the surface and bounce, impacts, the F4
// trace and a player far outside the ship.
#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "catalogue_fixture.h"
#include "core/log.h"
#include "core/options.h"
#include "player/collision.h"
#include "player/keys.h"
#include "player/player.h"
#include "player_helpers.h"
#include "ship/voxels.h"
#include "testutil.h"

namespace {

using player_test::HeldKeys;
using player_test::Printed;

// Fixture for player collision against a small voxel ship. Velocity and movement have opposite
// signs, because the ship-relative position loses d each tick: a velocity of 20000 gives d = 2 and
// carries the player two blocks towards -x. One block is 10000 units, in velocity per tick as well
// as in world position.
class CollisionTest : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        InitErrorSystem();
        SetDefaultOptions(&QuorvaneOptions);
        catalogue_.emplace();
        InitializePlayer(&player_);
        FreezePlayer = 0;
        // The wall state lasts from tick to tick and decides whether a tick inside a wall counts
        // as the entry or as a further tick, so a leftover 1 would change the velocities a test
        // expects.
        CurrentlyInWall = 0;
        Place(5050.5f, 5050.5f, 5050.5f);
    }
    void TearDown() override {
        // A tick traced with F4 leaves pending free voxels, which are dropped here so that they do
        // not pile up across tests.
        ReleaseFreeVoxels();
        CurrentlyInWall = 0;
        FreezePlayer = 0;
        catalogue_.reset();
        TempDirTest::TearDown();
    }
    // Sets the ship-relative position only. The world position stays stale until a tick rebuilds
    // it, which is what ExpectWorldPositionFollows checks.
    void Place(float x, float y, float z) {
        player_.Being.ShipRelX = x;
        player_.Being.ShipRelY = y;
        player_.Being.ShipRelZ = z;
    }
    void SetVelocity(int32_t x, int32_t y, int32_t z) {
        player_.Being.VelocityX = x;
        player_.Being.VelocityY = y;
        player_.Being.VelocityZ = z;
    }
    // One ship-moving tick as the ship mover makes it: d = (player - ship velocity) x 0.0001.
    void Tick() {
        const Being& b = player_.Being;
        const Ship& s = ship_.ship;
        DoFastPlayerCollisionDetectionNew(&player_, &s,
                                          static_cast<float>(b.VelocityX - s.VelocityX) * 0.0001f,
                                          static_cast<float>(b.VelocityY - s.VelocityY) * 0.0001f,
                                          static_cast<float>(b.VelocityZ - s.VelocityZ) * 0.0001f);
    }
    // World position must equal the ship's position plus the ship-relative position x 10000. The
    // tolerance of one unit leaves room for the conversion to whole numbers. Speed is the sum of
    // the three absolute velocities, not the length of the vector: (300, 0, -40) gives 340.
    void ExpectWorldPositionFollows() {
        const Being& b = player_.Being;
        EXPECT_NEAR(static_cast<double>(b.PositionX - ship_.ship.PositionX), b.ShipRelX * 10000.0, 1.0);
        EXPECT_NEAR(static_cast<double>(b.PositionY - ship_.ship.PositionY), b.ShipRelY * 10000.0, 1.0);
        EXPECT_NEAR(static_cast<double>(b.PositionZ - ship_.ship.PositionZ), b.ShipRelZ * 10000.0, 1.0);
        EXPECT_EQ(b.Speed, std::abs(b.VelocityX) + std::abs(b.VelocityY) + std::abs(b.VelocityZ));
    }

    std::optional<tiny::Catalogue> catalogue_; // after the options, which reset the table counts
    tiny::FixtureShip ship_;
    Player player_{};
    player_test::KeyboardOverride keys_;
};

// The tick ends at x = 5048.5, inside one of the wall blocks, with the velocity untouched: neither
// a stop nor the throw-out from walls applies while Clip is 0.
TEST_F(CollisionTest, WithClipOffThePlayerFliesThroughWalls) {
    QuorvaneOptions.Clip = 0;
    for (int x = 5046; x <= 5049; x++)
        ship_.Put(static_cast<uint16_t>(x), 5050, 5050);
    SetVelocity(20000, 0, -3000); // two blocks towards -x per tick
    Tick();
    EXPECT_FLOAT_EQ(player_.Being.ShipRelX, 5048.5f);
    EXPECT_FLOAT_EQ(player_.Being.ShipRelZ, 5050.8f);
    EXPECT_EQ(player_.Being.VelocityX, 20000);
    EXPECT_EQ(player_.Being.VelocityZ, -3000);
    ExpectWorldPositionFollows();
}

// On entry each axis is reversed and raised to a magnitude of at least 100: 150 becomes -150,
// while 99 becomes -100 and -1 becomes 100. An axis at 0 gets -100, so a player at rest is pushed
// out as well.
TEST_F(CollisionTest, APlayerInsideAWallIsThrownOutFasterEveryTick) {
    ship_.Put(5050, 5050, 5050);
    struct Case {
        int32_t before[3];
        int32_t after[3];
    } cases[] = {
        {{0, 0, 0}, {-100, -100, -100}},
        {{99, -1, -99}, {-100, 100, 100}},
        {{150, -200, 100}, {-150, 200, -100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before[0] << " " << c.before[1] << " " << c.before[2]);
        // Each case must count as a fresh entry. With the state still 1 from the case before, the
        // velocity would grow by a tenth instead of being reversed.
        CurrentlyInWall = 0;
        Place(5050.5f, 5050.5f, 5050.5f);
        SetVelocity(c.before[0], c.before[1], c.before[2]);
        // A zero displacement shows that the new velocity comes from the old one alone, not from
        // the movement of the tick.
        DoFastPlayerCollisionDetectionNew(&player_, &ship_.ship, 0.0f, 0.0f, 0.0f);
        EXPECT_EQ(CurrentlyInWall, 1);
        EXPECT_EQ(player_.Being.VelocityX, c.after[0]);
        EXPECT_EQ(player_.Being.VelocityY, c.after[1]);
        EXPECT_EQ(player_.Being.VelocityZ, c.after[2]);
        ExpectWorldPositionFollows();
    }
    // At rest: (-100, -100, -100), then a tenth more every tick while still inside.
    CurrentlyInWall = 0;
    Place(5050.5f, 5050.5f, 5050.5f);
    SetVelocity(0, 0, 0);
    Tick();
    Tick();
    // The second tick inside does not reverse again, it multiplies by 1.1: -100, -110, -121.
    // Reversing every tick would only shake the player back and forth within the block.
    EXPECT_EQ(player_.Being.VelocityX, -110);
    Tick();
    EXPECT_EQ(player_.Being.VelocityY, -121);
    EXPECT_EQ(CurrentlyInWall, 1);
    EXPECT_GT(player_.Being.ShipRelX, 5050.5f); // moving out towards +x, +y, +z
    // Out of the wall: the first tick outside clears the state.
    Place(5052.5f, 5050.5f, 5050.5f);
    // Drops the speed gained in the wall, so that the 0 expected below shows the first tick
    // outside adds no push.
    SetVelocity(0, 0, 0);
    Tick();
    EXPECT_EQ(CurrentlyInWall, 0);
    EXPECT_EQ(player_.Being.VelocityX, 0);
}

// Solidity is decided per voxel and not per block: x = 5051.75 and x = 5051.25 lie in the same
// cell, but only the second is inside the filled half.
TEST_F(CollisionTest, AWallInsideAPartlyFilledBlockIsOnlyWhereItsVoxelsAre) {
    ship_.Put(5051, 5050, 5050, tiny::Heavy, tiny::Half); // solid for x in [5051, 5051.5)
    Place(5051.75f, 5050.5f, 5050.5f);
    SetVelocity(-500, 0, 0); // towards +x, through the empty half
    Tick();
    EXPECT_EQ(CurrentlyInWall, 0);
    EXPECT_EQ(player_.Being.VelocityX, -500);
    EXPECT_NEAR(player_.Being.ShipRelX, 5051.80f, 1e-3);
    // The solid half is a wall.
    Place(5051.25f, 5050.5f, 5050.5f);
    SetVelocity(0, 0, 0);
    Tick();
    EXPECT_EQ(CurrentlyInWall, 1);
}

// Holding on replaces the player's velocity with the ship's, yet the displacement handed in for
// this tick is still applied: (510 - 10) x 0.0001 = 0.05. That takes x from 5050.03125 to about
// 5049.98, into the wall's cell, without a stop or a bounce.
TEST_F(CollisionTest, HoldingOnKeepsTheShipsVelocity) {
    ship_.ship.VelocityX = 10;
    ship_.ship.VelocityY = 20;
    ship_.ship.VelocityZ = 30;
    ship_.Put(5049, 5050, 5050); // a wall just ahead does not matter
    Place(5050.03125f, 5050.5f, 5050.5f);
    player_.Being.BeingFlags |= HoldingOnBit;
    SetVelocity(510, 20, 30);
    Tick(); // d = (0.05, 0, 0)
    EXPECT_EQ(player_.Being.VelocityX, 10);
    EXPECT_EQ(player_.Being.VelocityY, 20);
    EXPECT_EQ(player_.Being.VelocityZ, 30);
    EXPECT_NEAR(player_.Being.ShipRelX, 5050.03125f - 0.05f, 1e-3);
    EXPECT_FLOAT_EQ(player_.Being.ShipRelY, 5050.5f);
    ExpectWorldPositionFollows();
}

// Standing still means moving with the ship, not having zero velocity: both have -40 along z, so d
// is 0. The wrong PositionX and Speed set here must still be replaced, with 5050.5 x 10000 =
// 50505000 added to the ship's position.
TEST_F(CollisionTest, StandingStillOnlyRebuildsTheWorldPosition) {
    ship_.ship.VelocityZ = -40;
    SetVelocity(0, 0, -40);
    player_.Being.PositionX = 123;
    player_.Being.Speed = 99;
    Tick();
    EXPECT_FLOAT_EQ(player_.Being.ShipRelX, 5050.5f);
    EXPECT_FLOAT_EQ(player_.Being.ShipRelZ, 5050.5f);
    EXPECT_EQ(player_.Being.VelocityZ, -40);
    EXPECT_EQ(player_.Being.PositionX, ship_.ship.PositionX + 50505000);
    ExpectWorldPositionFollows();
}

// Unlike standing still, being frozen skips the rebuild of the world position too, so the odd
// value 77 must survive the tick.
TEST_F(CollisionTest, FrozenPlayersAreLeftAlone) {
    FreezePlayer = 1;
    SetVelocity(5000, 0, 0);
    player_.Being.PositionX = 77;
    Tick();
    EXPECT_FLOAT_EQ(player_.Being.ShipRelX, 5050.5f);
    EXPECT_EQ(player_.Being.PositionX, 77);
}

// Each start lies 1/32 (0.03125) from the wall's face and each velocity asks for 0.05, so the move
// would enter the wall. Only the axis facing the wall may stop.
TEST_F(CollisionTest, AProbeAheadStopsTheAxisAtAWallOneThirtySecondAway) {
    struct Case {
        int wall[3];    // offset of the wall cell
        float start[3]; // where the player is
        int32_t velocity[3];
        int axis;
    } cases[] = {
        {{-1, 0, 0}, {5050.03125f, 5050.5f, 5050.5f}, {500, 0, 0}, 0},
        {{1, 0, 0}, {5050.96875f, 5050.5f, 5050.5f}, {-500, 0, 0}, 0},
        {{0, -1, 0}, {5050.5f, 5050.03125f, 5050.5f}, {0, 500, 0}, 1},
        {{0, 0, 1}, {5050.5f, 5050.5f, 5050.96875f}, {0, 0, -500}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "axis " << c.axis << " wall " << c.wall[c.axis]);
        // A ship of its own for each case keeps the walls of earlier cases out of the way. Tick
        // always uses ship_, so the collision call is made directly.
        tiny::FixtureShip ship;
        ship.Put(static_cast<uint16_t>(5050 + c.wall[0]), static_cast<uint16_t>(5050 + c.wall[1]),
                 static_cast<uint16_t>(5050 + c.wall[2]));
        Place(c.start[0], c.start[1], c.start[2]);
        SetVelocity(c.velocity[0], c.velocity[1] + 300, c.velocity[2]); // and drifting along y
        // When y is the axis under test the drift has to run along x, or it would change the very
        // velocity being stopped.
        if (c.axis == 1) SetVelocity(300, c.velocity[1], 0);
        const int32_t drift = c.axis == 1 ? player_.Being.VelocityX : player_.Being.VelocityY;
        const std::string printed = Printed([&] {
            DoFastPlayerCollisionDetectionNew(&player_, &ship.ship,
                                              static_cast<float>(player_.Being.VelocityX) * 0.0001f,
                                              static_cast<float>(player_.Being.VelocityY) * 0.0001f,
                                              static_cast<float>(player_.Being.VelocityZ) * 0.0001f);
        });
        EXPECT_EQ(printed, ""); // 0.15 G
        // Indexed by axis from here on, which relies on the X, Y and Z members following one
        // another in that order.
        const float* rel = &player_.Being.ShipRelX;
        const int32_t* v = &player_.Being.VelocityX;
        EXPECT_EQ(v[c.axis], 0);                       // the ship's velocity
        EXPECT_FLOAT_EQ(rel[c.axis], c.start[c.axis]); // no movement on the stopped axis
        // The free axis still moves by its displacement.
        const int free = c.axis == 1 ? 0 : 1;
        EXPECT_EQ(v[free], drift);
        EXPECT_NEAR(rel[free], c.start[free] - static_cast<float>(drift) * 0.0001f, 1e-3);
        EXPECT_EQ(player_.Being.Speed, std::abs(drift));
    }
}

// The impact grows in proportion to the velocity lost: 20000 gives 6.12 G, so 8000 gives 2.45 G
// and 500 gives 0.15 G. The other tests expect silence at the two lower values, which puts the
// printing limit somewhere between 2.45 and 6.12.
TEST_F(CollisionTest, AHardStopPrintsTheImpact) {
    ship_.Put(5049, 5050, 5050);
    Place(5050.03125f, 5050.5f, 5050.5f);
    SetVelocity(20000, 0, 0);
    const std::string printed = Printed([&] { Tick(); });
    // A result of 0 from rfind with start 0 means the text begins with this message. What follows
    // "for " is left unchecked.
    EXPECT_EQ(printed.rfind("Ouch! 6.122449 G Impact for ", 0), 0u) << printed;
    EXPECT_EQ(player_.Being.VelocityX, 0);
    EXPECT_FLOAT_EQ(player_.Being.ShipRelX, 5050.03125f);
}

// The wall cell touches the player's cell only along an edge. The cells straight ahead in x and in
// y are both empty, so probing one axis at a time would let the player slip in between. Both axes
// stop, while z still moves its 0.02.
TEST_F(CollisionTest, ADiagonalWallIsFoundByThePairProbe) {
    ship_.Put(5049, 5049, 5050);
    Place(5050.03125f, 5050.03125f, 5050.5f);
    SetVelocity(500, 500, 200);
    Tick();
    EXPECT_EQ(player_.Being.VelocityX, 0);
    EXPECT_EQ(player_.Being.VelocityY, 0);
    EXPECT_EQ(player_.Being.VelocityZ, 200);
    EXPECT_FLOAT_EQ(player_.Being.ShipRelX, 5050.03125f);
    EXPECT_FLOAT_EQ(player_.Being.ShipRelY, 5050.03125f);
    EXPECT_NEAR(player_.Being.ShipRelZ, 5050.48f, 1e-3);
}

// Without the wall the tick would end at x = 5051.3. The sweep has to stop short of the face but
// within a tenth of a block of it, and the bounce keeps a twentieth of the speed with its
// direction reversed.
TEST_F(CollisionTest, AFastPlayerStopsAtTheWallsSurfaceAndBounces) {
    ship_.Put(5051, 5050, 5050); // its face at x = 5051
    SetVelocity(-8000, 0, 0);    // 0.8 blocks towards +x: past the face without collision
    const std::string printed = Printed([&] { Tick(); });
    EXPECT_EQ(printed, ""); // 2.45 G
    const float x = player_.Being.ShipRelX;
    EXPECT_GT(x, 5050.9f); // it came up to the wall
    EXPECT_LT(x, 5051.0f); // and not into it
    EXPECT_EQ(PlayerPointSolid(&ship_.ship, x, 5050.5f, 5050.5f), 0);
    EXPECT_EQ(player_.Being.VelocityX, 400); // bounced: -(-8000 x 0.05)
    EXPECT_EQ(CurrentlyInWall, 0);
    ExpectWorldPositionFollows();
    // The next tick takes it away from the wall.
    Tick();
    EXPECT_LT(player_.Being.ShipRelX, x);
}

// The plain move ends at 5050.7 + 0.15 = 5050.85, still 0.15 short of the face, so only a probe
// reaching further than the movement can notice the wall. The bounce to 150 proves that one did.
TEST_F(CollisionTest, ASlowPlayerFindsTheWallWithItsSideProbes) {
    ship_.Put(5051, 5050, 5050);
    Place(5050.7f, 5050.5f, 5050.5f);
    SetVelocity(-1500, 0, 0); // 0.15 blocks a tick: a short ray with probes 3/16 ahead
    Tick();
    const float x = player_.Being.ShipRelX;
    EXPECT_GT(x, 5050.7f);
    EXPECT_LT(x, 5051.0f - 0.0625f);
    EXPECT_EQ(player_.Being.VelocityX, 150); // bounced: -(-1500 x 0.1)
}

// The damping step is chosen by speed relative to the ship, and the bounce is added to the ship's
// velocity. In the last case -4000 - 1000 = -5000 falls in the twentieth step, giving 250, and
// 1000 + 250 = 1250.
TEST_F(CollisionTest, BounceDampingDependsOnTheRelativeSpeed) {
    struct Case {
        int32_t velocity;
        int32_t ship;
        int32_t after;
    } cases[] = {
        {-100, 0, 50},       // below 101: half
        {-2000, 0, 200},     // 101 to 3000: a tenth
        {-5000, 0, 250},     // 3001 and more: a twentieth
        {-4000, 1000, 1250}, // relative -5000 to a moving ship
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.velocity);
        tiny::FixtureShip ship;
        ship.ship.VelocityX = c.ship;
        ship.Put(5051, 5050, 5050);
        Place(5050.75f, 5050.5f, 5050.5f);
        SetVelocity(c.velocity, 0, 0);
        const float d = static_cast<float>(c.velocity - c.ship) * 0.0001f;
        DoFastPlayerCollisionDetectionNew(&player_, &ship.ship, d, 0.0f, 0.0f);
        EXPECT_EQ(player_.Being.VelocityX, c.after);
        EXPECT_LT(player_.Being.ShipRelX, 5051.0f);
    }
}

// With nothing in reach the full d is applied, not cut to whole sweep steps: -2500 moves x by
// +0.25 and 1200 moves y by -0.12. Floats near 5050 lie about 0.0005 apart, hence the tolerance of
// 1e-3.
TEST_F(CollisionTest, OpenSpaceMovesTheWholeDisplacement) {
    SetVelocity(-2500, 1200, 700);
    Tick();
    EXPECT_NEAR(player_.Being.ShipRelX, 5050.75f, 1e-3);
    EXPECT_NEAR(player_.Being.ShipRelY, 5050.38f, 1e-3);
    EXPECT_NEAR(player_.Being.ShipRelZ, 5050.43f, 1e-3);
    EXPECT_EQ(player_.Being.VelocityX, -2500);
    ExpectWorldPositionFollows();
}

TEST_F(CollisionTest, HoldingF4TracesTheSweptTest) {
    HeldKeys = {KeyF4};
    SetVelocity(-8000, 0, 0);
    // Voxels may already be pending, so the test compares the growth in their number and not the
    // total.
    const uint32_t before = PendingFreeVoxelCount();
    const std::string printed = Printed([&] { Tick(); });
    // The second point on the "Points" line is the start plus the ray, 5050.5 - 0.8, while the
    // player moves the other way. The first traced probe is therefore at 5050.5625, one sixteenth
    // towards +x.
    EXPECT_EQ(
        printed.rfind("RayLength: -0.800000 0.000000 0.000000 \n"
                      "Points: 5050.500000 5050.500000 5050.500000 : 5049.700195 5050.500000 5050.500000 \n"
                      "Count: 39 : 5050.562500 5050.500000 5050.500000 \n",
                      0),
        0u)
        << printed;
    size_t counts = 0;
    for (size_t at = printed.find("Count: "); at != std::string::npos; at = printed.find("Count: ", at + 1))
        counts++;
    EXPECT_GT(counts, 16u);
    // Each "Count: " line goes with exactly one free voxel, so the printed trace and the visible
    // one must agree in number.
    EXPECT_EQ(PendingFreeVoxelCount() - before, counts);
    // Without F4 nothing is printed.
    HeldKeys.clear();
    EXPECT_EQ(Printed([&] { Tick(); }), "");
}

// The positions lie far off, past the upper end in x and just below 0. Such points must be treated
// as empty before any block lookup, since a lookup would leave an "outside bounds" line in the
// log.
TEST_F(CollisionTest, FarOutsideTheShipNothingIsLookedUpOrLogged) {
    ship_.Put(5050, 5050, 5050);
    for (const auto& p :
         {std::array<float, 3>{-100000.0f, 20000.0f, 5.0f}, std::array<float, 3>{10000.5f, 5050.5f, 5050.5f},
          std::array<float, 3>{-0.01f, 5050.5f, 5050.5f}}) {
        Place(p[0], p[1], p[2]);
        SetVelocity(-300, 200, 100);
        Tick();
        // A second, long move of 3 blocks towards +x follows the short one of 0.03, so both
        // lengths of sweep are tried. From -0.01 they lead across the ship's edge.
        SetVelocity(-30000, 0, 0);
        Tick();
    }
    const std::string log = ReadFile("errors.txt");
    EXPECT_EQ(log.find("outside bounds"), std::string::npos) << log;
}

} // namespace
