// The scene parse: the widened frustum and its box and block tests, the near-block list with the
// block preview at its head (and its room kept from parse to parse), the level-of-detail passes
// under the voxel budget (with level of detail on and off, and a budget below zero), the bound on
// cache builds per parse, other ships at one instance per block, free voxels, the translucent
// pass and the swap.
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue_fixture.h"
#include "core/log.h"
#include "core/options.h"
#include "player/player.h"
#include "render/budget.h"
#include "render/cache.h"
#include "render/matrices.h"
#include "render/parse.h"
#include "render/upload.h"
#include "ship/put.h"
#include "ship/visibility.h"
#include "ship/voxels.h"
#include "testutil.h"

namespace {

using namespace render_test;

constexpr uint16_t O = 5000; // the camera sits in cell (O, O, O)

class ParseTest : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        InitErrorSystem();
        SetDefaultOptions(&QuorvaneOptions);
        ResetVoxelBudget(); // a test that failed half-way may have left the automatic one low
        catalogue_ = std::make_unique<RenderCatalogue>();
        InitializeSolarSystem(&SolarSystem);
        SolarSystem.Ships.resize(2);
        SolarSystem.ShipCount = 1;
        for (uint32_t i = 0; i < 2; i++) {
            InitializeShip(&SolarSystem.Ships[i], i);
            SolarSystem.Ships[i].ComScruffiness = SolarSystem.Ships[i].MatScruffiness = 0.0f;
        }
        ASSERT_NE(InitializeShipMegaChunk(Own()), nullptr);
        ASSERT_EQ(InitializeScene(&scene_), 1);
        ASSERT_EQ(InitializeFreeVoxels(), 1);
        InitializePlayer(&player_);
        player_.Reticle.ReticleFlags |= ReticleOffBit;
        player_.Being.ShipRelX = player_.Being.ShipRelY = player_.Being.ShipRelZ = O + 0.5f;
        // Looking along -z (pitch and yaw 0), 75 degrees high, 4:3.
        BuildProjectionMatrix(Projection, 75.0f, 4.0f / 3.0f, 0.1f, 10000.0f);
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        OpenGLHasNoMatrixMultipliction(Projection, identity, ProjectionModel);
    }
    void TearDown() override {
        EmptyCache(&SpecialObjectGraphicBlock);
        SpecialObjectGraphicBlock = GraphicBlock{};
        EmptyCache(&HeldPreviewGraphicBlock);
        HeldPreviewGraphicBlock = GraphicBlock{};
        ReleaseScene(&scene_);
        ReleaseFreeVoxels();
        for (Ship& s : SolarSystem.Ships)
            FreeShip(&s);
        SolarSystem.Ships.clear();
        SolarSystem.ShipCount = 0;
        std::fill(std::begin(ProjectionModel), std::end(ProjectionModel), 0.0f);
        catalogue_.reset();
        TempDirTest::TearDown();
    }
    Ship* Own() { return &SolarSystem.Ships[0]; }

    // n lone full cubes straight ahead, 3 cells apart, the nearest 3 cells away; with their
    // visibility, and their caches when asked.
    void Row(int n, bool cached, uint16_t material = MatSteel, uint16_t component = CompReticle) {
        for (int k = 0; k < n; k++)
            PutBlock(Own(), O, O, static_cast<uint16_t>(O - 3 - 3 * k), material, component);
        FillAllVisibility(Own());
        if (cached) FillShipCache(Own());
    }
    // The instances of the Ready arrays, counted by size.
    std::map<float, int> ReadySizes() const {
        std::map<float, int> sizes;
        for (int64_t i = 0; i < scene_.ReadyCount; i += 4)
            sizes[scene_.ReadyLocations[i + 3]]++;
        return sizes;
    }

    std::unique_ptr<RenderCatalogue> catalogue_;
    SceneRecord scene_{};
    Player player_{};
};

TEST_F(ParseTest, TheFrustumIsWidenedAtItsSidesOnly) {
    BuildFrustum(ProjectionModel);
    const float c = O + 0.5f;
    // Half the view's width 10 blocks ahead.
    const float edge = 10.0f * std::tan(37.5f * 3.14159265f / 180.0f) * 4.0f / 3.0f;
    struct Case {
        const char* name;
        float dx, dy, dz;
        bool visible;
    };
    const Case cases[] = {
        {"straight ahead", 0, 0, -10, true},
        {"directly behind", 0, 0, 10, false},
        {"just behind", 0, 0, 3, false},
        {"a block past the right edge", edge + 1.0f, 0, -10, true},
        {"a block past the left edge", -edge - 2.0f, 0, -10, true},
        {"far right", edge + 15.0f, 0, -10, false},
        {"far left", -edge - 15.0f, 0, -10, false},
        {"far above", 0, 25, -10, false},
    };
    for (const Case& k : cases) {
        const auto cell = [](float v) { return static_cast<uint16_t>(std::floor(v)); };
        EXPECT_EQ(FrustumBlockTest(cell(c + k.dx), cell(c + k.dy), cell(c + k.dz), c, c, c), k.visible)
            << k.name;
    }
    // Boxes: behind the camera, around it, wholly ahead, and across the side of the view.
    EXPECT_EQ(FrustumCullBox(O - 50, O - 50, O + 20, O + 50, O + 50, O + 60, c, c, c), 0);
    EXPECT_EQ(FrustumCullBox(O - 500, O - 500, O - 500, O + 500, O + 500, O + 500, c, c, c), 1);
    EXPECT_EQ(FrustumCullBoxInside(O - 1, O - 1, O - 30, O + 2, O + 2, O - 20, c, c, c), 2);
    EXPECT_EQ(FrustumCullBoxInside(O, O, O - 30, O + 60, O + 2, O - 20, c, c, c), 1);
    EXPECT_EQ(FrustumCullBoxInside(O, O, O + 20, O + 10, O + 10, O + 30, c, c, c), 0);
}

TEST_F(ParseTest, AnEmptyShipStillSwapsAndLeavesNothingToDraw) {
    scene_.Linked = 1;
    // Marks telling the arrays apart (the parse may move them when it sizes them).
    scene_.BuildLocations[0] = 42.0f;
    scene_.ReadyLocations[0] = 7.0f;
    ParseScene(&scene_, ViewOf(player_));
    EXPECT_EQ(scene_.ReadyCount, 0);
    EXPECT_EQ(scene_.Linked, 0);
    EXPECT_EQ(scene_.NearBlockCount, 0u);
    EXPECT_EQ(scene_.LowResInstances, 0u);
    EXPECT_EQ(scene_.ReadyLocations[0], 42.0f);
    EXPECT_EQ(scene_.BuildLocations[0], 7.0f);
}

TEST_F(ParseTest, AnUnchangedSceneIsNotHandedOverAgainUntilSomethingChanges) {
    Row(3, true);
    ParseScene(&scene_, ViewOf(player_));
    ASSERT_EQ(scene_.Linked, 0);
    const int64_t count = scene_.ReadyCount;
    ASSERT_GT(count, 0);
    const std::vector<float> shown(scene_.ReadyLocations, scene_.ReadyLocations + count);

    // The same view of the same ship: the uploaded scene stays, but a swap comes at least every
    // UnchangedSwapParses parses.
    int swaps = 0;
    for (uint32_t parse = 0; parse < 2 * UnchangedSwapParses; parse++) {
        scene_.Linked = 1; // as the GPU link leaves it
        ParseScene(&scene_, ViewOf(player_));
        swaps += scene_.Linked == 0;
        ASSERT_EQ(std::vector<float>(scene_.ReadyLocations, scene_.ReadyLocations + scene_.ReadyCount),
                  shown);
    }
    EXPECT_EQ(swaps, 2);

    // A move that puts the nearest block behind the camera, and an edit, are each handed over at
    // once.
    scene_.Linked = 1;
    player_.Being.ShipRelZ = O - 4.5f;
    ParseScene(&scene_, ViewOf(player_));
    EXPECT_EQ(scene_.Linked, 0);
    const int64_t moved = scene_.ReadyCount;
    EXPECT_LT(moved, count);
    scene_.Linked = 1;
    ASSERT_EQ(ShipDelNoNetwork(O, O, O - 6, Own()), 1);
    ParseScene(&scene_, ViewOf(player_));
    EXPECT_EQ(scene_.Linked, 0);
    EXPECT_LT(scene_.ReadyCount, moved);
}

TEST_F(ParseTest, ThePreviewHeadsTheListAndIsDrawnAsGhostVoxels) {
    player_.Reticle.ReticleFlags &= static_cast<uint16_t>(~ReticleOffBit);
    player_.Reticle.GhostBlock = Block{};
    player_.Reticle.GhostBlock.Kind = KindIntact;
    player_.Reticle.GhostBlock.Rotation = 1;
    player_.Reticle.GhostBlock.Material = MatSteel;
    player_.Reticle.GhostBlock.Component = CompReticle;
    const uint16_t draw[3] = {O + 2, O, O - 5}; // no neighbour hides a face of the ghost
    std::copy(draw, draw + 3, player_.Reticle.DrawCell);
    Row(2, true);
    ParseScene(&scene_, ViewOf(player_));
    ASSERT_EQ(scene_.NearBlockCount, 3u);
    EXPECT_EQ(scene_.NearBlocks[0].Graphic, &SpecialObjectGraphicBlock);
    EXPECT_EQ(scene_.NearBlocks[0].Distance, 0.0f);
    // The two blocks' voxels, then the ghost's 1352 translucent voxels of alpha 200 at the drawn cell.
    ASSERT_EQ(scene_.ReadyCount, 4 * (3 * 1352));
    for (int64_t i = 4 * 2 * 1352; i < scene_.ReadyCount; i += 4) {
        ASSERT_EQ(scene_.ReadyColors[i + 3], 200);
        ASSERT_EQ(std::floor(scene_.ReadyLocations[i]), O + 2);
        ASSERT_EQ(std::floor(scene_.ReadyLocations[i + 2]), O - 5);
    }

    // With manual rotation the aim frame stays, and the held block is drawn where it would go,
    // at alpha 230 in its plain colours, outlined by a frame along the twelve edges of its cell
    // (17 voxels an edge, in the selection box's colour).
    player_.HeldBlock = player_.Reticle.GhostBlock;
    player_.HeldBlock.Rotation = 2;
    const uint16_t place[3] = {O - 2, O, O - 7};
    std::copy(place, place + 3, player_.Reticle.PlaceCell);
    ParseScene(&scene_, ViewOf(player_));
    ASSERT_EQ(scene_.NearBlockCount, 4u);
    constexpr int Outline = 12 * 17;
    ASSERT_EQ(scene_.ReadyCount, 4 * (4 * 1352 + Outline));
    int frame = 0, held = 0, outline = 0;
    for (int64_t i = 0; i < scene_.ReadyCount; i += 4) {
        const float* p = &scene_.ReadyLocations[i];
        const float x = std::floor(p[0]), z = std::floor(p[2]);
        frame += scene_.ReadyColors[i + 3] == 200 && x == O + 2 && z == O - 5;
        held += scene_.ReadyColors[i + 3] == 230 && x == O - 2 && z == O - 7;
        const uint8_t* c = &scene_.ReadyColors[i];
        if (c[0] == 40 && c[1] == 230 && c[2] == 255 && c[3] == 255) {
            // On an edge: at a face's plane on two of the three axes.
            int onFaces = 0;
            for (int a = 0; a < 3; a++) {
                const float low = static_cast<float>(place[a]) - 1.0f / 32, high = low + 1.0f;
                EXPECT_GE(p[a], low - 0.001f);
                EXPECT_LE(p[a], high + 0.001f);
                onFaces += std::fabs(p[a] - low) < 0.001f || std::fabs(p[a] - high) < 0.001f;
            }
            EXPECT_GE(onFaces, 2);
            outline++;
        }
    }
    EXPECT_EQ(frame, 1352) << "the aim frame stays on the aimed cell";
    EXPECT_EQ(held, 1352) << "the held block is drawn at its place cell";
    EXPECT_EQ(outline, Outline) << "the held block's cell is outlined";

    // No place cell: the aim frame alone. The reticle off, or in the camera's own cell: no preview.
    std::fill(player_.Reticle.PlaceCell, player_.Reticle.PlaceCell + 3, 0);
    ParseScene(&scene_, ViewOf(player_));
    EXPECT_EQ(scene_.NearBlockCount, 3u);
    EXPECT_EQ(scene_.ReadyCount, 4 * (3 * 1352));
    player_.HeldBlock.Rotation = 0;
    player_.Reticle.ReticleFlags |= ReticleOffBit;
    ParseScene(&scene_, ViewOf(player_));
    EXPECT_EQ(scene_.NearBlockCount, 2u);
    player_.Reticle.ReticleFlags &= static_cast<uint16_t>(~ReticleOffBit);
    std::fill(player_.Reticle.DrawCell, player_.Reticle.DrawCell + 3, O);
    ParseScene(&scene_, ViewOf(player_));
    EXPECT_EQ(scene_.NearBlockCount, 2u);
}

TEST_F(ParseTest, ThePreviewIsDrawnInAnEmptyShip) {
    player_.Reticle.ReticleFlags &= static_cast<uint16_t>(~ReticleOffBit);
    player_.Reticle.GhostBlock.Component = CompReticle;
    player_.Reticle.GhostBlock.Material = MatSteel;
    const uint16_t draw[3] = {O, O, O - 4};
    std::copy(draw, draw + 3, player_.Reticle.DrawCell);
    ParseScene(&scene_, ViewOf(player_));
    ASSERT_EQ(scene_.NearBlockCount, 1u);
    EXPECT_EQ(scene_.NearBlocks[0].Graphic, &SpecialObjectGraphicBlock);
    EXPECT_EQ(scene_.ReadyCount, 4 * 1352);
}

TEST_F(ParseTest, TheBudgetChoosesTheDetailOfEachBlockNearestFirst) {
    Row(20, true);
    // Budget 5010 - 0.5 x 20 = 5000. A block costs 1352 at full detail, 296 as Eight, 56 as Quad.
    QuorvaneOptions.MaxVoxels = 5010;
    QuorvaneOptions.LevelOfDetail = 1;
    ParseScene(&scene_, ViewOf(player_));
    // Full detail up to 0.6 x 5000 (3 blocks), Eight up to 0.9 x 5000 (2), Quad up to 5000 (7),
    // then single instances (8), the farthest block among them.
    std::map<float, int> lod = ReadySizes();
    EXPECT_EQ(lod, (std::map<float, int>{{1.0f, 3 * 1352}, {2.0f, 2 * 296}, {4.0f, 7 * 56}, {15.875f, 8}}));
    const float* last = scene_.ReadyLocations + scene_.ReadyCount - 4;
    EXPECT_FLOAT_EQ(last[2], O - 3 - 3 * 19 + 15.0f / 32.0f);

    QuorvaneOptions.LevelOfDetail = 0;
    ParseScene(&scene_, ViewOf(player_));
    EXPECT_EQ(ReadySizes(), (std::map<float, int>{{1.0f, 4 * 1352}, {15.875f, 16}}));
}

TEST_F(ParseTest, TheAutomaticBudgetStandsInForMaxVoxels) {
    Row(20, true);
    QuorvaneOptions.LevelOfDetail = 1;
    QuorvaneOptions.MaxVoxels = 1000000;
    QuorvaneOptions.AutomaticBudget = 1;
    ParseScene(&scene_, ViewOf(player_));
    const std::map<float, int> full = ReadySizes();
    // Seconds without a frame drive the automatic budget to its floor.
    for (int s = 0; s < 20; s++)
        UpdateVoxelBudget(QuorvaneOptions, 0);
    ASSERT_EQ(VoxelBudget(QuorvaneOptions), LowestVoxelBudget);
    ParseScene(&scene_, ViewOf(player_));
    const std::map<float, int> automatic = ReadySizes();
    ResetVoxelBudget();
    QuorvaneOptions.AutomaticBudget = 0;
    QuorvaneOptions.MaxVoxels = LowestVoxelBudget;
    ParseScene(&scene_, ViewOf(player_));
    EXPECT_EQ(automatic, ReadySizes());
    EXPECT_NE(automatic, full);
}

TEST_F(ParseTest, ABudgetBelowZeroDrawsEveryBlockAsOneInstance) {
    Row(20, true);
    QuorvaneOptions.MaxVoxels = 5; // 5 - 0.5 x 20 < 0
    for (uint8_t lod : {uint8_t{1}, uint8_t{0}}) {
        QuorvaneOptions.LevelOfDetail = lod;
        ParseScene(&scene_, ViewOf(player_));
        EXPECT_EQ(ReadySizes(), (std::map<float, int>{{15.875f, 20}})) << int(lod);
    }
    // The single instances of the other ships and free voxels lower the next budget too.
    QuorvaneOptions.MaxVoxels = 1000000;
    scene_.LowResInstances = 2000000;
    EXPECT_EQ(ParseShipHighResBlockBuffer(&scene_, Own()), 0u);
}

// A floor of 100 x 400 blocks below and ahead of the camera (40,000 blocks from 3 to 400 cells away)
// under the automatic budget at its floor: the cubes stay within the budget, every block is covered
// by what is drawn, the groups are aligned and grow with the distance, and the picture is the same
// from one parse to the next. Under a budget that holds them, every far block is one cube.
TEST_F(ParseTest, TheFarLevelOfDetailKeepsALargeShipWithinTheAutomaticBudget) {
    constexpr int Width = 100, Length = 400;
    for (int x = 0; x < Width; x++)
        for (int z = 0; z < Length; z++)
            PutBlock(Own(), static_cast<uint16_t>(O - Width / 2 + x), O - 3, static_cast<uint16_t>(O - z), MatSteel,
                     CompReticle);
    FillAllVisibility(Own());
    QuorvaneOptions.LevelOfDetail = 1;
    QuorvaneOptions.CachePerFrame = 0;
    QuorvaneOptions.AutomaticBudget = 1;
    QuorvaneOptions.MaxVoxels = 1000000;
    for (int s = 0; s < 20; s++)
        UpdateVoxelBudget(QuorvaneOptions, 0);
    ASSERT_EQ(VoxelBudget(QuorvaneOptions), LowestVoxelBudget);

    // The level the groups start at comes down at most one step a parse (another test may have
    // left it high); a few parses settle it.
    for (int parse = 0; parse < 6; parse++)
        ParseScene(&scene_, ViewOf(player_));
    const uint32_t listed = scene_.NearBlockCount;
    ASSERT_GT(listed, LowestVoxelBudget) << "the floor must not fit the budget as single cubes";
    const std::vector<float> first(scene_.ReadyLocations, scene_.ReadyLocations + scene_.ReadyCount);
    const int64_t cubes = scene_.ReadyCount / 4;
    EXPECT_LE(cubes, int64_t{LowestVoxelBudget});

    // Each cube drawn spans an aligned group of 2^k cells (1 for a single block); every listed
    // block lies in one of them.
    std::set<std::tuple<int, int, int, int>> groups; // side, origin
    std::map<int, int> sides;
    for (int64_t i = 0; i < scene_.ReadyCount; i += 4) {
        const float* l = scene_.ReadyLocations + i;
        const int side = static_cast<int>(std::lround((l[3] + 0.125f) / 16.0f));
        ASSERT_TRUE(side == 1 || (side >= 2 && side <= 64 && (side & (side - 1)) == 0)) << l[3];
        ASSERT_FLOAT_EQ(l[3], side * 16.0f - 0.125f);
        int origin[3];
        for (int a = 0; a < 3; a++) {
            origin[a] = static_cast<int>(std::lround(l[a] - (0.5f * side - 1.0f / 32.0f)));
            ASSERT_EQ(origin[a] % side, 0) << "a group must start at a multiple of its side";
        }
        groups.insert({side, origin[0], origin[1], origin[2]});
        sides[side]++;
    }
    EXPECT_GE(sides.size(), 3u) << "the groups grow with the distance";
    for (uint32_t n = 0; n < listed; n++) {
        const CellCoords at = scene_.NearBlocks[n].At;
        bool covered = false;
        for (int side = 1; side <= 64 && !covered; side *= 2)
            covered = groups.count({side, at.X / side * side, at.Y / side * side, at.Z / side * side}) > 0;
        ASSERT_TRUE(covered) << "block " << at.X << " " << at.Y << " " << at.Z << " is drawn by nothing";
    }

    // The level the groups start at holds from one parse to the next.
    for (int parse = 0; parse < 3; parse++) {
        ParseScene(&scene_, ViewOf(player_));
        EXPECT_EQ(std::vector<float>(scene_.ReadyLocations, scene_.ReadyLocations + scene_.ReadyCount), first)
            << parse;
    }

    // A budget that holds them all draws every block as one cube again.
    ResetVoxelBudget();
    QuorvaneOptions.AutomaticBudget = 0;
    ParseScene(&scene_, ViewOf(player_));
    EXPECT_EQ(ReadySizes(), (std::map<float, int>{{15.875f, static_cast<int>(listed)}}));
}

TEST_F(ParseTest, AtMostCachePerFrameCachesAreBuiltInOneParse) {
    Row(10, false);
    QuorvaneOptions.CachePerFrame = 3;
    ParseScene(&scene_, ViewOf(player_));
    int cached = 0;
    for (int k = 0; k < 10; k++)
        cached +=
            CachesOf(*GraphicOf(Own(), O, O, static_cast<uint16_t>(O - 3 - 3 * k))).CacheNormal.Positions != nullptr;
    EXPECT_EQ(cached, 3);
    for (int k = 0; k < 3; k++)
        EXPECT_NE(CachesOf(*GraphicOf(Own(), O, O, static_cast<uint16_t>(O - 3 - 3 * k))).CacheNormal.Positions,
                  nullptr);
    // Blocks still without a cache are drawn as one instance meanwhile.
    EXPECT_EQ(ReadySizes(), (std::map<float, int>{{1.0f, 3 * 1352}, {15.875f, 7}}));
    for (int parse = 0; parse < 3; parse++)
        ParseScene(&scene_, ViewOf(player_));
    EXPECT_EQ(ReadySizes(), (std::map<float, int>{{1.0f, 10 * 1352}}));

    // A stale cache is rebuilt the same way.
    GraphicOf(Own(), O, O, O - 3)->VisFlags |= CacheStaleBit;
    ParseScene(&scene_, ViewOf(player_));
    EXPECT_EQ(GraphicOf(Own(), O, O, O - 3)->VisFlags & CacheStaleBit, 0);
}

TEST_F(ParseTest, BuriedAndOutOfViewBlocksAreNotListed) {
    for (int x = -1; x <= 1; x++)
        for (int y = -1; y <= 1; y++)
            for (int z = -1; z <= 1; z++)
                PutBlock(Own(), O + x, O + y, O - 10 + z, MatSteel, CompPlating);
    PutBlock(Own(), O, O, O + 10, MatSteel, CompPlating); // behind the camera
    FillAllVisibility(Own());
    ParseScene(&scene_, ViewOf(player_));
    EXPECT_EQ(scene_.NearBlockCount, 26u);
    for (uint32_t i = 0; i < scene_.NearBlockCount; i++) {
        EXPECT_NE(scene_.NearBlocks[i].Graphic, GraphicOf(Own(), O, O, O - 10));
        EXPECT_LT(scene_.NearBlocks[i].At.Z, O);
    }
}

TEST_F(ParseTest, TheNearBlockListKeepsItsRoomWhileTheViewStaysAndGivesItBackAfter) {
    // A floor of 20,000 blocks ahead: the list needs many times its smallest size.
    for (int x = 0; x < 100; x++)
        for (int z = 0; z < 200; z++)
            PutBlock(Own(), static_cast<uint16_t>(O - 50 + x), O - 3, static_cast<uint16_t>(O - z), MatSteel,
                     CompReticle);
    FillAllVisibility(Own());
    QuorvaneOptions.CachePerFrame = 0;
    ParseScene(&scene_, ViewOf(player_));
    const uint32_t listed = scene_.NearBlockCount, capacity = scene_.NearBlockCapacity;
    ASSERT_GT(listed, 4 * NearBlockStep);
    ASSERT_GE(capacity, listed);
    const NearBlock* list = scene_.NearBlocks;
    // The same view again and again: the same list, never allocated anew.
    for (int parse = 0; parse < 3; parse++) {
        ParseScene(&scene_, ViewOf(player_));
        EXPECT_EQ(scene_.NearBlockCount, listed);
        EXPECT_EQ(scene_.NearBlockCapacity, capacity);
        EXPECT_EQ(scene_.NearBlocks, list) << parse;
    }
    // Past the floor's far end, looking on into empty space: the room goes back.
    player_.Being.ShipRelZ = O - 250.5f;
    ParseScene(&scene_, ViewOf(player_));
    EXPECT_EQ(scene_.NearBlockCount, 0u);
    EXPECT_LE(scene_.NearBlockCapacity, NearBlockStep);
    // And comes back with the view.
    player_.Being.ShipRelZ = O + 0.5f;
    ParseScene(&scene_, ViewOf(player_));
    EXPECT_EQ(scene_.NearBlockCount, listed);
}

// Every block the parse must list: occupied, not NotVisible, passing the single-block test.
std::set<const GraphicBlock*> BlocksToList(Ship* ship, const RenderView& view, uint16_t low[3],
                                           uint16_t high[3]) {
    std::set<const GraphicBlock*> wanted;
    for (int x = low[0]; x <= high[0]; x++)
        for (int y = low[1]; y <= high[1]; y++)
            for (int z = low[2]; z <= high[2]; z++) {
                const Block* b = BlockOf(ship, x, y, z);
                const GraphicBlock* g = GraphicOf(ship, x, y, z);
                if (!b || !g || b->Kind == KindEmpty || (g->VisFlags & VisMask) == VisNotVisible) continue;
                if (FrustumBlockTest(x, y, z, view.CameraX, view.CameraY, view.CameraZ)) wanted.insert(g);
            }
    return wanted;
}

TEST_F(ParseTest, ChunksOfBuriedBlocksAreSkippedUntilAnEditUncoversOne) {
    // A solid cube of 30 cells ahead, its edges on chunk boundaries: the chunk at its heart holds
    // buried blocks alone.
    uint16_t low[3] = {O - 10, O - 10, O - 40}, high[3] = {O + 19, O + 19, O - 11};
    for (int x = low[0]; x <= high[0]; x++)
        for (int y = low[1]; y <= high[1]; y++)
            for (int z = low[2]; z <= high[2]; z++)
                PutBlock(Own(), x, y, z, MatSteel, CompPlating);
    // The cube's block, to fill the shaft with again.
    const Block plating = *BlockOf(Own(), low[0], low[1], low[2]);
    FillAllVisibility(Own());
    QuorvaneOptions.CachePerFrame = 0;
    const RenderView view = ViewOf(player_);
    uint8_t code;
    const Chunk* heart = FindChunk(O + 4, O + 4, O - 25, Own(), &code);
    ASSERT_NE(heart, nullptr);

    auto listed = [&] {
        std::set<const GraphicBlock*> got;
        for (uint32_t i = 0; i < scene_.NearBlockCount; i++)
            got.insert(scene_.NearBlocks[i].Graphic);
        return got;
    };
    auto inHeart = [&](const std::set<const GraphicBlock*>& blocks) {
        int n = 0;
        for (int x = O; x < O + 10; x++)
            for (int y = O; y < O + 10; y++)
                for (int z = O - 30; z < O - 20; z++)
                    n += blocks.count(GraphicOf(Own(), x, y, z)) > 0;
        return n;
    };
    for (int parse = 0; parse < 2; parse++) {
        ParseScene(&scene_, view);
        EXPECT_EQ(listed(), BlocksToList(Own(), view, low, high)) << parse;
    }
    EXPECT_EQ(heart->NothingToDraw, 1) << "the buried chunk is not skipped";
    EXPECT_EQ(inHeart(listed()), 0);

    // A shaft dug from the front face into the heart: its walls there show and are listed.
    for (int z = high[2]; z >= O - 27; z--)
        ASSERT_EQ(ShipDelNoNetwork(O + 4, O + 4, static_cast<uint16_t>(z), Own()), 1);
    ParseScene(&scene_, view);
    EXPECT_EQ(listed(), BlocksToList(Own(), view, low, high));
    EXPECT_GT(inHeart(listed()), 0) << "an uncovered block of the skipped chunk is missing";
    EXPECT_EQ(heart->NothingToDraw, 0);

    // Filled again, the heart is buried again and skipped once more.
    for (int z = O - 27; z <= high[2]; z++)
        ASSERT_EQ(ShipPutNoNetwork(plating, O + 4, O + 4, static_cast<uint16_t>(z), Own()), 1);
    for (int parse = 0; parse < 2; parse++) {
        ParseScene(&scene_, view);
        EXPECT_EQ(listed(), BlocksToList(Own(), view, low, high)) << parse;
    }
    EXPECT_EQ(inHeart(listed()), 0);
    EXPECT_EQ(heart->NothingToDraw, 1);

    // A chunk emptied by removals is skipped; a block placed into it again is listed at once.
    const uint16_t lone[3] = {O + 4, O + 4, O - 105};
    ASSERT_EQ(ShipPutNoNetwork(plating, lone[0], lone[1], lone[2], Own()), 1);
    ParseScene(&scene_, view);
    ASSERT_EQ(listed().count(GraphicOf(Own(), lone[0], lone[1], lone[2])), 1u);
    ASSERT_EQ(ShipDelNoNetwork(lone[0], lone[1], lone[2], Own()), 1);
    ParseScene(&scene_, view);
    const Chunk* emptied = FindChunk(lone[0], lone[1], lone[2], Own(), &code);
    ASSERT_NE(emptied, nullptr);
    EXPECT_EQ(emptied->NothingToDraw, 1);
    ASSERT_EQ(ShipPutNoNetwork(plating, lone[0], lone[1], lone[2], Own()), 1);
    ParseScene(&scene_, view);
    EXPECT_EQ(listed().count(GraphicOf(Own(), lone[0], lone[1], lone[2])), 1u);
}

TEST_F(ParseTest, OtherShipsAreDrawnAtOneInstancePerVisibleBlock) {
    SolarSystem.ShipCount = 2;
    Ship* other = &SolarSystem.Ships[1];
    ASSERT_NE(InitializeShipMegaChunk(other), nullptr);
    other->PositionX = Own()->PositionX - 20000; // two blocks further along x: its cells read 2 less here
    for (int x = -1; x <= 1; x++)
        for (int y = -1; y <= 1; y++)
            for (int z = -1; z <= 1; z++)
                PutBlock(other, O + x, O + y, O - 10 + z, MatSteel, CompReticle);
    FillAllVisibility(other);
    ParseScene(&scene_, ViewOf(player_));
    // 26 visible blocks; the one in the middle is MaybeVisible and left out.
    EXPECT_EQ(scene_.LowResInstances, 26u);
    EXPECT_EQ(ReadySizes(), (std::map<float, int>{{15.875f, 26}}));
    float minX = 1e9f;
    for (int64_t i = 0; i < scene_.ReadyCount; i += 4)
        minX = std::min(minX, scene_.ReadyLocations[i]);
    EXPECT_FLOAT_EQ(minX, O - 1 - 2 + 15.0f / 32.0f);
}

TEST_F(ParseTest, FreeVoxelsQueuedWithoutTheLockAreDrawn) {
    AddFreeVoxelSimpleColor(255, 0, 0, O + 0.5f, O + 0.5f, O - 4.0f);
    AddFreeVoxelSimple(O + 0.5f, O + 0.5f, O - 5.0f);
    ParseScene(&scene_, ViewOf(player_));
    EXPECT_EQ(NumberOfFreeVoxels, 2u);
    EXPECT_EQ(scene_.LowResInstances, 2u);
    EXPECT_EQ(ReadySizes(), (std::map<float, int>{{0.7f, 2}}));
}

TEST_F(ParseTest, TranslucentVoxelsComeLastAndOnlyForBlocksAtFullDetail) {
    Row(2, true, MatGlass, CompGlassCube);
    QuorvaneOptions.LevelOfDetail = 0;
    QuorvaneOptions.MaxVoxels = 1001; // budget 1000: the nearest glass block alone is at full detail
    for (uint8_t quality : {uint8_t{0}, uint8_t{1}}) {
        QuorvaneOptions.HighQualityTransparency = quality;
        ParseScene(&scene_, ViewOf(player_));
        ASSERT_EQ(scene_.ReadyCount, 4 * (1 + 1352)) << int(quality);
        EXPECT_EQ(scene_.ReadyLocations[3], 15.875f);
        for (int64_t i = 4; i < scene_.ReadyCount; i += 4) {
            ASSERT_EQ(scene_.ReadyColors[i + 3], 100);
            ASSERT_EQ(std::floor(scene_.ReadyLocations[i + 2]), O - 3);
        }
    }
}

TEST_F(ParseTest, BlocksAtEqualDistancesSortSafely) {
    Row(1, true);
    GraphicBlock* g = GraphicOf(Own(), O, O, O - 3);
    Block* b = BlockOf(Own(), O, O, O - 3);
    const uint32_t n = 1000;
    scene_.NearBlocks = static_cast<NearBlock*>(realloc(scene_.NearBlocks, n * sizeof(NearBlock)));
    scene_.NearBlockCapacity = scene_.NearBlockCount = n;
    for (uint32_t i = 0; i < n; i++)
        scene_.NearBlocks[i] = NearBlock{i % 7 == 0 ? 2.0f : 5.0f, CellCoords{O, O, O - 3}, g, b};
    QuorvaneOptions.MaxVoxels = 0;
    EXPECT_EQ(ParseShipHighResBlockBuffer(&scene_, Own()), 0u);
    EXPECT_EQ(scene_.BuildCount, 4 * n);
    EXPECT_TRUE(std::is_sorted(scene_.NearBlocks, scene_.NearBlocks + n, CompareSolidDistances));
    EXPECT_FALSE(CompareSolidDistances(scene_.NearBlocks[0], scene_.NearBlocks[0]));
}

} // namespace
