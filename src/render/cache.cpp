// Voxel cache builds; see cache.h.
#include "render/cache.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/log.h"
#include "core/util.h"
#include "ship/tables.h"
#include "ship/visibility.h"
#include "ship/voxels.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Orientation tables

struct OrientationTable {
    BlockOrientation Maps[6][4];
};
// Filled once on first use, then only read.
OrientationTable OrientationStore;

void FillOrientation(BlockOrientation& o, int rotation, int spin) {
    for (int cell = 0; cell < GraphicVoxelCount; cell++) {
        int16_t voxel = ReturnVLoc(static_cast<int8_t>(cell & 15), static_cast<int8_t>((cell >> 4) & 15),
                                   static_cast<int8_t>(cell >> 8), rotation, spin);
        o.VoxelOfCell[cell] = static_cast<uint16_t>(voxel);
        o.CellOfVoxel[voxel] = static_cast<uint16_t>(cell);
    }
    o.StepX = o.VoxelOfCell[1] - o.VoxelOfCell[0];
    o.StepY = o.VoxelOfCell[16] - o.VoxelOfCell[0];
    o.StepZ = o.VoxelOfCell[256] - o.VoxelOfCell[0];
}

const OrientationTable& Orientations() {
    static const bool filled = [] {
        for (int r = 1; r <= 6; r++)
            for (int s = 0; s < 4; s++)
                FillOrientation(OrientationStore.Maps[r - 1][s], r, s);
        return true;
    }();
    (void)filled;
    return OrientationStore;
}

// ---------------------------------------------------------------------------------------------
// Four floats at a time

typedef float Float4 __attribute__((vector_size(16)));
typedef int32_t Int4 __attribute__((vector_size(16)));

inline Float4 Load4(const float* p) {
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline Int4 Bits4(Float4 v) {
    Int4 b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}
inline Float4 Floats4(Int4 b) {
    Float4 v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}
// sqrtApproximate in every lane.
inline Float4 SqrtApproximate4(Float4 v) {
    return Floats4(((Bits4(v) - 0x800000) >> 1) + 0x20000000);
}
// LightFalloff in every lane: 1 up to distance 1, then 1 - d/16 down to 0.
inline Float4 Falloff4(Float4 d) {
    const Float4 linear = 1.0f - d * (1.0f / 16.0f);
    const Int4 positive = linear > 0.0f;
    const Int4 near = d <= 1.0f;
    const Float4 one = {1.0f, 1.0f, 1.0f, 1.0f};
    return Floats4((near & Bits4(one)) | (~near & positive & Bits4(linear)));
}

// ---------------------------------------------------------------------------------------------
// Voxel colours

enum class VoxelKind { Normal, Damaged, Translucent, Ghost };

// A colour channel: truncated and held to 0..255 (noise settings outside 0..1 could leave it).
uint8_t Channel(float value) {
    if (!(value > 0.0f)) return 0;
    if (value >= 255.0f) return 255;
    return static_cast<uint8_t>(value);
}

// The four colour bytes of an exposed voxel of the given kind.
void VoxelColor(const GraphicVoxel& voxel, uint16_t index, int cx, int cy, int cz, const VoxelColorContext& c,
                VoxelKind kind, uint8_t out[4]) {
    static const uint8_t noMaterial[3] = {0, 0, 0};
    const bool materialColoured = voxel.alpha == 254;
    const Material* m = c.BlockMaterial;
    const uint8_t materialColour[3] = {m ? m->red : noMaterial[0], m ? m->green : noMaterial[1],
                                       m ? m->blue : noMaterial[2]};
    const uint8_t opacity = m ? m->opacity : 255;
    const uint8_t graphicColour[3] = {voxel.red, voxel.green, voxel.blue};

    if (kind == VoxelKind::Ghost && c.PreviewAlpha >= 200) {
        // The plain colours: no light, no noise, no brightness byte.
        for (int k = 0; k < 3; k++)
            out[k] = materialColoured ? materialColour[k] : graphicColour[k];
    } else {
        float component = 1.0f, material = 1.0f;
        switch (kind) {
        case VoxelKind::Normal:
            break;
        case VoxelKind::Damaged:
            component = 0.65f, material = 0.45f;
            break;
        case VoxelKind::Translucent:
        case VoxelKind::Ghost:
            component = 0.6f, material = 0.2f;
            break;
        }
        float light[3] = {1.0f, 1.0f, 1.0f}; // ghost voxels are not lit
        if (kind != VoxelKind::Ghost) VoxelLightFactor(c, cx, cy, cz, light);
        const float h = FastHash(static_cast<uint32_t>(index) * c.Seed);
        if (!materialColoured) {
            float s = component - h * c.ComScruffiness;
            if (s < 0.0f) s = 0.0f;
            for (int k = 0; k < 3; k++)
                out[k] = Channel(light[k] * static_cast<float>(graphicColour[k]) * s);
        } else {
            float s = material - h * c.MatScruffiness;
            if (s < 0.0f) s = 0.0f;
            s *= voxel.red ? static_cast<float>(voxel.red) / 255.0f : 0.4f;
            for (int k = 0; k < 3; k++)
                out[k] = Channel(light[k] * static_cast<float>(materialColour[k]) * s);
        }
    }

    switch (kind) {
    case VoxelKind::Normal:
    case VoxelKind::Damaged:
        out[3] = 255;
        break;
    case VoxelKind::Translucent:
        out[3] =
            materialColoured
                ? Channel(static_cast<float>(opacity) +
                          static_cast<float>(255 - opacity) * (1.0f - static_cast<float>(voxel.red) / 255.0f))
                : voxel.alpha;
        break;
    case VoxelKind::Ghost: {
        uint8_t alpha = materialColoured ? opacity : voxel.alpha;
        out[3] = alpha < c.PreviewAlpha ? alpha : c.PreviewAlpha;
        break;
    }
    }
}

// Appends one entry to a list being built; its number, or -1 when the list is full or missing.
int AppendEntry(VoxelCache& list, int capacity, uint16_t index, int cx, int cy, int cz,
                const uint8_t color[4]) {
    if (!list.Positions || !list.Colors || list.Count < 0 || list.Count >= capacity) return -1;
    const int n = list.Count;
    uint8_t* p = list.Positions + static_cast<size_t>(n) * CachePositionBytes;
    p[0] = static_cast<uint8_t>(cx & 31);
    p[1] = static_cast<uint8_t>(cy & 31);
    p[2] = static_cast<uint8_t>(cz & 31);
    p[3] = 0;
    p[4] = static_cast<uint8_t>(index & 0xff);
    p[5] = static_cast<uint8_t>(index >> 8);
    std::memcpy(list.Colors + static_cast<size_t>(n) * CacheColorBytes, color, CacheColorBytes);
    list.Count = static_cast<int16_t>(n + 1);
    return n;
}

int AppendVoxel(VoxelCache& list, int capacity, const GraphicVoxel& voxel, uint16_t index, int cx, int cy,
                int cz, const VoxelColorContext& context, VoxelKind kind) {
    uint8_t color[4];
    VoxelColor(voxel, index, cx, cy, cz, context, kind, color);
    return AppendEntry(list, capacity, index, cx, cy, cz, color);
}

// ---------------------------------------------------------------------------------------------
// Builds

// The four lists of a record, allocated at full capacity with no entries.
bool AllocateLists(GraphicBlock* g) {
    struct Slot {
        VoxelCache* list;
        int capacity;
    };
    VoxelCaches* caches = EnsureCaches(*g);
    if (!caches) return false;
    const Slot slots[4] = {{&caches->CacheNormal, CacheNormalCapacity},
                           {&caches->CacheTrans, CacheTransCapacity},
                           {&caches->CacheEight, CacheEightCapacity},
                           {&caches->CacheQuad, CacheQuadCapacity}};
    bool ok = true;
    for (const Slot& s : slots) {
        s.list->Count = 0;
        s.list->Positions =
            static_cast<uint8_t*>(malloc(static_cast<size_t>(s.capacity) * CachePositionBytes));
        s.list->Colors = static_cast<uint8_t*>(malloc(static_cast<size_t>(s.capacity) * CacheColorBytes));
        ok = ok && s.list->Positions && s.list->Colors;
    }
    if (ok) return true;
    FreeCaches(*g);
    return false;
}

// Shrinks a built list to count + 1 entries (a failed shrink keeps the larger array).
void ShrinkList(VoxelCache& list) {
    const size_t entries = static_cast<size_t>(list.Count) + 1;
    if (void* p = realloc(list.Positions, entries * CachePositionBytes))
        list.Positions = static_cast<uint8_t*>(p);
    if (void* c = realloc(list.Colors, entries * CacheColorBytes)) list.Colors = static_cast<uint8_t*>(c);
}

// The six face neighbours of a cell in DoVoxChecks' order (null where there is none).
void FindNeighbours(const Ship* ship, uint16_t x, uint16_t y, uint16_t z, const Block* blocks[6],
                    const GraphicBlock* graphics[6]) {
    static constexpr int sides[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int i = 0; i < 6; i++) {
        blocks[i] = nullptr;
        graphics[i] = nullptr;
        const int nx = x + sides[i][0], ny = y + sides[i][1], nz = z + sides[i][2];
        if (nx < 0 || ny < 0 || nz < 0 || nx >= ShipCellLimit || ny >= ShipCellLimit || nz >= ShipCellLimit)
            continue;
        Block* b;
        GraphicBlock* g;
        if (ReturnBlocks(static_cast<uint16_t>(nx), static_cast<uint16_t>(ny), static_cast<uint16_t>(nz), &b,
                         &g, ship)) {
            blocks[i] = b;
            graphics[i] = g;
        }
    }
}

// What the six neighbours show across the block's faces, one state per cell of each face as the
// exposure test reads them: VoxelOpen, VoxelClosed or VoxelDestroyed for the neighbour's voxel
// that touches the face (open where there is no neighbour, or one the tables do not describe).
struct FaceStates {
    uint8_t State[6][256];
};

// The index of a block cell within the face it lies on, for the sides of one axis.
inline int FaceCellX(int y, int z) {
    return y + 16 * z;
}
inline int FaceCellY(int x, int z) {
    return x + 16 * z;
}
inline int FaceCellZ(int x, int y) {
    return x + 16 * y;
}

void FillFaceStates(const Block* const blocks[6], const GraphicBlock* const graphics[6], FaceStates* faces) {
    for (int side = 0; side < 6; side++) {
        uint8_t* state = faces->State[side];
        const Block* b = blocks[side];
        if (!b || !BlockDescribed(*b)) {
            std::memset(state, VoxelOpen, 256);
            continue;
        }
        const BlockOrientation* o = OrientationOf(b->Rotation, b->Spin);
        const GraphicVoxel* graphic = ComponentsArray[b->Component].graphic;
        const bool translucent = MaterialsArray[b->Material].opacity != 255;
        const uint8_t* damage =
            b->Kind == KindDamaged && graphics[side] ? DamageOf(*graphics[side]) : nullptr;
        // The neighbour's layer that touches this block: x = 0 for the neighbour at x + 1, and so on.
        const int axis = side / 2, layer = side % 2 == 0 ? 0 : 15;
        for (int v = 0; v < 16; v++)
            for (int u = 0; u < 16; u++) {
                int cell;
                switch (axis) {
                case 0:
                    cell = layer + 16 * u + 256 * v;
                    break;
                case 1:
                    cell = u + 16 * layer + 256 * v;
                    break;
                default:
                    cell = u + 16 * v + 256 * layer;
                    break;
                }
                const int index = o->VoxelOfCell[cell];
                const uint8_t alpha = graphic[index].alpha;
                uint8_t s = VoxelClosed;
                if (alpha == 254 ? translucent : alpha < 251)
                    s = VoxelOpen;
                else if (damage && (damage[index / 8] & (1 << (index % 8))))
                    s = VoxelDestroyed;
                state[u + 16 * v] = s;
            }
    }
}

// Openness of a voxel of the block's own graphic, seen from a voxel beside it.
inline bool OpenInside(uint8_t alpha, bool translucent) {
    return alpha < 250 || (alpha == 254 && translucent);
}

// The voxel exposure test (the rules of DoVoxChecks) for voxel index of the block's full graphic,
// shown at cell (cx, cy, cz), with the neighbours' faces resolved once per build: VoxelHidden,
// VoxelExposed, or VoxelExposedDamaged when a destroyed voxel of a damaged neighbour touches it.
inline uint8_t Exposure(const GraphicVoxel* graphic, int index, int cx, int cy, int cz,
                        const BlockOrientation& o, bool translucent, const FaceStates& faces) {
    bool exposed = false, destroyed = false;
    int seeThrough = 0;
    auto inside = [&](int n) {
        const uint8_t alpha = graphic[n].alpha;
        if (OpenInside(alpha, translucent)) {
            exposed = true;
            seeThrough += alpha > 1;
        }
    };
    auto across = [&](uint8_t state) {
        destroyed = destroyed || state == VoxelDestroyed;
        exposed = exposed || state == VoxelOpen;
    };
    if (cy < 15)
        inside(index + o.StepY);
    else
        across(faces.State[SideYPlus][FaceCellY(cx, cz)]);
    if (cy > 0)
        inside(index - o.StepY);
    else
        across(faces.State[SideYMinus][FaceCellY(cx, cz)]);
    if (cz < 15)
        inside(index + o.StepZ);
    else
        across(faces.State[SideZPlus][FaceCellZ(cx, cy)]);
    if (cz > 0)
        inside(index - o.StepZ);
    else
        across(faces.State[SideZMinus][FaceCellZ(cx, cy)]);
    if (cx < 15)
        inside(index + o.StepX);
    else
        across(faces.State[SideXPlus][FaceCellX(cy, cz)]);
    if (cx > 0)
        inside(index - o.StepX);
    else
        across(faces.State[SideXMinus][FaceCellX(cy, cz)]);
    if (destroyed) return VoxelExposedDamaged;
    // A translucent voxel inside translucent matter of its own block is not drawn.
    if (seeThrough == 6 && OpenInside(graphic[index].alpha, translucent)) return VoxelHidden;
    return exposed ? VoxelExposed : VoxelHidden;
}

// The faces of an opaque voxel that an opaque voxel of the same block covers (bit 2 axis, plus 1
// for the negative side: +x, -x, +y, -y, +z, -z). Such a face is never seen from outside the
// block: whatever ray reaches it passes through the neighbour, whose own faces (or those of the
// block's drawn surface around it) are in front. Faces on the block's own faces are left alone,
// since a neighbouring block may be drawn at another level of detail or not at all.
inline uint8_t CoveredFaces(const GraphicVoxel* graphic, int index, int cx, int cy, int cz,
                            const BlockOrientation& o, bool translucent) {
    auto closed = [&](int n) { return !OpenInside(graphic[n].alpha, translucent); };
    uint8_t covered = 0;
    if (cx < 15 && closed(index + o.StepX)) covered |= 1;
    if (cx > 0 && closed(index - o.StepX)) covered |= 2;
    if (cy < 15 && closed(index + o.StepY)) covered |= 4;
    if (cy > 0 && closed(index - o.StepY)) covered |= 8;
    if (cz < 15 && closed(index + o.StepZ)) covered |= 16;
    if (cz > 0 && closed(index - o.StepZ)) covered |= 32;
    return covered;
}

// The covered faces of a reduced level's entries: every entry is drawn as a whole opaque cube of
// its group, so a face towards another group of the block that has an entry is covered by that
// entry's cube. entryOf holds each group's entry number (-1: none) for side groups a side, x
// fastest.
void MarkCoveredGroups(const int16_t* entryOf, int side, VoxelCache& list) {
    for (int group = 0; group < side * side * side; group++) {
        if (entryOf[group] < 0) continue;
        const int at[3] = {group % side, group / side % side, group / (side * side)};
        const int step[3] = {1, side, side * side};
        uint8_t covered = 0;
        for (int axis = 0; axis < 3; axis++) {
            if (at[axis] < side - 1 && entryOf[group + step[axis]] >= 0)
                covered |= static_cast<uint8_t>(1 << (2 * axis));
            if (at[axis] > 0 && entryOf[group - step[axis]] >= 0)
                covered |= static_cast<uint8_t>(2 << (2 * axis));
        }
        list.Positions[static_cast<size_t>(entryOf[group]) * CachePositionBytes + CacheCoveredFacesByte] =
            covered;
    }
}

// Sums of the colours that fall into each group of a reduced level.
struct GroupSums {
    uint32_t Red[512], Green[512], Blue[512], Count[512];
};

inline void AddToGroup(GroupSums& sums, int group, const uint8_t* colour) {
    sums.Red[group] += colour[0];
    sums.Green[group] += colour[1];
    sums.Blue[group] += colour[2];
    sums.Count[group]++;
}

// The average colour of a group: integer sums divided as floats, truncated.
inline void GroupAverage(const GroupSums& sums, int group, uint8_t out[3]) {
    const float n = static_cast<float>(sums.Count[group]);
    out[0] = static_cast<uint8_t>(static_cast<float>(sums.Red[group]) / n);
    out[1] = static_cast<uint8_t>(static_cast<float>(sums.Green[group]) / n);
    out[2] = static_cast<uint8_t>(static_cast<float>(sums.Blue[group]) / n);
}

// The Eight group (2 x 2 x 2 cells, x fastest) of an entry, from its position bytes.
inline int EightGroup(const uint8_t* position) {
    return (position[0] & 15) / 2 + 8 * ((position[1] & 15) / 2) + 64 * ((position[2] & 15) / 2);
}

// Walks the culled graphic and fills CacheNormal and CacheTrans; then, in normal mode, the two
// reduced levels and LargeColor.
void FillLists(const Block& block, const Ship* ship, uint16_t x, uint16_t y, uint16_t z, GraphicBlock* g,
               const GraphicBlock* lightOwner, bool preview, uint8_t previewAlpha) {
    const Component& component = ComponentsArray[block.Component];
    const Material& material = MaterialsArray[block.Material];
    const BlockOrientation* o = OrientationOf(block.Rotation, block.Spin);
    const GraphicVoxel* culled = component.culledGraphic ? component.culledGraphic : component.graphic;
    if (!o || !culled || !component.graphic) return;
    const bool translucent = material.opacity != 255;

    CacheLights lights;
    lights.Count = 0;
    const int lightCount = lightOwner->Lights ? lightOwner->LightCount : 0;
    for (int i = 0; i < lightCount; i++) {
        const Light& l = lightOwner->Lights[i];
        AddCacheLight(&lights, static_cast<float>(l.X), static_cast<float>(l.Y), static_cast<float>(l.Z),
                      static_cast<float>(l.Red), static_cast<float>(l.Green), static_cast<float>(l.Blue));
    }
    const VoxelColorContext context = BlockColorContext(*ship, x, y, z, &material, &lights, previewAlpha);

    const Block* neighbours[6];
    const GraphicBlock* neighbourGraphics[6];
    FindNeighbours(ship, x, y, z, neighbours, neighbourGraphics);
    FaceStates faces;
    FillFaceStates(neighbours, neighbourGraphics, &faces);

    for (int i = 0; i < GraphicVoxelCount;) {
        const GraphicVoxel& v = culled[i];
        if (v.alpha == 0) {
            i += v.skip + 1;
            continue;
        }
        if (v.alpha != 1) {
            const int cell = o->CellOfVoxel[i];
            const int cx = cell & 15, cy = (cell >> 4) & 15, cz = cell >> 8;
            const uint8_t exposure = Exposure(component.graphic, i, cx, cy, cz, *o, translucent, faces);
            if (exposure != VoxelHidden) {
                const uint16_t index = static_cast<uint16_t>(i);
                if (preview)
                    CacheGhostVoxel(v, index, cx, cy, cz, context, g);
                else if (exposure == VoxelExposedDamaged)
                    CacheDamagedVoxel(v, index, cx, cy, cz, context, g);
                else if (v.alpha >= 250 && !(v.alpha == 254 && translucent)) {
                    const int n = CacheNormalVoxel(v, index, cx, cy, cz, context, g);
                    if (n >= 0)
                        g->Caches->CacheNormal
                            .Positions[static_cast<size_t>(n) * CachePositionBytes + CacheCoveredFacesByte] =
                            CoveredFaces(component.graphic, i, cx, cy, cz, *o, translucent);
                } else
                    CacheTransVoxel(v, index, cx, cy, cz, context, g);
            }
        }
        i++;
    }
    if (preview) return;

    // Eight: 2 x 2 x 2 cells per entry, from every opaque entry and every translucent one of
    // alpha 151 or more inside the group; entries follow the groups' order.
    static thread_local GroupSums sums;
    std::memset(&sums, 0, sizeof sums);
    for (int e = 0; e < g->Caches->CacheNormal.Count; e++)
        AddToGroup(sums, EightGroup(g->Caches->CacheNormal.Positions + CachePositionBytes * e),
                   g->Caches->CacheNormal.Colors + CacheColorBytes * e);
    for (int e = 0; e < g->Caches->CacheTrans.Count; e++) {
        const uint8_t* colour = g->Caches->CacheTrans.Colors + CacheColorBytes * e;
        if (colour[3] >= 151)
            AddToGroup(sums, EightGroup(g->Caches->CacheTrans.Positions + CachePositionBytes * e), colour);
    }
    int16_t eightOf[512];
    for (int group = 0; group < 512; group++) {
        eightOf[group] = -1;
        if (sums.Count[group] == 0) continue;
        uint8_t average[3];
        GroupAverage(sums, group, average);
        const int gx = group & 7, gy = (group >> 3) & 7, gz = group >> 6;
        const int first = 2 * gx + 16 * 2 * gy + 256 * 2 * gz;
        eightOf[group] =
            static_cast<int16_t>(CacheVoxelEight(o->VoxelOfCell[first], 2 * gx, 2 * gy, 2 * gz, average, g));
    }
    MarkCoveredGroups(eightOf, 8, g->Caches->CacheEight);

    // Quad: 4 x 4 x 4 cells per entry, the average of the Eight entries inside.
    std::memset(&sums, 0, sizeof sums);
    for (int group = 0; group < 512; group++) {
        if (eightOf[group] < 0) continue;
        const int quad = (group & 7) / 2 + 4 * (((group >> 3) & 7) / 2) + 16 * ((group >> 6) / 2);
        AddToGroup(sums, quad, g->Caches->CacheEight.Colors + CacheColorBytes * eightOf[group]);
    }
    uint16_t quadSum[3] = {0, 0, 0};
    int quadCount = 0;
    int16_t quadOf[64];
    for (int quad = 0; quad < 64; quad++) {
        quadOf[quad] = -1;
        if (sums.Count[quad] == 0) continue;
        uint8_t average[3];
        GroupAverage(sums, quad, average);
        const int qx = quad & 3, qy = (quad >> 2) & 3, qz = quad >> 4;
        quadOf[quad] = static_cast<int16_t>(
            CacheVoxelQuad(static_cast<uint16_t>(quad), 4 * qx, 4 * qy, 4 * qz, average, g));
        if (quadOf[quad] < 0) continue;
        for (int k = 0; k < 3; k++)
            quadSum[k] = static_cast<uint16_t>(quadSum[k] + average[k]);
        quadCount++;
    }
    MarkCoveredGroups(quadOf, 4, g->Caches->CacheQuad);
    if (quadCount > 0) {
        float n = 1.0f - 2.0f * ship->ComScruffiness * FastHash(static_cast<uint32_t>(x) * y * z);
        if (n < 0.0f) n = 0.0f;
        for (int k = 0; k < 3; k++)
            g->LargeColor[k] = Channel(static_cast<float>(quadSum[k]) / static_cast<float>(quadCount) * n);
    }
}

// Marks a record as showing no animation.
void SetNotAnimated(GraphicBlock* g) {
    SetNextFrame(*g, nullptr);
    g->FrameFlags = 0;
    g->FrameTimer = static_cast<uint8_t>((g->FrameTimer & FrameLastBit) | FrameCountMask);
}

// One record of a block's cache, then the frames that follow it; depth counts the records of the
// ring built so far.
int BuildRecord(const Block& block, Ship* ship, uint16_t x, uint16_t y, uint16_t z, GraphicBlock* g,
                GraphicBlock* firstFrame, bool preview, uint8_t previewAlpha, int depth) {
    g->VisFlags &= static_cast<uint8_t>(~CacheStaleBit);
    EmptyCache(g);
    if (!AllocateLists(g)) {
        SetNotAnimated(g);
        return Error("Could not allocate block cache.");
    }
    const GraphicBlock* lightOwner = firstFrame ? firstFrame : g;
    if (block.Kind == KindIntact && BlockDescribed(block))
        FillLists(block, ship, x, y, z, g, lightOwner, preview, previewAlpha);
    ShrinkList(g->Caches->CacheNormal);
    ShrinkList(g->Caches->CacheTrans);
    ShrinkList(g->Caches->CacheEight);
    ShrinkList(g->Caches->CacheQuad);

    if (!BlockDescribed(block)) {
        SetNotAnimated(g);
        return 1;
    }
    const Component& component = ComponentsArray[block.Component];
    const int k = component.overlayOffset;
    const uint8_t duration = component.overlayCode & FrameCountMask;
    const int next = block.Component + k;
    if (k > 0 && depth < MaxAnimationFrames && next < 65536 &&
        ComponentDescribed(static_cast<uint16_t>(next))) {
        auto* frame = static_cast<GraphicBlock*>(calloc(1, sizeof(GraphicBlock)));
        if (!frame) {
            SetNotAnimated(g);
            return Error("Could not allocate animation cache.");
        }
        // This record owns its next frame, so it is not the last one of the ring.
        g->FrameTimer = static_cast<uint8_t>((g->FrameTimer & FrameLastBit) | duration);
        g->FrameFlags = duration;
        // The frame shows the same cell; its lights are always read from the ring's owner.
        frame->VisFlags = static_cast<uint8_t>(g->VisFlags & VisMask);
        if (!SetNextFrame(*g, frame)) {
            free(frame);
            SetNotAnimated(g);
            return 0;
        }
        Block shown = block;
        shown.Component = static_cast<uint16_t>(next);
        return BuildRecord(shown, ship, x, y, z, frame, firstFrame ? firstFrame : g, preview, previewAlpha,
                           depth + 1);
    }
    if (k < 0 && firstFrame) {
        g->FrameTimer = static_cast<uint8_t>((g->FrameTimer & FrameLastBit) | duration);
        g->FrameFlags = static_cast<uint8_t>(component.overlayCode | FrameLastBit);
        return SetNextFrame(*g, firstFrame) ? 1 : 0;
    }
    SetNotAnimated(g);
    return 1;
}

} // namespace

const BlockOrientation* OrientationOf(int rotation, int spin) {
    if (rotation < 1 || rotation > 6 || spin < 0 || spin > 3) return nullptr;
    return &Orientations().Maps[rotation - 1][spin];
}

void VoxelLightFactor(const VoxelColorContext& context, int cx, int cy, int cz, float out[3]) {
    const float px = static_cast<float>(cx) * (1.0f / 16.0f), py = static_cast<float>(cy) * (1.0f / 16.0f),
                pz = static_cast<float>(cz) * (1.0f / 16.0f);
    const CacheLights* l = context.Lights;
    const int count = l ? l->Count : 0;
    float total[3] = {0.0f, 0.0f, 0.0f};
    // Four lights at a time; the square root and the falloff are those of sqrtApproximate and
    // LightFalloff, lane by lane.
    Float4 red = {0, 0, 0, 0}, green = red, blue = red;
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const Float4 dx = Load4(l->X + i) - px, dy = Load4(l->Y + i) - py, dz = Load4(l->Z + i) - pz;
        const Float4 d = SqrtApproximate4(dx * dx + dy * dy + dz * dz);
        const Float4 f = Falloff4(d);
        red += Load4(l->Red + i) * f;
        green += Load4(l->Green + i) * f;
        blue += Load4(l->Blue + i) * f;
    }
    for (int k = 0; k < 4; k++) {
        total[0] += red[k];
        total[1] += green[k];
        total[2] += blue[k];
    }
    for (; i < count; i++) {
        const float dx = l->X[i] - px, dy = l->Y[i] - py, dz = l->Z[i] - pz;
        const float f = LightFalloff(sqrtApproximate(dx * dx + dy * dy + dz * dz));
        total[0] += l->Red[i] * f;
        total[1] += l->Green[i] * f;
        total[2] += l->Blue[i] * f;
    }
    for (int k = 0; k < 3; k++)
        out[k] = total[k] > 255.0f ? 1.0f : total[k] / 255.0f;
}

void ExposedVoxelColor(const GraphicVoxel& voxel, uint16_t index, int cx, int cy, int cz,
                       const VoxelColorContext& context, bool translucent, uint8_t out[4]) {
    VoxelColor(voxel, index, cx, cy, cz, context, translucent ? VoxelKind::Translucent : VoxelKind::Normal,
               out);
}

int CacheNormalVoxel(const GraphicVoxel& voxel, uint16_t index, int cx, int cy, int cz,
                     const VoxelColorContext& context, GraphicBlock* graphic) {
    if (!graphic->Caches) return -1;
    return AppendVoxel(graphic->Caches->CacheNormal, CacheNormalCapacity, voxel, index, cx, cy, cz, context,
                       VoxelKind::Normal);
}

int CacheTransVoxel(const GraphicVoxel& voxel, uint16_t index, int cx, int cy, int cz,
                    const VoxelColorContext& context, GraphicBlock* graphic) {
    if (!graphic->Caches) return -1;
    return AppendVoxel(graphic->Caches->CacheTrans, CacheTransCapacity, voxel, index, cx, cy, cz, context,
                       VoxelKind::Translucent);
}

int CacheGhostVoxel(const GraphicVoxel& voxel, uint16_t index, int cx, int cy, int cz,
                    const VoxelColorContext& context, GraphicBlock* graphic) {
    if (!graphic->Caches) return -1;
    return AppendVoxel(graphic->Caches->CacheTrans, CacheTransCapacity, voxel, index, cx, cy, cz, context,
                       VoxelKind::Ghost);
}

int CacheDamagedVoxel(const GraphicVoxel& voxel, uint16_t index, int cx, int cy, int cz,
                      const VoxelColorContext& context, GraphicBlock* graphic) {
    if (!graphic->Caches) return -1;
    return AppendVoxel(graphic->Caches->CacheNormal, CacheNormalCapacity, voxel, index, cx, cy, cz, context,
                       VoxelKind::Damaged);
}

int CacheVoxelEight(uint16_t index, int cx, int cy, int cz, const uint8_t color[3], GraphicBlock* graphic) {
    const uint8_t rgba[4] = {color[0], color[1], color[2], 255};
    if (!graphic->Caches) return -1;
    return AppendEntry(graphic->Caches->CacheEight, CacheEightCapacity, index, cx, cy, cz, rgba);
}

int CacheVoxelQuad(uint16_t group, int cx, int cy, int cz, const uint8_t color[3], GraphicBlock* graphic) {
    const uint8_t rgba[4] = {color[0], color[1], color[2], 255};
    if (!graphic->Caches) return -1;
    return AppendEntry(graphic->Caches->CacheQuad, CacheQuadCapacity, group, cx, cy, cz, rgba);
}

int CreateBlockCache(Block block, Ship* ship, uint16_t x, uint16_t y, uint16_t z, GraphicBlock* graphic,
                     GraphicBlock* firstFrame) {
    if (x == 0 || y == 0 || z == 0) return 0;
    const int shown = CachesOf(*graphic).CacheNormal.Count;
    const bool preview = !(graphic->VisFlags & CacheStaleBit) && shown > 0;
    const uint8_t previewAlpha = preview ? static_cast<uint8_t>(shown & 0xff) : 0;
    return BuildRecord(block, ship, x, y, z, graphic, firstFrame, preview, previewAlpha, 1);
}

int FillShipCache(Ship* ship) {
    ForEachOccupiedCell(ship, [&](Chunk& chunk, int i, int x, int y, int z) {
        GraphicBlock* g = GraphicAt(chunk, i);
        if (!g) return;
        // A block that has a cache already is rebuilt as a normal cache, never as a preview.
        g->VisFlags |= CacheStaleBit;
        CreateBlockCache(chunk.Blocks[i], ship, static_cast<uint16_t>(x), static_cast<uint16_t>(y),
                         static_cast<uint16_t>(z), g, nullptr);
    });
    return 1;
}
