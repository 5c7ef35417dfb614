// The paste ghost; see pasteghost.h.
#include "render/pasteghost.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_set>
#include <vector>

#include "edit/edit.h"
#include "render/cache.h"
#include "render/upload.h"
#include "ship/visibility.h"

namespace {

// The ghost of one kind of block, built with no neighbours (every face open).
struct GhostModel {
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

// The models and seen cells of a clipboard copy.
void BuildGhost(const std::shared_ptr<const std::vector<ClipboardCell>>& cells) {
    FreeModels();
    Ghost.For = cells;
    Ghost.Reduced = cells->size() > PasteGhostDetailLimit;
    std::unordered_set<uint64_t> occupied;
    occupied.reserve(cells->size());
    for (const ClipboardCell& c : *cells)
        occupied.insert(Packed(c.DX, c.DY, c.DZ));
    std::map<uint64_t, uint32_t> modelOf;
    for (const ClipboardCell& c : *cells) {
        const int hidden =
            occupied.count(Packed(c.DX + 1, c.DY, c.DZ)) + occupied.count(Packed(c.DX - 1, c.DY, c.DZ)) +
            occupied.count(Packed(c.DX, c.DY + 1, c.DZ)) + occupied.count(Packed(c.DX, c.DY - 1, c.DZ)) +
            occupied.count(Packed(c.DX, c.DY, c.DZ + 1)) + occupied.count(Packed(c.DX, c.DY, c.DZ - 1));
        if (hidden == 6) continue;
        const EditBlock& b = c.Block;
        const uint64_t key = (static_cast<uint64_t>(b.Material) << 32) |
                             (static_cast<uint64_t>(b.Component) << 16) |
                             (static_cast<uint64_t>(b.Rotation) << 8) | b.Spin;
        auto found = modelOf.find(key);
        if (found == modelOf.end()) {
            GhostModel model;
            model.Graphic = BuildModel(BlockOfEdit(b), model.Color);
            if (!model.Graphic) continue;
            found = modelOf.emplace(key, static_cast<uint32_t>(Ghost.Models.size())).first;
            Ghost.Models.push_back(model);
        }
        Ghost.Cells.push_back(GhostCell{c.DX, c.DY, c.DZ, found->second});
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
    for (const GhostCell& c : Ghost.Cells) {
        const int x = origin[0] + c.DX, y = origin[1] + c.DY, z = origin[2] + c.DZ;
        if (x <= 0 || y <= 0 || z <= 0 || x >= ShipCellLimit || y >= ShipCellLimit || z >= ShipCellLimit)
            continue;
        const uint16_t cx = static_cast<uint16_t>(x), cy = static_cast<uint16_t>(y),
                       cz = static_cast<uint16_t>(z);
        GhostModel& model = Ghost.Models[c.Model];
        GraphicBlock* g = model.Graphic;
        if (!reduced && voxels + CachesOf(*g).CacheTrans.Count > PasteGhostVoxelLimit) reduced = true;
        if (!reduced) {
            g->X = cx, g->Y = cy, g->Z = cz;
            SendCacheToGpuTrans(g, scene);
            voxels += CachesOf(*g).CacheTrans.Count;
            continue;
        }
        if (model.Color[3] == 0 || !ReserveSceneComponents(scene, InstanceComponents)) continue;
        float* l = scene->BuildLocations + scene->BuildCount;
        l[0] = static_cast<float>(cx) + LargeOffset;
        l[1] = static_cast<float>(cy) + LargeOffset;
        l[2] = static_cast<float>(cz) + LargeOffset;
        l[3] = LargeSize;
        std::memcpy(scene->BuildColors + scene->BuildCount, model.Color, InstanceComponents);
        scene->BuildCount += InstanceComponents;
    }
    return (scene->BuildCount - before) / InstanceComponents;
}

void ReleasePasteGhost() {
    FreeModels();
}
