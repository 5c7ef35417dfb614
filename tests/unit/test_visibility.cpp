// Visibility: solidity classes, a block's class from its neighbours as they are placed, changed
// and removed, the stale marks of voxel caches, emptying caches, and the voxel exposure test.
#include <gtest/gtest.h>

#include "ship/lighting.h"
#include "ship/put.h"
#include "ship/visibility.h"
#include "ship_fixture.h"

using namespace ship_test;

namespace {

class VisibilityTest : public ShipFixture {
  protected:
    static constexpr uint16_t C = 100;
    static constexpr int Sides[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};

    uint8_t Vis(uint16_t x, uint16_t y, uint16_t z) { return GraphicAt(x, y, z)->VisFlags & VisMask; }
    void Put(uint16_t material, uint16_t component, int x, int y, int z) {
        ASSERT_EQ(
            ShipPutNoNetwork(MakeBlock(material, component), uint16_t(x), uint16_t(y), uint16_t(z), &ship_),
            1);
    }
    // Gives a cell a one-voxel cache so that stale marks can be seen.
    void GiveCache(uint16_t x, uint16_t y, uint16_t z) {
        CellPath p = ShipCellPath(x, y, z);
        ASSERT_NE(AllocateShipPath(x, y, z, &ship_), nullptr); // allocates only what is missing
        GraphicBlock& g = *::GraphicAt(ship_.MegaChunks[p.Mega].SuperChunks[p.Super].Chunks[p.Chunk], p.Block);
        g.VisFlags &= static_cast<uint8_t>(~CacheStaleBit);
        if (CachesOf(g).CacheNormal.Positions) return;
        EnsureCaches(g)->CacheNormal.Positions = static_cast<uint8_t*>(calloc(12, 1));
        EnsureCaches(g)->CacheNormal.Colors = static_cast<uint8_t*>(calloc(8, 1));
        EnsureCaches(g)->CacheNormal.Count = 1;
    }
    bool Stale(uint16_t x, uint16_t y, uint16_t z) {
        CellPath p = ShipCellPath(x, y, z);
        return ::GraphicAt(ship_.MegaChunks[p.Mega].SuperChunks[p.Super].Chunks[p.Chunk], p.Block)->VisFlags &
               CacheStaleBit;
    }
};

TEST_F(VisibilityTest, SolidityClassesOfCells) {
    struct Case {
        const char* what;
        Block block;
        uint8_t solid, solidHudOff;
    } cases[] = {
        {"plating", MakeBlock(MatSteel, CompPlating), SolidOpaque, SolidOpaque},
        {"lamp (id 10)", MakeBlock(MatSteel, CompLamp), SolidOpaque, SolidOpaque},
        {"partial shape", MakeBlock(MatSteel, CompRod), SolidSeeThrough, SolidSeeThrough},
        {"open component", MakeBlock(MatSteel, CompOpen), SolidNone, SolidNone},
        {"open component of glass", MakeBlock(MatGlass, CompOpen), SolidNone, SolidNone},
        {"glass plating", MakeBlock(MatGlass, CompPlating), SolidSeeThrough, SolidNone},
        {"damaged plating", MakeBlock(MatSteel, CompPlating), SolidSeeThrough, SolidNone},
        {"material outside the table", MakeBlock(MatCount, CompPlating), SolidSeeThrough, SolidSeeThrough},
        {"material 0", MakeBlock(0, CompPlating), SolidSeeThrough, SolidSeeThrough},
        {"component outside the table", MakeBlock(MatSteel, 9000), SolidSeeThrough, SolidSeeThrough},
        {"component 0", MakeBlock(MatSteel, 0), SolidSeeThrough, SolidSeeThrough},
        {"facing 0", MakeBlock(MatSteel, CompPlating, 0, 0), SolidSeeThrough, SolidSeeThrough},
        {"facing 7", MakeBlock(MatSteel, CompPlating, 7, 0), SolidSeeThrough, SolidSeeThrough},
    };
    cases[6].block.Kind = KindDamaged;
    for (const Case& c : cases) {
        ASSERT_EQ(ShipPutInDarkness(c.block, C, C, C, &ship_), 1);
        QuorvaneOptions.HudOff = 0;
        EXPECT_EQ(ShipTestSolid(C, C, C, &ship_), c.solid) << c.what;
        QuorvaneOptions.HudOff = 1;
        EXPECT_EQ(ShipTestSolid(C, C, C, &ship_), c.solidHudOff) << c.what;
    }
    QuorvaneOptions.HudOff = 0;
    EXPECT_EQ(ShipTestSolid(C + 1, C, C, &ship_), SolidNone);   // empty cell
    EXPECT_EQ(ShipTestSolid(C + 100, C, C, &ship_), SolidNone); // no Chunk array
    EXPECT_EQ(ShipTestSolid(7000, C, C, &ship_), SolidNone);    // no SuperChunk array
    EXPECT_EQ(Log().find("outside bounds"), std::string::npos);
    testing::internal::CaptureStdout();
    EXPECT_EQ(ShipTestSolid(10000, C, C, &ship_), SolidNone);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("10000 100 100 :"), std::string::npos);
    EXPECT_NE(Log().find("Block get attempt outside bounds"), std::string::npos);
}

TEST_F(VisibilityTest, PlatingGlassAndRemovalAroundABlock) {
    Put(MatSteel, CompRod, C, C, C);
    EXPECT_EQ(Vis(C, C, C), VisUnknown); // a placement reclassifies the cells around, not its own
    for (const auto& d : Sides)
        Put(MatSteel, CompPlating, C + d[0], C + d[1], C + d[2]);
    EXPECT_EQ(Vis(C, C, C), VisNotVisible);
    Put(MatSteel, CompRod, C + 3, C, C);
    EXPECT_EQ(Vis(C + 3, C, C), VisUnknown);
    Put(MatGlass, CompPlating, C + 1, C, C);
    EXPECT_EQ(Vis(C, C, C), VisMaybeVisible);
    EXPECT_EQ(Vis(C + 3, C, C), VisVisible); // two cells away: in the ring too
    ASSERT_EQ(ShipDelNoNetwork(C + 1, C, C, &ship_), 1);
    EXPECT_EQ(Vis(C, C, C), VisVisible);
}

TEST_F(VisibilityTest, NeighboursThatAreNotVisibleCountAsOpaque) {
    Put(MatSteel, CompRod, C, C, C);
    for (const auto& d : Sides)
        Put(MatSteel, CompRod, C + d[0], C + d[1], C + d[2]);
    EXPECT_EQ(Vis(C, C, C), VisMaybeVisible);
    for (const auto& d : Sides)
        GraphicAt(C + d[0], C + d[1], C + d[2])->VisFlags = VisNotVisible;
    CheckBlockVisibility(C, C, C, &ship_);
    EXPECT_EQ(Vis(C, C, C), VisNotVisible);
    // A NotVisible neighbour of a translucent material is not opaque.
    ASSERT_EQ(ShipPutInDarkness(MakeBlock(MatGlass, CompRod), C + 1, C, C, &ship_), 1);
    GraphicAt(C + 1, C, C)->VisFlags = VisNotVisible;
    CheckBlockVisibility(C, C, C, &ship_);
    EXPECT_EQ(Vis(C, C, C), VisMaybeVisible);
}

TEST_F(VisibilityTest, CheckingKeepsTheOtherFlagsAndMarksCachesStale) {
    Put(MatSteel, CompRod, C, C, C);
    GiveCache(C, C, C);
    GiveCache(C, C + 1, C); // an empty cell with a (stale) cache
    CheckBlockVisibility(C, C, C, &ship_);
    EXPECT_TRUE(Stale(C, C, C));
    EXPECT_TRUE(Stale(C, C + 1, C));
    GraphicBlock* g = GraphicAt(C, C, C);
    EXPECT_EQ(g->VisFlags, CacheStaleBit | VisVisible);

    // An empty cell is left alone and marks nothing.
    GiveCache(C + 1, C, C);
    GiveCache(C, C, C);
    CheckBlockVisibility(C + 1, C, C, &ship_);
    EXPECT_FALSE(Stale(C + 1, C, C));
    EXPECT_FALSE(Stale(C, C, C));
}

TEST_F(VisibilityTest, StaleMarksStayInsideTheShip) {
    // At x = 1 the neighbour at x = 0 is not marked; at x = 9999 nothing past the ship is read.
    for (uint16_t x : {uint16_t(0), uint16_t(1), uint16_t(2)})
        GiveCache(x, 50, 50);
    RegenCacheAggressively(1, 50, 50, &ship_);
    EXPECT_FALSE(Stale(0, 50, 50));
    EXPECT_TRUE(Stale(1, 50, 50));
    EXPECT_TRUE(Stale(2, 50, 50));
    RegenCacheAggressively(0, 50, 50, &ship_); // the cell itself is always marked
    EXPECT_TRUE(Stale(0, 50, 50));

    for (uint16_t x : {uint16_t(9998), uint16_t(9999)})
        GiveCache(x, 9999, 9999);
    GiveCache(9999, 9998, 9999);
    RegenCacheAggressively(9999, 9999, 9999, &ship_);
    EXPECT_TRUE(Stale(9999, 9999, 9999));
    EXPECT_TRUE(Stale(9998, 9999, 9999));
    EXPECT_TRUE(Stale(9999, 9998, 9999));
    EXPECT_EQ(Log().find("outside bounds"), std::string::npos);
}

TEST_F(VisibilityTest, FillAllVisibilityClassifiesEveryBlock) {
    // A 3 x 3 x 3 cube of plating: the centre is buried, the others are visible.
    for (int x = 0; x < 3; x++)
        for (int y = 0; y < 3; y++)
            for (int z = 0; z < 3; z++)
                ASSERT_EQ(ShipPutInDarkness(MakeBlock(MatSteel, CompPlating), uint16_t(C + x),
                                            uint16_t(C + y), uint16_t(C + z), &ship_),
                          1);
    FillShipPositions(&ship_);
    FillAllVisibility(&ship_);
    for (int x = 0; x < 3; x++)
        for (int y = 0; y < 3; y++)
            for (int z = 0; z < 3; z++)
                EXPECT_EQ(Vis(uint16_t(C + x), uint16_t(C + y), uint16_t(C + z)),
                          x == 1 && y == 1 && z == 1 ? VisNotVisible : VisVisible);
    // Run again with two cells cached: those two are marked stale, the rest have nothing to mark.
    GiveCache(C, C, C);
    GiveCache(uint16_t(C + 2), C, C);
    FillAllVisibility(&ship_);
    for (int x = 0; x < 3; x++)
        for (int y = 0; y < 3; y++)
            for (int z = 0; z < 3; z++)
                EXPECT_EQ(Stale(uint16_t(C + x), uint16_t(C + y), uint16_t(C + z)),
                          y == 0 && z == 0 && x != 1);
}

TEST_F(VisibilityTest, EmptyingACacheFreesTheFramesItOwns) {
    Put(MatSteel, CompSingleAnim, C, C, C);
    ASSERT_EQ(AddLight(Light{}, C, C, C, &ship_), LightDone);
    GraphicBlock* g = GraphicAt(C, C, C);
    g->LargeColor[0] = 40;
    EXPECT_EQ(EmptyCache(g), 0); // no cache: nothing changes
    EXPECT_EQ(g->LargeColor[0], 40);

    // A ring of three: the block's record owns frame 2, which owns frame 3, which closes the ring.
    GiveCache(C, C, C);
    EnsureCaches(*g)->CacheTrans.Positions = static_cast<uint8_t*>(calloc(6, 1));
    EnsureCaches(*g)->CacheTrans.Count = 1;
    g->VisFlags |= CacheStaleBit;
    auto* second = static_cast<GraphicBlock*>(calloc(1, sizeof(GraphicBlock)));
    auto* third = static_cast<GraphicBlock*>(calloc(1, sizeof(GraphicBlock)));
    EnsureCaches(*second)->CacheNormal.Positions = static_cast<uint8_t*>(calloc(6, 1));
    second->Lights = g->Lights; // frames share the block's lights
    ASSERT_TRUE(SetNextFrame(*second, third));
    third->FrameFlags = 0x80 | 17;
    ASSERT_TRUE(SetNextFrame(*third, g));
    ASSERT_TRUE(SetNextFrame(*g, second));
    EXPECT_EQ(EmptyCache(g), 1);
    EXPECT_EQ(NextFrameOf(*g), nullptr);
    EXPECT_EQ(g->Caches, nullptr); // the caches' storage goes with them
    EXPECT_EQ(CachesOf(*g).CacheNormal.Positions, nullptr);
    EXPECT_EQ(CachesOf(*g).CacheNormal.Count, 0);
    EXPECT_EQ(CachesOf(*g).CacheTrans.Positions, nullptr);
    EXPECT_EQ(g->VisFlags & CacheStaleBit, 0);
    EXPECT_EQ(g->LargeColor[0], 0);
    EXPECT_NE(g->Lights, nullptr); // the shared lights stay with their owner
    EXPECT_EQ(g->Lights[0].Red, 0);

    // A record whose bit 7 is set does not own its NextFrame.
    GraphicBlock other{};
    EnsureCaches(other)->CacheNormal.Positions = static_cast<uint8_t*>(calloc(6, 1));
    other.FrameFlags = 0x80;
    ASSERT_TRUE(SetNextFrame(other, g));
    EXPECT_EQ(EmptyCache(&other), 1);
    EXPECT_EQ(NextFrameOf(other), g);
    SetNextFrame(other, nullptr); // the link was the side record's last content: it goes

    GiveCache(C, C, C);
    GiveCache(C + 5, C, C);
    EXPECT_EQ(ClearCache(&ship_), 1);
    EXPECT_EQ(CachesOf(*g).CacheNormal.Positions, nullptr);
    EXPECT_EQ(CachesOf(*GraphicAt(C, C, C)).CacheNormal.Positions, nullptr);
}

// The six neighbours of DoVoxChecks, all absent.
struct Neighbours {
    const Block* blocks[6] = {};
    const GraphicBlock* graphics[6] = {};
};

TEST_F(VisibilityTest, VoxelExposureInsideAndAcrossTheBlock) {
    const int sx = 1, sy = 16, sz = 256; // the identity orientation
    Neighbours none;
    struct Case {
        const char* what;
        uint16_t component;
        bool translucent;
        int x, y, z;
        uint8_t result;
    } alone[] = {
        {"opaque interior voxel", CompPlating, false, 5, 5, 5, VoxelHidden},
        {"opaque surface voxel, nothing beside", CompPlating, false, 0, 5, 5, VoxelExposed},
        {"translucent voxel in translucent matter", CompTranslucent, false, 5, 5, 5, VoxelHidden},
        {"translucent voxel on the surface", CompTranslucent, false, 5, 15, 5, VoxelExposed},
        {"material voxel of an opaque material", CompMaterialCube, false, 5, 5, 5, VoxelHidden},
        {"material voxel of a translucent material", CompMaterialCube, true, 5, 5, 5, VoxelHidden},
        {"material voxel, translucent, surface", CompMaterialCube, true, 5, 5, 0, VoxelExposed},
        {"rod voxel beside empty voxels", CompRod, false, 7, 5, 7, VoxelExposed},
        {"component outside the table", 999, false, 0, 0, 0, VoxelHidden},
    };
    for (const Case& c : alone)
        EXPECT_EQ(DoVoxChecks(c.component, c.x, c.y, c.z, sx, sy, sz, VoxelIndex(c.x, c.y, c.z),
                              c.translucent, none.blocks, none.graphics),
                  c.result)
            << c.what;

    // Across a face: the facing voxel of the neighbour decides.
    Block plating = MakeBlock(MatSteel, CompPlating);
    Block glass = MakeBlock(MatGlass, CompMaterialCube);
    Block steelMaterial = MakeBlock(MatSteel, CompMaterialCube);
    Block rod = MakeBlock(MatSteel, CompRod);
    Block unknown = MakeBlock(MatSteel, 999);
    Block turned = MakeBlock(MatSteel, CompPlating, 0, 0);
    Block damaged = plating;
    damaged.Kind = KindDamaged;
    GraphicBlock damage{};
    auto* bits = static_cast<uint8_t*>(calloc(512, 1));
    ASSERT_TRUE(SetDamage(damage, bits));
    bits[VoxelIndex(0, 5, 5) / 8] |= uint8_t(1 << (VoxelIndex(0, 5, 5) % 8)); // the voxel facing x-
    struct Across {
        const char* what;
        const Block* neighbour;
        const GraphicBlock* graphic;
        uint8_t result;
    } across[] = {
        {"opaque neighbour", &plating, nullptr, VoxelHidden},
        {"material voxels of a translucent material", &glass, nullptr, VoxelExposed},
        {"material voxels of an opaque material", &steelMaterial, nullptr, VoxelHidden},
        {"empty voxel of a rod", &rod, nullptr, VoxelExposed},
        {"destroyed voxel of a damaged neighbour", &damaged, &damage, VoxelExposedDamaged},
        {"damaged neighbour, intact voxel", &damaged, nullptr, VoxelHidden},
        {"neighbour the tables do not describe", &unknown, nullptr, VoxelExposed},
        {"neighbour with facing 0", &turned, nullptr, VoxelExposed},
    };
    for (const Across& a : across) {
        // Voxel (15, 5, 5) of a full cube whose only open side is x+, where the neighbour is.
        Neighbours n;
        for (int i = 0; i < 6; i++)
            n.blocks[i] = &plating;
        n.blocks[SideXPlus] = a.neighbour;
        n.graphics[SideXPlus] = a.graphic;
        EXPECT_EQ(
            DoVoxChecks(CompPlating, 15, 5, 5, sx, sy, sz, VoxelIndex(15, 5, 5), false, n.blocks, n.graphics),
            a.result)
            << a.what;
    }
    FreeDamage(damage);
    EXPECT_EQ(damage.Caches, nullptr); // a side record holding only the map goes with it
}

TEST_F(VisibilityTest, QuickVoxelTestFollowsTheNeighboursOrientation) {
    // A rod along y: with the identity orientation voxel (7, 0, 7) is filled and (0, 0, 0) empty;
    // turned to face x (Rotation 4, Spin 1: X = z, Y = x, Z = y) the rod runs along x.
    Block rod = MakeBlock(MatSteel, CompRod, 2, 1);
    EXPECT_EQ(TestVoxelQuick(&rod, nullptr, 7, 0, 7), VoxelClosed);
    EXPECT_EQ(TestVoxelQuick(&rod, nullptr, 0, 0, 0), VoxelOpen);
    EXPECT_EQ(TestVoxelQuick(&rod, nullptr, 0, 7, 7), VoxelOpen);
    Block turned = MakeBlock(MatSteel, CompRod, 4, 1);
    EXPECT_EQ(TestVoxelQuick(&turned, nullptr, 0, 7, 7), VoxelClosed);
    EXPECT_EQ(TestVoxelQuick(&turned, nullptr, 7, 0, 7), VoxelOpen);
    Block translucent = MakeBlock(MatSteel, CompTranslucent);
    EXPECT_EQ(TestVoxelQuick(&translucent, nullptr, 3, 3, 3), VoxelOpen);
    EXPECT_EQ(TestVoxelQuick(nullptr, nullptr, 3, 3, 3), VoxelOpen);
    for (Block b :
         {MakeBlock(MatCount, CompPlating), MakeBlock(MatSteel, CompCount), MakeBlock(MatSteel, 16383),
          MakeBlock(MatSteel, CompPlating, 0, 0), MakeBlock(MatSteel, CompPlating, 7, 3)})
        EXPECT_EQ(TestVoxelQuick(&b, nullptr, 3, 3, 3), VoxelOpen) << b.Material << " " << b.Component;
}

} // namespace
