// Voxel and block ray casts; see raycast.h.
#include "ship/raycast.h"

#include <cmath>
#include <cstdlib>

#include "core/log.h"
#include "ship/voxels.h"

namespace {

// The value truncated toward zero into 0..65535 (NaN gives 0).
uint16_t TruncateToCell(float f) {
    if (!(f >= 0.0f)) return 0;
    if (f >= 65535.0f) return 65535;
    return static_cast<uint16_t>(f);
}

// The value truncated toward zero, saturating at the 32-bit range (NaN gives 0).
int32_t TruncateToBudget(float f) {
    if (!(f == f)) return 0;
    if (f >= 2147483520.0f) return INT32_MAX;
    if (f <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(f);
}

// True when every coordinate of the point lies in the ship's range 0 <= c < 10000.
bool InsideShip(const float p[3]) {
    for (int a = 0; a < 3; a++)
        if (!(p[a] >= 0.0f && p[a] < 10000.0f)) return false;
    return true;
}

// Recomputes the tree indices of the ray's current cell (all -1 outside the ship).
void UpdateIndices(Ray* ray) {
    if (!InsideShip(ray->Point)) {
        ray->MegaIndex = ray->SuperIndex = ray->ChunkIndex = ray->BlockIndex = -1;
        return;
    }
    const CellPath p =
        ShipCellPath(static_cast<uint16_t>(ray->Point[0]), static_cast<uint16_t>(ray->Point[1]),
                     static_cast<uint16_t>(ray->Point[2]));
    ray->MegaIndex = static_cast<int16_t>(p.Mega);
    ray->SuperIndex = static_cast<int16_t>(p.Super);
    ray->ChunkIndex = static_cast<int16_t>(p.Chunk);
    ray->BlockIndex = static_cast<int16_t>(p.Block);
}

// Gives the axis of the largest absolute delta phase 1, the next 2, the smallest 3; equal deltas
// keep the order x, y, z.
void RankAxes(Ray* ray, const float d[3]) {
    int order[3] = {0, 1, 2};
    for (int i = 1; i < 3; i++)
        for (int j = i; j > 0 && std::fabs(d[order[j]]) > std::fabs(d[order[j - 1]]); j--) {
            int t = order[j];
            order[j] = order[j - 1];
            order[j - 1] = t;
        }
    for (int rank = 0; rank < 3; rank++)
        ray->AxisPhase[order[rank]] = static_cast<uint8_t>(rank + 1);
}

// Moves the axis whose turn it is by its step and passes the turn on.
void Advance(Ray* ray) {
    for (int a = 0; a < 3; a++)
        if (ray->AxisPhase[a] == ray->Phase) ray->Point[a] += ray->Step[a];
    ray->Phase = static_cast<uint8_t>(ray->Phase % 3 + 1);
}

float LargestMagnitude(const float d[3]) {
    return std::fmax(std::fabs(d[0]), std::fmax(std::fabs(d[1]), std::fabs(d[2])));
}

Ray* NewRay() {
    auto* ray = static_cast<Ray*>(calloc(1, sizeof(Ray)));
    if (!ray) Error("Could not allocate Ray. Commencing crasherization.");
    return ray;
}

// The chunk of the ray's current cell, or null when its path is missing or it lies outside.
const Chunk* RayChunk(const Ray* ray, const Ship* ship) {
    if (ray->MegaIndex < 0) return nullptr;
    uint8_t code;
    return FindChunk(CellPath{ray->MegaIndex, ray->SuperIndex, ray->ChunkIndex, ray->BlockIndex}, ship,
                     &code);
}

// Shared part of the two setups that start at a point: the main axis moves 1/16 block per advance.
Ray* PointRay(const float a[3], const float d[3], const float b[3], float reach) {
    Ray* ray = NewRay();
    if (!ray) return nullptr;
    const float m = LargestMagnitude(d);
    for (int i = 0; i < 3; i++) {
        ray->Step[i] = m > 0.0f ? d[i] / (16.0f * m) : 0.0f;
        ray->EndCell[i] = TruncateToCell(std::fabs(b[i]));
        ray->Point[i] = a[i];
    }
    ray->Budget = TruncateToBudget((m + reach) * 48.0f);
    RankAxes(ray, d);
    ray->Phase = 1;
    ray->Walking = 1;
    UpdateIndices(ray);
    return ray;
}

} // namespace

Ray* VoxelRaycastPointToPointSetup(float ax, float ay, float az, float bx, float by, float bz) {
    const bool same = ax == bx && ay == by && az == bz;
    if (same) {
        bx += 0.001f;
        by += 0.001f;
        bz += 0.001f;
    }
    const float a[3] = {ax, ay, az}, b[3] = {bx, by, bz};
    const float d[3] = {ax - bx, ay - by, az - bz};
    Ray* ray = PointRay(a, d, b, 0.05f);
    if (ray && same) ray->Budget = 1;
    return ray;
}

int VoxelRaycast(Ray* ray, const Ship* ship) {
    if (--ray->Budget <= 0) return RayBudgetUsed;
    if (ray->Walking) {
        Advance(ray);
        const int16_t mega = ray->MegaIndex, super = ray->SuperIndex, chunk = ray->ChunkIndex,
                      block = ray->BlockIndex;
        UpdateIndices(ray);
        if (mega != ray->MegaIndex || super != ray->SuperIndex || chunk != ray->ChunkIndex ||
            block != ray->BlockIndex)
            ray->Walking = 0;
    }
    const Chunk* chunk = RayChunk(ray, ship);
    if (!chunk) return RayUnallocated;
    const Block& block = chunk->Blocks[ray->BlockIndex];
    if (block.Kind == KindEmpty) return RayEmpty;
    return TestVoxelInBlock(block, GraphicAt(*chunk, ray->BlockIndex), ray->Point[0],
                            ray->Point[1], ray->Point[2]);
}

Ray* BlockRaycastPointToPointSetup(uint16_t fromX, uint16_t fromY, uint16_t fromZ, uint16_t toX, uint16_t toY,
                                   uint16_t toZ) {
    Ray* ray = NewRay();
    if (!ray) return nullptr;
    float d[3] = {static_cast<float>(toX) - fromX, static_cast<float>(toY) - fromY,
                  static_cast<float>(toZ) - fromZ};
    // Equal shares would let two axes move in lockstep; nudge them apart.
    if (d[0] == d[1]) d[0] *= 0.999f;
    if (d[0] == d[2]) d[1] *= 0.999f;
    if (d[2] == d[1]) d[2] *= 0.999f;
    ray->EndCell[0] = toX;
    ray->EndCell[1] = toY;
    ray->EndCell[2] = toZ;
    const float m = LargestMagnitude(d);
    const float from[3] = {static_cast<float>(fromX), static_cast<float>(fromY), static_cast<float>(fromZ)};
    for (int i = 0; i < 3; i++) {
        // Equal cells (which callers never pass) give a ray that stands still in its end cell.
        ray->Step[i] = m > 0.0f ? d[i] / m : 0.0f;
        ray->Point[i] = from[i] + 0.25f + ray->Step[i];
    }
    ray->Budget = TruncateToBudget((m + 3.5f) * 3.0f);
    RankAxes(ray, d);
    ray->Phase = 3;
    UpdateIndices(ray);
    return ray;
}

Ray* BlockRaycastPointToPointSetupMiniStep(float ax, float ay, float az, float bx, float by, float bz) {
    const float a[3] = {ax, ay, az}, b[3] = {bx, by, bz};
    const float d[3] = {bx - ax, by - ay, bz - az};
    return PointRay(a, d, b, 0.5f);
}

int BlockRaycast(Ray* ray, const Ship* ship) {
    if (--ray->Budget <= 0) return RayBudgetUsed;
    if (InsideShip(ray->Point) && static_cast<uint16_t>(ray->Point[0]) == ray->EndCell[0] &&
        static_cast<uint16_t>(ray->Point[1]) == ray->EndCell[1] &&
        static_cast<uint16_t>(ray->Point[2]) == ray->EndCell[2])
        return RayEndCell;
    Advance(ray);
    UpdateIndices(ray);
    const Chunk* chunk = RayChunk(ray, ship);
    if (!chunk) return RayNoBlock;
    return chunk->Blocks[ray->BlockIndex].Kind != KindEmpty ? RayBlock : RayNoBlock;
}
