// The hotbar: nine slots of blocks at hand, chosen with the keys 1 to 9. Each slot holds a
// material and a component, and the orientation the block had when it was stored (Rotation 0 is
// automatic rotation). The current slot always follows the held block: whatever changes the held
// block (the selection screens, a pick with the middle button, the wheel) fills it, and choosing
// another slot first stores the held block in the one left.
//
// The slots, the current slot and the names of the selection screens' open groups are kept between
// runs in a small text file beside the options file, written through a temporary file and a
// rename. A missing or broken file gives the defaults (every slot the start's held block, slot 1
// current, no group open) and a warning; a slot whose material or component the loaded catalogues
// do not describe is reset to the default alone.
//
// The record is used on the main thread only (key and mouse handlers, the HUD and the screens).
// Depends on core/log, data/catalogue (BlockGroup), ship/world (Block) and ship/tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/catalogue.h"
#include "ship/world.h"

inline constexpr int HotbarSlots = 9;
inline constexpr const char* HotbarFileName = "config/text/hotbar";
// The block every slot holds before the player fills it: the start's held block.
inline constexpr uint16_t HotbarDefaultMaterial = 1, HotbarDefaultComponent = 2;

struct HotbarSlot {
    uint16_t Material = HotbarDefaultMaterial;
    uint16_t Component = HotbarDefaultComponent;
    uint8_t Rotation = 0; // 0 automatic, else the facing 1..6
    uint8_t Spin = 0;     // 0..3, kept only with a facing
};

struct Hotbar {
    HotbarSlot Slots[HotbarSlots];
    int Current = 0; // 0..8 (shown as 1..9)
    // The names of the groups open on the component and the material selection screens.
    std::vector<std::string> OpenComponentGroups, OpenMaterialGroups;
};

extern Hotbar PlayerHotbar;

// Stores the held block's material, component and orientation in the current slot.
void FillCurrentSlot(Hotbar* hotbar, const Block& held);
// Stores the held block in the current slot, makes slot index (0..8) current and puts its block
// in the hand (Kind intact, its material, component and orientation). An index outside 0..8
// changes nothing and returns false.
bool ChooseHotbarSlot(Hotbar* hotbar, int index, Block* held);
// The held block of a slot: intact, its material, component and orientation.
Block SlotBlock(const HotbarSlot& slot);

// Reads the file at path into hotbar. True when it was read whole, and when there is no file at
// all (a first start: the defaults, nothing to warn about); otherwise hotbar holds the defaults
// (for a broken line only that slot, or everything when the first line is not the header) and
// warning says what was wrong. A slot whose material or component is
// not described by the loaded catalogues goes back to the default, with a warning.
bool LoadHotbar(Hotbar* hotbar, const char* path, std::string* warning);
// Writes hotbar to path through path + ".tmp" and a rename. False (the old file kept) on failure.
bool SaveHotbar(const Hotbar& hotbar, const char* path);
// The text SaveHotbar writes.
std::string HotbarText(const Hotbar& hotbar);

// The names of the open groups of a group array, and the reverse: each group whose name is in
// names is opened, every other one folded.
std::vector<std::string> OpenGroupNames(const BlockGroup* groups, uint16_t count);
void OpenNamedGroups(BlockGroup* groups, uint16_t count, const std::vector<std::string>& names);

// Start-up: reads HotbarFileName (warning in the log when missing or broken), opens the named
// groups of the selection screens and puts the current slot's block in the hand.
void StartHotbar(Block* held);
// Stores the held block in the current slot and the selection screens' open groups, and writes
// HotbarFileName (a failure is reported in the log).
void KeepHotbar(const Block& held);
