// The synthetic catalogue and the solid cube of blocks the ship benchmarks build their ships from.
// Depends on core/options, data and ship/world.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "core/options.h"
#include "data/components.h"
#include "data/materials.h"
#include "ship/visibility.h"
#include "ship/world.h"

// Materials 1..materials (density 100 a step, opaque) and components 1..components (fill
// percentage fillStep a step, each with an empty model); component 2 is a lamp.
inline void FillSyntheticCatalogue(uint16_t materials, uint16_t components, uint8_t fillStep) {
    MaterialsArray = static_cast<Material*>(calloc(materials + 2u, sizeof(Material)));
    ComponentsArray = static_cast<Component*>(calloc(components + 2u, sizeof(Component)));
    for (uint16_t i = 1; i <= materials; i++) {
        MaterialsArray[i].id = i;
        MaterialsArray[i].density = static_cast<uint16_t>(100 * i);
        MaterialsArray[i].opacity = 255;
    }
    for (uint16_t i = 1; i <= components; i++) {
        ComponentsArray[i].id = i;
        ComponentsArray[i].fillPercent = static_cast<uint8_t>(fillStep * i);
        ComponentsArray[i].graphic =
            static_cast<GraphicVoxel*>(calloc(GraphicVoxelCount, sizeof(GraphicVoxel)));
    }
    ComponentsArray[2].lightRed = ComponentsArray[2].lightGreen = ComponentsArray[2].lightBlue = 200;
    QuorvaneOptions.MaterialCount = static_cast<uint8_t>(materials + 1);
    QuorvaneOptions.ComponentCount = static_cast<uint16_t>(components + 1);
}

// A small catalogue of solid blocks, built once: material 1, opaque, and components 1, 2, ...
// with the given ids, each a full 16 x 16 x 16 cube of grey voxels; component 2 is a lamp.
inline void FillSolidCatalogue(std::initializer_list<uint16_t> ids) {
    static std::vector<Material> materials;
    static std::vector<Component> components;
    static std::vector<GraphicVoxel> cube(GraphicVoxelCount, GraphicVoxel{90, 90, 90, 255, 0});
    if (!materials.empty()) return;
    SetDefaultOptions(&QuorvaneOptions);
    materials.assign(3, Material{});
    materials[1].id = 1;
    materials[1].opacity = 255;
    MaterialsArray = materials.data();
    QuorvaneOptions.MaterialCount = 2;
    components.assign(ids.size() + 2, Component{});
    uint16_t i = 1;
    for (uint16_t id : ids) {
        components[i].id = id;
        components[i].graphic = components[i].culledGraphic = cube.data();
        strcpy(components[i].kind, "plain");
        i++;
    }
    components[2].lightRed = 200;
    components[2].lightGreen = 180;
    components[2].lightBlue = 150;
    ComponentsArray = components.data();
    QuorvaneOptions.ComponentCount = static_cast<uint16_t>(ids.size() + 1);
}

// An intact block of material 1 of the given component, facing rotation 2 and spin 1.
inline Block SolidBlock(uint16_t component) {
    Block b{};
    b.Kind = KindIntact;
    b.Rotation = 2;
    b.Spin = 1;
    b.Material = 1;
    b.Component = component;
    return b;
}

// A new ship whose every cell of the cube side³ at origin is an intact block that setBlock(x, y,
// z, n, block) fills in (n counts the cells from 0, x fastest); the positions are filled in after.
template <typename SetBlock> Ship MakeCubeShip(uint16_t origin, uint16_t side, SetBlock setBlock) {
    Ship ship{};
    InitializeShip(&ship, 0);
    InitializeShipMegaChunk(&ship);
    int n = 0;
    for (uint16_t z = 0; z < side; z++)
        for (uint16_t y = 0; y < side; y++)
            for (uint16_t x = 0; x < side; x++, n++) {
                const uint16_t cx = static_cast<uint16_t>(origin + x), cy = static_cast<uint16_t>(origin + y),
                               cz = static_cast<uint16_t>(origin + z);
                Chunk* chunk = AllocateShipPath(cx, cy, cz, &ship);
                if (!chunk) abort();
                Block& block = chunk->Blocks[ShipCellPath(cx, cy, cz).Block];
                block.Kind = KindIntact;
                block.Temperature = 800;
                setBlock(x, y, z, n, block);
            }
    FillShipPositions(&ship);
    return ship;
}

// Fills a new ship's hollow cube [low, high]^3 (its six faces one block thick) with block and
// classifies the blocks' visibility; the number of blocks, or -1 when a chunk could not be
// allocated.
inline long FillHollowCube(Ship* ship, int low, int high, const Block& block) {
    long blocks = 0;
    for (int z = low; z <= high; z++)
        for (int y = low; y <= high; y++)
            for (int x = low; x <= high; x++) {
                if (x != low && x != high && y != low && y != high && z != low && z != high) continue;
                Chunk* chunk = AllocateShipPath(x, y, z, ship);
                if (!chunk) return -1;
                chunk->Blocks[ShipCellPath(x, y, z).Block] = block;
                blocks++;
            }
    FillShipPositions(ship);
    FillAllVisibility(ship);
    return blocks;
}
