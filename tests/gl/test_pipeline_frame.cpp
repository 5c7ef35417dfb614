// The whole frame pipeline on the game's own catalogues and generated models: a small ship built
// in the test (plating blocks and a lamp placed with the full placement, so lighting and
// visibility are real) is parsed, uploaded and drawn. The frame shows lit voxels where the blocks
// are and the background elsewhere; the same wall at a reduced level of detail covers the same
// pixels; another ship shows at one instance per block; an upload larger than the GPU buffers is
// cut to them. Each frame is saved under the build tree.
#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <vector>

#include <GL/glew.h>

#include "catalogue_fixture.h"
#include "core/locks.h"
#include "core/options.h"
#include "glharness.h"
#include "player/player.h"
#include "render/cache.h"
#include "render/frame.h"
#include "render/glutil.h"
#include "render/parse.h"
#include "render/scene.h"
#include "render/shaders.h"
#include "render/upload.h"
#include "render/window.h"
#include "scene_fixture.h"
#include "ship/put.h"
#include "ship/visibility.h"

namespace {

constexpr uint16_t C = 5000; // the camera sits at the centre of cell (C, C, C)
constexpr int WallZ = C - 6; // the wall's cells; its near face lies 5.5 blocks ahead
constexpr float NearFace = -5.5f;

class PipelineFrameTest : public GLTest {
  protected:
    void SetUp() override {
        GLTest::SetUp();
        QuorvaneOptions.FOV = 90;
        ASSERT_EQ(InitGraphics(), 1) << Log();
        RealCatalogue::Load();
        plating_ = RealCatalogue::Component(2);
        lamp_ = RealCatalogue::Component(10);
        steel_ = RealCatalogue::Material(1);
        ASSERT_NO_FATAL_FAILURE(world_.Open(&Scene, 2, 1));
        world_.PlaceCamera(C + 0.5f, C + 0.5f, C + 0.5f);
    }
    void TearDown() override {
        world_.Close();
        RealCatalogue::Release();
        GLTest::TearDown();
    }
    Block Make(uint16_t component) const {
        Block b{};
        b.Kind = KindIntact;
        b.Rotation = 2;
        b.Spin = 1;
        b.Material = steel_;
        b.Component = component;
        return b;
    }
    // A wall of plating blocks from x = C - 3 to C + 3 and y = C - 1 to C + 1, with a lamp in its
    // middle, placed into a ship the way the player places blocks.
    void BuildWall(Ship* ship, int offsetX = 0) {
        for (int x = -3; x <= 3; x++)
            for (int y = -1; y <= 1; y++)
                ASSERT_EQ(
                    ShipPut(Make(x == 0 && y == 0 ? lamp_ : plating_), C + offsetX + x, C + y, WallZ, ship),
                    1);
    }
    // One parse, one upload and one frame, drawn as the game's tasks do it.
    void DrawFrame(const std::string& tag) {
        ASSERT_NO_FATAL_FAILURE(world_.DrawPass());
        ReadFrame(tag);
        EXPECT_EQ(GLError("After the frame"), 1);
        EXPECT_EQ(Log().find("PreLink"), std::string::npos) << Log();
        EXPECT_EQ(Log().find("PostLink"), std::string::npos) << Log();
    }
    // Where a point relative to the camera lands (90 degrees, 640 x 480, looking along -z).
    static int ScreenX(float x, float z) { return static_cast<int>(std::lround(320 + 240 * x / -z)); }
    static int ScreenY(float y, float z) { return static_cast<int>(std::lround(240 - 240 * y / -z)); }
    static int Brightness(Rgba p) { return p.R + p.G + p.B; }
    // The pixels of the frame that show something.
    std::vector<bool> Covered() const {
        std::vector<bool> covered;
        for (int y = 0; y < frameHeight_; y++)
            for (int x = 0; x < frameWidth_; x++)
                covered.push_back(Brightness(Pixel(x, y)) > 0);
        return covered;
    }

    scene_test::SceneWorld world_;
    uint16_t plating_ = 0, lamp_ = 0, steel_ = 0;
};

TEST_F(PipelineFrameTest, AShipIsDrawnVoxelByVoxelInItsLampsLight) {
    BuildWall(&SolarSystem.Ships[0]);
    DrawFrame("");
    // Every block of the wall is drawn at full detail, from its cache.
    EXPECT_EQ(Scene.NearBlockCount, 21u);
    EXPECT_GT(Scene.DrawCount, 4 * 21 * 256);
    for (int64_t i = 0; i < Scene.ReadyCount; i += 4)
        ASSERT_EQ(Scene.ReadyLocations[i + 3], 1.0f);

    // The lamp in the middle is brightest; the plating beside it is lit, less the farther it is.
    const Rgba lamp = Pixel(ScreenX(0, NearFace), ScreenY(0, NearFace));
    int previous = Brightness(lamp);
    for (int x = 1; x <= 3; x++) {
        const Rgba p = Pixel(ScreenX(static_cast<float>(x), NearFace), ScreenY(0, NearFace));
        EXPECT_GT(Brightness(p), 60) << "block " << x << ": " << p;
        EXPECT_LE(Brightness(p), previous + 30) << "block " << x << ": " << p;
        previous = Brightness(p);
        const Rgba mirrored = Pixel(ScreenX(static_cast<float>(-x), NearFace), ScreenY(0, NearFace));
        EXPECT_GT(Brightness(mirrored), 60) << "block " << -x << ": " << mirrored;
    }
    for (int y : {-1, 1})
        EXPECT_GT(Brightness(Pixel(ScreenX(2, NearFace), ScreenY(static_cast<float>(y), NearFace))), 60);
    // Background above, below and beside the wall.
    for (auto [x, y] : {std::pair{320, ScreenY(2.5f, NearFace)},
                        {320, ScreenY(-2.5f, NearFace)},
                        {ScreenX(4.5f, NearFace), 240},
                        {ScreenX(-4.5f, NearFace), 240},
                        {5, 5},
                        {634, 474}})
        EXPECT_EQ(Brightness(Pixel(x, y)), 0) << x << " " << y;
}

TEST_F(PipelineFrameTest, AReducedLevelOfDetailCoversTheSamePixels) {
    BuildWall(&SolarSystem.Ships[0]);
    DrawFrame("full");
    const std::vector<bool> full = Covered();
    const int64_t fullInstances = Scene.ReadyCount / 4;

    // A budget far below the wall's voxels: a few blocks at full detail, the others reduced.
    QuorvaneOptions.MaxVoxels = 1500;
    QuorvaneOptions.LevelOfDetail = 1;
    DrawFrame("reduced");
    EXPECT_LT(Scene.ReadyCount / 4, fullInstances / 3);
    std::map<float, int> sizes;
    for (int64_t i = 0; i < Scene.ReadyCount; i += 4)
        sizes[Scene.ReadyLocations[i + 3]]++;
    EXPECT_GT(sizes[1.0f], 0);
    EXPECT_GT(sizes[2.0f] + sizes[4.0f], 0);
    const std::vector<bool> reduced = Covered();
    size_t both = 0, onlyFull = 0, onlyReduced = 0;
    for (size_t i = 0; i < full.size(); i++) {
        both += full[i] && reduced[i];
        onlyFull += full[i] && !reduced[i];
        onlyReduced += !full[i] && reduced[i];
    }
    ASSERT_GT(both, 10000u);
    EXPECT_LT(onlyFull, both / 20);
    EXPECT_LT(onlyReduced, both / 20);
}

TEST_F(PipelineFrameTest, TheBlockPreviewIsDrawnOverTheShip) {
    BuildWall(&SolarSystem.Ships[0]);
    DrawFrame("without");
    const std::vector<uint8_t> without = frame_;
    // The reticle's ghost of a target with a free front cell, on the wall's block right of the lamp.
    world_.player.Reticle.ReticleFlags &= static_cast<uint16_t>(~ReticleOffBit);
    world_.player.Reticle.GhostBlock = Make(RealCatalogue::Component(3));
    world_.player.Reticle.GhostBlock.Rotation = 3;
    const uint16_t cell[3] = {C + 1, C, WallZ};
    std::copy(cell, cell + 3, world_.player.Reticle.DrawCell);
    DrawFrame("with");
    EXPECT_EQ(Scene.NearBlocks[0].Graphic, &SpecialObjectGraphicBlock);
    EXPECT_GT(CachesOf(SpecialObjectGraphicBlock).CacheTrans.Count, 0);
    // The ghost changes the pixels of its own block only.
    int changedInside = 0, changedOutside = 0;
    const int left = ScreenX(0.5f, NearFace) - 2, right = ScreenX(1.5f, NearFace) + 2;
    const int top = ScreenY(0.5f, NearFace) - 2, bottom = ScreenY(-0.5f, NearFace) + 2;
    for (int y = 0; y < frameHeight_; y++)
        for (int x = 0; x < frameWidth_; x++) {
            const size_t at = (static_cast<size_t>(frameHeight_ - 1 - y) * frameWidth_ + x) * 4;
            const bool changed =
                !std::equal(frame_.begin() + at, frame_.begin() + at + 3, without.begin() + at);
            (x >= left && x <= right && y >= top && y <= bottom ? changedInside : changedOutside) += changed;
        }
    EXPECT_GT(changedInside, 100);
    EXPECT_EQ(changedOutside, 0);
}

TEST_F(PipelineFrameTest, AnotherShipIsDrawnAtOneInstancePerBlock) {
    // The other ship lies 10 blocks further along x: its wall at x = C + 10 shows at x = C here.
    Ship* other = &SolarSystem.Ships[1];
    other->PositionX = SolarSystem.Ships[0].PositionX + 100000;
    SolarSystem.ShipCount = 2;
    BuildWall(other, -10);
    // Placement classifies the cells around a new block, not the block itself: the last one placed
    // is still undetermined. A ship that comes from its save has every cell classified.
    FillAllVisibility(other);
    DrawFrame("");
    EXPECT_EQ(Scene.NearBlockCount, 0u);
    EXPECT_EQ(Scene.LowResInstances, 21u);
    ASSERT_EQ(Scene.ReadyCount, 4 * 21);
    for (int64_t i = 0; i < Scene.ReadyCount; i += 4)
        EXPECT_EQ(Scene.ReadyLocations[i + 3], 15.875f);
    for (int x = -3; x <= 3; x++)
        for (int y = -1; y <= 1; y++)
            EXPECT_GT(Brightness(Pixel(ScreenX(static_cast<float>(x), NearFace),
                                       ScreenY(static_cast<float>(y), NearFace))),
                      60)
                << x << " " << y;
    EXPECT_EQ(Brightness(Pixel(320, ScreenY(2.5f, NearFace))), 0);
    EXPECT_EQ(Brightness(Pixel(ScreenX(4.5f, NearFace), 240)), 0);
}

TEST_F(PipelineFrameTest, AnUploadLargerThanTheBuffersIsCutToThem) {
    // Buffers for 100 instances, as a driver with small texture buffers gives.
    MaxTextureSize = 1600;
    InitializeGraphicsBuffers();
    ASSERT_EQ(SceneTboBytes, 1600u);
    const int64_t components = 4 * 1000;
    std::vector<float> locations(components, 0.0f);
    std::vector<uint8_t> colours(components, 255);
    for (int64_t i = 0; i < components; i += 4) {
        locations[i] = C + 0.5f;
        locations[i + 1] = C + 0.5f;
        locations[i + 2] = C - 3.5f;
        locations[i + 3] = 16.0f;
    }
    {
        std::lock_guard<std::mutex> lock(ScreenDataSwapMutex);
        Scene.ReadyCount = components;
        free(Scene.ReadyLocations);
        free(Scene.ReadyColors);
        Scene.ReadyLocations = locations.data();
        Scene.ReadyColors = colours.data();
        Scene.Linked = 0;
        ASSERT_EQ(CpuToGpuLink(&Scene), 1);
    }
    EXPECT_EQ(Scene.DrawCount, 4 * 100);
    EXPECT_EQ(Scene.Linked, 1);
    EXPECT_EQ(GLError("After the upload"), 1);
    EXPECT_EQ(Log().find("PostLink"), std::string::npos) << Log();
    Render(world_.View(), &QuorvaneOptions, 0.0, Scene);
    ReadFrame();
    EXPECT_EQ(Pixel(320, 240), (Rgba{255, 255, 255, 255}));
    Scene.ReadyLocations = nullptr;
    Scene.ReadyColors = nullptr;
}

} // namespace
