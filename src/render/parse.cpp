// The scene parse with its culling and level of detail; see parse.h.
#include "render/parse.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "core/locks.h"
#include "core/log.h"
#include "core/options.h"
#include "core/util.h"
#include "render/budget.h"
#include "render/cache.h"
#include "render/matrices.h"
#include "render/nearorder.h"
#include "render/pasteghost.h"
#include "render/players.h"
#include "render/upload.h"
#include "render/window.h"
#include "ship/tables.h"
#include "ship/visibility.h"
#include "ship/voxels.h"

// Turns the ships' block trees into flat instance arrays, one scene at a time. ParseScene derives
// the frustum, collects the visible blocks of the player's ship in NearBlocks, adds the previews,
// then sorts the list and spends a voxel budget along it. Other ships, loose voxels, frames and
// figures follow, then the translucent voxels, and finally the filled Build arrays trade places
// with the Ready ones under ScreenDataSwapMutex. The frustum, NearBlocks and LowResInstances carry
// results from one step to a later one, so the steps depend on their order.
float frustum[6][4];
// The two preview blocks live at file scope because SendPreview stores their addresses in
// NearBlocks, and those entries are read again by the sorting and translucent steps after
// SendSpecialObjectsToGpu has returned.
Block SpecialObjectBlock;
Block HeldPreviewBlock;

namespace {

// Positive on the inner side of a plane. The planes are not normalised, so the value is not a
// distance in cells.
inline float PlaneValue(const float* plane, float x, float y, float z) {
    return plane[0] * x + plane[1] * y + plane[2] * z + plane[3];
}

// Corner values of a box on each plane: how many corners lie inside it.
void CountInsideCorners(float x0, float y0, float z0, float x1, float y1, float z1, float cx, float cy,
                        float cz, int inside[6]) {
    // The camera is subtracted first because the matrix behind the frustum holds a rotation and no
    // translation. The three bits of c then pick one end per axis, which covers the eight corners.
    const float xs[2] = {x0 - cx, x1 - cx}, ys[2] = {y0 - cy, y1 - cy}, zs[2] = {z0 - cz, z1 - cz};
    for (int p = 0; p < 6; p++) {
        int n = 0;
        for (int c = 0; c < 8; c++)
            n += PlaneValue(frustum[p], xs[c & 1], ys[(c >> 1) & 1], zs[c >> 2]) > 0.0f;
        inside[p] = n;
    }
}

// Base corner of a tree entry from its index at a level covering `size` cells per entry.
void EntryBase(int index, int size, int* x, int* y, int* z) {
    *x = (index % 10) * size;
    *y = ((index / 10) % 10) * size;
    *z = (index / 100) * size;
}

// Sets the near-block list's capacity; false (the list as it was) when realloc fails.
bool ResizeNearBlocks(SceneRecord* scene, uint64_t capacity) {
    auto* list = static_cast<NearBlock*>(realloc(scene->NearBlocks, capacity * sizeof(NearBlock)));
    if (!list) return false;
    scene->NearBlocks = list;
    scene->NearBlockCapacity = static_cast<uint32_t>(capacity);
    return true;
}

// Grows the list by half at least, so that a view of a few hundred thousand blocks costs a few
// dozen copies the first time and none on the passes after it, which keep the capacity.
bool ReserveNearBlocks(SceneRecord* scene, uint32_t needed) {
    if (needed <= scene->NearBlockCapacity && scene->NearBlocks) return true;
    const uint64_t now = scene->NearBlocks ? scene->NearBlockCapacity : 0;
    const uint64_t grown = std::max<uint64_t>({needed, now + now / 2, NearBlockStep});
    return ResizeNearBlocks(scene, std::min<uint64_t>(grown, UINT32_MAX));
}

// After a pass that used under a quarter of the list, it shrinks to twice what was used (never
// below NearBlockStep): the memory of a crowded view goes back once the view has moved on, while
// a view that stays about the same size never reallocates.
void FitNearBlocks(SceneRecord* scene) {
    const uint64_t used = std::max<uint64_t>(scene->NearBlockCount, NearBlockStep / 2);
    if (scene->NearBlocks && scene->NearBlockCapacity > 4 * used) ResizeNearBlocks(scene, 2 * used);
}

// Calls visit(chunk, inside, origin) for every chunk of a ship that has Blocks, may hold a block
// to draw (NothingToDraw clear) and passes the box tests from the camera; inside is 2 when the
// chunk lies wholly inside the frustum, and origin is the chunk's first cell (found by the walk
// itself, so it never depends on the chunk's Base having been filled; see CellInChunk).
template <typename Visit>
void WalkVisibleChunks(const Ship* ship, float cx, float cy, float cz, Visit&& visit) {
    MegaChunk* megas = TreeLoad(ship->MegaChunks);
    if (!megas) return;
    for (int m = 0; m < ChunkEntries; m++) {
        SuperChunk* supers = TreeLoad(megas[m].SuperChunks);
        if (!supers) continue;
        int mx, my, mz;
        EntryBase(m, 1000, &mx, &my, &mz);
        if (!FrustumCullBox(mx, my, mz, mx + 1000, my + 1000, mz + 1000, cx, cy, cz)) continue;
        for (int s = 0; s < ChunkEntries; s++) {
            Chunk* chunks = TreeLoad(supers[s].Chunks);
            if (!chunks) continue;
            int sx, sy, sz;
            EntryBase(s, 100, &sx, &sy, &sz);
            sx += mx, sy += my, sz += mz;
            if (!FrustumCullBox(sx, sy, sz, sx + 100, sy + 100, sz + 100, cx, cy, cz)) continue;
            for (int c = 0; c < ChunkEntries; c++) {
                Chunk& chunk = chunks[c];
                if (!TreeLoad(chunk.Blocks) || chunk.NothingToDraw) continue;
                int x, y, z;
                EntryBase(c, 10, &x, &y, &z);
                x += sx, y += sy, z += sz;
                const int inside = FrustumCullBoxInside(x, y, z, x + 10, y + 10, z + 10, cx, cy, cz);
                if (inside == 0) continue;
                visit(
                    chunk, inside,
                    CellCoords{static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(z)});
            }
        }
    }
}

// Builds a near block's cache before it is sent, while this parse may still build caches.
struct CacheBudget {
    Ship* ship;
    uint32_t built;
    uint32_t limit;
    void Prepare(const NearBlock& nb) {
        GraphicBlock* g = nb.Graphic;
        if (built >= limit) return;
        if (HasCache(*g) && !(g->VisFlags & CacheStaleBit)) return;
        CreateBlockCache(*nb.Cell, ship, nb.At.X, nb.At.Y, nb.At.Z, g, nullptr);
        built++;
    }
};

// Group sides 2, 4, ... 64 cells.
constexpr int FarGroupLevels = 6;

// The level the far level of detail's nearest groups start at; kept between parses (the parse
// runs on one thread at a time, under ParseMutex).
int FarGroupFirstLevel = 1;

// The groups of one pass of the far level of detail: an open-addressing set of group keys whose
// table is kept between parses, its entries told current by the pass's stamp, so that no pass
// clears or allocates anything once the table is large enough.
class GroupSet {
  public:
    // Starts an empty set that will hold at most `most` keys. False when the table could not grow.
    bool Begin(size_t most) {
        size_t size = 1024;
        while (size < 2 * most)
            size *= 2;
        if (keys_.size() < size) {
            try {
                keys_.assign(size, 0);
                stamps_.assign(size, 0);
            } catch (const std::bad_alloc&) {
                keys_.clear();
                stamps_.clear();
                return false;
            }
            stamp_ = 0;
        }
        if (++stamp_ == 0) {
            std::fill(stamps_.begin(), stamps_.end(), 0u);
            stamp_ = 1;
        }
        mask_ = keys_.size() - 1;
        return true;
    }
    // True when the key was not in the set yet (it is now).
    bool Insert(uint64_t key) {
        size_t h = static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 20) & mask_;
        while (stamps_[h] == stamp_) {
            if (keys_[h] == key) return false;
            h = (h + 1) & mask_;
        }
        stamps_[h] = stamp_;
        keys_[h] = key;
        return true;
    }

  private:
    std::vector<uint64_t> keys_;
    std::vector<uint32_t> stamps_;
    uint32_t stamp_ = 0;
    size_t mask_ = 0;
};
GroupSet FarGroupsSent;
// The entry of the list that stands for each group of the pass, in the order they are drawn.
std::vector<uint32_t> FarGroupBlocks;

// The far level of detail: blocks past the budget, nearest first, drawn as one cube per aligned
// group of cells that holds one of them, in the colour of its nearest. The group's side starts at
// 2^FarGroupFirstLevel and doubles with every doubling of the distance past the first of them (up
// to 64 cells), so a group covers about as much of the screen wherever it is and the number of
// cubes follows the screen's size rather than the ship's. Past the allowance of cubes the groups
// are chosen again one level coarser (a pass stops counting once it is past the allowance, and
// only the pass kept sends anything); a level finer is tried at the next parse only when it would
// fit about four times over (each level has about a quarter of the cubes of the one before), so
// the level does not swing between two.
void SendFarGroups(SceneRecord* scene, Ship* ship, const NearBlock* list, uint32_t count, int64_t allowance) {
    const float start = std::max(list[0].Distance, 1.0f);
    uint16_t origin[3];
    auto groupOf = [&](uint32_t i, int level) {
        const CellCoords at = list[i].At;
        origin[0] = static_cast<uint16_t>(at.X >> level << level);
        origin[1] = static_cast<uint16_t>(at.Y >> level << level);
        origin[2] = static_cast<uint16_t>(at.Z >> level << level);
        return (static_cast<uint64_t>(level) << 48) | (static_cast<uint64_t>(origin[0]) << 32) |
               (static_cast<uint64_t>(origin[1]) << 16) | origin[2];
    };
    auto levelOf = [&](float distance) {
        int level = FarGroupFirstLevel;
        for (float reach = 2.0f * start; distance >= reach && level < FarGroupLevels; reach *= 2.0f)
            level++;
        return level;
    };
    for (;;) {
        const bool last = FarGroupFirstLevel >= FarGroupLevels;
        // A pass that may still give way to a coarser one needs to count only past the allowance.
        const size_t most = last ? count : static_cast<size_t>(std::min<int64_t>(allowance + 1, count));
        if (!FarGroupsSent.Begin(most)) return;
        FarGroupBlocks.clear();
        for (uint32_t i = 0; i < count; i++) {
            if (!FarGroupsSent.Insert(groupOf(i, levelOf(list[i].Distance)))) continue;
            FarGroupBlocks.push_back(i);
            if (!last && static_cast<int64_t>(FarGroupBlocks.size()) > allowance) break;
        }
        const int64_t sent = static_cast<int64_t>(FarGroupBlocks.size());
        if (sent <= allowance || last) {
            for (uint32_t i : FarGroupBlocks) {
                const NearBlock& nb = list[i];
                const int level = levelOf(nb.Distance);
                groupOf(i, level);
                SendGroupToGpuLarge(nb.Graphic, nb.At, scene, nb.Cell, ship, origin, 1 << level);
            }
            if (FarGroupFirstLevel > 1 && sent * 16 < allowance) FarGroupFirstLevel--;
            return;
        }
        FarGroupFirstLevel++;
    }
}

// Parses in a row whose scene was the same as the last one swapped.
uint32_t UnchangedParses = 0;

// True when the Build arrays hold the scene the Ready arrays hold.
bool SameAsReady(const SceneRecord& scene) {
    const int64_t n = scene.BuildCount;
    if (!scene.ReadyParsed || n != scene.ReadyCount || !scene.ReadyLocations || !scene.ReadyColors ||
        !scene.ReadyFaces)
        return false;
    const size_t count = static_cast<size_t>(n);
    return std::memcmp(scene.BuildLocations, scene.ReadyLocations, count * sizeof(float)) == 0 &&
           std::memcmp(scene.BuildColors, scene.ReadyColors, count) == 0 &&
           std::memcmp(scene.BuildFaces, scene.ReadyFaces, count / InstanceComponents) == 0;
}

} // namespace

// Overwrites the record without freeing anything, so it is meant for a scene that owns no arrays;
// use ReleaseScene first on one that does. SceneCapacity counts components, while the face arrays
// hold one byte per instance and are therefore smaller by the factor InstanceComponents.
int InitializeScene(SceneRecord* scene) {
    const size_t capacity = QuorvaneOptions.SceneCapacity;
    *scene = SceneRecord{};
    scene->BuildLocations = static_cast<float*>(calloc(capacity, sizeof(float)));
    scene->BuildColors = static_cast<uint8_t*>(calloc(capacity, 1));
    scene->ReadyLocations = static_cast<float*>(calloc(capacity, sizeof(float)));
    scene->ReadyColors = static_cast<uint8_t*>(calloc(capacity, 1));
    scene->BuildFaces = static_cast<uint8_t*>(calloc(capacity / InstanceComponents + 1, 1));
    scene->ReadyFaces = static_cast<uint8_t*>(calloc(capacity / InstanceComponents + 1, 1));
    if (scene->BuildLocations && scene->BuildColors && scene->ReadyLocations && scene->ReadyColors &&
        scene->BuildFaces && scene->ReadyFaces)
        return 1;
    // Some of the six allocations may have succeeded. The others are null, which free accepts, so
    // one release handles any mixture.
    ReleaseScene(scene);
    return Error("Could not allocate the scene's instance arrays");
}

// Resets the record after freeing, so a second call finds null pointers and does no harm.
void ReleaseScene(SceneRecord* scene) {
    free(scene->BuildLocations);
    free(scene->BuildColors);
    free(scene->ReadyLocations);
    free(scene->ReadyColors);
    free(scene->BuildFaces);
    free(scene->ReadyFaces);
    free(scene->NearBlocks);
    *scene = SceneRecord{};
}

// Takes the planes from sums and differences of matrix rows: a point is inside when -w < x < w,
// and likewise for y and z. The order is right, left, bottom, top, far, near. The matrix is
// column-major, hence the index 4k + i for row i.
void BuildFrustum(const float* m) {
    auto row = [m](int i, int k) { return m[4 * k + i]; };
    for (int k = 0; k < 4; k++) {
        frustum[0][k] = row(3, k) - row(0, k);
        frustum[1][k] = row(3, k) + row(0, k);
        frustum[2][k] = row(3, k) + row(1, k);
        frustum[3][k] = row(3, k) - row(1, k);
        frustum[4][k] = row(3, k) - row(2, k);
        frustum[5][k] = row(3, k) + row(2, k);
    }
    // Widens the four side planes so that things just outside the view are kept. The amounts are
    // in clip units, not cells, because the planes are not normalised; near and far stay exact.
    frustum[0][3] += 7.0f;
    frustum[1][3] += 7.0f;
    frustum[2][3] += 10.0f;
    frustum[3][3] += 9.0f;
}

// Rejects a box when all eight corners lie outside one and the same plane. A box near a frustum
// edge can pass without being visible, but one that reaches inside is not rejected.
int FrustumCullBox(float x0, float y0, float z0, float x1, float y1, float z1, float cx, float cy, float cz) {
    int inside[6];
    CountInsideCorners(x0, y0, z0, x1, y1, z1, cx, cy, cz, inside);
    for (int n : inside)
        if (n == 0) return 0;
    return 1;
}

int FrustumCullBoxInside(float x0, float y0, float z0, float x1, float y1, float z1, float cx, float cy,
                         float cz) {
    int inside[6];
    CountInsideCorners(x0, y0, z0, x1, y1, z1, cx, cy, cz, inside);
    bool all = true;
    for (int n : inside) {
        if (n == 0) return 0;
        // All eight corners inside all six planes put the whole box inside, since the frustum is
        // convex.
        all = all && n == 8;
    }
    return all ? 2 : 1;
}

// Tests a single point of the block with a slack of 2 on each plane, which is cheaper than eight
// corners. The negated comparison also rejects a value that is not a number.
bool FrustumBlockTest(uint16_t x, uint16_t y, uint16_t z, float cx, float cy, float cz) {
    const float px = static_cast<float>(x) - cx + 1.0f, py = static_cast<float>(y) - cy + 1.0f,
                pz = static_cast<float>(z) - cz;
    for (const float* plane : frustum)
        if (!(PlaneValue(plane, px, py, pz) > -2.0f)) return false;
    return true;
}

void ParseShipHighRes(SceneRecord* scene, Ship* ship, const RenderView& view) {
    scene->NearBlockCount = 0;
    if (!TreeLoad(ship->MegaChunks)) return;
    const float cx = view.CameraX, cy = view.CameraY, cz = view.CameraZ;
    bool full = false;
    WalkVisibleChunks(ship, cx, cy, cz, [&](Chunk& chunk, int inside, CellCoords origin) {
        if (full) return;
        Block* blocks = chunk.Blocks;
        bool drawable = false;
        for (int i = 0; i < ChunkEntries; i++) {
            if (blocks[i].Kind == KindEmpty) continue;
            GraphicBlock* record = GraphicAt(chunk, i);
            if (!record) continue;
            GraphicBlock& g = *record;
            if ((g.VisFlags & VisMask) == VisNotVisible) continue;
            drawable = true;
            const CellCoords at = CellInChunk(origin, i);
            // A chunk wholly inside the frustum passes the block test for every block in it.
            if (inside != 2 && !FrustumBlockTest(at.X, at.Y, at.Z, cx, cy, cz)) continue;
            const double dx = static_cast<double>(cx) - at.X, dy = static_cast<double>(cy) - at.Y,
                         dz = static_cast<double>(cz) - at.Z;
            const float distance = sqrtApproximate(static_cast<float>(dx * dx + dy * dy + dz * dz));
            // One spare entry stays free for the block preview.
            if (!ReserveNearBlocks(scene, scene->NearBlockCount + 2)) {
                full = true;
                return;
            }
            scene->NearBlocks[scene->NearBlockCount++] = NearBlock{distance, at, &g, &blocks[i]};
        }
        // A chunk of buried blocks alone (the inside of a large solid ship) is not walked again
        // until the visibility pass finds a block in it that may show.
        if (!drawable) chunk.NothingToDraw = 1;
    });
}

namespace {

// Builds one preview block at cell through its GraphicBlock and puts it at the head of NearBlocks.
void SendPreview(Ship* ship, SceneRecord* scene, Block* block, const uint16_t cell[3], uint8_t alpha,
                 GraphicBlock* g) {
    // A positive CacheNormal count with CacheStale clear makes the build a preview of that alpha.
    g->VisFlags &= static_cast<uint8_t>(~CacheStaleBit);
    if (VoxelCaches* caches = EnsureCaches(*g)) caches->CacheNormal.Count = alpha;
    if (!CreateBlockCache(*block, ship, cell[0], cell[1], cell[2], g, nullptr)) {
        // Nothing was built (a cell at coordinate 0, such as "no place cell"): no preview, and no
        // list of an older preview may be drawn with that count.
        EmptyCache(g);
        if (g->Caches) g->Caches->CacheNormal.Count = 0;
        return;
    }
    if (!ReserveNearBlocks(scene, scene->NearBlockCount + 1)) return;
    scene->NearBlocks[scene->NearBlockCount++] =
        NearBlock{0.0f, CellCoords{cell[0], cell[1], cell[2]}, g, block};
}

} // namespace

// Tells whether the held block's preview has a cell to be framed. It repeats the conditions
// SendSpecialObjectsToGpu applies, so a change to one must be made in the other or a frame may
// appear without its block.
bool HeldPreviewOutlined(const RenderView& view) {
    if (view.PreviewOff || view.HeldBlock.Rotation == 0) return false;
    if (view.PlaceCell[0] == 0 && view.PlaceCell[1] == 0 && view.PlaceCell[2] == 0) return false;
    // A reticle in the camera's own cell counts as aiming at nothing.
    return !(view.ReticleCell[0] == GraphicsToArray(view.CameraX) &&
             view.ReticleCell[1] == GraphicsToArray(view.CameraY) &&
             view.ReticleCell[2] == GraphicsToArray(view.CameraZ));
}

// Runs between ParseShipHighRes, which empties the list, and ParseShipHighResBlockBuffer, which
// sorts it. Called earlier the previews would be lost, and later they would not be sent.
void SendSpecialObjectsToGpu(Ship* ship, SceneRecord* scene, const RenderView& view) {
    if (view.PreviewOff) return;
    const int32_t camera[3] = {GraphicsToArray(view.CameraX), GraphicsToArray(view.CameraY),
                               GraphicsToArray(view.CameraZ)};
    if (view.ReticleCell[0] == camera[0] && view.ReticleCell[1] == camera[1] &&
        view.ReticleCell[2] == camera[2])
        return;
    // The aim frame on the aimed block in both modes; with manual rotation also the held block,
    // fully bright, in the cell it would go into.
    SpecialObjectBlock = view.GhostBlock;
    SendPreview(ship, scene, &SpecialObjectBlock, view.ReticleCell, GhostPreviewAlpha,
                &SpecialObjectGraphicBlock);
    if (view.HeldBlock.Rotation == 0) return;
    HeldPreviewBlock = view.HeldBlock;
    SendPreview(ship, scene, &HeldPreviewBlock, view.PlaceCell, HeldPreviewAlpha, &HeldPreviewGraphicBlock);
}

uint32_t ParseShipHighResBlockBuffer(SceneRecord* scene, Ship* ship) {
    const uint32_t count = scene->NearBlockCount;
    if (count == 0) return 0;
    NearBlock* list = scene->NearBlocks;
    if (!SortNearBlocks(list, count))
        std::stable_sort(list, list + count,
                         [](const NearBlock& a, const NearBlock& b) { return CompareSolidDistances(a, b); });

    const Options& o = QuorvaneOptions;
    // Half a voxel is set aside per block for the cubes of the farther blocks, at most half of the
    // cubes' budget (below): past that the far level of detail keeps the cubes within the rest.
    const int64_t cubes = std::max<int64_t>(VoxelBudget(o), LowestVoxelBudget);
    const float budget = static_cast<float>(VoxelBudget(o)) -
                         std::min(0.5f * static_cast<float>(count), 0.5f * static_cast<float>(cubes)) -
                         static_cast<float>(scene->LowResInstances);
    // A negative budget (far more blocks than voxels) means no voxels at all, only single instances.
    const int64_t v = budget > 0.0f ? static_cast<int64_t>(budget) : 0;
    const int64_t t1 = o.LevelOfDetail ? static_cast<int64_t>(0.6 * static_cast<double>(v)) : v;
    const int64_t t2 = o.LevelOfDetail ? static_cast<int64_t>(0.9 * static_cast<double>(v)) : 0;
    const int64_t t3 = v;
    const int64_t weight = o.HighQualityTransparency ? 5 : 1;

    CacheBudget caches{ship, 0, o.CachePerFrame};
    int64_t used = 0;
    uint32_t i = 0;

    if (t1 > 0) {
        while (i < count) {
            const NearBlock& nb = list[i++];
            caches.Prepare(nb);
            int64_t cost;
            if (SendCacheToGpu(nb.Graphic, nb.At, scene)) {
                cost = CachesOf(*nb.Graphic).CacheNormal.Count + weight * CachesOf(*nb.Graphic).CacheTrans.Count;
            } else {
                SendCacheToGpuLarge(nb.Graphic, nb.At, scene, nb.Cell, ship);
                cost = 1;
            }
            used += cost;
            if (used >= t1) break;
        }
    }
    const uint32_t fullResolution = i;

    while (used < t2 && i < count) {
        const NearBlock& nb = list[i++];
        caches.Prepare(nb);
        GraphicBlock* g = nb.Graphic;
        const bool maybe = (g->VisFlags & VisMask) == VisMaybeVisible;
        if (maybe ? SendCacheToGpuQuad(g, nb.At, scene) : SendCacheToGpuEight(g, nb.At, scene)) {
            used += maybe ? CachesOf(*g).CacheQuad.Count : CachesOf(*g).CacheEight.Count;
        } else {
            SendCacheToGpuLarge(g, nb.At, scene, nb.Cell, ship);
            used += 1;
        }
    }

    while (used < t3 && i < count) {
        const NearBlock& nb = list[i++];
        caches.Prepare(nb);
        GraphicBlock* g = nb.Graphic;
        if ((g->VisFlags & VisMask) != VisMaybeVisible && SendCacheToGpuQuad(g, nb.At, scene)) {
            used += CachesOf(*g).CacheQuad.Count;
        } else {
            SendCacheToGpuLarge(g, nb.At, scene, nb.Cell, ship);
            used += 1;
        }
    }

    // The rest as single cubes, each counted as one voxel (a software driver spends about as much
    // on a cube as on a voxel) against the budget, or the lowest automatic budget when the budget
    // is lower (a few thousand cubes always fit). When they do not all fit, single cubes go to
    // three quarters of it and the far level of detail draws the rest within the last quarter.
    const bool allFit = used + static_cast<int64_t>(count - i) <= cubes;
    const int64_t singles = cubes - cubes / 4;
    for (; i < count && (allFit || used < singles); i++, used++) {
        caches.Prepare(list[i]);
        SendCacheToGpuLarge(list[i].Graphic, list[i].At, scene, list[i].Cell, ship);
    }
    if (i < count)
        SendFarGroups(scene, ship, list + i, count - i, std::max(cubes / 4, cubes - used));
    return fullResolution;
}

void ParseShipLowRes(SceneRecord* scene, Ship* other, const RenderView& view) {
    if (!TreeLoad(other->MegaChunks)) return;
    if (view.ShipIndex >= SolarSystem.Ships.size()) return;
    const Ship& own = SolarSystem.Ships[view.ShipIndex];
    const float dx = WorldToShipCells(own.PositionX - other->PositionX);
    const float dy = WorldToShipCells(own.PositionY - other->PositionY);
    const float dz = WorldToShipCells(own.PositionZ - other->PositionZ);
    const float cx = view.CameraX + dx, cy = view.CameraY + dy, cz = view.CameraZ + dz;
    WalkVisibleChunks(other, cx, cy, cz, [&](Chunk& chunk, int, CellCoords origin) {
        for (int i = 0; i < ChunkEntries; i++) {
            const Block& b = chunk.Blocks[i];
            if (b.Kind == KindEmpty) continue;
            GraphicBlock* record = GraphicAt(chunk, i);
            if (!record) continue;
            GraphicBlock& g = *record;
            if ((g.VisFlags & VisMask) != VisVisible) continue;
            const CellCoords at = CellInChunk(origin, i);
            SendLargeBlockToGpu(other, &b, &g, scene, static_cast<float>(at.X) - dx,
                                static_cast<float>(at.Y) - dy, static_cast<float>(at.Z) - dz);
        }
    });
}

void ParseShipHighResTrans(SceneRecord* scene, uint32_t fullResolution, const RenderView& view) {
    if (fullResolution == 0) return;
    const uint32_t n = std::min(fullResolution, scene->NearBlockCount);
    if (!QuorvaneOptions.HighQualityTransparency) {
        for (uint32_t j = 0; j < n; j++)
            SendCacheToGpuTrans(scene->NearBlocks[j].Graphic, scene->NearBlocks[j].At, scene);
        return;
    }
    const uint32_t step = static_cast<uint32_t>(GraphicsToArray(view.CameraX)) +
                          125u * static_cast<uint32_t>(GraphicsToArray(view.CameraY)) *
                              static_cast<uint32_t>(GraphicsToArray(view.CameraZ));
    for (uint32_t j = 0; j < n; j++) {
        const NearBlock& nb = scene->NearBlocks[j];
        if (!CachesOf(*nb.Graphic).CacheTrans.Positions || !MaterialDescribed(nb.Cell->Material)) continue;
        const uint8_t opacity = MaterialsArray[nb.Cell->Material].opacity;
        if (opacity == 255 || opacity <= 99)
            SendCacheToGpuTransHighQuality(nb.Graphic, nb.At, scene, view);
        else
            SendCacheToGpuTransHighQualityTwinkle(nb.Graphic, nb.At, nb.Cell, scene, view, j * step);
    }
}

void ParseScene(SceneRecord* scene, const RenderView& view) {
    // 1. The Build arrays at the current capacity (after a swap they are the older Ready arrays).
    const size_t capacity = QuorvaneOptions.SceneCapacity;
    auto* locations = static_cast<float*>(realloc(scene->BuildLocations, capacity * sizeof(float)));
    if (locations) scene->BuildLocations = locations;
    auto* colors = locations ? static_cast<uint8_t*>(realloc(scene->BuildColors, capacity)) : nullptr;
    if (colors) scene->BuildColors = colors;
    auto* faces = colors
                      ? static_cast<uint8_t*>(realloc(scene->BuildFaces, capacity / InstanceComponents + 1))
                      : nullptr;
    if (faces) scene->BuildFaces = faces;
    if (!locations || !colors || !faces) {
        Warn("Could not allocate the scene's instance arrays");
        return;
    }
    scene->BuildCount = 0;

    // 2. The frustum of the last frame drawn.
    float matrix[16];
    std::memcpy(matrix, ProjectionModel, sizeof matrix);
    BuildFrustum(matrix);

    // 3-5. The player's ship, with the preview, at its level of detail.
    const uint16_t own = view.ShipIndex;
    const size_t ships = std::min<size_t>(SolarSystem.ShipCount, SolarSystem.Ships.size());
    uint32_t fullResolution = 0;
    scene->NearBlockCount = 0;
    if (own < ships) {
        Ship* ship = &SolarSystem.Ships[own];
        ParseShipHighRes(scene, ship, view);
        SendSpecialObjectsToGpu(ship, scene, view);
        fullResolution = ParseShipHighResBlockBuffer(scene, ship);
    }
    const int64_t b0 = scene->BuildCount;

    // 6-7. Other ships and the free voxels.
    for (size_t i = 0; i < ships; i++)
        if (i != own) ParseShipLowRes(scene, &SolarSystem.Ships[i], view);
    MergePendingFreeVoxels();
    if (NumberOfFreeVoxels > 0) FreeVoxelsToGPU(scene);
    // 8. The selection box's wire frame, while both corners are set.
    if (own < ships && view.SelectionShown) SelectionFrameToGpu(view.SelectionLow, view.SelectionHigh, scene);
    // With manual rotation, the same frame around the cell the held block's preview is drawn in.
    if (own < ships && HeldPreviewOutlined(view)) SelectionFrameToGpu(view.PlaceCell, view.PlaceCell, scene);
    // The other players on a server, as suit figures.
    OtherPlayersToGpu(scene, GetTime());
    scene->LowResInstances = static_cast<uint32_t>((scene->BuildCount - b0) / InstanceComponents);

    // 9. The translucent voxels of the blocks drawn at full detail.
    ParseShipHighResTrans(scene, fullResolution, view);
    // In paste mode the clipboard's ghost at the free cell, translucent as well.
    if (own < ships) PasteGhostToGpu(scene, view);
    // The near-block list is done with until the next parse.
    FitNearBlocks(scene);

    // 10. The swap: the filled arrays become Ready, the previous Ready arrays the next Build. A
    // scene the same as the last one is not swapped, so that the GPU link does not upload it
    // again (this thread alone writes the Ready arrays, so it reads them without the lock); at
    // least every UnchangedSwapParses parses it is swapped all the same.
    const int64_t filled = scene->BuildCount;
    if (SameAsReady(*scene) && ++UnchangedParses < UnchangedSwapParses) return;
    UnchangedParses = 0;
    float* filledLocations = scene->BuildLocations;
    uint8_t* filledColors = scene->BuildColors;
    uint8_t* filledFaces = scene->BuildFaces;
    scene->BuildLocations = scene->ReadyLocations;
    scene->BuildColors = scene->ReadyColors;
    scene->BuildFaces = scene->ReadyFaces;
    std::lock_guard<std::mutex> lock(ScreenDataSwapMutex);
    scene->ReadyCount = filled;
    scene->ReadyLocations = filledLocations;
    scene->ReadyColors = filledColors;
    scene->ReadyFaces = filledFaces;
    scene->ReadyParsed = 1;
    scene->Linked = 0;
}
