// A small in-memory catalogue for the tests of the voxel cache, the scene parse and the upload
// (unit and GL tests), and helpers that write blocks and lights straight into a ship. The
// graphics are culled with the real culling, so builds walk real skip counts. The catalogue
// replaces MaterialsArray, ComponentsArray and their counts while it lives.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "core/options.h"
#include "data/components.h"
#include "data/graphics3mp.h"
#include "data/materials.h"
#include "ship/world.h"

namespace render_test {

// Material indices.
inline constexpr uint16_t MatSteel = 1; // (200, 100, 40), opaque
inline constexpr uint16_t MatGlass = 2; // (100, 150, 200), opacity 100
inline constexpr uint16_t MatBlack = 3; // (0, 0, 0), opaque
inline constexpr uint16_t MaterialEnd = 4;

// Component indices.
enum : uint16_t {
    CompReticle = 1,    // id 1: full opaque cube of colour (200, 100, 40)
    CompPlating = 2,    // id 2: full cube of alpha 254 (material colour, full brightness); closes its faces
    CompLamp = 3,       // id 10: full opaque cube, light (255, 255, 255)
    CompGlassCube = 4,  // id 40: full cube of alpha 100, colour (90, 90, 90)
    CompMarker = 5,     // id 300: the single voxel (1, 2, 3), colour (200, 100, 40)
    CompFirstVoxel = 6, // id 301: the single voxel 0, colour (200, 100, 40)
    CompMixed = 7,  // id 302: voxel (0,0,0) opaque red 200, (1,0,0) alpha 150 red 100, (0,1,0) alpha 151 red
                    // 50, (0,0,1) alpha 1
    CompAnim1 = 8,  // id 500: full opaque cube of red 100, next frame +1, duration 2
    CompAnim2 = 9,  // id 501: red 150, next frame +1, duration 2
    CompAnim3 = 10, // id 502: red 200, ring closes -2, duration 2
    ComponentEnd = 11,
};

inline int VoxelIndex(int x, int y, int z) {
    return x + 16 * y + 256 * z;
}

class RenderCatalogue {
  public:
    RenderCatalogue() {
        saved_ = {MaterialsArray, ComponentsArray, QuorvaneOptions.MaterialCount,
                  QuorvaneOptions.ComponentCount};
        MaterialsArray = static_cast<Material*>(calloc(MaterialEnd + 1, sizeof(Material)));
        ComponentsArray = static_cast<Component*>(calloc(ComponentEnd + 1, sizeof(Component)));
        SetMaterial(MatSteel, 200, 100, 40, 255);
        SetMaterial(MatGlass, 100, 150, 200, 100);
        SetMaterial(MatBlack, 0, 0, 0, 255);
        const GraphicVoxel steel{40, 100, 200, 255, 0};
        SetComponent(CompReticle, 1, [&](int, int, int) { return steel; });
        SetComponent(CompPlating, 2, [](int, int, int) { return GraphicVoxel{255, 255, 255, 254, 0}; });
        SetComponent(CompLamp, 10, [](int, int, int) { return GraphicVoxel{240, 240, 240, 255, 0}; });
        ComponentsArray[CompLamp].lightRed = ComponentsArray[CompLamp].lightGreen =
            ComponentsArray[CompLamp].lightBlue = 255;
        SetComponent(CompGlassCube, 40, [](int, int, int) { return GraphicVoxel{90, 90, 90, 100, 0}; });
        SetComponent(CompMarker, 300, [&](int x, int y, int z) {
            return x == 1 && y == 2 && z == 3 ? steel : GraphicVoxel{};
        });
        SetComponent(CompFirstVoxel, 301, [&](int x, int y, int z) {
            return x == 0 && y == 0 && z == 0 ? steel : GraphicVoxel{};
        });
        SetComponent(CompMixed, 302, [](int x, int y, int z) {
            if (x == 0 && y == 0 && z == 0) return GraphicVoxel{0, 0, 200, 255, 0};
            if (x == 1 && y == 0 && z == 0) return GraphicVoxel{0, 0, 100, 150, 0};
            if (x == 0 && y == 1 && z == 0) return GraphicVoxel{0, 0, 50, 151, 0};
            if (x == 0 && y == 0 && z == 1) return GraphicVoxel{0, 0, 250, 1, 0};
            return GraphicVoxel{};
        });
        const uint8_t reds[3] = {100, 150, 200};
        const int8_t links[3] = {1, 1, -2};
        for (int i = 0; i < 3; i++) {
            const uint8_t red = reds[i];
            SetComponent(static_cast<uint16_t>(CompAnim1 + i), static_cast<uint16_t>(500 + i),
                         [red](int, int, int) {
                             return GraphicVoxel{0, 0, red, 255, 0};
                         });
            ComponentsArray[CompAnim1 + i].overlayOffset = links[i];
            ComponentsArray[CompAnim1 + i].overlayCode = 2;
        }
        QuorvaneOptions.MaterialCount = MaterialEnd;
        QuorvaneOptions.ComponentCount = ComponentEnd;
    }
    ~RenderCatalogue() {
        for (int i = 0; i <= ComponentEnd; i++) {
            free(ComponentsArray[i].graphic);
            free(ComponentsArray[i].culledGraphic);
        }
        free(MaterialsArray);
        free(ComponentsArray);
        MaterialsArray = saved_.materials;
        ComponentsArray = saved_.components;
        QuorvaneOptions.MaterialCount = saved_.materialCount;
        QuorvaneOptions.ComponentCount = saved_.componentCount;
    }
    RenderCatalogue(const RenderCatalogue&) = delete;
    RenderCatalogue& operator=(const RenderCatalogue&) = delete;

  private:
    static void SetMaterial(uint16_t index, uint8_t r, uint8_t g, uint8_t b, uint8_t opacity) {
        Material& m = MaterialsArray[index];
        m.id = index;
        m.density = 100;
        m.red = r;
        m.green = g;
        m.blue = b;
        m.opacity = opacity;
    }
    static void SetComponent(uint16_t index, uint16_t id,
                             const std::function<GraphicVoxel(int, int, int)>& voxel) {
        Component& c = ComponentsArray[index];
        c.id = id;
        c.fillPercent = 100;
        c.overlayCode = 255;
        c.graphic = static_cast<GraphicVoxel*>(calloc(GraphicVoxelCount, sizeof(GraphicVoxel)));
        c.culledGraphic = static_cast<GraphicVoxel*>(calloc(GraphicVoxelCount, sizeof(GraphicVoxel)));
        for (int i = 0; i < GraphicVoxelCount; i++)
            c.graphic[i] = voxel(i % 16, (i / 16) % 16, i / 256);
        CullGraphicData(c.graphic, c.culledGraphic, &c.surfaceOpaqueCount, &c.surfaceTranslucentCount);
    }
    struct Saved {
        Material* materials;
        Component* components;
        uint8_t materialCount;
        uint16_t componentCount;
    } saved_;
};

// Writes a block straight into a cell (allocating its path, filling its position), without
// lighting or visibility; returns the record.
inline Block* PutBlock(Ship* ship, uint16_t x, uint16_t y, uint16_t z, uint16_t material, uint16_t component,
                       uint8_t rotation = 2, uint8_t spin = 1, uint8_t kind = KindIntact) {
    Chunk* chunk = AllocateShipPath(x, y, z, ship);
    EXPECT_NE(chunk, nullptr);
    const CellPath p = ShipCellPath(x, y, z);
    Block& b = chunk->Blocks[p.Block];
    b = Block{};
    b.Kind = kind;
    b.Rotation = rotation;
    b.Spin = spin;
    b.Material = material;
    b.Component = component;
    b.Temperature = 800;
    ShipFillBlockPos(p.Mega, p.Super, p.Chunk, p.Block, ship);
    return &b;
}

inline GraphicBlock* GraphicOf(Ship* ship, uint16_t x, uint16_t y, uint16_t z) {
    Block* b;
    GraphicBlock* g;
    return ReturnBlocks(x, y, z, &b, &g, ship) ? g : nullptr;
}

inline Block* BlockOf(Ship* ship, uint16_t x, uint16_t y, uint16_t z) {
    Block* b;
    GraphicBlock* g;
    return ReturnBlocks(x, y, z, &b, &g, ship) ? b : nullptr;
}

// Appends a light entry to a cell's list (as the lighting code stores them: malloc'ed).
inline void AddLightEntry(GraphicBlock* g, int8_t dx, int8_t dy, int8_t dz, uint8_t r, uint8_t gr,
                          uint8_t b) {
    g->Lights = static_cast<Light*>(realloc(g->Lights, (g->LightCount + 1u) * sizeof(Light)));
    g->Lights[g->LightCount++] = Light{dx, dy, dz, r, gr, b, 0};
}

// The entries of a cache list as (cell x, y, z, graphic index, r, g, b, a).
struct Entry {
    int X, Y, Z;
    int Index;
    uint8_t R, G, B, A;
};
inline std::vector<Entry> Entries(const VoxelCache& list) {
    std::vector<Entry> out;
    for (int i = 0; i < list.Count; i++) {
        const uint8_t* p = list.Positions + 6 * i;
        const uint8_t* c = list.Colors + 4 * i;
        out.push_back(Entry{p[0] & 31, p[1] & 31, p[2] & 31, p[4] | (p[5] << 8), c[0], c[1], c[2], c[3]});
    }
    return out;
}

} // namespace render_test
