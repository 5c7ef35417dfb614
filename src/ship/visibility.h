// Visibility of blocks and the bookkeeping of their voxel caches. Every occupied cell is
// classified by its six face neighbours (Visible, MaybeVisible, NotVisible) so that the scene
// parse can skip buried blocks; the voxel exposure test tells the cache builder which voxels can
// be seen; and caches are marked stale when something around a block changes, or emptied.
//
// Every function but CellHidesView runs under ParseMutex, taken by its caller (placement and
// removal, the relight and cache keys, the scene parse), or on a ship that is not yet shared.
// Depends on core/log, core/options, ship/world, ship/tables, ship/voxels (ReturnVLoc) and the
// catalogues (data/materials, data/components).
#pragma once

#include <cstdint>

#include "ship/world.h"

// ShipTestSolid results.
inline constexpr uint8_t SolidNone = 0, SolidSeeThrough = 1, SolidOpaque = 2;

// 0 when nothing in the cell hides a face (empty, unallocated or out-of-range cells, and blocks of
// the open components 21, 22, 330 and 550); 2 for an intact block of an opaque material that is
// NotVisible already or whose component is one of the closed full shapes; 1 for every other
// block (0 instead for a damaged block or one of a translucent material while HudOff is set).
// A block the tables do not describe is 1. Coordinates of 10000 or more are reported
// ("Block get attempt outside bounds") and yield 0.
uint8_t ShipTestSolid(uint16_t x, uint16_t y, uint16_t z, const Ship* ship);

// True when the cell holds a block that hides whatever lies behind it from every side: an intact
// block of an opaque material whose component closes all six faces (what ShipTestSolid calls
// opaque without looking at the Visibility it keeps). It reads only the cell's Block, as the
// lookups do, so it needs no ParseMutex. Cells outside the ship hide nothing.
bool CellHidesView(uint16_t x, uint16_t y, uint16_t z, const Ship* ship);

// Sets an occupied cell's Visibility from its six face neighbours (NotVisible when all six are
// opaque, MaybeVisible when all six hold blocks, else Visible) and marks the caches around it
// stale. An empty cell is left alone; out-of-range coordinates are reported.
void CheckBlockVisibility(uint16_t x, uint16_t y, uint16_t z, Ship* ship);
// CheckBlockVisibility for every occupied cell of the ship, in tree order; every occupied cell's
// cache is marked stale (the empty cells' caches, which nothing draws, are left alone).
void FillAllVisibility(Ship* ship);

// Marks stale the voxel caches of the cell and of its six face neighbours (a neighbour only when
// its changed coordinate lies in 1..9999). Cells without a cache are left alone.
void RegenCacheAggressively(uint16_t x, uint16_t y, uint16_t z, Ship* ship);

// Frees a block's voxel cache and the animation frames it owns (NextFrame records, allocated with
// malloc or calloc, whose owner's FrameFlags bit 7 is clear), clears CacheStale and LargeColor.
// Frames share the block's Lights, which are left alone, and the damage map stays. 0 when the block had no
// cache (nothing changes), else 1.
int EmptyCache(GraphicBlock* graphic);
// EmptyCache on every GraphicBlock of the ship that has a cache. 1.
int ClearCache(Ship* ship);

// DoVoxChecks results.
inline constexpr uint8_t VoxelHidden = 0, VoxelExposed = 1, VoxelExposedDamaged = 2;
// TestVoxelQuick results.
inline constexpr uint8_t VoxelClosed = 0, VoxelOpen = 1, VoxelDestroyed = 2;

// Neighbour order of DoVoxChecks' arrays.
enum NeighbourSide { SideXPlus, SideXMinus, SideYPlus, SideYMinus, SideZPlus, SideZMinus };

// Exposure of one voxel of a block's graphic, for the cache builder. (x, y, z) is the voxel's
// cell inside the block (each 0..15), index its graphic index, stepX/Y/Z the graphic index steps
// that move one cell along x, y and z under the block's orientation, translucent whether the
// block's material is translucent; neighbours and neighbourGraphics are the six face neighbours
// in NeighbourSide order (null when absent). 0 hidden, 1 exposed, 2 exposed through a destroyed
// voxel of a damaged neighbour. A component the tables do not describe has no voxels: 0.
uint8_t DoVoxChecks(uint16_t component, int x, int y, int z, int stepX, int stepY, int stepZ, int index,
                    bool translucent, const Block* const neighbours[6],
                    const GraphicBlock* const neighbourGraphics[6]);

// Openness of the voxel at cell (vx, vy, vz) of a neighbour block, seen across a face: 1 open
// (alpha below 251, or 254 in a translucent material), 2 destroyed (a damaged block whose damage
// bit is set), else 0. A block the tables do not describe has no voxels: 1.
uint8_t TestVoxelQuick(const Block* block, const GraphicBlock* graphic, int vx, int vy, int vz);
