// The instance appends: where each list's voxels are placed and how large, the capacity rule of
// the Build arrays, animation ticks, single-instance colours, free voxels, the selection frame,
// the translucent sorts and the clamp of the GPU upload. Built on the small in-memory catalogue.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <set>

#include <gtest/gtest.h>

#include "catalogue_fixture.h"
#include "core/log.h"
#include "core/options.h"
#include "render/cache.h"
#include "render/parse.h"
#include "render/upload.h"
#include "scene_fixture.h"
#include "ship/visibility.h"
#include "ship/voxels.h"
#include "testutil.h"

namespace {

using namespace render_test;

// The cell most tests send their block from.
constexpr CellCoords At{10, 20, 30};

// One appended instance as the tests read it back: four floats from BuildLocations and four bytes
// from BuildColors.
struct Instance {
    float X, Y, Z, Size;
    uint8_t R, G, B, A;
};

// Gives each test a fresh catalogue, an opened world with one ship to work on, and a scene whose
// Build arrays collect what the sends append. BuildLocations and BuildColors hold four components
// per instance and BuildCount counts components, while BuildFaces holds one byte per instance,
// which is why the tests divide by 4 for it.
class UploadTest : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        InitErrorSystem();
        // The options are global, and tests here change them directly (ExplosionFade,
        // AsteroidFlag) or through array growth (SceneCapacity), so each test has to start again
        // from the defaults.
        SetDefaultOptions(&QuorvaneOptions);
        catalogue_ = std::make_unique<RenderCatalogue>();
        // A failed assertion inside Open only returns from Open. The wrapper makes SetUp stop as
        // well, before ship_ is taken from a world that did not open.
        ASSERT_NO_FATAL_FAILURE(world_.Open(&scene_));
        ship_ = world_.ShipAt(0);
        // The tests compare exact colours, such as 200, 100, 40 for steel, so both scruffiness
        // values are held at 0.
        ship_->ComScruffiness = ship_->MatScruffiness = 0.0f;
    }
    void TearDown() override {
        // Undoes SetUp in reverse: the world is closed while the catalogue still exists. ship_
        // must not be used after this.
        world_.Close();
        catalogue_.reset();
        TempDirTest::TearDown();
    }
    // Puts a block and builds its cache.
    GraphicBlock* Cached(uint16_t x, uint16_t y, uint16_t z, uint16_t material, uint16_t component,
                         uint8_t rotation = 2, uint8_t spin = 1) {
        Block* b = PutBlock(ship_, x, y, z, material, component, rotation, spin);
        GraphicBlock* g = GraphicOf(ship_, x, y, z);
        // The two white entries give enough light for the tests to find the full material colour
        // in the cached voxels.
        AddLightEntry(g, 0, 0, 0, 255, 255, 255);
        AddLightEntry(g, 0, 0, 0, 255, 255, 255);
        g->VisFlags |= CacheStaleBit;
        // EXPECT and not ASSERT, because ASSERT macros return without a value and so cannot be
        // used in a function that returns a pointer.
        EXPECT_EQ(CreateBlockCache(*b, ship_, x, y, z, g, nullptr), 1);
        return g;
    }
    // Returns the instances from component index `from` to the end. `from` has to be a multiple of
    // 4, normally a BuildCount saved before a send: 8 skips two instances. One index serves both
    // arrays because each has four components per instance.
    std::vector<Instance> Built(int64_t from = 0) const {
        std::vector<Instance> out;
        for (int64_t i = from; i < scene_.BuildCount; i += 4) {
            const float* l = scene_.BuildLocations + i;
            const uint8_t* c = scene_.BuildColors + i;
            out.push_back(Instance{l[0], l[1], l[2], l[3], c[0], c[1], c[2], c[3]});
        }
        return out;
    }

    std::unique_ptr<RenderCatalogue> catalogue_;
    scene_test::SceneWorld world_;
    // Points at a ship that belongs to world_; valid from Open to Close.
    Ship* ship_ = nullptr;
    SceneRecord scene_{};
};

TEST_F(UploadTest, EachSendPlacesItsVoxelsAtTheirCellsWithTheirSize) {
    // The marker voxel turned by Rotation 5, Spin 0 lies at cell (3, 13, 1); its Eight group
    // starts at (2, 12, 0) and its Quad group at (0, 12, 0).
    GraphicBlock* g = Cached(10, 20, 30, MatSteel, CompMarker, 5, 0);
    const Block* b = BlockOf(ship_, 10, 20, 30);
    struct Case {
        const char* name;
        // The sends take different arguments, so each is wrapped in a lambda and one loop can run
        // them all.
        std::function<int()> send;
        float x, y, z, size;
    };
    // A voxel is 1/16 of a block. The expected position is the group's first cell plus half of
    // (width - 1) voxels, which centres the instance on its group: 0 for one voxel, 1/32 for two,
    // 3/32 for four and 15/32 for the sixteen of a whole block. In x this gives 10.1875, 10.15625,
    // 10.09375 and 10.46875. The whole block is drawn at 15.875 voxels, slightly under 16.
    const Case cases[] = {
        {"normal", [&] { return SendCacheToGpu(g, At, &scene_); }, 10 + 3 / 16.f, 20 + 13 / 16.f,
         30 + 1 / 16.f, 1},
        {"eight", [&] { return SendCacheToGpuEight(g, At, &scene_); }, 10 + 2 / 16.f + 1 / 32.f,
         20 + 12 / 16.f + 1 / 32.f, 30 + 1 / 32.f, 2},
        {"quad", [&] { return SendCacheToGpuQuad(g, At, &scene_); }, 10 + 3 / 32.f, 20 + 12 / 16.f + 3 / 32.f,
         30 + 3 / 32.f, 4},
        {"large", [&] { return SendCacheToGpuLarge(g, At, &scene_, b, ship_); }, 10 + 15 / 32.f,
         20 + 15 / 32.f, 30 + 15 / 32.f, 15.875f},
    };
    for (const Case& c : cases) {
        // All cases append to the same scene, so the old count marks where this case's output
        // begins.
        const int64_t before = scene_.BuildCount;
        EXPECT_EQ(c.send(), 1) << c.name;
        std::vector<Instance> added = Built(before);
        ASSERT_EQ(added.size(), 1u) << c.name;
        EXPECT_FLOAT_EQ(added[0].X, c.x) << c.name;
        EXPECT_FLOAT_EQ(added[0].Y, c.y) << c.name;
        EXPECT_FLOAT_EQ(added[0].Z, c.z) << c.name;
        EXPECT_EQ(added[0].Size, c.size) << c.name;
        EXPECT_EQ((std::vector<int>{added[0].R, added[0].G, added[0].B, added[0].A}),
                  (std::vector<int>{200, 100, 40, 255}))
            << c.name;
    }
}

TEST_F(UploadTest, EachCachedVoxelCarriesItsCoveredFacesAndSingleInstancesNone) {
    // An opaque cube: the entries of its lists know their covered faces; the single instance and
    // the selection frame, and a leftover non-zero byte in the array, give 0.
    GraphicBlock* g = Cached(10, 20, 30, MatSteel, CompReticle);
    const Block* b = BlockOf(ship_, 10, 20, 30);
    // One byte per instance, hence a quarter of the capacity. With the array preset to 0xff, a
    // send that forgot to write its face byte could not pass for one that wrote 0.
    std::fill(scene_.BuildFaces, scene_.BuildFaces + QuorvaneOptions.SceneCapacity / 4, 0xff);
    struct Case {
        const char* name;
        std::function<int()> send;
        const VoxelCache* list;
    } cases[] = {
        {"normal", [&] { return SendCacheToGpu(g, At, &scene_); }, &CachesOf(*g).CacheNormal},
        {"eight", [&] { return SendCacheToGpuEight(g, At, &scene_); }, &CachesOf(*g).CacheEight},
        {"quad", [&] { return SendCacheToGpuQuad(g, At, &scene_); }, &CachesOf(*g).CacheQuad},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int64_t first = scene_.BuildCount / 4;
        ASSERT_EQ(c.send(), 1);
        // Each list entry must become exactly one instance, in list order; the comparison below
        // pairs them by index.
        ASSERT_EQ(scene_.BuildCount / 4 - first, c.list->Count);
        int covered = 0;
        for (int i = 0; i < c.list->Count; i++) {
            ASSERT_EQ(scene_.BuildFaces[first + i],
                      c.list->Positions[static_cast<size_t>(i) * CachePositionBytes + CacheCoveredFacesByte]);
            covered += scene_.BuildFaces[first + i] != 0;
        }
        EXPECT_EQ(covered, c.list->Count); // every entry of a solid cube has neighbours in it
    }
    const int64_t single = scene_.BuildCount / 4;
    ASSERT_EQ(SendCacheToGpuLarge(g, At, &scene_, b, ship_), 1);
    // Low and high are both inclusive, so equal corners frame a single block.
    const uint16_t low[3] = {10, 20, 30}, high[3] = {10, 20, 30};
    ASSERT_EQ(SelectionFrameToGpu(low, high, &scene_), 1);
    // The single instance takes index `single`. Requiring more than one new entry proves that the
    // frame added something, so the loop below checks both kinds.
    ASSERT_GT(scene_.BuildCount / 4, single + 1);
    for (int64_t i = single; i < scene_.BuildCount / 4; i++)
        ASSERT_EQ(scene_.BuildFaces[i], 0) << i;
}

TEST_F(UploadTest, AnEmptyListAppendsNothingAndAMissingListAsksForTheSingleInstance) {
    GraphicBlock* g = Cached(10, 20, 30, MatSteel, CompMarker);
    EXPECT_EQ(CachesOf(*g).CacheTrans.Count, 0);
    // A list that exists but is empty counts as handled: the send returns 1 though it appends
    // nothing.
    EXPECT_EQ(SendCacheToGpuTrans(g, At, &scene_), 1);
    EXPECT_EQ(scene_.BuildCount, 0);

    // A zeroed block has no lists at all. The sends then return 0, which lets a caller tell this
    // case from an empty list.
    GraphicBlock none{};
    EXPECT_EQ(SendCacheToGpu(&none, At, &scene_), 0);
    EXPECT_EQ(SendCacheToGpuEight(&none, At, &scene_), 0);
    EXPECT_EQ(SendCacheToGpuQuad(&none, At, &scene_), 0);
    EXPECT_EQ(SendCacheToGpuTrans(&none, At, &scene_), 0);
    EXPECT_EQ(scene_.BuildCount, 0);
}

TEST_F(UploadTest, TheBuildArraysGrowInStepsOf16384) {
    // The capacity is counted in components, not instances, and is kept in the global options
    // rather than in the scene.
    EXPECT_EQ(QuorvaneOptions.SceneCapacity, 16384u);
    scene_.BuildCount = 16380;
    // 16380 + 40000 = 56380 components are needed, which rounds up to four steps of 16384, or
    // 65536.
    ASSERT_TRUE(ReserveSceneComponents(&scene_, 40000));
    EXPECT_EQ(QuorvaneOptions.SceneCapacity, 65536u);
    scene_.BuildLocations[16380 + 39999] = 1.0f; // the arrays really hold that much
    scene_.BuildColors[16380 + 39999] = 1;

    // A single instance keeps one step of headroom and grows by one step.
    scene_.BuildCount = 65536 - 16000;
    PutBlock(ship_, 10, 20, 30, MatSteel, CompMarker);
    SendCacheToGpuLarge(GraphicOf(ship_, 10, 20, 30), At, &scene_, BlockOf(ship_, 10, 20, 30), ship_);
    EXPECT_EQ(QuorvaneOptions.SceneCapacity, 65536u + 16384u);

    // The free voxels grow the arrays by all they need in one step.
    for (int i = 0; i < 10000; i++)
        AddFreeVoxelSimple(1, 2, 3);
    // Added voxels wait in a pending list; without the merge, FreeVoxelsToGPU would not see them.
    MergePendingFreeVoxels();
    // The arrays are exactly full here. 10000 voxels of 4 components need 40000 more, and the new
    // capacity is the exact sum, 121920, not a multiple of 16384.
    scene_.BuildCount = 81920;
    FreeVoxelsToGPU(&scene_);
    EXPECT_EQ(QuorvaneOptions.SceneCapacity, 81920u + 40000u);
    EXPECT_EQ(scene_.BuildCount, 81920 + 40000);
}

TEST_F(UploadTest, AThreeFrameRingShowsEachFrameForItsDuration) {
    GraphicBlock* g = Cached(10, 20, 30, MatSteel, CompAnim1);
    std::vector<int> shown;
    for (int tick = 0; tick < 10; tick++) {
        const int64_t before = scene_.BuildCount;
        // Each send advances the animation by one tick, so the loop must call it exactly once per
        // pass.
        ASSERT_EQ(SendCacheToGpu(g, At, &scene_), 1);
        // The frames are told apart by red alone: 100, 150 and 200 stand for frames 1, 2 and 3,
        // and an unexpected colour is recorded as 0. Each frame lasts two ticks and the ring wraps
        // to frame 1 on the seventh.
        const int red = scene_.BuildColors[before];
        shown.push_back(red == 100 ? 1 : red == 150 ? 2 : red == 200 ? 3 : 0);
    }
    EXPECT_EQ(shown, (std::vector<int>{1, 1, 2, 2, 3, 3, 1, 1, 2, 2}));
}

TEST_F(UploadTest, AnimationFramesReadTheBlocksCurrentLightList) {
    GraphicBlock* g = Cached(10, 20, 30, MatSteel, CompAnim1);
    // The lighting code replaces the block's list (a reallocation may move it): the old list is gone.
    free(g->Lights);
    // The list is replaced with malloc to match the free above. LightCount must change with it,
    // since the new array has room for one entry only.
    g->Lights = static_cast<Light*>(malloc(sizeof(Light)));
    g->Lights[0] = Light{0, 0, 0, 254, 0, 0, 0};
    g->LightCount = 1;
    // Walks the ring from the block itself to the frame marked last. A red of 0 means the colour
    // is not computed yet, so clearing it makes each frame work out its colour from the new list.
    for (GraphicBlock* f = g; f; f = f->FrameFlags & FrameLastBit ? nullptr : NextFrameOf(*f))
        f->LargeColor[0] = 0;
    const Block* b = BlockOf(ship_, 10, 20, 30);
    std::vector<Instance> colours;
    // Four ticks cover two frames of two ticks each. Green and blue receive no light beyond the
    // base of 1, and 100 * 1 / 255 and 40 * 1 / 255 both truncate to 0.
    for (int tick = 0; tick < 4; tick++) {
        const int64_t before = scene_.BuildCount;
        SendCacheToGpuLarge(g, At, &scene_, b, ship_);
        colours.push_back(Built(before)[0]);
    }
    // Ticks 3 and 4 show the second frame: red light only, total 1 + 254 = 255 gives the material's red.
    for (const Instance& i : colours)
        EXPECT_EQ((std::vector<int>{i.R, i.G, i.B}), (std::vector<int>{200, 0, 0}));
}

TEST_F(UploadTest, FreeVoxelsFadeOverTheLastQuarterOfTheirLife) {
    QuorvaneOptions.ExplosionFade = 12;
    struct Case {
        uint8_t life;
        uint8_t alpha;
    };
    // With a fade of 12, lives of 9 and above are fully opaque. Below that the alpha is life * 255
    // / 12, truncated: 8 gives 170, 6 gives 127 and 1 gives 21.
    const Case cases[] = {{12, 255}, {9, 255}, {8, 170}, {6, 127}, {1, 21}, {0, 0}};
    for (size_t i = 0; i < std::size(cases); i++)
        AddFreeVoxelSimpleColor(10, 20, 30, 1.5f, 2.5f, 3.5f);
    MergePendingFreeVoxels();
    ASSERT_EQ(NumberOfFreeVoxels, std::size(cases));
    // Life is set only after the merge, because the voxels are not in FreeVoxels before it. The
    // cases are matched to voxels by index.
    for (size_t i = 0; i < std::size(cases); i++)
        FreeVoxels[i].Life = cases[i].life;
    FreeVoxelsToGPU(&scene_);
    std::vector<Instance> out = Built();
    // The voxel with life 0 is appended too, with alpha 0, so the counts are equal.
    ASSERT_EQ(out.size(), std::size(cases));
    for (size_t i = 0; i < out.size(); i++) {
        EXPECT_EQ(out[i].A, cases[i].alpha) << "life " << int(cases[i].life);
        EXPECT_EQ((std::vector<float>{out[i].X, out[i].Y, out[i].Z, out[i].Size}),
                  (std::vector<float>{1.5f, 2.5f, 3.5f, 0.7f}));
        EXPECT_EQ((std::vector<int>{out[i].R, out[i].G, out[i].B}), (std::vector<int>{10, 20, 30}));
    }
}

TEST_F(UploadTest, SingleInstanceColourIsComputedOnceFromMaterialAndLights) {
    // Pure black material: red 0 would mean "not computed", so 1 is stored, and kept.
    PutBlock(ship_, 10, 20, 30, MatBlack, CompMarker);
    GraphicBlock* g = GraphicOf(ship_, 10, 20, 30);
    const Block* b = BlockOf(ship_, 10, 20, 30);
    // The block was put without Cached and has no lights yet. This first send stores the colour in
    // LargeColor, where red also serves as the mark that it has been computed.
    SendCacheToGpuLarge(g, At, &scene_, b, ship_);
    EXPECT_EQ((std::vector<int>{g->LargeColor[0], g->LargeColor[1], g->LargeColor[2]}),
              (std::vector<int>{1, 0, 0}));
    AddLightEntry(g, 0, 0, 0, 255, 255, 255);
    // Neither the new light nor the new material shows in the next send, because the stored colour
    // is reused while its red is not 0. Code that changes either must clear LargeColor[0] to get a
    // new colour.
    BlockOf(ship_, 10, 20, 30)->Material = MatSteel;
    SendCacheToGpuLarge(g, At, &scene_, b, ship_);
    EXPECT_EQ(g->LargeColor[0], 1);
    std::vector<Instance> out = Built();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ((std::vector<int>{out[1].R, out[1].G, out[1].B, out[1].A}), (std::vector<int>{1, 0, 0, 255}));

    // Lights within reach bring the material's colour up; a light of 254 next to the block gives
    // the full colour (1 + 254 = 255).
    PutBlock(ship_, 40, 20, 30, MatSteel, CompMarker);
    GraphicBlock* lit = GraphicOf(ship_, 40, 20, 30);
    // This light sits one step away in y rather than at the block's own position, and still counts
    // in full.
    AddLightEntry(lit, 0, 1, 0, 254, 254, 254);
    SendCacheToGpuLarge(lit, CellCoords{40, 20, 30}, &scene_, BlockOf(ship_, 40, 20, 30), ship_);
    EXPECT_EQ((std::vector<int>{lit->LargeColor[0], lit->LargeColor[1], lit->LargeColor[2]}),
              (std::vector<int>{200, 100, 40}));
}

TEST_F(UploadTest, BlocksTheTablesDoNotDescribeShowNothing) {
    PutBlock(ship_, 10, 20, 30, MaterialEnd, CompMarker);
    GraphicBlock* g = GraphicOf(ship_, 10, 20, 30);
    const Block* b = BlockOf(ship_, 10, 20, 30);
    // The return value 1 does not promise an instance: with a material outside the tables both
    // sends report success and leave BuildCount alone.
    EXPECT_EQ(SendCacheToGpuLarge(g, At, &scene_, b, ship_), 1);
    EXPECT_EQ(SendLargeBlockToGpu(ship_, b, g, &scene_, 1, 2, 3), 1);
    EXPECT_EQ(scene_.BuildCount, 0);
}

TEST_F(UploadTest, AnotherShipsBlockIsOneInstanceOfItsMaterialOpacity) {
    PutBlock(ship_, 10, 20, 30, MatGlass, CompMarker);
    GraphicBlock* g = GraphicOf(ship_, 10, 20, 30);
    const Block* b = BlockOf(ship_, 10, 20, 30);
    AddLightEntry(g, 0, 0, 0, 254, 254, 254);
    QuorvaneOptions.AsteroidFlag = 1; // unlit material colour
    SendLargeBlockToGpu(ship_, b, g, &scene_, -40.0f, 20.0f, 30.0f);
    // The unlit colour must not be stored. If it were, the lit send below would reuse it instead
    // of computing its own.
    EXPECT_EQ(g->LargeColor[0], 0);
    QuorvaneOptions.AsteroidFlag = 0; // lit
    // Drops the light added above, so only the base of 1 is left: blue becomes 200 * 1 / 255,
    // below 2. The alpha stays at the material's 100, as light does not affect it.
    g->LightCount = 0;
    SendLargeBlockToGpu(ship_, b, g, &scene_, -40.0f, 20.0f, 30.0f);
    std::vector<Instance> out = Built();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ((std::vector<int>{out[0].R, out[0].G, out[0].B, out[0].A}),
              (std::vector<int>{100, 150, 200, 100}));
    EXPECT_EQ(out[1].A, 100);
    EXPECT_LT(out[1].B, 2); // no light: 1/255 of the colour
    // The position comes from the floats passed in, not from the block's cell, with the usual
    // half-block centring: -40 + 15/32 = -39.53125.
    EXPECT_FLOAT_EQ(out[0].X, -40.0f + 15 / 32.f);
    EXPECT_FLOAT_EQ(out[0].Z, 30.0f + 15 / 32.f);
    EXPECT_EQ(out[0].Size, 15.875f);
}

TEST_F(UploadTest, HighQualityTranslucencySortsNearestFirstAndTwinklesAFewVoxels) {
    GraphicBlock* g = Cached(10, 20, 30, MatGlass, CompGlassCube);
    // 1352 equals 16 * 16 * 16 - 14 * 14 * 14, the number of voxels in the outer shell of a
    // 16-voxel cube.
    ASSERT_EQ(CachesOf(*g).CacheTrans.Count, 1352);
    RenderView camera = world_.View();
    // Places the camera five blocks from the block's low x side and level with its middle in y and
    // z.
    camera.CameraX = 5.0f;
    camera.CameraY = 20.5f;
    camera.CameraZ = 30.5f;
    ASSERT_EQ(SendCacheToGpuTransHighQuality(g, At, &scene_, camera), 1);
    std::vector<Instance> sorted = Built();
    ASSERT_EQ(sorted.size(), 1352u);
    // The order is by the sum of the axis distances, not the straight-line distance. The numbers
    // repeat the camera position set above and must change with it.
    auto distance = [&](const Instance& i) {
        return std::fabs(5.0f - i.X) + std::fabs(20.5f - i.Y) + std::fabs(30.5f - i.Z);
    };
    // Equal distances are allowed, since the camera faces the cube's middle and many voxels lie
    // symmetrically around it.
    for (size_t i = 1; i < sorted.size(); i++)
        ASSERT_LE(distance(sorted[i - 1]), distance(sorted[i]));

    const int64_t before = scene_.BuildCount;
    // The same list and camera give the same order, so the two results can be compared index by
    // index. Twinkling may only brighten a voxel and must leave its alpha alone.
    ASSERT_EQ(
        SendCacheToGpuTransHighQualityTwinkle(g, At, BlockOf(ship_, 10, 20, 30), &scene_, camera, 12345), 1);
    std::vector<Instance> twinkled = Built(before);
    ASSERT_EQ(twinkled.size(), sorted.size());
    size_t sparkling = 0;
    for (size_t i = 0; i < sorted.size(); i++) {
        EXPECT_EQ(twinkled[i].A, sorted[i].A);
        EXPECT_GE(twinkled[i].R, sorted[i].R);
        EXPECT_GE(twinkled[i].B, sorted[i].B);
        sparkling += twinkled[i].R != sorted[i].R;
    }
    EXPECT_GT(sparkling, 0u);
    // At least one voxel must change, but fewer than 1352 / 8 = 169.
    EXPECT_LT(sparkling, sorted.size() / 8);
}

TEST_F(UploadTest, TheUploadNeverPassesTheGpuBuffers) {
    struct Case {
        int64_t ready;
        uint32_t bytes;
        int64_t uploaded;
    };
    // A component takes 4 bytes, so 33000000 bytes hold 8250000 of them. The result is the smaller
    // of the two counts, rounded down to whole instances of 4: 40 bytes hold 10 components, which
    // gives 8, and 7 ready components give 4. A negative count gives 0.
    const Case cases[] = {
        {0, 33000000, 0},
        {-8, 33000000, 0},
        {400, 33000000, 400},
        {8250000, 33000000, 8250000},
        {8250004, 33000000, 8250000},
        {1000000000, 33000000, 8250000},
        {12, 40, 8},
        {7, 1600, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UploadComponentCount(c.ready, c.bytes), c.uploaded) << c.ready;
}

// The selection's wire frame: instances only on the box's twelve edges, from the near side of its
// first cells to the far side of its last, a voxel apart, and sparser (within the cap) for a huge box.
TEST_F(UploadTest, TheSelectionFrameLiesOnTheTwelveEdgesOfTheBox) {
    // Both corners are inclusive: x from 10 to 11 spans two blocks, y one, and z from 30 to 33
    // four.
    const uint16_t low[3] = {10, 20, 30}, high[3] = {11, 20, 33};
    ASSERT_EQ(SelectionFrameToGpu(low, high, &scene_), 1);
    const std::vector<Instance> frame = Built();
    // Instance positions are voxel centres, and a voxel's position is its cell's start, so the
    // box's faces are shifted by half a voxel, 1/32. The far side uses the last cell plus one: 11
    // + 1 = 12.
    const float from[3] = {10 - 1 / 32.0f, 20 - 1 / 32.0f, 30 - 1 / 32.0f};
    const float to[3] = {12 - 1 / 32.0f, 21 - 1 / 32.0f, 34 - 1 / 32.0f};
    // Edges of 2, 1 and 4 blocks, four of each, a voxel (1/16 block) between instances.
    EXPECT_EQ(frame.size(), 4u * (33 + 17 + 65));
    std::set<std::array<int, 3>> corners;
    for (const Instance& i : frame) {
        const float p[3] = {i.X, i.Y, i.Z};
        // Counts the axes on which the instance touches a side of the box. Two mean it is on an
        // edge and three mean it is at a corner.
        int onFaces = 0;
        for (int a = 0; a < 3; a++) {
            EXPECT_GE(p[a], from[a] - 1e-3f);
            EXPECT_LE(p[a], to[a] + 1e-3f);
            onFaces += std::fabs(p[a] - from[a]) < 1e-3f || std::fabs(p[a] - to[a]) < 1e-3f;
        }
        EXPECT_GE(onFaces, 2) << "off the edges at " << p[0] << " " << p[1] << " " << p[2];
        if (onFaces == 3)
            corners.insert({static_cast<int>(p[0]), static_cast<int>(p[1]), static_cast<int>(p[2])});
        EXPECT_EQ(i.Size, VoxelSize);
        EXPECT_EQ(i.A, 255);
    }
    EXPECT_EQ(corners.size(), 8u);

    const int64_t before = scene_.BuildCount;
    // At a voxel apart, an edge of 10000 blocks would need 160001 instances, so the spacing has to
    // widen.
    const uint16_t huge[3] = {9999, 9999, 9999}, origin[3] = {0, 0, 0};
    ASSERT_EQ(SelectionFrameToGpu(origin, huge, &scene_), 1);
    const int64_t instances = (scene_.BuildCount - before) / InstanceComponents;
    // The lower bound catches a frame thinned far more than the cap requires; the upper one leaves
    // room for two extra instances on each of the twelve edges.
    EXPECT_GT(instances, SelectionFrameInstances / 2);
    EXPECT_LE(instances, SelectionFrameInstances + 24);
}

} // namespace
