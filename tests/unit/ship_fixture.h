// A small in-memory catalogue and an empty ship for the ship-model tests, so that they need no
// files: a few materials (opaque and translucent), components with given ids, light colours and
// kinds, and graphics (a full cube, an empty one, a thin rod, translucent and material-coloured
// cubes). Each test runs in a fresh temporary directory, so "errors.txt" holds its own messages.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/log.h"
#include "core/options.h"
#include "data/components.h"
#include "data/materials.h"
#include "ship/world.h"
#include "testutil.h"

// Material indices of the fixture catalogue.
enum FixtureMaterial : uint16_t { MatSteel = 1, MatGlass = 2, MatCount = 3 };

// Component indices of the fixture catalogue.
enum FixtureComponent : uint16_t {
    CompPlating = 1,       // id 2, full cube: closes its faces
    CompLamp = 2,          // id 10, full cube, light (200, 150, 100)
    CompLampBlue = 3,      // id 11, full cube, light (20, 40, 250)
    CompRod = 4,           // id 310, a thin rod along y: a partial shape
    CompOpen = 5,          // id 21, empty graphic: never hides a face
    CompSingleAnim = 6,    // id 100, kind "singleanim"
    CompAnimBase = 7,      // id 101, the first frame of an animation (followed by a frame)
    CompAnimFrame = 8,     // id 102, kind "animation", variantOffset -1
    CompRemoveIt = 9,      // id 9
    CompTranslucent = 10,  // id 40, full cube of alpha 100
    CompMaterialCube = 11, // id 41, full cube of alpha 254 (material colour)
    CompLastAnim = 12,     // id 103, the last component, kind "plain"; nothing follows it
    CompCount = 13,
};

// Graphic index of voxel (x, y, z).
inline int VoxelIndex(int x, int y, int z) {
    return x + 16 * y + 256 * z;
}

class ShipFixture : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        InitErrorSystem();
        SetDefaultOptions(&QuorvaneOptions);
        QuorvaneOptions.ExperimentalLight = 0;
        QuorvaneOptions.HudOff = 0;
        BuildCatalogue();
        InitializeShip(&ship_, 0);
        ASSERT_NE(InitializeShipMegaChunk(&ship_), nullptr);
    }

    void TearDown() override {
        FreeShip(&ship_);
        MaterialsArray = nullptr;
        ComponentsArray = nullptr;
        QuorvaneOptions.MaterialCount = 0;
        QuorvaneOptions.ComponentCount = 0;
        TempDirTest::TearDown();
    }

    // An intact block of the fixture catalogue.
    static Block MakeBlock(uint16_t material, uint16_t component, uint8_t rotation = 2, uint8_t spin = 1) {
        Block b{};
        b.Kind = KindIntact;
        b.Rotation = rotation;
        b.Spin = spin;
        b.Material = material;
        b.Component = component;
        return b;
    }

    Block* BlockAt(uint16_t x, uint16_t y, uint16_t z) {
        Block* b;
        GraphicBlock* g;
        return ReturnBlocks(x, y, z, &b, &g, &ship_) ? b : nullptr;
    }
    GraphicBlock* GraphicAt(uint16_t x, uint16_t y, uint16_t z) {
        Block* b;
        GraphicBlock* g;
        return ReturnBlocks(x, y, z, &b, &g, &ship_) ? g : nullptr;
    }

    // The log written so far.
    std::string Log() { return ReadFile("errors.txt"); }

    Ship ship_{};
    std::vector<Material> materials_;
    std::vector<Component> components_;
    std::vector<std::vector<GraphicVoxel>> graphics_;

  private:
    GraphicVoxel* Graphic(int shape) {
        graphics_.emplace_back(GraphicVoxelCount);
        std::vector<GraphicVoxel>& g = graphics_.back();
        for (int z = 0; z < 16; z++)
            for (int y = 0; y < 16; y++)
                for (int x = 0; x < 16; x++) {
                    GraphicVoxel& v = g[VoxelIndex(x, y, z)];
                    v = GraphicVoxel{90, 90, 90, 0, 0};
                    switch (shape) {
                    case 0: // empty
                        break;
                    case 1: // full opaque cube
                        v.alpha = 255;
                        break;
                    case 2: // rod along y, two voxels thick
                        if (x >= 7 && x <= 8 && z >= 7 && z <= 8) v.alpha = 255;
                        break;
                    case 3: // translucent cube
                        v.alpha = 100;
                        break;
                    case 4: // material-coloured cube
                        v.alpha = 254;
                        break;
                    }
                }
        return g.data();
    }

    void AddComponent(uint16_t id, int shape, const char* kind, int8_t variantOffset = 0, uint8_t r = 0,
                      uint8_t gr = 0, uint8_t b = 0) {
        Component c{};
        c.id = id;
        c.fillPercent = 100;
        c.graphic = Graphic(shape);
        c.culledGraphic = c.graphic;
        c.lightRed = r;
        c.lightGreen = gr;
        c.lightBlue = b;
        strncpy(c.kind, kind, sizeof c.kind - 1);
        c.variantOffset = variantOffset;
        c.overlayCode = 255;
        components_.push_back(c);
    }

    void BuildCatalogue() {
        graphics_.reserve(32); // graphics must not move once handed out
        materials_.assign(MatCount + 1, Material{});
        materials_[MatSteel].id = 1;
        materials_[MatSteel].opacity = 255;
        materials_[MatSteel].red = 200;
        materials_[MatGlass].id = 2;
        materials_[MatGlass].opacity = 100;
        MaterialsArray = materials_.data();
        QuorvaneOptions.MaterialCount = MatCount;

        components_.push_back(Component{}); // index 0: no component
        AddComponent(2, 1, "plating");
        AddComponent(10, 1, "light", 0, 200, 150, 100);
        AddComponent(11, 1, "light", 0, 20, 40, 250);
        AddComponent(310, 2, "bone");
        AddComponent(21, 0, "wire");
        AddComponent(100, 1, "singleanim");
        AddComponent(101, 1, "door");
        AddComponent(102, 1, "animation", -1);
        AddComponent(9, 1, "plain");
        AddComponent(40, 3, "plain");
        AddComponent(41, 4, "plain");
        AddComponent(103, 1, "plain");
        components_.push_back(Component{}); // the terminator
        ASSERT_EQ(components_.size(), static_cast<size_t>(CompCount + 1));
        ComponentsArray = components_.data();
        QuorvaneOptions.ComponentCount = CompCount;
    }
};
