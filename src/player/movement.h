// How the player moves: the suit jets' thrust, pushing off surfaces in jump mode, holding on to
// the ship and letting go, braking towards the ship's velocity (the Stop key and inertial
// dampening), the movement step that applies the gathered thrust, the jet-sound states, and the
// impact check that reports hard stops and may puncture the suit.
//
// Held keys are read through PlayerKeyHeld, which asks the window layer. Sounds go through
// PlayerSounds: the audio module fills it in at start-up; entries left null are not played, so
// the rules run silently (and testably) without audio.
// Depends on core/options, core/util, ship/world, player/player and render/window.
#pragma once

#include <cstdint>

#include "player/player.h"
#include "ship/world.h"

// The sound calls the player rules make (slots and meanings as in the audio module).
struct PlayerSoundHooks {
    int (*PlaySoundInternal)(int slot, float pitch, float volume);
    int (*PlaySoundSimple)(int slot);
    int (*AdjustVolume)(int slot, float volume);
    int (*StopSound)(int slot);
};
extern PlayerSoundHooks PlayerSounds;

// Sound slots the player rules use.
inline constexpr int JetStartSound = 45, JetLoopSound = 46, JetStopSound = 47, GrabSound = 48;

// The six movement keys in the order the thrust rule evaluates them.
enum MovementKey : int { MoveForwardKey, MoveBackwardKey, MoveLeftKey, MoveRightKey, MoveUpKey, MoveDownKey };

// Whether a key (GLFW 2 code) is held; every held key the player rules read goes through here.
bool PlayerKeyHeld(int32_t key);
// Replaces the window layer's key state as the source of PlayerKeyHeld (null restores it), for
// running the rules without a window.
using PlayerKeyQuery = bool (*)(int32_t key);
void SetPlayerKeyQuery(PlayerKeyQuery query);
// Marks a key as taken by another use until it is released (left Ctrl + Z undoes, it does not
// thrust): while marked, PlayerKeyHeld reads it as not held. Codes 0..511.
void SetKeyTaken(int32_t key, bool taken);
bool KeyIsTaken(int32_t key);

// Whether a cell holds a block; a cell outside the ship's 0..9999 range holds none and is not
// looked up (so a player far outside the ship does not flood the log).
inline bool PlayerCellOccupied(int64_t x, int64_t y, int64_t z, const Ship* ship) {
    if (!ship || x < 0 || y < 0 || z < 0 || x >= ShipCellLimit || y >= ShipCellLimit || z >= ShipCellLimit)
        return false;
    return ShipTest(static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(z), ship);
}

// The bound key code of a movement key.
int32_t MovementKeyCode(MovementKey key);
// The thrust direction of a movement key (forward, left and up from the look angles; backward,
// right and down their negatives). Thrust along it moves the player along its negative.
void MovementDirection(MovementKey key, const Being& being, float out[3]);

// The share of the acceleration the fine jets give.
inline constexpr float FineJetsShare = 0.25f;
// Jet acceleration per tick: 85 (120 with left shift held), or 28.333334 (40) when PowerReserve
// is below 2; with the fine jets on (the options' FineJetsOn) a quarter of that.
float FindPlayerAccel(const Player& player);
// Push-off power of one movement key in jump mode: 0.8 when a block lies within 3.125 blocks
// along the key's thrust direction; otherwise by the blocks around the player's cell (its six
// neighbours and itself): none 0, one to four 333.33334 each, five or more 0.2.
float FindJumpPower(MovementKey key, const Player& player, const Ship* ship);

// One braking step of the player's velocity towards the ship's velocity at the given rate;
// true when the player has come to rest relative to the ship.
bool BrakePlayer(Player* player, int32_t shipVX, int32_t shipVY, int32_t shipVZ, float rate);
// Impact check for one velocity component relative to the ship: above 4.1 G it prints the impact
// with its damage and, with the suit worn, may puncture the suit. The damage is only reported.
// Always 0.
uint8_t StopRightThere(Player* player, float relativeVelocity);
// Harming the player has no effect.
void DamagePlayer(Player* player);

// The input poll's thrust rule for one movement tick: clears TempPlayerSpeed; with the Stop key
// held runs the hold-on rule, otherwise gathers jet thrust or jump power from the held movement
// keys. ship is the ship the player is in (null when there is none).
void PlayerThrustRule(Player* player, const Ship* ship);
// While the Stop key is held: grabs the ship when a block is next to the player (velocity locked
// to the ship, impacts reported), otherwise brakes with the Stop key in open space.
void HoldOnRule(Player* player, const Ship* ship);
// The Stop key was released: lets go of the ship (a movement key held now starts jump mode) and
// ends a Stop-key brake.
void StopKeyReleased(Player* player);
// A movement key was pressed: the jets fire unless a screen is open or the Stop key is held.
void MovementKeyPressed(Player* player);
// A movement key was released: the jets stop and jump mode ends.
void MovementKeyReleased(Player* player);

// The movement task's step after the input poll: applies TempPlayerSpeed unless the resulting
// summed speed would reach MaxSpeed (then the thrust stays gathered), and brakes while
// CurrentlyBraking is set (dampening at InertialDampening x 120, the Stop key at 120) unless the
// player holds on or PowerReserve is below 2. ship is the ship the player is in, or null.
void PlayerMovementStep(Player* player, const Ship* ship);
// The sound task's jet-sound states (silent, starting, running, stopping) for one run; deadline
// is the task's deadline before this run, now the clock reading.
void JetSoundStep(Player* player, double deadline, double now);
// The sound task's dampening rule after the jet sounds: firing jets end any braking and judge
// TooFast; coasting with dampening on starts inertial dampening.
void DampeningStep(Player* player);
