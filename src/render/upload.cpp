// Instance appends and the GPU upload; see upload.h.
#include "render/upload.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <GL/glew.h>

#include "core/options.h"
#include "core/util.h"
#include "render/cache.h"
#include "render/glutil.h"
#include "render/shaders.h"
#include "ship/tables.h"
#include "ship/voxels.h"

namespace {

// An entry's cell offset in blocks for every value of its position byte (5 bits, sign-extended,
// sixteenths of a block), so that the per-voxel work of a send is a lookup and an add.
struct CellOffsetTable {
    // Indexed by the raw position byte, so a lookup needs no mask or sign test. An offset of -1
    // sixteenth is stored as -0.0625 and an offset of 8 as 0.5.
    float Blocks[256];
    constexpr CellOffsetTable() : Blocks{} {
        for (int b = 0; b < 256; b++)
            Blocks[b] = static_cast<float>(CacheCellOffset(static_cast<uint8_t>(b))) / 16.0f;
    }
};
constexpr CellOffsetTable CellOffsets;

// Reallocates the Build arrays to a new capacity; SceneCapacity follows only when both grew.
bool GrowScene(SceneRecord* scene, uint64_t capacity) {
    // SceneCapacity is a 32-bit number, so a larger capacity could not be recorded and is refused
    // before any array is touched.
    if (capacity > UINT32_MAX) return false;
    auto* locations = static_cast<float*>(realloc(scene->BuildLocations, capacity * sizeof(float)));
    if (!locations) return false;
    // Each new pointer is stored at once, because realloc has already released the old block. If a
    // later realloc fails, the arrays before it are merely larger than SceneCapacity says, and
    // their contents are kept.
    scene->BuildLocations = locations;
    auto* colors = static_cast<uint8_t*>(realloc(scene->BuildColors, capacity));
    if (!colors) return false;
    scene->BuildColors = colors;
    // One byte an instance, while the capacity counts components. The extra byte covers a capacity
    // that is not a whole number of instances.
    auto* faces = static_cast<uint8_t*>(realloc(scene->BuildFaces, capacity / InstanceComponents + 1));
    if (!faces) return false;
    scene->BuildFaces = faces;
    QuorvaneOptions.SceneCapacity = static_cast<uint32_t>(capacity);
    return true;
}

// The rule of the single-instance sends: keep one step of headroom, growing by one step.
bool ReserveHeadroom(SceneRecord* scene) {
    // Capacity and BuildCount both count components, not instances. When a whole step cannot be
    // added, the last resort asks for just one instance, which still succeeds while the present
    // arrays have room for it.
    const uint64_t capacity = QuorvaneOptions.SceneCapacity;
    if (capacity >= static_cast<uint64_t>(scene->BuildCount) + SceneCapacityStep) return true;
    if (GrowScene(scene, capacity + SceneCapacityStep)) return true;
    return ReserveSceneComponents(scene, InstanceComponents);
}

// Does no bounds check: the caller must have reserved room for the instance first. BuildCount is
// the index of the next free float and of the next free colour byte alike, since an instance has
// as many colour bytes as location floats.
void WriteInstance(SceneRecord* scene, float x, float y, float z, float size, const uint8_t color[4]) {
    float* l = scene->BuildLocations + scene->BuildCount;
    l[0] = x;
    l[1] = y;
    l[2] = z;
    l[3] = size;
    std::memcpy(scene->BuildColors + scene->BuildCount, color, InstanceComponents);
    // 0 marks no face as covered, so an instance written here can get a face record for each axis.
    // The byte has to be written, as realloc leaves new memory unset.
    scene->BuildFaces[scene->BuildCount / InstanceComponents] = 0;
    scene->BuildCount += InstanceComponents;
}

// Appends one list of the record due at the block's cell: the colours in one copy, the locations
// entry by entry.
int SendList(GraphicBlock* graphic, CellCoords cell, SceneRecord* scene, VoxelCache VoxelCaches::*list,
             float offset, float size) {
    // Most blocks are not animated (a duration of 0, or negative as a signed 7-bit value).
    const int duration = graphic->FrameFlags & FrameCountMask;
    // The test spares still blocks the call. 64 to 127 are the negative values of a signed 7-bit
    // number, so only durations of 1 to 63 go through the ring.
    GraphicBlock* r = duration == 0 || duration >= 64 ? graphic : AdvanceAnimation(graphic, list);
    // A list without a Positions array gives 0, so the caller can tell it from a list that exists
    // but is empty, which gives 1. A list dropped for want of memory also gives 1.
    if (r && !(CachesOf(*r).*list).Positions) r = nullptr;
    if (!r) return 0;
    const VoxelCache& cache = CachesOf(*r).*list;
    if (cache.Count <= 0) return 1;
    const int64_t n = cache.Count;
    if (!ReserveSceneComponents(scene, InstanceComponents * n)) return 1;
    std::memcpy(scene->BuildColors + scene->BuildCount, cache.Colors,
                static_cast<size_t>(n) * CacheColorBytes);
    // The write pointers are taken only after the reserve, which may move all three arrays.
    float* out = scene->BuildLocations + scene->BuildCount;
    const float bx = static_cast<float>(cell.X) + offset, by = static_cast<float>(cell.Y) + offset,
                bz = static_cast<float>(cell.Z) + offset;
    const uint8_t* p = cache.Positions;
    // The covered faces of each entry (none in a translucent list).
    uint8_t* faces = scene->BuildFaces + scene->BuildCount / InstanceComponents;
    for (int64_t i = 0; i < n; i++, p += CachePositionBytes, out += InstanceComponents) {
        out[0] = bx + CellOffsets.Blocks[p[0]];
        out[1] = by + CellOffsets.Blocks[p[1]];
        out[2] = bz + CellOffsets.Blocks[p[2]];
        out[3] = size;
        faces[i] = p[CacheCoveredFacesByte];
    }
    // Raised once, after colours, locations and covered bytes are all in place, so the three
    // arrays stay in step.
    scene->BuildCount += InstanceComponents * n;
    return 1;
}

// The CacheTrans entries of a record sorted by Manhattan distance from the camera.
int SortedTrans(const GraphicBlock* r, CellCoords cell, const RenderView& camera, TransDistance* out) {
    // Fills out with one element for each entry and returns their number; out must have room for
    // the list's whole Count. Only the order array is sorted, and the cache keeps its own order.
    const VoxelCache& cache = CachesOf(*r).CacheTrans;
    const float cx = camera.CameraX, cy = camera.CameraY, cz = camera.CameraZ;
    const int n = cache.Count > 0 ? cache.Count : 0;
    for (int i = 0; i < n; i++) {
        const uint8_t* p = cache.Positions + static_cast<size_t>(i) * CachePositionBytes;
        const float px =
            static_cast<float>(cell.X) + static_cast<float>(CacheCellOffset(p[0])) * (1.0f / 16.0f);
        const float py =
            static_cast<float>(cell.Y) + static_cast<float>(CacheCellOffset(p[1])) * (1.0f / 16.0f);
        const float pz =
            static_cast<float>(cell.Z) + static_cast<float>(CacheCellOffset(p[2])) * (1.0f / 16.0f);
        // The entry's index travels with its distance, so that after the sort its position and
        // colour can still be found.
        out[i] = TransDistance{std::fabs(cx - px) + std::fabs(cy - py) + std::fabs(cz - pz),
                               static_cast<uint16_t>(i)};
    }
    std::sort(out, out + n, CompareTransDistances);
    return n;
}

// A sparkling colour channel.
uint8_t Sparkle(uint8_t c, float h) {
    // The hash h that chose the voxel also sets how much it brightens: a channel of 100 with h =
    // 0.02 gains 50 * 100 * 0.02 = 100, plus a share that depends on the channel's own value.
    const float value = static_cast<float>(c) + 50.0f * static_cast<float>(c) * h +
                        FastHash(c) * 0.29411763f * static_cast<float>(c);
    // The limit comes before the cast, since converting a float beyond the range of a byte is
    // undefined in C++. A channel of 200 with h = 0.02 is already at 400 before the last term.
    return value >= 255.0f ? 255 : static_cast<uint8_t>(value);
}

// Appends the sorted translucent entries of the record due, sparkling with the seed when asked.
int SendTransSorted(GraphicBlock* graphic, CellCoords cell, SceneRecord* scene, const RenderView& camera,
                    bool twinkle, uint32_t seed) {
    GraphicBlock* r = AdvanceAnimation(graphic, &VoxelCaches::CacheTrans);
    if (!r) return 0;
    // One scratch array for each thread, reused by every call, so nothing is allocated for a
    // block. A list's Count must stay within CacheTransCapacity.
    static thread_local TransDistance order[CacheTransCapacity];
    const int n = SortedTrans(r, cell, camera, order);
    if (n == 0) return 1;
    if (!ReserveSceneComponents(scene, static_cast<int64_t>(InstanceComponents) * n)) return 1;
    for (int i = 0; i < n; i++) {
        const uint8_t* p = r->Caches->CacheTrans.Positions + static_cast<size_t>(order[i].Entry) * CachePositionBytes;
        const uint8_t* c = r->Caches->CacheTrans.Colors + static_cast<size_t>(order[i].Entry) * CacheColorBytes;
        const int ox = CacheCellOffset(p[0]), oy = CacheCellOffset(p[1]), oz = CacheCellOffset(p[2]);
        uint8_t color[4] = {c[0], c[1], c[2], c[3]};
        if (twinkle) {
            // Depends only on red, the cell offset and the seed, so the same seed picks the same
            // voxels again and a new seed picks others. Alpha is left as it was.
            const float h =
                FastHash(static_cast<uint32_t>(c[0]) * seed + static_cast<uint32_t>(ox + oz * oy));
            if (h < 0.04f)
                for (int k = 0; k < 3; k++)
                    color[k] = Sparkle(c[k], h);
        }
        WriteInstance(scene, static_cast<float>(cell.X) + static_cast<float>(ox) * (1.0f / 16.0f),
                      static_cast<float>(cell.Y) + static_cast<float>(oy) * (1.0f / 16.0f),
                      static_cast<float>(cell.Z) + static_cast<float>(oz) * (1.0f / 16.0f), VoxelSize, color);
    }
    return 1;
}

// A wrapping 32-bit seed from a float product (0 where it is not a number).
uint32_t SeedOf(double product) {
    // Written as a negated "less than" so that a NaN, which fails every comparison, also ends
    // here. The limit keeps the product within a signed 64-bit integer, where the cast is defined.
    if (!(std::fabs(product) < 9.0e18)) return 0;
    // Going through a signed integer makes negative products wrap: -1.5 becomes -1 and then
    // 4294967295.
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(product)));
}

// The single-instance colour of a block from its material and its lights (read from the ring's
// owner, whose list is the live one).
void ComputeLargeColor(GraphicBlock* target, const GraphicBlock* lightOwner, const Block& block,
                       const Ship* ship, uint32_t seed) {
    const Material& m = MaterialsArray[block.Material];
    // Starting at 1 rather than 0 leaves an unlit block 1/255 of its material's colour: a channel
    // of 200 gives 0.78, which is cut to 0.
    float total[3] = {1.0f, 1.0f, 1.0f};
    const int lights = lightOwner->Lights ? lightOwner->LightCount : 0;
    for (int i = 0; i < lights; i++) {
        const Light& l = lightOwner->Lights[i];
        const float d = sqrtApproximate(static_cast<float>(l.X * l.X) + static_cast<float>(l.Y * l.Y) +
                                        static_cast<float>(l.Z * l.Z));
        const float f = LightFalloff(d);
        total[0] += static_cast<float>(l.Red) * f;
        total[1] += static_cast<float>(l.Green) * f;
        total[2] += static_cast<float>(l.Blue) * f;
    }
    // A random darkening whose strength grows with the ship's ComScruffiness. It stops at 0 so
    // that no channel turns negative.
    float n = 1.0f - 2.5f * ship->ComScruffiness * FastHash(seed);
    if (n < 0.0f) n = 0.0f;
    const uint8_t colour[3] = {m.red, m.green, m.blue};
    for (int k = 0; k < 3; k++) {
        const float factor = total[k] > 255.0f ? 1.0f : total[k] / 255.0f;
        const float value = static_cast<float>(colour[k]) * factor * n;
        target->LargeColor[k] = value >= 255.0f ? 255 : value > 0.0f ? static_cast<uint8_t>(value) : 0;
    }
    // Red 0 means "not computed": a black result is stored as red 1.
    if (target->LargeColor[0] == 0) target->LargeColor[0] = 1;
}

} // namespace

// Makes room for n more components and leaves BuildCount alone. False means that the capacity is
// unchanged and nothing may be appended on the strength of this call. Pointers into the Build
// arrays taken before the call may be stale after it.
bool ReserveSceneComponents(SceneRecord* scene, int64_t n) {
    if (n < 0) return false;
    const uint64_t needed = static_cast<uint64_t>(scene->BuildCount) + static_cast<uint64_t>(n);
    uint64_t capacity = QuorvaneOptions.SceneCapacity;
    if (capacity >= needed) return true;
    // The capacity grows in whole steps, so that a run of small appends does not reallocate every
    // time.
    while (capacity < needed)
        capacity += SceneCapacityStep;
    return GrowScene(scene, capacity);
}

// Finds the record to show now and uses up one tick of its timer. With two frames of duration 2
// and full timers, calls 1 and 2 return the first and calls 3 and 4 the second; call 5 passes both
// at 0, refills them and returns the first again. With a null list the result is never null.
GraphicBlock* AdvanceAnimation(GraphicBlock* record, VoxelCache VoxelCaches::*list) {
    GraphicBlock* r = record;
    // A ring built by the cache visits each record at most twice in one tick.
    for (int steps = 0; steps <= 2 * MaxAnimationFrames + 2; steps++) {
        if (list && !(CachesOf(*r).*list).Positions) return nullptr;
        // The duration is a signed 7-bit value: 255 from the catalogue reads as -1, not animated.
        int duration = r->FrameFlags & FrameCountMask;
        if (duration & 0x40) duration -= 128;
        // A still record is returned with its timer untouched, so a ring that reaches one stays on
        // it.
        if (duration <= 0) return r;
        if (r->FrameTimer & FrameCountMask) {
            // Only the count goes down; the top flag of the byte is kept. The count is not 0 here,
            // so the subtraction cannot borrow.
            r->FrameTimer =
                static_cast<uint8_t>((r->FrameTimer & FrameLastBit) | ((r->FrameTimer - 1) & FrameCountMask));
            return r;
        }
        if (r->FrameFlags & FrameLastBit) {
            // The ring went round: every frame's timer starts again.
            GraphicBlock* f = NextFrameOf(*r);
            // Starts at the record after the last one, which is the first of the ring, and stops
            // once the last has been refilled too. The limit on k ends the walk in a chain without
            // a last record.
            for (int k = 0; f && k <= MaxAnimationFrames; k++, f = NextFrameOf(*f)) {
                f->FrameTimer =
                    static_cast<uint8_t>((f->FrameTimer & FrameLastBit) | (f->FrameFlags & FrameCountMask));
                if (f->FrameFlags & FrameLastBit) break;
            }
        }
        if (!NextFrameOf(*r)) return list ? nullptr : r;
        r = NextFrameOf(*r);
    }
    // Reached only when the step limit ran out, for instance in a ring whose timers are never
    // refilled.
    return list ? nullptr : r;
}

int SendCacheToGpu(GraphicBlock* graphic, CellCoords cell, SceneRecord* scene) {
    return SendList(graphic, cell, scene, &VoxelCaches::CacheNormal, 0.0f, VoxelSize);
}

int SendCacheToGpuTrans(GraphicBlock* graphic, CellCoords cell, SceneRecord* scene) {
    return SendList(graphic, cell, scene, &VoxelCaches::CacheTrans, 0.0f, VoxelSize);
}

int SendCacheToGpuEight(GraphicBlock* graphic, CellCoords cell, SceneRecord* scene) {
    return SendList(graphic, cell, scene, &VoxelCaches::CacheEight, EightOffset, EightSize);
}

int SendCacheToGpuQuad(GraphicBlock* graphic, CellCoords cell, SceneRecord* scene) {
    return SendList(graphic, cell, scene, &VoxelCaches::CacheQuad, QuadOffset, QuadSize);
}

int SendCacheToGpuTransHighQuality(GraphicBlock* graphic, CellCoords cell, SceneRecord* scene,
                                   const RenderView& camera) {
    return SendTransSorted(graphic, cell, scene, camera, false, 0);
}

int SendCacheToGpuTransHighQualityTwinkle(GraphicBlock* graphic, CellCoords cell, const Block*,
                                          SceneRecord* scene, const RenderView& camera, uint32_t seed) {
    return SendTransSorted(graphic, cell, scene, camera, true, seed);
}

int SendCacheToGpuLarge(GraphicBlock* graphic, CellCoords cell, SceneRecord* scene, const Block* block,
                        const Ship* ship) {
    // A single block is a group of side 1 whose origin is its own cell.
    const uint16_t origin[3] = {cell.X, cell.Y, cell.Z};
    return SendGroupToGpuLarge(graphic, cell, scene, block, ship, origin, 1);
}

int SendGroupToGpuLarge(GraphicBlock* graphic, CellCoords cell, SceneRecord* scene, const Block* block,
                        const Ship* ship, const uint16_t origin[3], int side) {
    if (!BlockDescribed(*block)) return 1;
    const int duration = graphic->FrameFlags & FrameCountMask;
    // No null check is needed, because a null list makes AdvanceAnimation return a record in every
    // case.
    GraphicBlock* r = duration == 0 || duration >= 64 ? graphic : AdvanceAnimation(graphic, nullptr);
    // The colour is computed once and kept in the frame's record. After a change of lights or
    // material it stays as it was until red is set to 0 again.
    if (r->LargeColor[0] == 0)
        ComputeLargeColor(r, graphic, *block, ship, static_cast<uint32_t>(cell.X) * cell.Y * cell.Z);
    if (!ReserveHeadroom(scene)) return 1;
    const uint8_t color[4] = {r->LargeColor[0], r->LargeColor[1], r->LargeColor[2], 255};
    // A group of side cells spans side blocks from its origin, with the same eighth of a voxel left
    // between neighbours as single blocks.
    const float s = static_cast<float>(side);
    // Side 1 gives LargeOffset and LargeSize exactly. Side 2 gives LargeOffset + 0.5 and LargeSize
    // + 16, so the gap at the group's rim is that of a single block.
    const float centre = 0.5f * s - (0.5f - LargeOffset);
    WriteInstance(scene, static_cast<float>(origin[0]) + centre, static_cast<float>(origin[1]) + centre,
                  static_cast<float>(origin[2]) + centre, s * 16.0f - (16.0f - LargeSize), color);
    return 1;
}

int SendLargeBlockToGpu(const Ship* ship, const Block* block, GraphicBlock* graphic, SceneRecord* scene,
                        float x, float y, float z) {
    if (!BlockDescribed(*block)) return 1;
    if (!ReserveHeadroom(scene)) return 1;
    const Material& m = MaterialsArray[block->Material];
    uint8_t color[4] = {m.red, m.green, m.blue, m.opacity};
    // With AsteroidFlag set, the plain material colour is used and neither lights nor the kept
    // colour play a part. Otherwise three bytes are replaced and the alpha remains the material's
    // opacity.
    if (!QuorvaneOptions.AsteroidFlag) {
        if (graphic->LargeColor[0] == 0)
            ComputeLargeColor(
                graphic, graphic, *block, ship,
                SeedOf(static_cast<double>(x) * static_cast<double>(y) * static_cast<double>(z)));
        std::memcpy(color, graphic->LargeColor, 3);
    }
    WriteInstance(scene, x + LargeOffset, y + LargeOffset, z + LargeOffset, LargeSize, color);
    return 1;
}

int FreeVoxelsToGPU(SceneRecord* scene) {
    const int64_t n = NumberOfFreeVoxels;
    if (n == 0 || !FreeVoxels) return 1;
    const uint64_t capacity = QuorvaneOptions.SceneCapacity;
    const int64_t needed = InstanceComponents * n;
    if (capacity < static_cast<uint64_t>(scene->BuildCount + needed)) {
        // Room for all the free voxels is made in one go, by at least one step, so the loop below
        // can write without checking.
        const uint64_t step = needed > SceneCapacityStep ? static_cast<uint64_t>(needed) : SceneCapacityStep;
        if (!GrowScene(scene, capacity + step)) return 1;
    }
    const float fade = static_cast<float>(QuorvaneOptions.ExplosionFade);
    for (int64_t i = 0; i < n; i++) {
        const FreeVoxel& v = FreeVoxels[i];
        const float life = static_cast<float>(v.Life);
        // Opaque until three quarters of the fade time are left, then in proportion to the life.
        // With a fade of 100, a life of 75 gives 255, 74 gives 188 and 50 gives 127.
        const uint8_t alpha = life < 0.75f * fade ? static_cast<uint8_t>(life / fade * 255.0f) : 255;
        const uint8_t color[4] = {v.Red, v.Green, v.Blue, alpha};
        WriteInstance(scene, v.PosX, v.PosY, v.PosZ, FreeVoxelSize, color);
    }
    return 1;
}

int SelectionFrameToGpu(const uint16_t low[3], const uint16_t high[3], SceneRecord* scene) {
    // A cell's voxels lie from half a voxel before its coordinate to half a voxel before the next.
    float from[3], to[3], length = 0.0f;
    for (int a = 0; a < 3; a++) {
        // Both corners are inclusive: low = high = 5 spans 4.96875 to 5.96875, one block. Each
        // axis has four parallel edges, hence the factor 4 in the length.
        from[a] = static_cast<float>(low[a]) - 1.0f / 32.0f;
        to[a] = static_cast<float>(high[a]) + 1.0f - 1.0f / 32.0f;
        length += 4.0f * (to[a] - from[a]);
    }
    // One instance every voxel's width, or fewer along very long edges.
    const float step = std::max(1.0f / 16.0f, length / SelectionFrameInstances);
    // An edge takes at most its length over the step plus 1.5 instances, so 12 edges need up to 18
    // beyond the total, and 24 covers that and the rounding. One cell at a step of 1/16 reserves
    // 216 and writes 204.
    if (!ReserveSceneComponents(scene, InstanceComponents * (static_cast<int64_t>(length / step) + 24)))
        return 1;
    constexpr uint8_t color[4] = {40, 230, 255, 255};
    for (int axis = 0; axis < 3; axis++) {
        const int u = (axis + 1) % 3, v = (axis + 2) % 3;
        for (int corner = 0; corner < 4; corner++) {
            float p[3];
            // The two bits of corner choose the low or high side on the two other axes, which
            // gives the four edges along this axis.
            p[u] = corner & 1 ? to[u] : from[u];
            p[v] = corner & 2 ? to[v] : from[v];
            // The half step of tolerance lets the last instance through despite rounding, and the
            // min puts it on the corner instead of past it.
            for (float t = from[axis]; t <= to[axis] + step / 2; t += step) {
                p[axis] = std::min(t, to[axis]);
                WriteInstance(scene, p[0], p[1], p[2], VoxelSize, color);
            }
        }
    }
    return 1;
}

// Limits the upload to whole instances that fit the location buffer. With 10 components ready and
// a buffer of 32 bytes, both limits come to 8 components, two instances.
int64_t UploadComponentCount(int64_t readyCount, uint32_t locationBytes) {
    if (readyCount <= 0) return 0;
    const int64_t room = InstanceComponents * static_cast<int64_t>(locationBytes / 16);
    const int64_t whole = readyCount - readyCount % InstanceComponents;
    return whole < room ? whole : room;
}

int CpuToGpuLink(SceneRecord* scene) {
    // Linked makes the upload happen once for each filled scene; it must be cleared when new Ready
    // arrays are put in place.
    if (scene->Linked == 1) return 1;
    GLError("PreLink");
    const int64_t count = UploadComponentCount(scene->ReadyCount, SceneTboBytes);
    // Set even when it is 0, so that an empty scene does not keep the count of the one before.
    scene->DrawCount = count;
    if (count > 0) {
        // Arrays without covered faces draw every camera-facing face.
        UploadFaceRecords(scene->ReadyFaces, scene->ReadyLocations, count / InstanceComponents);
        glActiveTexture(GL_TEXTURE0);
        glBindBuffer(GL_TEXTURE_BUFFER, SceneTbo);
        // The count is in components: four bytes each for the locations and one byte each for the
        // colours below. It was cut to the buffer's size above, as OpenGL rejects a write that
        // runs past the end.
        glBufferSubData(GL_TEXTURE_BUFFER, 0, static_cast<GLsizeiptr>(count * sizeof(float)),
                        scene->ReadyLocations);
        glActiveTexture(GL_TEXTURE1);
        glBindBuffer(GL_TEXTURE_BUFFER, SceneColors);
        glBufferSubData(GL_TEXTURE_BUFFER, 0, static_cast<GLsizeiptr>(count), scene->ReadyColors);
    }
    GLError("PostLink");
    scene->Linked = 1;
    return 1;
}
