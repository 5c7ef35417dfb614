// The paste ghost; see pasteghost.h.
#include "render/pasteghost.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_set>
#include <vector>

#include "edit/edit.h"
#include "edit/mirror.h"
#include "edit/orientation.h"
#include "render/cache.h"
#include "render/upload.h"
#include "ship/visibility.h"

namespace {

// The ghost of one kind of block, built with no neighbours (every face open).
struct GhostModel {
    EditBlock Of{};
    GraphicBlock* Graphic = nullptr;
    uint8_t Color[4] = {0, 0, 0, 0}; // the average of its ghost voxels, for the reduced detail
};

// A clipboard cell that can be seen, and the model it shows.
struct GhostCell {
    int16_t DX, DY, DZ;
    uint32_t Model;
};

struct GhostState {
    std::shared_ptr<const std::vector<ClipboardCell>> For; // the copy the models were built for
    std::vector<GhostModel> Models;
    std::map<uint64_t, uint32_t> ModelOf; // block key -> entry of Models (built as first needed)
    std::vector<GhostCell> Cells;
    bool Reduced = false; // one instance per block
} Ghost;

// The models are built away from any ship, so no neighbour hides a face.
Ship& NoNeighbours() {
    static Ship empty{};
    return empty;
}
constexpr uint16_t ModelCell = 5000;

void FreeModels() {
    for (GhostModel& m : Ghost.Models) {
        EmptyCache(m.Graphic);
        free(m.Graphic);
    }
    Ghost.Models.clear();
    Ghost.ModelOf.clear();
    Ghost.Cells.clear();
    Ghost.For.reset();
}

uint64_t Packed(int dx, int dy, int dz) {
    return (static_cast<uint64_t>(static_cast<uint16_t>(dx)) << 32) |
           (static_cast<uint64_t>(static_cast<uint16_t>(dy)) << 16) | static_cast<uint16_t>(dz);
}

// One ghost model of a block, or null when its lists cannot be allocated.
GraphicBlock* BuildModel(const Block& block, uint8_t color[4]) {
    auto* g = static_cast<GraphicBlock*>(calloc(1, sizeof(GraphicBlock)));
    if (!g) return nullptr;
    // A positive CacheNormal count with CacheStale clear makes the build a ghost of that alpha.
    VoxelCaches* caches = EnsureCaches(*g);
    if (!caches) {
        free(g);
        return nullptr;
    }
    caches->CacheNormal.Count = PasteGhostAlpha;
    if (!CreateBlockCache(block, &NoNeighbours(), ModelCell, ModelCell, ModelCell, g, nullptr)) {
        EmptyCache(g);
        free(g);
        return nullptr;
    }
    // The ghost does not animate: the model's own record is always the one drawn.
    g->FrameFlags = static_cast<uint8_t>(g->FrameFlags & FrameLastBit);
    uint32_t sum[3] = {0, 0, 0};
    const VoxelCache& trans = CachesOf(*g).CacheTrans;
    const int n = trans.Count > 0 ? trans.Count : 0;
    for (int i = 0; i < n; i++)
        for (int k = 0; k < 3; k++)
            sum[k] += trans.Colors[static_cast<size_t>(i) * CacheColorBytes + k];
    for (int k = 0; k < 3; k++)
        color[k] = n ? static_cast<uint8_t>(sum[k] / static_cast<uint32_t>(n)) : 0;
    color[3] = n ? PasteGhostAlpha : 0;
    return g;
}

// The entry of Models showing a block, built the first time; -1 when it cannot be built.
int64_t ModelFor(const EditBlock& b) {
    const uint64_t key = (static_cast<uint64_t>(b.Material) << 32) | (static_cast<uint64_t>(b.Component) << 16) |
                         (static_cast<uint64_t>(b.Rotation) << 8) | b.Spin;
    auto found = Ghost.ModelOf.find(key);
    if (found != Ghost.ModelOf.end()) return found->second;
    GhostModel model;
    model.Of = b;
    model.Graphic = BuildModel(BlockOfEdit(b), model.Color);
    if (!model.Graphic) return -1;
    Ghost.ModelOf.emplace(key, static_cast<uint32_t>(Ghost.Models.size()));
    Ghost.Models.push_back(model);
    return static_cast<int64_t>(Ghost.Models.size() - 1);
}

// The models and seen cells of a clipboard copy.
void BuildGhost(const std::shared_ptr<const std::vector<ClipboardCell>>& cells) {
    FreeModels();
    Ghost.For = cells;
    Ghost.Reduced = cells->size() > PasteGhostDetailLimit;
    std::unordered_set<uint64_t> occupied;
    occupied.reserve(cells->size());
    for (const ClipboardCell& c : *cells)
        occupied.insert(Packed(c.DX, c.DY, c.DZ));
    for (const ClipboardCell& c : *cells) {
        const int hidden =
            occupied.count(Packed(c.DX + 1, c.DY, c.DZ)) + occupied.count(Packed(c.DX - 1, c.DY, c.DZ)) +
            occupied.count(Packed(c.DX, c.DY + 1, c.DZ)) + occupied.count(Packed(c.DX, c.DY - 1, c.DZ)) +
            occupied.count(Packed(c.DX, c.DY, c.DZ + 1)) + occupied.count(Packed(c.DX, c.DY, c.DZ - 1));
        if (hidden == 6) continue;
        const int64_t model = ModelFor(c.Block);
        if (model < 0) continue;
        Ghost.Cells.push_back(GhostCell{c.DX, c.DY, c.DZ, static_cast<uint32_t>(model)});
    }
}

} // namespace

int64_t PasteGhostToGpu(SceneRecord* scene, const RenderView& view) {
    if (!view.PasteCells || view.PreviewOff) return 0;
    const uint16_t* origin = view.PlaceCell;
    if (origin[0] == 0 && origin[1] == 0 && origin[2] == 0) return 0;
    if (Ghost.For != view.PasteCells) BuildGhost(view.PasteCells);

    const int64_t before = scene->BuildCount;
    int64_t voxels = 0;
    bool reduced = Ghost.Reduced;
    // One ghost block at a cell: its voxels, or past the limits one instance of its colour.
    auto draw = [&](const uint16_t cell[3], uint32_t entry) {
        GhostModel& model = Ghost.Models[entry];
        GraphicBlock* g = model.Graphic;
        if (!reduced && voxels + CachesOf(*g).CacheTrans.Count > PasteGhostVoxelLimit) reduced = true;
        if (!reduced) {
            SendCacheToGpuTrans(g, CellCoords{cell[0], cell[1], cell[2]}, scene);
            voxels += CachesOf(*g).CacheTrans.Count;
            return;
        }
        if (model.Color[3] == 0 || !ReserveSceneComponents(scene, InstanceComponents)) return;
        float* l = scene->BuildLocations + scene->BuildCount;
        for (int a = 0; a < 3; a++)
            l[a] = static_cast<float>(cell[a]) + LargeOffset;
        l[3] = LargeSize;
        std::memcpy(scene->BuildColors + scene->BuildCount, model.Color, InstanceComponents);
        scene->BuildCount += InstanceComponents;
    };
    const bool mirrored = ActiveMirrorPlanes(view.PasteMirror) > 0;
    for (size_t i = 0; i < Ghost.Cells.size(); i++) {
        const GhostCell c = Ghost.Cells[i];
        const int x = origin[0] + c.DX, y = origin[1] + c.DY, z = origin[2] + c.DZ;
        if (x <= 0 || y <= 0 || z <= 0 || x >= ShipCellLimit || y >= ShipCellLimit || z >= ShipCellLimit)
            continue;
        const uint16_t cell[3] = {static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(z)};
        draw(cell, c.Model);
        if (!mirrored) continue;
        // The mirrored copies the paste makes, each block's orientation mirrored with it.
        MirrorImage images[MirrorImageLimit];
        const int n = MirrorImagesOf(view.PasteMirror, cell, images);
        for (int k = 1; k < n; k++) {
            EditBlock b = Ghost.Models[c.Model].Of;
            MirrorOrientationAxes(images[k].Axes, b.Component, &b.Rotation, &b.Spin);
            const int64_t model = ModelFor(b);
            if (model >= 0) draw(images[k].Cell, static_cast<uint32_t>(model));
        }
    }
    return (scene->BuildCount - before) / InstanceComponents;
}

void ReleasePasteGhost() {
    FreeModels();
}
