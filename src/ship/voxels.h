// Work at voxel scale: the voxel orientation map (which voxel of a component's 16 x 16 x 16
// graphic a position inside a turned block shows), the test whether a point of a ship lies in a
// solid voxel, and the free voxels: loose coloured cubes scattered by explosions or left as
// debugging marks, aged once per second and drawn until they expire.
//
// Free voxels live in FreeVoxels, which only code holding ParseMutex may change or read. The two
// simple adds run on threads that must not wait for ParseMutex (the collision trace holds
// PlayerSpeedMutex, the test laser runs on the input thread), so they append to a small pending
// queue under its own mutex instead; MergePendingFreeVoxels moves that queue into FreeVoxels and
// is called with ParseMutex held (lock order: ParseMutex, then the queue's mutex).
//
// Depends on ship/world, data/materials, data/components, core/options and core/log.
#pragma once

#include <cstdint>

#include "ship/world.h"

// One axis of a component voxel: the block voxel coordinate it takes (0 x, 1 y, 2 z), and
// whether it is mirrored (15 - coordinate).
struct VoxelAxis {
    uint8_t Source;
    uint8_t Mirror;
};

// The graphic index (x + 16 y + 256 z) of the component voxel shown at voxel position (vx, vy, vz)
// (each 0..15) of a block with the given Rotation (1..6, the face it points to) and Spin (0..3).
// Rotation 2 with Spin 1 is the identity. Yields -1 for a Rotation outside 1..6, and also for a
// Spin outside 0..3 or a position outside 0..15, so that no caller indexes past a graphic.
inline int16_t ReturnVLoc(int8_t vx, int8_t vy, int8_t vz, int rotation, int spin) {
    constexpr VoxelAxis px{0, 0}, py{1, 0}, pz{2, 0}, mx{0, 1}, my{1, 1}, mz{2, 1};
    // [Rotation - 1][Spin]: the component voxel's X, Y and Z.
    static constexpr VoxelAxis map[6][4][3] = {
        {{py, pz, px}, {mx, pz, py}, {my, pz, mx}, {px, pz, my}}, // 1: Y = z
        {{mz, py, px}, {px, py, pz}, {pz, py, mx}, {mx, py, mz}}, // 2: Y = y
        {{py, mz, mx}, {mx, mz, my}, {my, mz, px}, {px, mz, py}}, // 3: Y = 15 - z
        {{py, px, mz}, {pz, px, py}, {my, px, pz}, {mz, px, my}}, // 4: Y = x
        {{pz, my, px}, {mx, my, pz}, {mz, my, mx}, {px, my, mz}}, // 5: Y = 15 - y
        {{py, mx, pz}, {pz, mx, my}, {my, mx, mz}, {mz, mx, py}}, // 6: Y = 15 - x
    };
    if (rotation < 1 || rotation > 6 || spin < 0 || spin > 3) return -1;
    if (vx < 0 || vx > 15 || vy < 0 || vy > 15 || vz < 0 || vz > 15) return -1;
    const int v[3] = {vx, vy, vz};
    const VoxelAxis* axes = map[rotation - 1][spin];
    int out[3];
    for (int k = 0; k < 3; k++)
        out[k] = axes[k].Mirror ? 15 - v[axes[k].Source] : v[axes[k].Source];
    return static_cast<int16_t>(out[0] + 16 * out[1] + 256 * out[2]);
}

// One loose voxel, 28 bytes.
struct FreeVoxel {
    float PosX, PosY, PosZ; // block coordinates of the ship the player is in
    float VelX, VelY, VelZ; // blocks per movement step, given at birth; nothing moves them
    uint8_t Red, Green, Blue;
    uint8_t Life; // remaining seconds; 0 expired
};
static_assert(sizeof(FreeVoxel) == 28);

// Capacity of FreeVoxels changes in steps of this many entries.
inline constexpr uint32_t FreeVoxelStep = 4096;
// At most this many free voxels exist; an add that would pass it is dropped.
inline constexpr uint32_t MaxFreeVoxels = 1u << 24;
// At most this many voxels wait for a merge; further simple adds are dropped.
inline constexpr uint32_t MaxPendingFreeVoxels = 1u << 16;
// Lifetime of a voxel added by the simple adds, in seconds.
inline constexpr uint8_t SimpleFreeVoxelLife = 120;

// The free voxels in use are the first NumberOfFreeVoxels entries; FreeVoxelsAllocated is the
// capacity. Guarded by ParseMutex.
extern FreeVoxel* FreeVoxels;
extern uint32_t NumberOfFreeVoxels;
extern uint32_t FreeVoxelsAllocated;

// Allocates the free-voxel array with one step of capacity and no voxels (graphics start-up).
// Returns 1, or 0 after an error when the array cannot be allocated.
int InitializeFreeVoxels();
// Releases the free-voxel array and the pending queue.
void ReleaseFreeVoxels();

// 1 when the point (block coordinates of the ship) lies in a solid voxel, else 0. A negative
// coordinate or a cell coordinate of 10000 or more is warned about and is not solid. A block whose
// material, component or rotation the loaded tables do not describe has no solid voxels.
int TestVoxelFloat(const Ship* ship, float x, float y, float z);

// The voxel test inside one cell: 1 when the point (block coordinates; only its fractions are
// used) lies in a solid voxel of the block, 0 for an empty cell, an empty voxel, a destroyed voxel
// of a damaged block, or a block the tables do not describe. graphic may be null (no damage).
int TestVoxelInBlock(const Block& block, const GraphicBlock* graphic, double x, double y, double z);

// Scatters trunc(count * ExplosionScale) voxels, coloured 16% to 100% of the material's colour,
// within about two blocks above the position on each axis, each moving away from the origin at the given
// speed (Manhattan measure), living `life` seconds. Called with ParseMutex held. When the array cannot grow,
// the new voxels are dropped.
void AddExplosionNew(int count, uint8_t life, uint16_t material, float x, float y, float z, float speed,
                     float originX, float originY, float originZ, float spread);
// Queues one white, still voxel of life 120 at the point. Safe without ParseMutex.
void AddFreeVoxelSimple(float x, float y, float z);
// The same with the colour's low bytes.
void AddFreeVoxelSimpleColor(int red, int green, int blue, float x, float y, float z);
// Appends the queued simple voxels to FreeVoxels. Call with ParseMutex held (the scene parse and
// the once-per-second task). Voxels that do not fit a failed reallocation are dropped.
void MergePendingFreeVoxels();
// Number of voxels waiting in the queue.
uint32_t PendingFreeVoxelCount();
// The once-per-second ageing pass, with ParseMutex held: merges the queue, drops expired voxels,
// lowers every other Life by one, and gives back capacity no longer needed.
void UpdateFreeVoxelTime();
