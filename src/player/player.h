// The one player record, CurrentPlayer: the held tool and block, the reticle (the aim at the
// ship) and the being (position, velocity, look angles, suit state); with the movement globals
// that input and the movement step share, and the UI mode flag. Depends on ship/world.
#pragma once

#include <atomic>
#include <cstdint>

#include "ship/world.h"

// ReticleFlags bits.
inline constexpr uint16_t ReticleModeMask = 0x7, ReticleOffBit = 1u << 5, TooFastBit = 1u << 6,
                          HudHiddenBit = 1u << 7, GuiOpenBit = 1u << 8, BlockedBit = 1u << 11;

// The player's aim at the ship.
struct Reticle {
    uint16_t DrawCell[3];  // where the reticle block is drawn
    uint16_t PlaceCell[3]; // the empty cell a new block goes into; (0,0,0) means none
    uint16_t Target[3];    // the cell hit by the aim
    uint16_t ReticleFlags;
    Block GhostBlock;  // the block drawn as the reticle
    Block TargetBlock; // copy of the block under the reticle
};

// BeingFlags bits.
inline constexpr uint8_t SuitWornBit = 1u << 0, SuitPuncturedBit = 1u << 1, HoldingOnBit = 1u << 2;

// The person in the suit.
struct Being {
    int64_t PositionX, PositionY, PositionZ; // world units
    uint8_t BeingFlags;
    uint16_t ShipIndex; // index of the current ship in SolarSystem.Ships
    uint16_t JetReserve;
    uint16_t PowerReserve;
    int32_t VelocityX, VelocityY, VelocityZ; // world units per movement tick
    int32_t Speed;                           // |vx| + |vy| + |vz|
    float ShipRelX, ShipRelY, ShipRelZ;      // blocks, relative to the current ship
    float Pitch, Yaw, Roll;                  // degrees
    float SinPitch, SinYaw, SinRoll;
    float CosPitch, CosYaw, CosRoll;
};

// The three small fields are whole bytes, not bit-fields sharing one: JumpMode and JetsFiring are
// written by the key callbacks on the main thread and by the movement step on its own, and a write
// to one bit-field rewrites its neighbours, which could undo the other thread's change.
struct Player {
    uint8_t Tool;       // 0: build
    uint8_t JumpMode;   // 1: movement keys push off surfaces
    uint8_t JetsFiring; // 1: the suit's jets fire
    Block HeldBlock;    // the block placed next
    struct Reticle Reticle;
    struct Being Being;
};

extern Player CurrentPlayer;

// Movement state shared by the input poll, the movement step and the jet sounds.
extern float TempPlayerSpeed[3]; // acceleration gathered since the last movement step
// Jet acceleration of the last movement key evaluated; set by the movement step, read by the jet sounds.
extern std::atomic<float> TempPlayerAccel;
extern std::atomic<uint8_t> CurrentlyBraking; // 0 no, 1 inertial dampening, 2 the Stop key
extern std::atomic<uint8_t> FreezePlayer;     // non-zero: the player does not move at all
extern uint8_t JetSoundStatus;                // 0 silent, 1 starting, 2 running, 4 stopping
extern double JetSoundTimer;
// What the keys and the mouse drive: the game (play mode, the mouse captured), an open GUI screen,
// or the chat line.
enum UIModeKind : uint8_t { UIModePlay = 0, UIModeScreen = 1, UIModeChat = 2 };
extern std::atomic<UIModeKind> UIMode;

void InitializePlayer(Player* player);
// Clears, then sets, bits of a flag word that several threads change (the reticle's flags are
// changed by the movement, sound and render threads, the being's by the movement tasks and the
// Stop key's callback): one atomic read-modify-write, so a bit another thread changed meanwhile
// is never lost.
void ChangeFlags(uint16_t* flags, uint16_t clear, uint16_t set);
void ChangeFlags(uint8_t* flags, uint8_t clear, uint8_t set);
// Sets or clears one bit of such a flag word.
inline void SetFlag(uint16_t* flags, uint16_t bit, bool on) {
    ChangeFlags(flags, on ? 0 : bit, on ? bit : 0);
}
void InitializeBeing(Being* being);
// Points the reticle at the truncated ship-relative position; keeps flag bits 10, 14 and 15.
void InitializeReticle(struct Reticle* reticle, float x, float y, float z);
// The ship the player is in (CurrentPlayer's ShipIndex), or null when the world has no ship at
// that index: it lies at or past ShipCount, or past the end of Ships.
Ship* PlayerShip();
