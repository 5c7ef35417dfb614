// A tiny in-memory catalogue (three materials, three components with simple voxel models) and a
// small fixture ship, for the tests of the voxel test, the ray casts and the statistics. The
// catalogue replaces MaterialsArray, ComponentsArray and their counts while it lives.
#pragma once

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "core/options.h"
#include "data/components.h"
#include "data/materials.h"
#include "ship/world.h"

namespace tiny {

// Material indices.
inline constexpr uint16_t Heavy = 1;      // density 100, colour (200, 100, 50)
inline constexpr uint16_t Weightless = 2; // density 0
inline constexpr uint16_t Foam = 3;       // density 30, colour (10, 20, 30)
// Component indices.
inline constexpr uint16_t Full = 1;  // every voxel solid, fill 100
inline constexpr uint16_t Half = 2;  // the voxels with model X < 8 solid, fill 50
inline constexpr uint16_t Empty = 3; // no voxel, fill 1
// First indices past the loaded entries (the terminators).
inline constexpr uint16_t MaterialEnd = 4, ComponentEnd = 4;

class Catalogue {
  public:
    Catalogue() {
        savedMaterials_ = MaterialsArray;
        savedComponents_ = ComponentsArray;
        savedMaterialCount_ = QuorvaneOptions.MaterialCount;
        savedComponentCount_ = QuorvaneOptions.ComponentCount;
        MaterialsArray = static_cast<Material*>(calloc(MaterialEnd + 1, sizeof(Material)));
        ComponentsArray = static_cast<Component*>(calloc(ComponentEnd + 1, sizeof(Component)));
        SetMaterial(Heavy, 100, 200, 100, 50);
        SetMaterial(Weightless, 0, 90, 90, 90);
        SetMaterial(Foam, 30, 10, 20, 30);
        SetComponent(Full, 100, [](int, int, int) { return true; });
        SetComponent(Half, 50, [](int x, int, int) { return x < 8; });
        SetComponent(Empty, 1, [](int, int, int) { return false; });
        QuorvaneOptions.MaterialCount = MaterialEnd;
        QuorvaneOptions.ComponentCount = ComponentEnd;
    }
    ~Catalogue() {
        for (int i = 0; i <= ComponentEnd; i++) {
            free(ComponentsArray[i].graphic);
            free(ComponentsArray[i].culledGraphic);
        }
        free(MaterialsArray);
        free(ComponentsArray);
        MaterialsArray = savedMaterials_;
        ComponentsArray = savedComponents_;
        QuorvaneOptions.MaterialCount = savedMaterialCount_;
        QuorvaneOptions.ComponentCount = savedComponentCount_;
    }
    Catalogue(const Catalogue&) = delete;
    Catalogue& operator=(const Catalogue&) = delete;

  private:
    static void SetMaterial(uint16_t index, uint16_t density, uint8_t r, uint8_t g, uint8_t b) {
        Material& m = MaterialsArray[index];
        m.id = index;
        m.density = density;
        m.red = r;
        m.green = g;
        m.blue = b;
        m.opacity = 255;
    }
    template <typename Solid> static void SetComponent(uint16_t index, uint8_t fill, Solid solid) {
        Component& c = ComponentsArray[index];
        c.id = index;
        c.fillPercent = fill;
        c.graphic = static_cast<GraphicVoxel*>(calloc(GraphicVoxelCount, sizeof(GraphicVoxel)));
        for (int i = 0; i < GraphicVoxelCount; i++)
            if (solid(i % 16, (i / 16) % 16, i / 256)) c.graphic[i] = GraphicVoxel{60, 60, 60, 255, 0};
    }
    Material* savedMaterials_;
    Component* savedComponents_;
    uint8_t savedMaterialCount_;
    uint16_t savedComponentCount_;
};

// A ship with a block tree, freed at the end of the test.
class FixtureShip {
  public:
    FixtureShip() {
        InitializeShip(&ship, 0);
        EXPECT_NE(InitializeShipMegaChunk(&ship), nullptr);
    }
    ~FixtureShip() { FreeShip(&ship); }
    FixtureShip(const FixtureShip&) = delete;
    FixtureShip& operator=(const FixtureShip&) = delete;

    // Writes a block into a cell, allocating its path; returns the record.
    Block* Put(uint16_t x, uint16_t y, uint16_t z, uint16_t material = Heavy, uint16_t component = Full,
               uint8_t rotation = 2, uint8_t spin = 1, uint8_t kind = KindIntact) {
        Chunk* chunk = AllocateShipPath(x, y, z, &ship);
        EXPECT_NE(chunk, nullptr);
        Block& b = chunk->Blocks[ShipCellPath(x, y, z).Block];
        b = Block{};
        b.Kind = kind;
        b.Rotation = rotation;
        b.Spin = spin;
        b.Material = material;
        b.Component = component;
        b.Temperature = 800;
        ShipFillBlockPos(ShipCellPath(x, y, z).Mega, ShipCellPath(x, y, z).Super, ShipCellPath(x, y, z).Chunk,
                         ShipCellPath(x, y, z).Block, &ship);
        return &b;
    }
    // The GraphicBlock of a cell whose chunk exists.
    GraphicBlock* Graphic(uint16_t x, uint16_t y, uint16_t z) {
        CellPath p = ShipCellPath(x, y, z);
        return &ship.MegaChunks[p.Mega].SuperChunks[p.Super].Chunks[p.Chunk].GraphicBlocks[p.Block];
    }
    // Marks one voxel (graphic index) of a cell's block destroyed and the block damaged.
    void Destroy(uint16_t x, uint16_t y, uint16_t z, int index) {
        GraphicBlock* g = Graphic(x, y, z);
        if (!g->DamageArray) g->DamageArray = static_cast<uint8_t*>(calloc(512, 1));
        g->DamageArray[index / 8] |= static_cast<uint8_t>(1u << (index % 8));
    }

    Ship ship{};
};

} // namespace tiny
