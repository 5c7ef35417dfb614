// The player's movement rules; see movement.h.
#include "player/movement.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "core/options.h"
#include "core/util.h"
#include "player/keys.h"
#include "render/window.h"

// Turns held keys into changes of the player's velocity, with the braking, jet sounds and impact
// reports that go with them. In a tick PlayerThrustRule comes first and gathers thrust in
// TempPlayerSpeed or hands over to HoldOnRule; PlayerMovementStep then adds that thrust to the
// velocity and brakes. CurrentlyBraking links the rules: 0 is no braking, 1 the dampening started
// by DampeningStep, 2 the Stop key's brake. HoldingOnBit, JumpMode and JetsFiring carry the key
// handlers' decisions over to later ticks.
PlayerSoundHooks PlayerSounds{};

namespace {

PlayerKeyQuery KeyQuery = nullptr;
// Keys taken by another use (SetKeyTaken), read by the movement task while the input handlers set them.
std::atomic<bool> KeyTaken[512];

// The seven cells the player touches: the six neighbours of the player's cell, then the cell itself.
constexpr int TouchOffsets[7][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0},
                                    {0, 0, 1}, {0, 0, -1}, {0, 0, 0}};

// Casting a NaN or an out-of-range double to an integer is undefined in C++, so NaN becomes 0 and
// the ends are clamped before the cast, which drops the fraction towards zero.
int32_t SaturateInt32(double value) {
    if (value != value) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// Adds in 64 bits because three large components overflow 32: three of 2147483647 make 6442450941,
// which is returned as INT32_MAX.
int32_t SumOfMagnitudes(int32_t x, int32_t y, int32_t z) {
    int64_t sum = std::llabs(x) + std::llabs(y) + std::llabs(z);
    return sum > INT32_MAX ? INT32_MAX : static_cast<int32_t>(sum);
}

// The number of blocks among the seven cells the player touches.
int TouchingBlocks(const Being& being, const Ship* ship) {
    // 64-bit coordinates let the offsets be added without wrapping; PlayerCellOccupied does the
    // range check and also answers false for a null ship, so the count is then 0.
    const int64_t cx = GraphicsToArray(being.ShipRelX), cy = GraphicsToArray(being.ShipRelY),
                  cz = GraphicsToArray(being.ShipRelZ);
    int count = 0;
    for (const auto& o : TouchOffsets)
        if (PlayerCellOccupied(cx + o[0], cy + o[1], cz + o[2], ship)) count++;
    return count;
}

bool AnyMovementKeyHeld() {
    for (int k = MoveForwardKey; k <= MoveDownKey; k++)
        if (PlayerKeyHeld(MovementKeyCode(static_cast<MovementKey>(k)))) return true;
    return false;
}

void PlayGrabSound(float pitch) {
    if (PlayerSounds.PlaySoundInternal) PlayerSounds.PlaySoundInternal(GrabSound, pitch, 0.5f);
}

} // namespace

bool PlayerKeyHeld(int32_t key) {
    // The taken mark is tested before either key source, so it also hides keys from a replaced
    // query. Codes outside the table cannot be marked and go straight to the source.
    if (key >= 0 && key < 512 && KeyTaken[key].load(std::memory_order_relaxed)) return false;
    return KeyQuery ? KeyQuery(key) : KeyHeld(key);
}

void SetKeyTaken(int32_t key, bool taken) {
    if (key >= 0 && key < 512) KeyTaken[key].store(taken, std::memory_order_relaxed);
}

bool KeyIsTaken(int32_t key) {
    return key >= 0 && key < 512 && KeyTaken[key].load(std::memory_order_relaxed);
}

void SetPlayerKeyQuery(PlayerKeyQuery query) {
    KeyQuery = query;
}

int32_t MovementKeyCode(MovementKey key) {
    switch (key) {
    case MoveForwardKey:
        return QuorvaneOptions.MoveForward;
    case MoveBackwardKey:
        return QuorvaneOptions.MoveBackward;
    case MoveLeftKey:
        return QuorvaneOptions.MoveLeft;
    case MoveRightKey:
        return QuorvaneOptions.MoveRight;
    case MoveUpKey:
        return QuorvaneOptions.MoveUp;
    case MoveDownKey:
        return QuorvaneOptions.MoveDown;
    }
    return KeyUnknown;
}

void MovementDirection(MovementKey key, const Being& b, float out[3]) {
    float v[3];
    // The enum order matters here: keys come in pairs, key / 2 choosing the axis and an odd key
    // negating it. MoveRightKey is 3, so it takes case 1 and the negated left vector.
    switch (key / 2) {
    case 0: // forward
        v[0] = b.SinYaw * b.CosPitch, v[1] = -b.SinPitch, v[2] = b.CosYaw * b.CosPitch;
        break;
    case 1: // left
        v[0] = b.CosYaw, v[1] = 0.0f, v[2] = -b.SinYaw;
        break;
    default: // up: thrust along a vector moves the player the other way (so forward points
             // behind the view and left to its right), hence this one points down the view
        v[0] = -b.SinYaw * b.SinPitch, v[1] = -b.CosPitch, v[2] = -b.CosYaw * b.SinPitch;
        break;
    }
    const float sign = key % 2 ? -1.0f : 1.0f;
    for (int axis = 0; axis < 3; axis++)
        out[axis] = sign * v[axis];
}

float FindPlayerAccel(const Player& player) {
    const bool shift = PlayerKeyHeld(KeyLShift);
    float accel;
    if (player.Being.PowerReserve < 2)
        accel = shift ? 40.0f : 28.333334f;
    else
        accel = shift ? 120.0f : 85.0f;
    return QuorvaneOptions.FineJetsOn ? accel * FineJetsShare : accel;
}

// The ray is tried first, so the count of touching blocks matters only when no sample hits a
// block. With a clear ray, two touching blocks give about 666.67 and five give 0.2.
float FindJumpPower(MovementKey key, const Player& player, const Ship* ship) {
    const Being& b = player.Being;
    float direction[3];
    MovementDirection(key, b, direction);
    const float p[3] = {b.ShipRelX, b.ShipRelY, b.ShipRelZ};
    int32_t previous[3] = {0, 0, 0};
    for (int sample = 1; sample <= 25; sample++) {
        const float t = 0.125f * static_cast<float>(sample);
        int32_t cell[3];
        for (int axis = 0; axis < 3; axis++)
            cell[axis] = GraphicsToArray(p[axis] + t * direction[axis]);
        // Samples are 0.125 apart, so several in a row often fall in one cell; comparing with the
        // previous cell avoids looking it up again.
        const bool moved = cell[0] != previous[0] || cell[1] != previous[1] || cell[2] != previous[2];
        if (moved && PlayerCellOccupied(cell[0], cell[1], cell[2], ship)) return 0.8f;
        for (int axis = 0; axis < 3; axis++)
            previous[axis] = cell[axis];
    }
    const int count = TouchingBlocks(b, ship);
    if (count == 0) return 0.0f;
    if (count <= 4) return static_cast<float>(count) * 333.33334f;
    return 0.2f;
}

bool BrakePlayer(Player* player, int32_t shipVX, int32_t shipVY, int32_t shipVZ, float rate) {
    Being& b = player->Being;
    int32_t* v[3] = {&b.VelocityX, &b.VelocityY, &b.VelocityZ};
    const int32_t s[3] = {shipVX, shipVY, shipVZ};
    float r[3];
    for (int axis = 0; axis < 3; axis++)
        r[axis] = static_cast<float>(*v[axis]) - static_cast<float>(s[axis]);
    // The distance from the ship's velocity is the sum of the three magnitudes, not the vector's
    // length, and its fraction is dropped.
    const float total = std::trunc(std::fabs(r[0]) + std::fabs(r[1]) + std::fabs(r[2]));
    // A total of 0 is at rest whatever the rate (and is never divided by).
    if (!(total > rate) || total == 0.0f) {
        for (int axis = 0; axis < 3; axis++)
            *v[axis] = s[axis];
        return true;
    }
    // Each component of at least the rate gives up a share of it in proportion to its part of the
    // total; a smaller one takes the ship's value at once. With the ship at rest, rate 120 and
    // velocity (300, -100, 0), the total is 400: 300 loses 90 and becomes 210, -100 becomes 0, and
    // Speed is 210.
    for (int axis = 0; axis < 3; axis++) {
        const float component = static_cast<float>(*v[axis]);
        if (std::fabs(component) >= rate)
            *v[axis] = SaturateInt32(std::trunc(component - r[axis] * rate / total));
        else
            *v[axis] = s[axis];
    }
    b.Speed = SumOfMagnitudes(b.VelocityX, b.VelocityY, b.VelocityZ);
    return false;
}

uint8_t StopRightThere(Player* player, float relativeVelocity) {
    const float seed = static_cast<float>(std::time(nullptr)) + relativeVelocity;
    // The seed goes through a signed 64-bit integer because converting a negative float directly
    // to unsigned is undefined. This reseeds the global rand on each call.
    srand(static_cast<unsigned>(static_cast<int64_t>(std::trunc(seed))));
    const float magnitude = std::fabs(relativeVelocity);
    const float g = magnitude * 0.00030612244f;
    int damage = 0;
    if (g > 4.1f) {
        // The divisor is 1 to 4, so the factor is 2, 1, 0.67 or 0.5. A magnitude of 20000 is about
        // 6.12 G with a base of 12.49, giving a damage of 24, 12, 8 or 6.
        const double factor = 2.0 / (rand() % 4 + 1);
        damage = static_cast<int>(factor * (magnitude * 0.0012244898f - 12.0f));
        if (damage > 200) damage = 200;
    }
    if (damage < 1) return 0;
    printf("Ouch! %f G Impact for %i damage! \n", g, damage);
    if ((player->Being.BeingFlags & SuitWornBit) && damage >= 4) {
        // The cap of 200 keeps this divisor at 1 or more. Higher damage narrows the range and
        // makes a puncture likelier: 12 gives 30 chances in 189, and from 171 up it is certain.
        const int r = rand() % (201 - damage);
        if (r <= 29) {
            ChangeFlags(&player->Being.BeingFlags, 0, SuitPuncturedBit);
            puts("Oh no! Suit Puncture! ");
        }
    }
    fflush(stdout);
    return 0;
}

void DamagePlayer(Player*) {}

void HoldOnRule(Player* player, const Ship* ship) {
    Being& b = player->Being;
    // The rule runs again on each tick the Stop key is held; without this return the grab sound
    // would repeat for as long as the player holds on.
    if (b.BeingFlags & HoldingOnBit) return;
    // A null ship counts no blocks, so the branch can read the ship's velocity without its own
    // check.
    if (TouchingBlocks(b, ship) > 0) {
        CurrentlyBraking = 0;
        const int32_t s[3] = {ship->VelocityX, ship->VelocityY, ship->VelocityZ};
        int32_t* v[3] = {&b.VelocityX, &b.VelocityY, &b.VelocityZ};
        // The impacts must be judged before the velocity is overwritten below, or each difference
        // would be 0. The subtraction is done in 64 bits so that opposite extremes do not
        // overflow.
        for (int axis = 0; axis < 3; axis++)
            StopRightThere(player, static_cast<float>(static_cast<int64_t>(*v[axis]) - s[axis]));
        for (int axis = 0; axis < 3; axis++)
            *v[axis] = s[axis];
        PlayGrabSound(16.0f);
        ChangeFlags(&b.BeingFlags, 0, HoldingOnBit);
        return;
    }
    if (b.Speed > 0 && b.PowerReserve > 1 && !player->JumpMode && b.JetReserve > 1) {
        CurrentlyBraking = 2;
        SetFlag(&player->Reticle.ReticleFlags, TooFastBit, b.Speed >= 25000);
        if (PlayerSounds.AdjustVolume)
            PlayerSounds.AdjustVolume(JetStartSound, TempPlayerAccel * 0.0055555557f);
    }
}

void PlayerThrustRule(Player* player, const Ship* ship) {
    TempPlayerSpeed[0] = TempPlayerSpeed[1] = TempPlayerSpeed[2] = 0.0f;
    // Stop wins over the movement keys: while it is held no thrust is gathered, and what was left
    // from a refused step has just been cleared.
    if (PlayerKeyHeld(QuorvaneOptions.Stop)) {
        HoldOnRule(player, ship);
        return;
    }
    Being& b = player->Being;
    // Held keys add up, so forward with left gives full power along both and opposite keys cancel
    // out. TempPlayerAccel is overwritten per key and ends as the value of the last held one,
    // which the sound volume then uses.
    for (int k = MoveForwardKey; k <= MoveDownKey; k++) {
        const MovementKey key = static_cast<MovementKey>(k);
        if (!PlayerKeyHeld(MovementKeyCode(key))) continue;
        TempPlayerAccel = 0.0f;
        float power = 0.0f;
        if (!player->JumpMode) {
            if (b.JetReserve <= 1) continue;
            TempPlayerAccel = power = FindPlayerAccel(*player);
            player->JetsFiring = 1;
        } else {
            TempPlayerAccel = power = FindJumpPower(key, *player, ship);
            // Letting go comes before the power check, so a push with nothing to push from still
            // ends the hold.
            ChangeFlags(&b.BeingFlags, HoldingOnBit, 0);
            if (power == 0.0f) continue;
        }
        float direction[3];
        MovementDirection(key, b, direction);
        for (int axis = 0; axis < 3; axis++)
            TempPlayerSpeed[axis] += power * direction[axis];
    }
}

void StopKeyReleased(Player* player) {
    Being& b = player->Being;
    if (b.BeingFlags & HoldingOnBit) {
        PlayGrabSound(14.0f);
        ChangeFlags(&b.BeingFlags, HoldingOnBit, 0);
        // JumpMode makes PlayerThrustRule use FindJumpPower instead of the jets; it is set only
        // when a hold ends, so releasing Stop in open space leaves the jets in use.
        if (AnyMovementKeyHeld()) player->JumpMode = 1;
    }
    if (CurrentlyBraking == 2) CurrentlyBraking = 0;
}

void MovementKeyPressed(Player* player) {
    if (UIMode != UIModeScreen && !PlayerKeyHeld(QuorvaneOptions.Stop)) player->JetsFiring = 1;
}

// Both states end even if another movement key is still down. In that case the next
// PlayerThrustRule can set JetsFiring again, but jump mode needs a new hold.
void MovementKeyReleased(Player* player) {
    player->JetsFiring = 0;
    player->JumpMode = 0;
}

void PlayerMovementStep(Player* player, const Ship* ship) {
    Being& b = player->Being;
    const float sum[3] = {static_cast<float>(b.VelocityX) + TempPlayerSpeed[0],
                          static_cast<float>(b.VelocityY) + TempPlayerSpeed[1],
                          static_cast<float>(b.VelocityZ) + TempPlayerSpeed[2]};
    const float speed = std::fabs(sum[0]) + std::fabs(sum[1]) + std::fabs(sum[2]);
    // A MaxSpeed of 0 means no limit. Otherwise a step that would reach the limit is refused
    // whole, not trimmed: at a limit of 25000, a speed of 24950 with 85 more along the same axis
    // stays 24950.
    if (QuorvaneOptions.MaxSpeed == 0 || speed < static_cast<float>(QuorvaneOptions.MaxSpeed)) {
        b.VelocityX = SaturateInt32(sum[0]);
        b.VelocityY = SaturateInt32(sum[1]);
        b.VelocityZ = SaturateInt32(sum[2]);
        b.Speed = SaturateInt32(speed);
        // Applied thrust is cleared so that a second step before the next input poll does not add
        // it again.
        TempPlayerSpeed[0] = TempPlayerSpeed[1] = TempPlayerSpeed[2] = 0.0f;
    }
    if ((b.BeingFlags & HoldingOnBit) || b.PowerReserve < 2) return;
    const int32_t sx = ship ? ship->VelocityX : 0, sy = ship ? ship->VelocityY : 0,
                  sz = ship ? ship->VelocityZ : 0;
    // One reading serves both the choice of rate and the clearing below, so the two agree even if
    // the sound task's rule changes the state in between.
    const uint8_t braking = CurrentlyBraking;
    bool rest = false;
    if (braking == 1)
        rest = BrakePlayer(player, sx, sy, sz, QuorvaneOptions.InertialDampening * 120.0f);
    else if (braking == 2)
        rest = BrakePlayer(player, sx, sy, sz, 120.0f);
    if (braking != 0 && rest) CurrentlyBraking = 0;
}

void JetSoundStep(Player* player, double deadline, double now) {
    const bool jetting = player->JetsFiring;
    const uint8_t braking = CurrentlyBraking;
    if (jetting || (braking != 0 && player->Being.Speed != 0)) {
        if (jetting && PlayerSounds.AdjustVolume)
            for (int slot = JetStartSound; slot <= JetStopSound; slot++)
                PlayerSounds.AdjustVolume(slot, TempPlayerAccel / 180.0f);
        // Status 0 is silent, 1 starting, 2 running and 4 stopping. Thrust that resumes during 4
        // does not start here; the stop finishes first and a later run starts the sound anew.
        if (JetSoundStatus == 0) {
            JetSoundStatus = 1;
            JetSoundTimer = now + 0.5;
            if (PlayerSounds.PlaySoundSimple) PlayerSounds.PlaySoundSimple(JetStartSound);
        }
    }
    if (JetSoundStatus == 1 && deadline > JetSoundTimer) {
        if (PlayerSounds.StopSound) PlayerSounds.StopSound(JetStartSound);
        if (PlayerSounds.PlaySoundSimple) PlayerSounds.PlaySoundSimple(JetLoopSound);
        JetSoundStatus = 2;
    } else if (JetSoundStatus == 4 && deadline > JetSoundTimer) {
        if (PlayerSounds.StopSound)
            for (int slot = JetStartSound; slot <= JetStopSound; slot++)
                PlayerSounds.StopSound(slot);
        if (PlayerSounds.PlaySoundSimple) PlayerSounds.PlaySoundSimple(JetStopSound);
        JetSoundTimer = 0.0;
        JetSoundStatus = 0;
    }
    // Moving the timer into the past lets a coming run play the stop sound without waiting. A
    // start at 10.0 set the timer to 10.5; released while starting, it becomes 9.9, so the stop
    // need not wait for 10.5.
    if (!jetting && braking == 0) {
        if (JetSoundStatus == 2) {
            JetSoundStatus = 4;
            JetSoundTimer = now - 0.2;
        } else if (JetSoundStatus == 1) {
            JetSoundStatus = 4;
            JetSoundTimer -= 0.6;
        }
    }
}

void DampeningStep(Player* player) {
    const Being& b = player->Being;
    if (player->JetsFiring) {
        if (UIMode == UIModePlay) {
            CurrentlyBraking = 0;
            SetFlag(&player->Reticle.ReticleFlags, TooFastBit, b.Speed >= 25001);
        }
        return;
    }
    // Coasting can clear TooFastBit below 25000 but does not set it; that is left to the firing
    // jets and the Stop key's brake.
    if (QuorvaneOptions.InertialDampening != 0.0f && b.PowerReserve >= 2 && b.Speed > 0) {
        CurrentlyBraking = 1;
        if (b.Speed <= 24999) SetFlag(&player->Reticle.ReticleFlags, TooFastBit, false);
    }
}
