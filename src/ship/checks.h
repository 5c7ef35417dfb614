// The check counters: four 16-bit words (Temp, Rmv, Anim, Dmg) at every level of the chunk tree
// and in the ship, so that periodic passes can skip every subtree without marked blocks. A Chunk
// counts its marked blocks, a SuperChunk its chunks with a nonzero count, a MegaChunk its
// SuperChunks with a nonzero count, the Ship its MegaChunks with a nonzero count. The low 10 bits
// are the count; every update keeps the upper 6 bits.
//
// The Temp counters follow the per-block TempUnstable flag and change only under HeatMutex (the
// callers take it). Rmv (component id 9), Anim (animated components) and Dmg (damaged blocks)
// have no flag: the block's component and Kind decide, so a block's marks are removed before it
// changes and added after. None of these functions checks bounds or existence: the path must exist.
// Depends on ship/world and ship/tables.
#pragma once

#include <cstdint>

#include "ship/world.h"

// Low 10 bits of a counter word: the count.
inline constexpr uint16_t CheckCountMask = 0x3ff;

// The component id whose blocks are kept on the Rmv list.
inline constexpr uint16_t RemoveItComponentId = 9;

// True when component is animated: its kind is "singleanim" or "animation", or it is followed in
// the table by a frame (negative variantOffset) of kind "animation". A component the tables do
// not describe is not animated.
bool ComponentAnimated(uint16_t component);
// True when component is of the RemoveIt class (id 9); false for one the tables do not describe.
bool ComponentRemoveIt(uint16_t component);

void UpdateContainsAnimationInternal(int mega, int super, int chunk, int cell, Ship* ship);
void RemoveContainsAnimationInternal(int mega, int super, int chunk, int cell, Ship* ship);
void UpdateRemoveItInternal(int mega, int super, int chunk, int cell, Ship* ship);
void RemoveRemoveItInternal(int mega, int super, int chunk, int cell, Ship* ship);
// Takes one off the Dmg counters (no path adds Dmg marks: nothing creates damaged blocks).
void RemoveContainsDamageInternal(int mega, int super, int chunk, int cell, Ship* ship);
// Puts the block on the Temp list (sets TempUnstable and counts it) unless it is on it already.
// The caller holds HeatMutex.
void DestabilizeTempInternal(int mega, int super, int chunk, int cell, Ship* ship);
// Takes the block off the Temp list (clears TempUnstable) when it is on it. The caller holds HeatMutex.
void RestabilizeTempInternal(int mega, int super, int chunk, int cell, Ship* ship);
