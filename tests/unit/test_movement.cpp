// The movement rules: thrust and jump power, holding on and letting go, braking and the movement
// step, impacts and the suit puncture, the jet-sound states and inertial dampening.
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue_fixture.h"
#include "core/log.h"
#include "core/options.h"
#include "player/keys.h"
#include "player/movement.h"
#include "player/player.h"
#include "player_helpers.h"
#include "testutil.h"

namespace {

using player_test::HeldKeys;
using player_test::Printed;
using player_test::SoundCall;
using player_test::SoundCalls;

// The middle of cell (5050, 5050, 5050).
constexpr float Middle = 5050.5f;

// Player state sits in player_, but the thrust vector, braking mode, jet-sound state and UI mode
// are globals that outlive a test. SetUp and TearDown both reset them, so a test that fails
// halfway cannot pass its thrust or braking on to the next one.
class MovementTest : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        InitErrorSystem();
        SetDefaultOptions(&QuorvaneOptions);
        InitializePlayer(&player_);
        player_.Being.ShipRelX = player_.Being.ShipRelY = player_.Being.ShipRelZ = Middle;
        // PlayerThrustRule leaves its result here and PlayerMovementStep adds it to the velocity,
        // so a leftover value would show up as extra speed in the first movement step of a test.
        TempPlayerSpeed[0] = TempPlayerSpeed[1] = TempPlayerSpeed[2] = 0.0f;
        TempPlayerAccel = 0.0f;
        CurrentlyBraking = 0;
        JetSoundStatus = 0;
        JetSoundTimer = 0.0;
        UIMode = UIModePlay;
    }
    void TearDown() override {
        CurrentlyBraking = 0;
        JetSoundStatus = 0;
        TempPlayerSpeed[0] = TempPlayerSpeed[1] = TempPlayerSpeed[2] = 0.0f;
        TempPlayerAccel = 0.0f;
        TempDirTest::TearDown();
    }
    // Looks along the given angles (degrees).
    void Look(float pitch, float yaw) {
        // The sines and cosines are stored beside the angles and have to change with them, since
        // the direction code works from the stored values. The factor is pi / 180.
        Being& b = player_.Being;
        b.Pitch = pitch;
        b.Yaw = yaw;
        b.SinPitch = std::sin(pitch * 0.017453292f);
        b.CosPitch = std::cos(pitch * 0.017453292f);
        b.SinYaw = std::sin(yaw * 0.017453292f);
        b.CosYaw = std::cos(yaw * 0.017453292f);
    }
    // Speed is the sum of the absolute components, not the Euclidean length: (-3000, 0, 4000)
    // gives 7000, not 5000. The expected speeds in the braking tests are worked out the same way.
    void SetVelocity(int32_t x, int32_t y, int32_t z) {
        player_.Being.VelocityX = x;
        player_.Being.VelocityY = y;
        player_.Being.VelocityZ = z;
        player_.Being.Speed = std::abs(x) + std::abs(y) + std::abs(z);
    }
    bool Holding() const { return player_.Being.BeingFlags & HoldingOnBit; }
    bool TooFast() const { return player_.Reticle.ReticleFlags & TooFastBit; }

    Player player_{};
    player_test::KeyboardOverride keys_;
    player_test::SoundRecorder sounds_;
};

TEST_F(MovementTest, AccelerationFollowsPowerReserveAndLeftShift) {
    // Full power gives 85, or 120 with left shift. A reserve of 1 or 0 cuts this to a third (85 /
    // 3 = 28.33, 120 / 3 = 40), while a reserve of 2 still counts as powered. Fine jets then
    // quarter the result, so 40 becomes 10.
    struct Case {
        uint16_t power;
        bool shift;
        float accel;
    } cases[] = {{32000, false, 85.0f},  {32000, true, 120.0f}, {2, false, 85.0f},
                 {1, false, 28.333334f}, {1, true, 40.0f},      {0, true, 40.0f}};
    for (const Case& c : cases) {
        for (uint8_t fine : {0, 1}) {
            SCOPED_TRACE(testing::Message()
                         << "power " << c.power << " shift " << c.shift << " fine " << +fine);
            player_.Being.PowerReserve = c.power;
            HeldKeys.clear();
            if (c.shift) HeldKeys.insert(KeyLShift);
            QuorvaneOptions.FineJetsOn = fine;
            EXPECT_FLOAT_EQ(FindPlayerAccel(player_), fine ? c.accel / 4 : c.accel);
        }
    }
    QuorvaneOptions.FineJetsOn = 0;
}

// A tap of the forward key for a number of movement ticks (0.033 s each), then ticks with no key
// until the player is at rest, as the movement, ship-movement and sound tasks run them: the blocks
// travelled while the key was held, and after it until at rest.
struct Travel {
    double tap, stop;
    int ticks; // to rest after the release
};
Travel TapForward(Player* player, int ticks) {
    Being& b = player->Being;
    // The order matters: the thrust rule fills TempPlayerSpeed, the movement step turns it into
    // velocity, the distance is taken from that new velocity, and the dampening step chooses the
    // braking mode that the next tick's movement step will use.
    auto tick = [&](double* travelled) {
        PlayerThrustRule(player, nullptr);
        PlayerMovementStep(player, nullptr);
        // The ship-movement task moves the player by the velocity relative to the still ship.
        const double step = 0.0001 * (std::abs(b.VelocityX) + std::abs(b.VelocityY) + std::abs(b.VelocityZ));
        *travelled += step;
        DampeningStep(player);
    };
    Travel t{0, 0, 0};
    HeldKeys = {QuorvaneOptions.MoveForward};
    for (int i = 0; i < ticks; i++)
        tick(&t.tap);
    HeldKeys.clear();
    // Clearing HeldKeys alone does not run the key-release handler, so the flag is dropped by
    // hand. DampeningStep brakes only a player whose jets are off; with the flag still set the
    // player would coast on.
    player->JetsFiring = 0;
    // The cap keeps a dampening failure from hanging the test. The loop then ends with Speed above
    // zero, which the caller's last check reports.
    while (b.Speed != 0 && t.ticks < 10000) {
        tick(&t.stop);
        t.ticks++;
    }
    return t;
}

TEST_F(MovementTest, FineJetsTapAndDampeningStopWithinABlock) {
    Look(0.0f, 90.0f);
    // The limits sit close above the worked distances. Six full ticks at 85 give velocities 85,
    // 170 up to 510, in sum 1785, which is 0.1785 blocks. With fine jets 21.25 is cut to 21 when
    // it becomes an integer velocity, so six ticks sum to 441, or 0.044 blocks.
    struct Case {
        const char* name;
        uint8_t fine;
        int ticks;
        double maxTap, maxStop;
    } cases[] = {
        {"full jets, 0.2 s tap", 0, 6, 0.2, 0.2},  {"full jets, 0.5 s press", 0, 15, 1.1, 0.8},
        {"full jets, 1 s press", 0, 30, 4.0, 3.0}, {"fine jets, 0.2 s tap", 1, 6, 0.05, 0.02},
        {"fine jets, 1 s press", 1, 30, 1.0, 0.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InitializePlayer(&player_);
        Look(0.0f, 90.0f);
        // The braking mode is a global and not part of Player, so initializing the player again
        // does not clear it.
        CurrentlyBraking = 0;
        QuorvaneOptions.InertialDampening = 1.0f;
        QuorvaneOptions.FineJetsOn = c.fine;
        const Travel t = TapForward(&player_, c.ticks);
        std::printf("%s: %.3f blocks while held, %.3f more to rest in %d ticks\n", c.name, t.tap, t.stop,
                    t.ticks);
        // Without this check a player who never moved would pass both upper limits.
        EXPECT_GT(t.tap, 0.0);
        EXPECT_LT(t.tap, c.maxTap);
        EXPECT_LT(t.stop, c.maxStop);
        EXPECT_EQ(player_.Being.Speed, 0) << "dampening brings the coasting player to rest";
    }
    QuorvaneOptions.FineJetsOn = 0;
}

TEST_F(MovementTest, ForwardThrustAddsTheAccelerationAlongTheForwardVector) {
    Look(0.0f, 90.0f); // forward vector (1, 0, 0)
    HeldKeys = {QuorvaneOptions.MoveForward, KeyLShift};
    // Neither the thrust vector nor the acceleration is cleared between the two rounds. The second
    // round expects 40 and not 160, which shows that PlayerThrustRule starts its sum afresh on
    // each call.
    for (uint16_t power : {uint16_t{32000}, uint16_t{1}}) {
        player_.Being.PowerReserve = power;
        player_.JetsFiring = 0;
        PlayerThrustRule(&player_, nullptr);
        const float expected = power == 1 ? 40.0f : 120.0f;
        EXPECT_NEAR(TempPlayerSpeed[0], expected, 1e-3);
        EXPECT_NEAR(TempPlayerSpeed[1], 0.0f, 1e-3);
        EXPECT_NEAR(TempPlayerSpeed[2], 0.0f, 1e-3);
        EXPECT_FLOAT_EQ(TempPlayerAccel, expected);
        EXPECT_EQ(player_.JetsFiring, 1);
    }
}

// Each held key adds its full acceleration; the 85 is not shared between them. Backward and up are
// at right angles, so together they push with about 85 * 1.414 = 120.
TEST_F(MovementTest, TwoMovementKeysAddBothVectors) {
    Look(30.0f, -45.0f);
    HeldKeys = {QuorvaneOptions.MoveBackward, QuorvaneOptions.MoveUp};
    PlayerThrustRule(&player_, nullptr);
    float back[3], up[3];
    // MovementDirection takes the fixed name of a movement, whereas HeldKeys holds the key that
    // the options bind to it.
    MovementDirection(MoveBackwardKey, player_.Being, back);
    MovementDirection(MoveUpKey, player_.Being, up);
    for (int axis = 0; axis < 3; axis++)
        EXPECT_NEAR(TempPlayerSpeed[axis], 85.0f * (back[axis] + up[axis]), 1e-3) << axis;
    // Backward is the negative of forward; up is -(SinYaw SinPitch, CosPitch, CosYaw SinPitch).
    EXPECT_NEAR(back[1], player_.Being.SinPitch, 1e-6);
    EXPECT_NEAR(up[1], -player_.Being.CosPitch, 1e-6);
}

TEST_F(MovementTest, EachJetKeyMovesThePlayerWhereItSaysOnTheScreen) {
    // The view looks along L and its top is the way L turns when the pitch rises; its right is
    // L x top. One tick of thrust gives a velocity, and positions move by minus the velocity.
    const float looks[][2] = {{0.0f, 0.0f}, {30.0f, -45.0f}, {-60.0f, 120.0f}, {10.0f, 179.0f}};
    struct Key {
        const char* name;
        int32_t Options::*binding;
        int view;   // 0 look, 1 top, 2 right
        float sign; // +1 along it, -1 against it
    } keys[] = {{"forward", &Options::MoveForward, 0, 1}, {"backward", &Options::MoveBackward, 0, -1},
                {"up", &Options::MoveUp, 1, 1},           {"down", &Options::MoveDown, 1, -1},
                {"left", &Options::MoveLeft, 2, -1},      {"right", &Options::MoveRight, 2, 1}};
    // The look direction is worked out here from the angles alone, apart from MovementDirection,
    // so a wrong sign there cannot cancel out. At pitch 0 and yaw 0 it is (0, 0, -1), while
    // forward thrust is +z: the opposite sign is what the minus on the velocity below accounts
    // for.
    auto lookAt = [](float pitch, float yaw, float out[3]) {
        const float p = pitch * 0.017453292f, y = yaw * 0.017453292f;
        out[0] = -std::sin(y) * std::cos(p), out[1] = std::sin(p), out[2] = -std::cos(y) * std::cos(p);
    };
    for (const auto& look : looks) {
        float view[3][3], higher[3];
        lookAt(look[0], look[1], view[0]);
        // One degree more pitch gives the top direction as a small difference. Its length is only
        // about 0.017, and the right vector inherits that, which is why the final comparison
        // divides by the length of the view vector.
        lookAt(look[0] + 1.0f, look[1], higher);
        for (int a = 0; a < 3; a++)
            view[1][a] = higher[a] - view[0][a];
        for (int a = 0; a < 3; a++)
            view[2][a] =
                view[0][(a + 1) % 3] * view[1][(a + 2) % 3] - view[0][(a + 2) % 3] * view[1][(a + 1) % 3];
        for (const Key& k : keys) {
            SCOPED_TRACE(testing::Message() << k.name << " at pitch " << look[0] << " yaw " << look[1]);
            Look(look[0], look[1]);
            // Starting from rest makes the velocity after the step the work of this one key;
            // otherwise the previous key's thrust would still be in it.
            SetVelocity(0, 0, 0);
            HeldKeys = {QuorvaneOptions.*k.binding};
            PlayerThrustRule(&player_, nullptr);
            PlayerMovementStep(&player_, nullptr);
            const float moved[3] = {-static_cast<float>(player_.Being.VelocityX),
                                    -static_cast<float>(player_.Being.VelocityY),
                                    -static_cast<float>(player_.Being.VelocityZ)};
            float along = 0, length = 0, scale = 0;
            for (int a = 0; a < 3; a++) {
                along += moved[a] * view[k.view][a];
                length += moved[a] * moved[a];
                scale += view[k.view][a] * view[k.view][a];
            }
            // This has to stop the test before the division below, where a zero length would give
            // 0 / 0.
            ASSERT_GT(length, 0.0f) << "the key gave no velocity";
            // The quotient is the cosine of the angle between the movement and the expected screen
            // direction. Above 0.99 means within about 8 degrees, which leaves room for velocities
            // cut to integers and for the one-degree difference used for the top.
            EXPECT_GT(k.sign * along / std::sqrt(length * scale), 0.99f);
        }
    }
}

TEST_F(MovementTest, NoJetThrustWithoutJetReserve) {
    // A reserve of 1 already counts as empty, as it does for the Stop brake.
    player_.Being.JetReserve = 1;
    // A leftover acceleration has to be cleared even when no thrust is given, because the jet
    // sounds take their volume from it.
    TempPlayerAccel = 50.0f;
    HeldKeys = {QuorvaneOptions.MoveForward};
    PlayerThrustRule(&player_, nullptr);
    EXPECT_EQ(TempPlayerSpeed[2], 0.0f);
    EXPECT_EQ(TempPlayerAccel, 0.0f);
    EXPECT_EQ(player_.JetsFiring, 0);
}

TEST_F(MovementTest, MovementStepRefusesATickThatWouldReachMaxSpeed) {
    // The limit is tested against the speed the tick would lead to, and that speed must stay below
    // it. A refused tick is dropped whole, not trimmed to fit, and zero switches the limit off.
    struct Case {
        uint32_t maxSpeed;
        int32_t velocity;
        float thrust;
        bool applied;
    } cases[] = {
        {0, 2000000000, 100000.0f, true}, // no limit
        {1000, 900, 99.0f, true},         // 999
        {1000, 900, 100.0f, false},       // exactly 1000
        {1000, 1500, -100.0f, false},     // 1400 would slow down, and is refused too
        {1000, 1500, -600.0f, true},      // 900
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.maxSpeed << " " << c.velocity << " " << c.thrust);
        QuorvaneOptions.MaxSpeed = c.maxSpeed;
        SetVelocity(c.velocity, 0, 0);
        TempPlayerSpeed[0] = c.thrust;
        PlayerMovementStep(&player_, nullptr);
        if (c.applied) {
            // The sum is made in float and then cut to an integer, as the movement step does. At
            // two billion a float moves in steps of 128, so adding 100000 gives 2000099968; an
            // integer sum would expect 2000100000 and fail.
            const int32_t expected = static_cast<int32_t>(static_cast<float>(c.velocity) + c.thrust);
            EXPECT_EQ(player_.Being.VelocityX, expected);
            EXPECT_EQ(player_.Being.Speed, std::abs(expected));
            EXPECT_EQ(TempPlayerSpeed[0], 0.0f);
        } else {
            EXPECT_EQ(player_.Being.VelocityX, c.velocity);
            // A refused tick leaves its thrust in place, while an applied one uses it up.
            // PlayerThrustRule is what replaces the leftover on the next tick.
            EXPECT_EQ(TempPlayerSpeed[0], c.thrust);
        }
    }
}

TEST_F(MovementTest, BrakingSnapsToTheShipOrStepsTowardsIt) {
    // The rate of 120 is shared among the axes by their part of the relative total. For (-3000, 0,
    // 4000) the total is 7000, so x loses 3000 * 120 / 7000 = 51.4 and z loses 68.6, and the
    // results are cut towards zero to -2948 and 3931. A total at or below the rate takes the
    // ship's velocity at once.
    struct Case {
        int32_t player[3];
        int32_t ship[3];
        bool rest;
        int32_t after[3];
    } cases[] = {
        {{100, 0, 0}, {0, 0, 0}, true, {0, 0, 0}},
        {{1000, 0, 0}, {0, 0, 0}, false, {880, 0, 0}},
        {{1050, 0, 0}, {50, 0, 0}, false, {930, 0, 0}}, // relative (1000, 0, 0)
        {{1000, 50, 0}, {0, 0, 0}, false, {885, 0, 0}}, // a slow axis takes the ship's velocity
        {{-3000, 0, 4000}, {0, 0, 0}, false, {-2948, 0, 3931}},
        {{170, -50, 0}, {50, 0, 0}, false, {85, 0, 0}}, // relative total 170, just above the rate
        {{50, 60, 10}, {0, 0, 0}, true, {0, 0, 0}},     // total 120: not above the rate
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.player[0] << " " << c.player[1] << " " << c.player[2]);
        SetVelocity(c.player[0], c.player[1], c.player[2]);
        const bool rest = BrakePlayer(&player_, c.ship[0], c.ship[1], c.ship[2], 120.0f);
        EXPECT_EQ(rest, c.rest);
        EXPECT_EQ(player_.Being.VelocityX, c.after[0]);
        EXPECT_EQ(player_.Being.VelocityY, c.after[1]);
        EXPECT_EQ(player_.Being.VelocityZ, c.after[2]);
        if (!rest) {
            // Speed is taken from the absolute velocity, not the one relative to the ship: the
            // case beside a ship moving at 50 ends with 930 and not 880.
            EXPECT_EQ(player_.Being.Speed,
                      std::abs(c.after[0]) + std::abs(c.after[1]) + std::abs(c.after[2]));
        }
    }
}

TEST_F(MovementTest, MovementStepBrakesOnlyWhenFreeAndPowered) {
    tiny::FixtureShip ship;
    ship.ship.VelocityX = 30;
    // Mode 2 is the brake that HoldOnRule sets for the Stop key, and mode 1 is the one
    // DampeningStep sets for a coasting player. In mode 1 the dampening option scales the rate, so
    // 0.5 takes off 60 per step instead of 120.
    struct Case {
        uint8_t braking;
        float dampening;
        bool holding;
        uint16_t power;
        int32_t after;
        uint8_t brakingAfter;
    } cases[] = {
        {2, 1.0f, false, 32000, 1000 - 120, 2}, // relative 970: 1000 - 970 * 120 / 970
        {1, 0.5f, false, 32000, 1000 - 60, 1},  // dampening at half rate
        {2, 1.0f, true, 32000, 1000, 2},        // holding on: no braking
        {2, 1.0f, false, 1, 1000, 2},           // no power
        {0, 1.0f, false, 32000, 1000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.braking) << " " << c.dampening << " " << c.holding);
        CurrentlyBraking = c.braking;
        QuorvaneOptions.InertialDampening = c.dampening;
        player_.Being.PowerReserve = c.power;
        player_.Being.BeingFlags = static_cast<uint8_t>(c.holding ? HoldingOnBit : 0);
        SetVelocity(1000, 0, 0);
        PlayerMovementStep(&player_, &ship.ship);
        EXPECT_EQ(player_.Being.VelocityX, c.after);
        EXPECT_EQ(CurrentlyBraking, c.brakingAfter);
    }
    // Coming to rest ends the braking.
    CurrentlyBraking = 2;
    player_.Being.BeingFlags = 0;
    player_.Being.PowerReserve = 32000;
    // Relative to the ship this is 70, below the rate of 120, so one step is enough. Rest means
    // matching the ship, hence a final velocity of 30 and not 0.
    SetVelocity(100, 0, 0);
    PlayerMovementStep(&player_, &ship.ship);
    EXPECT_EQ(player_.Being.VelocityX, 30);
    EXPECT_EQ(CurrentlyBraking, 0);
}

// What StopRightThere prints for v, worked out from the same seed as it uses.
std::string ExpectedImpact(float v, bool suitWorn, bool* punctured) {
    // The seed must be formed in the same float arithmetic as in StopRightThere, rounding
    // included, or the two random sequences part. Going through a signed 64-bit integer keeps the
    // conversion to unsigned defined if the sum is negative.
    srand(
        static_cast<unsigned>(static_cast<int64_t>(std::trunc(static_cast<float>(std::time(nullptr)) + v))));
    const float magnitude = std::fabs(v);
    // A velocity of 20000 comes to 6.12 G and 13000 to 3.98 G. The 4.1 G threshold therefore lies
    // near 13393, and slower impacts print nothing and draw no random number.
    const float g = magnitude * 0.00030612244f;
    *punctured = false;
    if (!(g > 4.1f)) return "";
    // The first draw divides the damage by 1 to 4 after doubling it. At 20000 the last factor is
    // 12.49, so the possible results are 24, 12, 8 and 6.
    int damage = static_cast<int>((2.0 / (rand() % 4 + 1)) * (magnitude * 0.0012244898f - 12.0f));
    // The cap also protects the puncture draw below: at 200 its modulus is 201 - 200 = 1, and
    // anything higher would reach zero.
    if (damage > 200) damage = 200;
    if (damage < 1) return "";
    char line[128];
    snprintf(line, sizeof line, "Ouch! %f G Impact for %i damage! \n", g, damage);
    std::string out = line;
    // This is the second draw and has to stay after the damage draw. At 24 damage 30 of 177
    // remainders puncture the suit; from 171 upwards the modulus is 30 or less, so the puncture is
    // certain.
    if (suitWorn && damage >= 4 && rand() % (201 - damage) <= 29) {
        *punctured = true;
        out += "Oh no! Suit Puncture! \n";
    }
    return out;
}

TEST_F(MovementTest, ImpactsPrintTheirDamageAndMayPunctureTheSuit) {
    for (float v : {10000.0f, -13000.0f, 20000.0f, -20000.0f, 31000.0f, 200000.0f}) {
        for (bool suit : {true, false}) {
            SCOPED_TRACE(testing::Message() << "v " << v << " suit " << suit);
            std::string printed, expected;
            bool punctured = false;
            // Retry when the clock's second turned during the call (the seed uses it).
            for (int attempt = 0; attempt < 3; attempt++) {
                // The flags are written again on every attempt, so a puncture from an attempt that
                // was thrown away does not stay set.
                player_.Being.BeingFlags = static_cast<uint8_t>(suit ? SuitWornBit : 0);
                const time_t before = std::time(nullptr);
                printed = Printed([&] { EXPECT_EQ(StopRightThere(&player_, v), 0); });
                if (std::time(nullptr) != before) continue;
                expected = ExpectedImpact(v, suit, &punctured);
                break;
            }
            EXPECT_EQ(printed, expected);
            EXPECT_EQ((player_.Being.BeingFlags & SuitPuncturedBit) != 0, punctured);
            // This check does not depend on ExpectedImpact, so an error shared by the helper and
            // the code would still show for impacts below the threshold.
            if (std::fabs(v) <= 13000.0f) {
                EXPECT_EQ(printed, "");
            }
        }
    }
}

TEST_F(MovementTest, ImpactOfTwentyThousandDoesOneOfFourDamages) {
    const std::string printed = Printed([&] { StopRightThere(&player_, 20000.0f); });
    // rfind with position 0 tests for a prefix, so a suit-puncture line may follow without failing
    // the match. The four texts are the results for the divisors 1 to 4.
    const bool known = printed.rfind("Ouch! 6.122449 G Impact for 24 damage! \n", 0) == 0 ||
                       printed.rfind("Ouch! 6.122449 G Impact for 12 damage! \n", 0) == 0 ||
                       printed.rfind("Ouch! 6.122449 G Impact for 8 damage! \n", 0) == 0 ||
                       printed.rfind("Ouch! 6.122449 G Impact for 6 damage! \n", 0) == 0;
    EXPECT_TRUE(known) << printed;
}

TEST_F(MovementTest, JumpPowerLooksForASurfaceAlongTheKeysDirection) {
    tiny::Catalogue catalogue;
    // Forward (yaw 0, pitch 0) is +z: the probe looks behind the look direction.
    struct Case {
        const char* name;
        std::vector<std::array<int, 3>> blocks; // offsets from the player's cell
        // A surface found by the probe gives 0.8. Otherwise the neighbouring blocks count, at
        // 333.33334 each up to the three tried here, while five of them leave only 0.2. The five
        // leave out the +z neighbour, since that one lies on the probe's own line.
        float power;
    } cases[] = {
        {"open space", {}, 0.0f},
        {"a block 2 cells ahead", {{0, 0, 2}}, 0.8f},
        {"a block 3 cells ahead (3.125 reaches 5053.625)", {{0, 0, 3}}, 0.8f},
        {"a block 4 cells ahead is out of reach", {{0, 0, 4}}, 0.0f},
        {"one neighbour beside", {{1, 0, 0}}, 333.33334f},
        {"three neighbours beside", {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}}, 3 * 333.33334f},
        {"five neighbours beside", {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, -1}}, 0.2f},
        {"the player's own cell", {{0, 0, 0}}, 0.8f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new ship for each case keeps the blocks of earlier cases from counting as surfaces or
        // neighbours.
        tiny::FixtureShip ship;
        for (const auto& o : c.blocks)
            ship.Put(static_cast<uint16_t>(5050 + o[0]), static_cast<uint16_t>(5050 + o[1]),
                     static_cast<uint16_t>(5050 + o[2]));
        EXPECT_FLOAT_EQ(FindJumpPower(MoveForwardKey, player_, &ship.ship), c.power);
    }
}

TEST_F(MovementTest, JumpModePushesOffAndLetsGo) {
    tiny::Catalogue catalogue;
    tiny::FixtureShip ship;
    ship.Put(5050, 5050, 5052); // behind the player along forward (+z)
    ship.Put(5051, 5050, 5050); // one neighbour: the down key finds 333.33334
    player_.JumpMode = 1;
    player_.Being.BeingFlags |= HoldingOnBit;
    HeldKeys = {QuorvaneOptions.MoveForward, QuorvaneOptions.MoveDown};
    // Each key is probed on its own. Forward reaches the block two cells away and gets 0.8
    // although there is also a neighbour; down finds nothing along +y and falls back to the single
    // neighbour. Unlike jet thrust, a jump leaves JetsFiring at 0.
    PlayerThrustRule(&player_, &ship.ship);
    EXPECT_FALSE(Holding());
    EXPECT_EQ(player_.JetsFiring, 0);
    // Forward (0, 0, 1) x 0.8 and down (0, 1, 0) x 333.33334 (the player goes the other way); the
    // later key sets TempPlayerAccel.
    EXPECT_NEAR(TempPlayerSpeed[0], 0.0f, 1e-4);
    EXPECT_NEAR(TempPlayerSpeed[1], 333.33334f, 1e-3);
    EXPECT_NEAR(TempPlayerSpeed[2], 0.8f, 1e-4);
    EXPECT_FLOAT_EQ(TempPlayerAccel, 333.33334f);
}

TEST_F(MovementTest, FarOutsideTheShipNothingIsLookedUpOrLogged) {
    tiny::Catalogue catalogue;
    tiny::FixtureShip ship;
    ship.Put(5050, 5050, 5050);
    // The values cover both signs, a position at the edge and one too large for a 32-bit integer.
    // A range check therefore has to be made on the float, before it is turned into a cell number.
    for (float far : {-200000.0f, 12000.0f, 9999.9f, 3.0e9f}) {
        player_.Being.ShipRelX = far;
        player_.Being.ShipRelY = Middle;
        player_.Being.ShipRelZ = -far;
        EXPECT_EQ(FindJumpPower(MoveLeftKey, player_, &ship.ship), 0.0f);
        // Stop sends the call through the search for something to hold, a second path that looks
        // at cells around the player, besides FindJumpPower above.
        HeldKeys = {QuorvaneOptions.Stop};
        SetVelocity(100, 0, 0);
        PlayerThrustRule(&player_, &ship.ship);
        EXPECT_FALSE(Holding());
    }
    // The absence of the message shows that positions were rejected before the ship was asked.
    // Checking only the returned power would miss a lookup that fails but still logs on every
    // tick.
    const std::string log = ReadFile("errors.txt");
    EXPECT_EQ(log.find("outside bounds"), std::string::npos) << log;
}

TEST_F(MovementTest, HoldingStopNextToAWallGrabsTheShip) {
    tiny::Catalogue catalogue;
    // These are the six cells that share a face with the player's, and the player's own cell; any
    // one of them is enough to hold on to.
    const int offsets[][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}, {0, 0, 0}};
    for (const auto& o : offsets) {
        SCOPED_TRACE(testing::Message() << o[0] << " " << o[1] << " " << o[2]);
        tiny::FixtureShip ship;
        ship.ship.VelocityY = -7;
        ship.Put(static_cast<uint16_t>(5050 + o[0]), static_cast<uint16_t>(5050 + o[1]),
                 static_cast<uint16_t>(5050 + o[2]));
        player_.Being.BeingFlags = SuitWornBit;
        // At 3000 the grab is an impact of 0.92 G, well under the 4.1 G at which damage is
        // printed, so the empty output below is expected even though the player is stopped dead.
        SetVelocity(3000, 0, 0);
        CurrentlyBraking = 1;
        SoundCalls.clear();
        HeldKeys = {QuorvaneOptions.Stop, QuorvaneOptions.MoveForward};
        const std::string printed = Printed([&] { PlayerThrustRule(&player_, &ship.ship); });
        EXPECT_EQ(printed, ""); // 0.92 G
        EXPECT_TRUE(Holding());
        EXPECT_EQ(CurrentlyBraking, 0);
        EXPECT_EQ(player_.Being.VelocityX, 0);
        EXPECT_EQ(player_.Being.VelocityY, -7);
        EXPECT_EQ(TempPlayerSpeed[2], 0.0f); // no thrust while Stop is held
        ASSERT_EQ(SoundCalls.size(), 1u);
        EXPECT_EQ(SoundCalls[0], (SoundCall{"PlaySoundInternal", GrabSound, 16.0f, 0.5f}));
        // Already holding on: nothing more happens.
        SoundCalls.clear();
        // The new velocity shows whether the rule acts again. If it did, it would go back to 0,
        // and the grab sound would repeat on every tick while Stop is held.
        SetVelocity(500, 0, 0);
        HoldOnRule(&player_, &ship.ship);
        EXPECT_EQ(player_.Being.VelocityX, 500);
        EXPECT_TRUE(SoundCalls.empty());
    }
}

TEST_F(MovementTest, HoldingStopInOpenSpaceBrakes) {
    tiny::Catalogue catalogue;
    tiny::FixtureShip ship;
    // With nothing to hold, the Stop brake needs three things: some speed, jet reserve and jump
    // mode off. Here 25000 itself already counts as too fast, whereas DampeningStep sets the flag
    // for a jetting player only above it.
    struct Case {
        int32_t speed;
        bool jumpMode;
        uint16_t jetReserve;
        uint8_t braking;
        bool tooFast;
    } cases[] = {
        {25000, false, 30000, 2, true}, {24999, false, 30000, 2, false}, {0, false, 30000, 0, false},
        {5000, true, 30000, 0, false},  {5000, false, 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.speed << " " << c.jumpMode << " " << c.jetReserve);
        CurrentlyBraking = 0;
        // The flag starts as the opposite of what is expected, so both setting and clearing it
        // must really happen for the check to pass.
        player_.Reticle.ReticleFlags = static_cast<uint16_t>(c.tooFast ? 0 : TooFastBit);
        player_.JumpMode = c.jumpMode;
        player_.Being.JetReserve = c.jetReserve;
        SetVelocity(c.speed, 0, 0);
        TempPlayerAccel = 90.0f;
        SoundCalls.clear();
        HoldOnRule(&player_, &ship.ship);
        EXPECT_FALSE(Holding());
        EXPECT_EQ(CurrentlyBraking, c.braking);
        if (c.braking == 2) {
            EXPECT_EQ(TooFast(), c.tooFast);
            ASSERT_EQ(SoundCalls.size(), 1u);
            EXPECT_EQ(SoundCalls[0].function, "AdjustVolume");
            EXPECT_EQ(SoundCalls[0].slot, JetStartSound);
            // The volume is the acceleration divided by 180, so 90 gives 0.5.
            EXPECT_FLOAT_EQ(SoundCalls[0].volume, 90.0f * 0.0055555557f);
        } else {
            EXPECT_TRUE(SoundCalls.empty());
        }
    }
}

TEST_F(MovementTest, ReleasingStopLetsGoAndEndsTheStopBrake) {
    // Letting go with a movement key down turns on jump mode, which makes the next thrust a push
    // off the surface. When the player was not holding on, only mode 2 is ended; mode 1 belongs to
    // the dampening and is left running.
    struct Case {
        bool holding;
        bool movementKeyHeld;
        uint8_t braking;
        bool jumpMode;
        uint8_t brakingAfter;
        bool sound;
    } cases[] = {
        {true, true, 0, true, 0, true},
        {true, false, 0, false, 0, true},
        {false, true, 2, false, 0, false},
        {false, false, 1, false, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.holding << " " << c.movementKeyHeld << " " << int(c.braking));
        player_.Being.BeingFlags = static_cast<uint8_t>(SuitWornBit | (c.holding ? HoldingOnBit : 0));
        player_.JumpMode = 0;
        CurrentlyBraking = c.braking;
        HeldKeys.clear();
        if (c.movementKeyHeld) HeldKeys.insert(QuorvaneOptions.MoveLeft);
        SoundCalls.clear();
        StopKeyReleased(&player_);
        EXPECT_FALSE(Holding());
        EXPECT_EQ(player_.JumpMode, c.jumpMode);
        EXPECT_EQ(CurrentlyBraking, c.brakingAfter);
        if (c.sound) {
            ASSERT_EQ(SoundCalls.size(), 1u);
            EXPECT_EQ(SoundCalls[0], (SoundCall{"PlaySoundInternal", GrabSound, 14.0f, 0.5f}));
        } else {
            EXPECT_TRUE(SoundCalls.empty());
        }
    }
}

TEST_F(MovementTest, MovementKeysStartAndStopTheJets) {
    MovementKeyPressed(&player_);
    EXPECT_EQ(player_.JetsFiring, 1);
    // Releasing a movement key ends the jump as well as the jets, so a later press starts the jets
    // and not another push.
    player_.JumpMode = 1;
    MovementKeyReleased(&player_);
    EXPECT_EQ(player_.JetsFiring, 0);
    EXPECT_EQ(player_.JumpMode, 0);
    HeldKeys = {QuorvaneOptions.Stop};
    MovementKeyPressed(&player_);
    EXPECT_EQ(player_.JetsFiring, 0);
    HeldKeys.clear();
    UIMode = UIModeScreen;
    MovementKeyPressed(&player_);
    EXPECT_EQ(player_.JetsFiring, 0);
    UIMode = UIModePlay;
}

TEST_F(MovementTest, JetSoundsStartRunAndStop) {
    player_.JetsFiring = 1;
    TempPlayerAccel = 90.0f;
    // The states run from 0 (silent) to 1 (start sound), 2 (loop), 4 (stop wanted) and back to 0.
    // Entering state 1 sets the timer half a second ahead, here to 10.5, and a volume of 90 / 180
    // = 0.5 goes to all three sounds.
    JetSoundStep(&player_, 10.0, 10.0);
    EXPECT_EQ(JetSoundStatus, 1);
    EXPECT_DOUBLE_EQ(JetSoundTimer, 10.5);
    std::vector<SoundCall> start = {{"AdjustVolume", 45, 0.0f, 0.5f},
                                    {"AdjustVolume", 46, 0.0f, 0.5f},
                                    {"AdjustVolume", 47, 0.0f, 0.5f},
                                    {"PlaySoundSimple", 45, 0.0f, 0.0f}};
    EXPECT_EQ(SoundCalls, start);

    SoundCalls.clear();
    JetSoundStep(&player_, 10.6, 10.61); // past the start sound: the loop runs
    EXPECT_EQ(JetSoundStatus, 2);
    ASSERT_EQ(SoundCalls.size(), 5u);
    EXPECT_EQ(SoundCalls[3], (SoundCall{"StopSound", 45, 0.0f, 0.0f}));
    EXPECT_EQ(SoundCalls[4], (SoundCall{"PlaySoundSimple", 46, 0.0f, 0.0f}));

    player_.JetsFiring = 0;
    SoundCalls.clear();
    JetSoundStep(&player_, 10.7, 10.71);
    EXPECT_EQ(JetSoundStatus, 4);
    // The timer is put 0.2 s into the past, so the next step finds it already run out and plays
    // the stop sound without a wait. It is taken from the second time argument: 10.71 and not
    // 10.7.
    EXPECT_DOUBLE_EQ(JetSoundTimer, 10.71 - 0.2);
    EXPECT_TRUE(SoundCalls.empty());

    JetSoundStep(&player_, 10.74, 10.75);
    EXPECT_EQ(JetSoundStatus, 0);
    EXPECT_EQ(JetSoundTimer, 0.0);
    std::vector<SoundCall> stop = {{"StopSound", 45, 0.0f, 0.0f},
                                   {"StopSound", 46, 0.0f, 0.0f},
                                   {"StopSound", 47, 0.0f, 0.0f},
                                   {"PlaySoundSimple", 47, 0.0f, 0.0f}};
    EXPECT_EQ(SoundCalls, stop);
}

TEST_F(MovementTest, ReleasingTheJetsDuringTheStartSoundPlaysTheStopSoundNext) {
    player_.JetsFiring = 1;
    JetSoundStep(&player_, 5.0, 5.0);
    ASSERT_EQ(JetSoundStatus, 1);
    player_.JetsFiring = 0;
    // The start sound would run until 5.5, but the release does not wait for that: state 1 goes
    // straight to 4 and the loop sound is skipped.
    JetSoundStep(&player_, 5.033, 5.034);
    EXPECT_EQ(JetSoundStatus, 4);
    SoundCalls.clear();
    JetSoundStep(&player_, 5.066, 5.067);
    EXPECT_EQ(JetSoundStatus, 0);
    ASSERT_FALSE(SoundCalls.empty());
    EXPECT_EQ(SoundCalls.back(), (SoundCall{"PlaySoundSimple", JetStopSound, 0.0f, 0.0f}));
}

TEST_F(MovementTest, BrakingWhileMovingSoundsTheJets) {
    CurrentlyBraking = 1;
    SetVelocity(0, 0, 0);
    JetSoundStep(&player_, 1.0, 1.0);
    EXPECT_EQ(JetSoundStatus, 0); // at rest: silent
    SetVelocity(400, 0, 0);
    JetSoundStep(&player_, 1.0, 1.0);
    EXPECT_EQ(JetSoundStatus, 1);
    // With the jets on, the same start makes four calls, three of them for volume. Braking alone
    // leaves the volumes as they are, which fits HoldOnRule setting the start sound's volume
    // itself.
    ASSERT_EQ(SoundCalls.size(), 1u); // no volume change without the jets
    EXPECT_EQ(SoundCalls[0], (SoundCall{"PlaySoundSimple", JetStartSound, 0.0f, 0.0f}));
}

TEST_F(MovementTest, DampeningAndTooFast) {
    // The too-fast flag depends on how the player moves: with jets on, a speed above 25000 sets it
    // and 25000 or less clears it; while coasting it is cleared below 25000 and otherwise left
    // alone. Coasting without dampening, power or speed changes neither the flag nor the braking.
    struct Case {
        bool jetting;
        uint8_t ui;
        float dampening;
        uint16_t power;
        int32_t speed;
        bool tooFastBefore;
        uint8_t brakingAfter;
        bool tooFastAfter;
    } cases[] = {
        {true, 0, 1.0f, 32000, 25000, true, 0, false},  // jetting at 25000: cleared
        {true, 0, 1.0f, 32000, 25001, false, 0, true},  // jetting above: set
        {true, 1, 1.0f, 32000, 25001, false, 2, false}, // a screen open: nothing
        {false, 0, 1.0f, 32000, 25000, true, 1, true},  // coasting at 25000: unchanged
        {false, 0, 1.0f, 32000, 24999, true, 1, false}, // coasting below: cleared
        {false, 0, 0.0f, 32000, 5000, true, 2, true},   // no dampening
        {false, 0, 1.0f, 1, 5000, true, 2, true},       // no power
        {false, 0, 1.0f, 32000, 0, true, 2, true},      // at rest
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.jetting << " " << int(c.ui) << " " << c.speed);
        player_.JetsFiring = c.jetting;
        UIMode = static_cast<UIModeKind>(c.ui);
        QuorvaneOptions.InertialDampening = c.dampening;
        player_.Being.PowerReserve = c.power;
        player_.Being.Speed = c.speed;
        player_.Reticle.ReticleFlags = static_cast<uint16_t>(c.tooFastBefore ? TooFastBit : 0);
        // Starting from 2 separates the outcomes: jetting writes 0, coasting with dampening writes
        // 1, and a 2 that is still there means the step left the braking alone.
        CurrentlyBraking = 2;
        DampeningStep(&player_);
        EXPECT_EQ(CurrentlyBraking, c.brakingAfter);
        EXPECT_EQ(TooFast(), c.tooFastAfter);
    }
    UIMode = UIModePlay;
}

TEST_F(MovementTest, DamagePlayerChangesNothing) {
    const Player before = player_;
    DamagePlayer(&player_);
    // The comparison covers the bytes of Being only; members of Player outside it, such as
    // JetsFiring and JumpMode, are not checked.
    EXPECT_EQ(std::memcmp(&before.Being, &player_.Being, sizeof(Being)), 0);
}

} // namespace
