// The player record and its initial values; see player.h.
#include "player/player.h"

#include "core/util.h"

// Holds the player record and the globals shared by input, movement and sound, and puts the record
// into its starting state. InitializePlayer runs InitializeBeing before InitializeReticle, because
// the reticle is aimed from the ship-relative position the first has just zeroed. The reticle's
// flags go through ChangeFlags, a lock-free read-modify-write. PlayerShip turns the stored ship
// index into a pointer, or null when it is out of range.
Player CurrentPlayer;

float TempPlayerSpeed[3];
std::atomic<float> TempPlayerAccel{0.0f};
std::atomic<uint8_t> CurrentlyBraking{0};
std::atomic<uint8_t> FreezePlayer{0};
uint8_t JetSoundStatus;
double JetSoundTimer;
std::atomic<UIModeKind> UIMode{UIModePlay};

namespace {

void SetReticleBlock(Block* block) {
    block->Kind = KindIntact;
    block->Rotation = 1;
    block->Material = 1;
    block->Component = 1;
}

} // namespace

// The world position is left as it is, so the caller sets it; of the flags only SuitWornBit and
// HoldingOnBit are cleared.
void InitializeBeing(Being* being) {
    being->VelocityX = being->VelocityY = being->VelocityZ = 0;
    being->Speed = 0;
    being->ShipRelX = being->ShipRelY = being->ShipRelZ = 0.0f;
    being->Pitch = being->Yaw = being->Roll = 0.0f;
    being->SinPitch = being->SinYaw = being->SinRoll = 0.0f;
    being->CosPitch = being->CosYaw = being->CosRoll = 1.0f;
    being->ShipIndex = 0;
    being->JetReserve = 0;
    being->PowerReserve = 0;
    being->BeingFlags &= static_cast<uint8_t>(~(SuitWornBit | HoldingOnBit));
}

void InitializeReticle(struct Reticle* reticle, float x, float y, float z) {
    const uint16_t cell[3] = {static_cast<uint16_t>(GraphicsToArray(x)),
                              static_cast<uint16_t>(GraphicsToArray(y)),
                              static_cast<uint16_t>(GraphicsToArray(z))};
    for (int axis = 0; axis < 3; axis++) {
        reticle->DrawCell[axis] = reticle->PlaceCell[axis] = reticle->Target[axis] = cell[axis];
    }
    // Bits 10, 14 and 15 keep their values and the rest become 0x1101: a word of 0xFFFF ends as
    // (0xFFFF & 0xC400) | 0x1101 = 0xD501, with GuiOpenBit set.
    ChangeFlags(&reticle->ReticleFlags, static_cast<uint16_t>(~0xC400u), 0x1101);
    SetReticleBlock(&reticle->GhostBlock);
    SetReticleBlock(&reticle->TargetBlock);
}

namespace {

template <typename Word> void ChangeFlagWord(Word* flags, Word clear, Word set) {
    std::atomic_ref<Word> word(*flags);
    Word old = word.load(std::memory_order_relaxed);
    // A failed exchange loads the current word into old, so the next try builds on the other
    // thread's change; the weak form may also fail spuriously, which the loop absorbs.
    while (!word.compare_exchange_weak(old, static_cast<Word>((old & ~clear) | set),
                                       std::memory_order_relaxed)) {
    }
}

} // namespace

void ChangeFlags(uint16_t* flags, uint16_t clear, uint16_t set) {
    ChangeFlagWord(flags, clear, set);
}

void ChangeFlags(uint8_t* flags, uint8_t clear, uint8_t set) {
    ChangeFlagWord(flags, clear, set);
}

void InitializePlayer(Player* player) {
    InitializeBeing(&player->Being);
    InitializeReticle(&player->Reticle, player->Being.ShipRelX, player->Being.ShipRelY,
                      player->Being.ShipRelZ);
    player->Tool = 0;
    player->JumpMode = 0;
    player->JetsFiring = 0;
    player->HeldBlock = Block{};
    player->HeldBlock.Kind = KindIntact;
    player->HeldBlock.Material = 1;
    player->HeldBlock.Component = 2;
    player->Being.PositionX = player->Being.PositionY = player->Being.PositionZ = 0;
    // Must come after InitializeBeing, which sets both reserves to 0.
    player->Being.JetReserve = 30000;
    player->Being.PowerReserve = 32000;
    player->Being.BeingFlags =
        static_cast<uint8_t>((player->Being.BeingFlags & ~(SuitPuncturedBit | HoldingOnBit)) | SuitWornBit);
}

Ship* PlayerShip() {
    const uint16_t index = CurrentPlayer.Being.ShipIndex;
    if (index >= SolarSystem.Ships.size() || index >= SolarSystem.ShipCount) return nullptr;
    return &SolarSystem.Ships[index];
}
