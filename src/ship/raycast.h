// Ray casts through a ship's block grid. A ray is a fixed-step march: the line is cut into equal
// increments and every call advances exactly one axis by its increment, the axes taking turns in
// the order of their share of the line (largest first), so consecutive points never differ in
// more than one coordinate and the walk cannot slip diagonally past a voxel or cell corner.
// Voxel rays look inside blocks at their component models and stop at the first solid voxel;
// block rays only ask whether a cell is occupied. The caller drives a ray one call at a time.
//
// Rays are heap records from the setup functions, released by the caller with free(). The casts
// read the chunk tree without a lock, as every lookup does.
// Depends on ship/world, ship/voxels (the voxel test inside a cell) and core/log.
#pragma once

#include <cstdint>

#include "ship/world.h"

struct Ray {
    float Step[3];        // added to the point on one axis per advance
    float Point[3];       // block coordinates: the integer part is the cell, the fraction x 16 the voxel
    uint16_t EndCell[3];  // the far cell
    int32_t Budget;       // remaining calls; every call first lowers it by one
    uint8_t Phase;        // 1, 2 or 3: the phase of the next advance
    uint8_t AxisPhase[3]; // the phase at which x, y and z advance (1 for the axis of largest share)
    uint8_t Walking;      // voxel rays advance only while it is 1
    // Position of the current cell in the chunk tree; all -1 while the point lies outside the ship.
    int16_t MegaIndex, SuperIndex, ChunkIndex, BlockIndex;
};

// VoxelRaycast results.
inline constexpr int RayBudgetUsed = -1, RayUnallocated = -2, RayEmpty = 0, RaySolid = 1;
// BlockRaycast results (besides RayBudgetUsed).
inline constexpr int RayNoBlock = 0, RayBlock = 1, RayEndCell = 2;

// A voxel ray from a walking away from b, one voxel along its main axis per advance, over
// |a - b| + 0.05 blocks along that axis. When a equals b the ray has a budget of one call.
// Null after "Could not allocate Ray. Commencing crasherization." when it cannot be allocated.
Ray* VoxelRaycastPointToPointSetup(float ax, float ay, float az, float bx, float by, float bz);
// One call of a voxel ray: -1 the budget is used up; -2 the point's chunk path is missing or lies
// outside the ship; 0 no solid voxel at the point; 1 a solid voxel. Once the ray enters another
// cell it stops walking and keeps testing that first point until its budget runs out. A block
// the tables do not describe has no solid voxels.
int VoxelRaycast(Ray* ray, const Ship* ship);

// A block ray from one cell to another, a whole cell along its main axis per advance, starting
// one step out and a quarter cell into the cell. Null after the allocation error.
Ray* BlockRaycastPointToPointSetup(uint16_t fromX, uint16_t fromY, uint16_t fromZ, uint16_t toX, uint16_t toY,
                                   uint16_t toZ);
// A block ray from a towards b in 1/16-block increments along its main axis, its end cell the
// truncated |b|. Null after the allocation error.
Ray* BlockRaycastPointToPointSetupMiniStep(float ax, float ay, float az, float bx, float by, float bz);
// One call of a block ray: -1 the budget is used up; 2 the point is in the end cell (tested
// before moving); otherwise the ray advances and the result is 1 when the new cell holds a block
// (described by the tables or not), 0 when it is empty, unallocated or outside the ship.
int BlockRaycast(Ray* ray, const Ship* ship);
