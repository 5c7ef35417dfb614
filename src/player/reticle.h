// The reticle, the player's aim at the ship: the block cell under the crosshair (the target), the
// empty cell in front of the face the aim crosses (where a new block goes), that face, and
// whether the player may act on them; and picking the target block into the player's hand.
// Recomputed every rendered frame and after every block the player places or removes.
// Both read the ship's tree under ShipSwapMutex held shared, so that a ship leaving the world
// meanwhile is not freed under them. Depends on core/locks, core/log, core/options, core/util, ship/world, ship/tables, data/components,
// player/player, player/movement and ship/raycast.
#pragma once

#include <cstdint>

#include "player/player.h"
#include "ship/world.h"

// Reticle graphics: the GhostBlock's Component.
inline constexpr uint16_t ReticleNothing = 1, ReticleTarget = 3, ReticleNoFront = 4;

// Recomputes the reticle from the player's position and look direction in the ship the player is
// in. 1 when the reticle was recomputed or kept; 0 when the ship has no block tree (the reticle is
// switched off) or nothing lies within 12 blocks (the cells keep their last values, the reticle is
// switched off and Blocked).
uint8_t UpdateReticleLocation(struct Reticle* reticle, Player player, const Ship* ship);

// BlockPick results.
inline constexpr uint8_t PickOutOfBounds = 0, PickNoSuperChunks = 1, PickNoChunks = 2, PickNoBlocks = 3,
                         PickNothing = 4, PickDone = 5;

// Copies the block at (x, y, z) into the held block: its material and base component (a variant
// gives the component it is a variant of), Kind 2 and temperature 800; the held block keeps its
// Rotation and Spin. 5 when done; 1, 2 or 3 when a level of the cell's path is missing; 4 when the
// cell is empty, the block is of the "debug" kind, or the tables do not describe its material or
// component; 0 for a coordinate of 10000 or more (reported as "Block get attempt outside bounds").
uint8_t BlockPick(Block* held, uint16_t x, uint16_t y, uint16_t z, const Ship* ship);
