// Pictures of whole ships; see shippicture.h.
#include "picture/shippicture.h"

#include <algorithm>
#include <map>
#include <thread>
#include <utility>

#include "core/options.h"
#include "render/cache.h"
#include "ship/cells.h"
#include "ship/tables.h"

namespace {

// A block the picture draws: intact and described.
bool Drawn(const Block& b) {
    return b.Kind == KindIntact && BlockDescribed(b);
}

// Shows a ship to the renderer without copying its blocks, so the ship has to outlive the scene
// and stay unchanged while the picture is drawn. After FillAverages the object is only read, which
// lets several threads call the const methods at once.
class ShipScene : public PictureScene {
  public:
    ShipScene(const Ship* ship, float starlight) : ship_(ship), starlight_(starlight) {}

    // Walks down the chunk tree and stops at the first level with nothing allocated, so the ray
    // can step over the largest box known to be empty: 1000 cells for a missing mega or super
    // array, 100 for a missing chunk array, 10 for a chunk without blocks. A cell whose block
    // fails Drawn returns 1, so it is passed like an empty one.
    int EmptyBox(int x, int y, int z) const override {
        const MegaChunk* megas = TreeLoad(ship_->MegaChunks);
        if (!megas) return 1000;
        const CellPath p =
            ShipCellPath(static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(z));
        const SuperChunk* supers = TreeLoad(megas[p.Mega].SuperChunks);
        if (!supers) return 1000;
        const Chunk* chunks = TreeLoad(supers[p.Super].Chunks);
        if (!chunks) return 100;
        const Block* blocks = TreeLoad(chunks[p.Chunk].Blocks);
        if (!blocks) return 10;
        return Drawn(blocks[p.Block]) ? 0 : 1;
    }

    uint8_t VoxelAlpha(int x, int y, int z, int vx, int vy, int vz) const override {
        const Block* b = FindBlock(x, y, z, ship_);
        if (!b) return 0;
        const GraphicVoxel& v = Voxel(*b, vx, vy, vz);
        // Alpha 0 and 1 both count as empty; AverageColour skips the same voxels.
        if (v.alpha <= 1) return 0;
        const Material& m = MaterialsArray[b->Material];
        // A voxel of alpha 254 takes its material's opacity unless that is 255. The floor of 2
        // keeps an opacity of 0 from turning the voxel into an empty one.
        return v.alpha == 254 && m.opacity != 255 ? std::max<uint8_t>(m.opacity, 2) : v.alpha;
    }

    PictureColor VoxelColor(int x, int y, int z, int vx, int vy, int vz) const override {
        Block* b;
        GraphicBlock* g;
        if (!ReturnBlocks(static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(z), &b,
                          &g, ship_))
            return {};
        const BlockOrientation* turn = OrientationOf(b->Rotation, b->Spin);
        // The table leads from a voxel of the turned block to the voxel of the unturned graphic:
        // (3, 2, 1) is looked up at 3 + 32 + 256 = 291. Colouring needs both, the index for the
        // graphic and vx, vy, vz for the place in the cell.
        const int index = turn->VoxelOfCell[vx + 16 * vy + 256 * vz];
        const GraphicVoxel& v = ComponentsArray[b->Component].graphic[index];
        const Material& m = MaterialsArray[b->Material];
        CacheLights lights;
        lights.Count = 0;
        // Without a Lights array the count is taken as 0, whatever LightCount holds.
        const int count = g->Lights ? g->LightCount : 0;
        for (int i = 0; i < count; i++) {
            const Light& l = g->Lights[i];
            AddCacheLight(&lights, l.X, l.Y, l.Z, l.Red, l.Green, l.Blue);
        }
        const VoxelColorContext context =
            BlockColorContext(*ship_, static_cast<uint16_t>(x), static_cast<uint16_t>(y),
                              static_cast<uint16_t>(z), &m, &lights);
        uint8_t rgba[4];
        const bool translucent = TranslucentVoxel(v.alpha, m);
        ExposedVoxelColor(v, static_cast<uint16_t>(index), vx, vy, vz, context, translucent, rgba);
        // The alpha of a translucent voxel stays at 2 or more, matching the floor in VoxelAlpha;
        // any other voxel is returned as fully opaque.
        return Lifted(rgba, translucent ? std::max<uint8_t>(rgba[3], 2) : 255);
    }

    PictureColor BlockColor(int x, int y, int z) const override {
        Block* b;
        GraphicBlock* g;
        if (!ReturnBlocks(static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(z), &b,
                          &g, ship_))
            return {};
        // Relies on FillAverages having run. A plain find never inserts, so threads can share the
        // map; a missing pair gives a colour of alpha 0.
        auto it = averages_.find({b->Component, b->Material});
        if (it == averages_.end()) return {};
        CacheLights lights;
        lights.Count = 0;
        const int count = g->Lights ? g->LightCount : 0;
        for (int i = 0; i < count; i++) {
            const Light& l = g->Lights[i];
            AddCacheLight(&lights, l.X, l.Y, l.Z, l.Red, l.Green, l.Blue);
        }
        VoxelColorContext context{};
        context.Lights = &lights;
        float light[3];
        // One light factor, taken at voxel 8, 8, 8 near the middle of the cell, stands for the
        // whole block. It scales an average that was computed in full light, so light is not
        // applied twice.
        VoxelLightFactor(context, 8, 8, 8, light);
        const PictureColor& a = it->second;
        const uint8_t rgba[4] = {static_cast<uint8_t>(a.Red * light[0]),
                                 static_cast<uint8_t>(a.Green * light[1]),
                                 static_cast<uint8_t>(a.Blue * light[2]), a.Alpha};
        return Lifted(rgba, a.Alpha);
    }

    // The average unlit colour of every (component, material) pair of the ship's drawn blocks.
    void FillAverages() {
        ForEachOccupiedCell(ship_, [this](const Chunk& chunk, int i, int, int, int) {
            const Block& b = chunk.Blocks[i];
            if (!Drawn(b)) return;
            auto key = std::make_pair(b.Component, b.Material);
            // Blocks sharing component and material share one average, whatever their orientation,
            // because turning a block only moves its voxels. Each pair is therefore computed once.
            if (averages_.count(key)) return;
            averages_[key] = AverageColour(b);
        });
    }

  private:
    static const GraphicVoxel& Voxel(const Block& b, int vx, int vy, int vz) {
        const BlockOrientation* turn = OrientationOf(b.Rotation, b.Spin);
        return ComponentsArray[b.Component].graphic[turn->VoxelOfCell[vx + 16 * vy + 256 * vz]];
    }

    // Lifts the three colour channels after lighting and passes alpha through unchanged.
    PictureColor Lifted(const uint8_t rgba[4], uint8_t alpha) const {
        return {static_cast<uint8_t>(StarlightLift(rgba[0], starlight_)),
                static_cast<uint8_t>(StarlightLift(rgba[1], starlight_)),
                static_cast<uint8_t>(StarlightLift(rgba[2], starlight_)), alpha};
    }

    // The mean of the colours the game gives the graphic's voxels in full light.
    PictureColor AverageColour(const Block& b) const {
        const Material& m = MaterialsArray[b.Material];
        CacheLights full;
        full.Count = 0;
        AddCacheLight(&full, 0.5f, 0.5f, 0.5f, 255, 255, 255);
        const VoxelColorContext context{0,     0, 0, 0, &m, ship_->ComScruffiness, ship_->MatScruffiness,
                                        &full, 0};
        const GraphicVoxel* graphic = ComponentsArray[b.Component].graphic;
        double sum[4] = {0, 0, 0, 0};
        int n = 0;
        for (int i = 0; i < GraphicVoxelCount; i++) {
            if (graphic[i].alpha <= 1) continue;
            uint8_t rgba[4];
            const bool translucent = TranslucentVoxel(graphic[i].alpha, m);
            // Every voxel is coloured as if at 8, 8, 8, so its place in the graphic does not
            // change the light it gets.
            ExposedVoxelColor(graphic[i], static_cast<uint16_t>(i), 8, 8, 8, context, translucent, rgba);
            for (int k = 0; k < 3; k++)
                sum[k] += rgba[k];
            sum[3] += translucent ? rgba[3] : 255;
            n++;
        }
        // A graphic with no voxel above alpha 1 has no mean; returning here avoids dividing by
        // zero.
        if (n == 0) return {};
        const double alpha = sum[3] / n;
        // A mean alpha of 250 or more is rounded up to opaque, so a few translucent voxels do not
        // make a solid block see-through. With 99 opaque voxels and one of alpha 100 the mean is
        // 253.45, which becomes 255.
        return {static_cast<uint8_t>(sum[0] / n), static_cast<uint8_t>(sum[1] / n),
                static_cast<uint8_t>(sum[2] / n), alpha >= 250 ? uint8_t{255} : static_cast<uint8_t>(alpha)};
    }

    const Ship* ship_;
    float starlight_;
    std::map<std::pair<uint16_t, uint16_t>, PictureColor> averages_;
};

} // namespace

float PictureStarlight() {
    // Built on the first call and kept; it holds the default option, not a player's current
    // setting.
    static const float starlight = [] {
        Options defaults;
        SetDefaultOptions(&defaults);
        return defaults.Starlight;
    }();
    return starlight;
}

// Brightens dark channels most, by strength times the squared distance from full. At strength 0.5,
// channel 51 is c = 0.2 and becomes 0.2 + 0.5 * 0.64 = 0.52, about 133, while 255 stays 255.
float StarlightLift(float channel, float strength) {
    const float c = std::clamp(channel / 255.0f, 0.0f, 1.0f);
    const float dark = 1.0f - c;
    return std::min(255.0f, 255.0f * (c + strength * dark * dark));
}

// Makes one pass over the ship for the counts and the bounding box, since the choice of detail and
// the camera fit both depend on them, then draws.
void DrawShipPicture(const Ship* ship, const ShipPictureSettings& settings, Picture* out,
                     ShipPictureReport* report) {
    ShipPictureReport found{0, 0, false};
    // Starts inverted so that the first drawn block sets both ends.
    int low[3] = {ShipCellLimit, ShipCellLimit, ShipCellLimit}, high[3] = {0, 0, 0};
    ForEachOccupiedCell(ship, [&](const Chunk& chunk, int i, int x, int y, int z) {
        if (!Drawn(chunk.Blocks[i])) return;
        found.Blocks++;
        const GraphicBlock* g = GraphicAt(chunk, i);
        // A block without graphic data has no visibility flags and is counted as visible.
        if (!g || (g->VisFlags & VisMask) != VisNotVisible) found.VisibleBlocks++;
        const int cell[3] = {x, y, z};
        for (int a = 0; a < 3; a++) {
            low[a] = std::min(low[a], cell[a]);
            // High is exclusive: a lone block at 5 gives the range 5 to 6.
            high[a] = std::max(high[a], cell[a] + 1);
        }
    });
    found.BlockDetail =
        settings.Detail == PictureDetail::Block ||
        (settings.Detail == PictureDetail::Auto && found.VisibleBlocks > PictureVoxelDetailLimit);
    ShipScene scene(ship, std::clamp(settings.Starlight, 0.0f, 1.0f));
    // Has to come before DrawPicture, whose threads only look the averages up.
    if (found.BlockDetail) scene.FillAverages();

    PictureSettings s;
    s.Width = settings.Width;
    s.Height = settings.Height;
    s.Camera = CameraOf(settings.View);
    s.BlockDetail = found.BlockDetail;
    s.TransparentBackground = settings.TransparentBackground;
    s.Threads = settings.Threads;
    // Without blocks the box is one empty cell: the background alone.
    if (found.Blocks == 0)
        for (int a = 0; a < 3; a++)
            low[a] = 0, high[a] = 1;
    for (int a = 0; a < 3; a++) {
        s.Low[a] = low[a];
        s.High[a] = high[a];
    }
    DrawPicture(scene, s, out);
    if (report) *report = found;
}
