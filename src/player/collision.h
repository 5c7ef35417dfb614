// Player collision against the voxels of the ship the player is in, once per ship-moving tick:
// moves the player by the tick's displacement relative to the ship, stops or bounces the velocity
// where the suit would enter solid voxels (reporting impacts), throws a player caught inside a
// wall back out, and rebuilds the world position from the ship-relative one. The player is a
// point probed 1/16 block ahead; a partly filled block is passable where its voxels are empty.
//
// While F4 is held the swept test is traced: its points are printed and marked with free voxels.
// Depends on core/options, core/util, ship/world, ship/voxels, player/player, player/movement,
// player/keys and ship/raycast.
#pragma once

#include <atomic>
#include <cstdint>

#include "player/player.h"
#include "ship/world.h"

// How far the collision probes reach from the player's point, in blocks: the player's body is
// the box of this half-width around the point.
inline constexpr float PlayerBodyReach = 0.0625f;

// Whether the player's body around the ship-relative point p overlaps the cell: the player's own
// cell and, near a cell's side, the cell beyond it. No block may be placed into such a cell.
bool PlayerBodyInCell(const float p[3], const int32_t cell[3]);

// 1 after a tick that found the player's own point inside solid matter, 0 after any other tick.
extern std::atomic<uint8_t> CurrentlyInWall;

// Whether a point (the ship's block coordinates) lies in a solid voxel; a point outside the
// ship's 0..9999 range is not solid and is not looked up.
int PlayerPointSolid(const Ship* ship, float x, float y, float z);

// One tick of collision: the player moves by minus (dx, dy, dz), the displacement in blocks
// relative to the ship, (player velocity - ship velocity) x 0.0001. Call with the ship already
// moved for this tick and PlayerSpeedMutex held.
//
// When the swept test finds a wall the player stops at its surface: each axis moves to the last
// point of the ray before the solid voxel (or to the ray's point when a side probe found the
// wall), never past it, and the velocity on the ray's main axis is bounced.
void DoFastPlayerCollisionDetectionNew(Player* player, const Ship* ship, float dx, float dy, float dz);
