// The block voxel cache: exposure against neighbours, orientation, the colour rules of each voxel
// kind, the reduced levels and LargeColor, the block preview, animation rings and the blocks the
// tables do not describe. Built on a small in-memory catalogue with really culled graphics.
#include <array>
#include <memory>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "catalogue_fixture.h"
#include "core/log.h"
#include "core/options.h"
#include "core/util.h"
#include "render/cache.h"
#include "scene_fixture.h"
#include "ship/visibility.h"
#include "ship/voxels.h"
#include "testutil.h"

namespace {

using namespace render_test;

constexpr uint16_t C = 100; // the block under test sits at (C, C, C)

class CacheTest : public TempDirTest {
  protected:
    // Builds the catalogue before the world is opened and takes the ship from the open world. Both
    // scruffiness values are set to 0 so that no noise changes a colour and the tests can compare
    // exact bytes; the noise test raises one of them itself.
    void SetUp() override {
        TempDirTest::SetUp();
        InitErrorSystem();
        SetDefaultOptions(&QuorvaneOptions);
        catalogue_ = std::make_unique<RenderCatalogue>();
        // A fatal failure inside Open leaves SetUp here, before a ship is asked of a world that
        // did not open.
        ASSERT_NO_FATAL_FAILURE(world_.Open(nullptr));
        ship_ = world_.ShipAt(0);
        ship_->ComScruffiness = ship_->MatScruffiness = 0.0f;
    }
    // Runs in the reverse order of SetUp: the world closes while the catalogue it was opened with
    // still exists.
    void TearDown() override {
        world_.Close();
        catalogue_.reset();
        TempDirTest::TearDown();
    }
    // Builds the cache of a block already placed at the cell; both lookups are dereferenced, so
    // the block must be put there first. Returns what CreateBlockCache returns: 1 for a built
    // cache, even an empty one, and 0 where none is made.
    int Build(uint16_t x = C, uint16_t y = C, uint16_t z = C) {
        GraphicBlock* g = GraphicOf(ship_, x, y, z);
        g->VisFlags |= CacheStaleBit; // a normal build, whatever the record held
        return CreateBlockCache(*BlockOf(ship_, x, y, z), ship_, x, y, z, g, nullptr);
    }
    GraphicBlock* G(uint16_t x = C, uint16_t y = C, uint16_t z = C) { return GraphicOf(ship_, x, y, z); }
    // Two white lights at the block's own corner: every voxel gets the full factor 1 (each light
    // alone gives at least 0.89 at the far corner of the block).
    void LightFully(uint16_t x = C, uint16_t y = C, uint16_t z = C) {
        // The farthest voxel is 15/16 of a block away along each axis, about 1.62 blocks in all,
        // so one light gives 1 - 1.62 / 16, or about 0.90. Two of them pass 1, and the factor
        // stops there.
        AddLightEntry(G(x, y, z), 0, 0, 0, 255, 255, 255);
        AddLightEntry(G(x, y, z), 0, 0, 0, 255, 255, 255);
    }
    // Closes the six sides of the test block. A test that wants one side different replaces or
    // changes that neighbour afterwards, since a later call here would put the block back.
    void Surround(uint16_t component = CompPlating) {
        static constexpr int sides[6][3] = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                            {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};
        for (const auto& d : sides)
            PutBlock(ship_, C + d[0], C + d[1], C + d[2], MatSteel, component);
    }

    std::unique_ptr<RenderCatalogue> catalogue_;
    scene_test::SceneWorld world_;
    // Belongs to world_, and is usable from Open in SetUp until Close in TearDown.
    Ship* ship_ = nullptr;
};

TEST_F(CacheTest, BuriedSolidBlockCachesNothingAndOneOpenFaceShowsItsFaceInBlack) {
    PutBlock(ship_, C, C, C, MatSteel, CompPlating);
    Surround();
    ASSERT_EQ(Build(), 1);
    GraphicBlock* g = G();
    EXPECT_NE(CachesOf(*g).CacheNormal.Positions, nullptr); // a cache exists, it is only empty
    EXPECT_EQ(CachesOf(*g).CacheNormal.Count, 0);
    EXPECT_EQ(CachesOf(*g).CacheTrans.Count, 0);
    EXPECT_EQ(CachesOf(*g).CacheEight.Count, 0);
    EXPECT_EQ(CachesOf(*g).CacheQuad.Count, 0);

    // Emptying the neighbour at +z opens that side alone, so the exposed voxels are the 16 x 16 =
    // 256 of the layer z = 15.
    BlockOf(ship_, C, C, C + 1)->Kind = KindEmpty;
    ASSERT_EQ(Build(), 1);
    std::vector<Entry> face = Entries(CachesOf(*g).CacheNormal);
    ASSERT_EQ(face.size(), 256u);
    // The count alone would accept one cell listed twice. Numbering each cell as x + 16 y and
    // collecting the numbers shows that the 256 entries cover 256 different cells.
    std::set<int> cells;
    for (const Entry& e : face) {
        EXPECT_EQ(e.Z, 15);
        cells.insert(e.X + 16 * e.Y);
        // No light reaches the block, and there is no ambient light.
        EXPECT_EQ((std::vector<int>{e.R, e.G, e.B, e.A}), (std::vector<int>{0, 0, 0, 255}));
    }
    EXPECT_EQ(cells.size(), 256u);
    // The reduced levels show the same face: 8 x 8 and 4 x 4 entries on the top layer.
    EXPECT_EQ(CachesOf(*g).CacheEight.Count, 64);
    // One open face has (16 / 2) squared = 64 groups of the finer level and (16 / 4) squared = 16
    // of the coarser one.
    EXPECT_EQ(CachesOf(*g).CacheQuad.Count, 16);
}

TEST_F(CacheTest, ATranslucentNeighbourLetsTheFaceBehindItShow) {
    PutBlock(ship_, C, C, C, MatSteel, CompPlating);
    Surround();
    // Replaces the plating at +y with glass, so the exposed layer is y = 15 while the other five
    // sides stay closed.
    PutBlock(ship_, C, C + 1, C, MatSteel, CompGlassCube);
    ASSERT_EQ(Build(), 1);
    std::vector<Entry> face = Entries(CachesOf(*G()).CacheNormal);
    ASSERT_EQ(face.size(), 256u);
    for (const Entry& e : face)
        EXPECT_EQ(e.Y, 15);
}

// Compares the lists CreateBlockCache makes with a plain reference that asks DoVoxChecks about one
// cell after another. A change to the quick path that drops, adds or misfiles a voxel shows up as
// a differing cell or count.
TEST_F(CacheTest, ExposureAgreesWithTheVoxelExposureTestInAnySurrounding) {
    // Random surroundings: the block and its neighbours get random shapes, materials, facings and
    // damage; some neighbours are missing, some are not described by the tables.
    std::mt19937 random(7);
    // The generator has a fixed seed, so a failing round number names the same surroundings in
    // each run. Adding or removing a pick changes everything drawn after it.
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const uint16_t shapes[] = {CompReticle, CompPlating,    CompGlassCube,
                               CompMarker,  CompFirstVoxel, CompMixed};
    const uint16_t materials[] = {MatSteel, MatGlass};
    static constexpr int sides[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int round = 0; round < 80; round++) {
        // A step of 5 keeps the rounds apart: the neighbours of one block reach x + 1, and those
        // of the next begin at x + 4.
        const uint16_t x = static_cast<uint16_t>(100 + 5 * round);
        Block* b = PutBlock(ship_, x, C, C, materials[pick(2)], shapes[pick(6)],
                            static_cast<uint8_t>(1 + pick(6)), static_cast<uint8_t>(pick(4)));
        for (const auto& d : sides) {
            if (pick(6) == 0) continue;
            // About one neighbour in ten gets a component number past the table, which the
            // exposure test has to cope with.
            const uint16_t component = pick(10) == 0 ? uint16_t{ComponentEnd + 1} : shapes[pick(6)];
            const bool damaged = pick(3) == 0;
            PutBlock(ship_, x + d[0], C + d[1], C + d[2], materials[pick(2)], component,
                     static_cast<uint8_t>(1 + pick(6)), static_cast<uint8_t>(pick(4)),
                     damaged ? KindDamaged : KindIntact);
            if (!damaged) continue;
            // The damage map has one bit for each of the 4096 voxels, hence 512 bytes. Joining two
            // random numbers with "and" sets a bit one time in four, so about a quarter of the
            // voxels are destroyed and both outcomes occur often.
            GraphicBlock* g = G(x + d[0], C + d[1], C + d[2]);
            ASSERT_TRUE(SetDamage(*g, static_cast<uint8_t*>(calloc(512, 1))));
            for (int i = 0; i < 512; i++)
                DamageOf(*g)[i] = static_cast<uint8_t>(random() & random());
        }
        ASSERT_EQ(Build(x, C, C), 1);

        // The reference: every voxel the culled graphic keeps, through DoVoxChecks.
        const Block* neighbours[6];
        const GraphicBlock* neighbourGraphics[6];
        for (int k = 0; k < 6; k++) {
            Block* nb;
            GraphicBlock* ng;
            ReturnBlocks(x + sides[k][0], C + sides[k][1], C + sides[k][2], &nb, &ng, ship_);
            neighbours[k] = nb;
            neighbourGraphics[k] = ng;
        }
        const Component& component = ComponentsArray[b->Component];
        const bool translucent = MaterialsArray[b->Material].opacity != 255;
        // Turns a cell of the block as it stands in the ship into the index of the graphic voxel
        // shown there, using the block's rotation and spin.
        auto index = [&](int cx, int cy, int cz) {
            return ReturnVLoc(static_cast<int8_t>(cx), static_cast<int8_t>(cy), static_cast<int8_t>(cz),
                              b->Rotation, b->Spin);
        };
        // An orientation moves whole axes, so one step along a cell axis changes the graphic index
        // by the same amount everywhere in the block. Three differences from the cell (0, 0, 0)
        // are therefore enough; they may be negative.
        const int sx = index(1, 0, 0) - index(0, 0, 0), sy = index(0, 1, 0) - index(0, 0, 0),
                  sz = index(0, 0, 1) - index(0, 0, 0);
        std::set<int> expected;
        int opaque = 0, seeThrough = 0;
        // A cell number is x + 16 y + 256 z: 801 is 1 + 32 + 768 and unpacks to (1, 2, 3). The
        // entries are numbered the same way further down, so the two sets can be compared.
        for (int cell = 0; cell < 4096; cell++) {
            const int cx = cell & 15, cy = (cell >> 4) & 15, cz = cell >> 8;
            const int i = index(cx, cy, cz);
            const uint8_t alpha = component.graphic[i].alpha;
            // The culled graphic says whether the voxel was kept, while the alpha that decides its
            // list comes from the full graphic. A voxel of alpha 1 makes no entry.
            if (component.culledGraphic[i].alpha == 0 || alpha == 1) continue;
            const uint8_t r = DoVoxChecks(b->Component, cx, cy, cz, sx, sy, sz, i, translucent, neighbours,
                                          neighbourGraphics);
            if (r == VoxelHidden) continue;
            expected.insert(cell);
            // A voxel laid open by damage goes to the opaque list whatever its alpha. Otherwise
            // alpha 250 and above is opaque, except 254, the material-coloured voxel, on a
            // translucent material: on steel it goes to CacheNormal, on glass to CacheTrans.
            if (r == VoxelExposedDamaged || (alpha >= 250 && !(alpha == 254 && translucent)))
                opaque++;
            else
                seeThrough++;
        }
        std::set<int> cells;
        for (const VoxelCache* list : {&CachesOf(*G(x, C, C)).CacheNormal, &CachesOf(*G(x, C, C)).CacheTrans})
            for (const Entry& e : Entries(*list))
                cells.insert(e.X + 16 * e.Y + 256 * e.Z);
        // The set shows that the right cells appear, but it merges both lists. The two counts
        // after it catch a voxel filed in the wrong list or entered twice.
        EXPECT_EQ(cells, expected) << "round " << round;
        EXPECT_EQ(CachesOf(*G(x, C, C)).CacheNormal.Count, opaque) << "round " << round;
        EXPECT_EQ(CachesOf(*G(x, C, C)).CacheTrans.Count, seeThrough) << "round " << round;
    }
}

// The factor is 1 - distance / 16 and does not go below 0: distance 2 gives 0.875, 8 gives 0.5,
// and 20 gives 0 rather than a negative share. The light's colour scales it, so 100 at distance 0
// gives 100 / 255.
TEST_F(CacheTest, LightFallsOffLinearlyToSixteenBlocks) {
    struct Case {
        int8_t dx, dy, dz;
        uint8_t colour;
        float factor;
    };
    // Distances 0, 2, 8 (the square root is exact for even powers of two) and 20.
    const Case cases[] = {{0, 0, 0, 255, 1.0f},
                          {2, 0, 0, 255, 0.875f},
                          {0, 8, 0, 255, 0.5f},
                          {0, 0, 20, 255, 0.0f},
                          {0, 0, 0, 100, 100.0f / 255.0f}};
    for (const Case& c : cases) {
        // The light alone, as the last of four (summed four at once) and of five (the one left over).
        for (int copies : {1, 4, 5}) {
            CacheLights lights{};
            for (int k = 0; k < copies; k++)
                AddCacheLight(&lights, c.dx, c.dy, c.dz, k == copies - 1 ? c.colour : 0.0f, 0.0f, 0.0f);
            VoxelColorContext context{};
            context.Lights = &lights;
            float factor[3];
            VoxelLightFactor(context, 0, 0, 0, factor);
            EXPECT_NEAR(factor[0], c.factor, 1e-5) << int(c.dx) << " " << int(c.dy) << " " << int(c.dz);
            EXPECT_EQ(factor[1], 0.0f);
        }
    }
    // Lights add up, and the factor stops at 1; lights at any distance agree with LightFalloff.
    CacheLights lights{};
    // Two reds of 200 add up to 400 / 255, about 1.57, which must be cut to exactly 1.
    AddCacheLight(&lights, 0, 0, 0, 200, 0, 0);
    AddCacheLight(&lights, 0, 0, 0, 200, 0, 0);
    VoxelColorContext context{};
    context.Lights = &lights;
    float factor[3];
    VoxelLightFactor(context, 0, 0, 0, factor);
    EXPECT_EQ(factor[0], 1.0f);
    CacheLights spread{};
    float expected = 0.0f;
    // Nine lights make two groups of four and one left over, so both ways of summing take part. At
    // 20 each they total at most 180, below 255, so the upper limit cannot hide an error in the
    // sum.
    for (int k = 0; k < 9; k++) {
        const float x = 0.7f * k, y = 1.3f * k - 4.0f, z = 2.0f;
        AddCacheLight(&spread, x, y, z, 20, 0, 0);
        // Voxel coordinates are sixteenths of a block: the voxel (2, 4, 8) asked for below lies at
        // (0.125, 0.25, 0.5). The expected sum uses the same approximate root as its distance,
        // which keeps the tolerance small.
        expected += 20 * LightFalloff(sqrtApproximate((x - 0.125f) * (x - 0.125f) +
                                                      (y - 0.25f) * (y - 0.25f) + (z - 0.5f) * (z - 0.5f)));
    }
    context.Lights = &spread;
    VoxelLightFactor(context, 2, 4, 8, factor);
    EXPECT_NEAR(factor[0], expected / 255.0f, 1e-5);
}

// Calls the four voxel writers directly, without a ship around them, so that each colour rule is
// seen alone. For each case it checks the colour, the list chosen and the position and index
// stored.
TEST_F(CacheTest, EachVoxelKindHasItsOwnColourRule) {
    const GraphicVoxel component{40, 100, 200, 255, 0};  // blue, green, red, alpha
    const GraphicVoxel material{0, 0, 255, 254, 0};      // material colour at full brightness
    const GraphicVoxel dimMaterial{0, 0, 0, 254, 0};     // brightness byte 0: 0.4
    const GraphicVoxel translucent{40, 100, 200, 90, 0}; // its own alpha
    enum Kind { Normal, Damaged, Trans, Ghost };
    struct Case {
        const char* name;
        Kind kind;
        GraphicVoxel voxel;
        uint16_t material;
        uint8_t previewAlpha;
        bool lit;
        uint8_t expected[4];
    };
    // With the component colour (200, 100, 40), damage leaves 0.65 of it, (130, 65, 26), and
    // damaged material 0.45, (90, 45, 18). A translucent component shows 0.6 and a translucent
    // material 0.2: glass of (100, 150, 200) becomes (20, 30, 40). Ghosts keep their colour
    // without any light; at preview alpha 200 they show it in full, at 120 with the translucent
    // shares. The material's own opacity still limits the alpha, so ghost glass stays at 100 and
    // not 200.
    const Case cases[] = {
        {"normal component", Normal, component, MatSteel, 0, true, {200, 100, 40, 255}},
        {"normal material", Normal, material, MatSteel, 0, true, {200, 100, 40, 255}},
        {"normal dim material", Normal, dimMaterial, MatSteel, 0, true, {80, 40, 16, 255}},
        {"unlit normal", Normal, component, MatSteel, 0, false, {0, 0, 0, 255}},
        {"damaged component", Damaged, component, MatSteel, 0, true, {130, 65, 26, 255}},
        {"damaged material", Damaged, material, MatSteel, 0, true, {90, 45, 18, 255}},
        {"translucent component", Trans, translucent, MatSteel, 0, true, {120, 60, 24, 90}},
        {"translucent material", Trans, material, MatGlass, 0, true, {20, 30, 40, 100}},
        {"translucent dim material", Trans, dimMaterial, MatGlass, 0, true, {8, 12, 16, 255}},
        {"held preview component", Ghost, component, MatSteel, 120, false, {120, 60, 24, 120}},
        {"held preview material", Ghost, material, MatSteel, 120, false, {40, 20, 8, 120}},
        {"ghost component", Ghost, component, MatSteel, 200, false, {200, 100, 40, 200}},
        {"ghost dim material", Ghost, dimMaterial, MatSteel, 200, false, {200, 100, 40, 200}},
        {"ghost glass", Ghost, material, MatGlass, 200, false, {100, 150, 200, 100}},
    };
    for (const Case& c : cases) {
        GraphicBlock g{};
        // The writers append to lists that already have room, so the test provides the buffers
        // itself: 6 bytes of position and 4 of colour for each entry.
        EnsureCaches(g)->CacheNormal.Positions = static_cast<uint8_t*>(malloc(6 * CacheNormalCapacity));
        EnsureCaches(g)->CacheNormal.Colors = static_cast<uint8_t*>(malloc(4 * CacheNormalCapacity));
        EnsureCaches(g)->CacheTrans.Positions = static_cast<uint8_t*>(malloc(6 * CacheTransCapacity));
        EnsureCaches(g)->CacheTrans.Colors = static_cast<uint8_t*>(malloc(4 * CacheTransCapacity));
        CacheLights light{};
        if (c.lit) AddCacheLight(&light, 0, 0, 0, 255, 255, 255);
        VoxelColorContext context{
            C, C, C, 7, &MaterialsArray[c.material], 0.0f, 0.0f, &light, c.previewAlpha};
        // Starts at -1 so that a kind the switch does not handle fails the check for entry 0.
        int entry = -1;
        switch (c.kind) {
        case Normal:
            entry = CacheNormalVoxel(c.voxel, 5, 1, 2, 3, context, &g);
            break;
        case Damaged:
            entry = CacheDamagedVoxel(c.voxel, 5, 1, 2, 3, context, &g);
            break;
        case Trans:
            entry = CacheTransVoxel(c.voxel, 5, 1, 2, 3, context, &g);
            break;
        case Ghost:
            entry = CacheGhostVoxel(c.voxel, 5, 1, 2, 3, context, &g);
            break;
        }
        const bool opaqueList = c.kind == Normal || c.kind == Damaged;
        const VoxelCache& list = opaqueList ? CachesOf(g).CacheNormal : CachesOf(g).CacheTrans;
        EXPECT_EQ(entry, 0) << c.name;
        // The other list must stay empty, which catches a writer that files a voxel in both.
        EXPECT_EQ((opaqueList ? CachesOf(g).CacheTrans : CachesOf(g).CacheNormal).Count, 0) << c.name;
        std::vector<Entry> e = Entries(list);
        ASSERT_EQ(e.size(), 1u) << c.name;
        EXPECT_EQ((std::vector<int>{e[0].R, e[0].G, e[0].B, e[0].A}),
                  (std::vector<int>{c.expected[0], c.expected[1], c.expected[2], c.expected[3]}))
            << c.name;
        // The cell (1, 2, 3) and the graphic index 5 are four different numbers, so swapped
        // coordinates or an index stored in place of a cell would show.
        EXPECT_EQ((std::vector<int>{e[0].X, e[0].Y, e[0].Z, e[0].Index}), (std::vector<int>{1, 2, 3, 5}))
            << c.name;
        EmptyCache(&g);
        free(CachesOf(g).CacheNormal.Positions);
        free(CachesOf(g).CacheNormal.Colors);
    }
}

TEST_F(CacheTest, NoiseOnlyDarkensWithinTheScruffiness) {
    // Raised from the 0 of SetUp. With the full light below, the red of 200 can drop to (1 - 0.5)
    // x 200 = 100 at the lowest; without that light the voxels would be black and the lower bound
    // would fail.
    ship_->ComScruffiness = 0.5f;
    PutBlock(ship_, C, C, C, MatSteel, CompReticle);
    LightFully();
    ASSERT_EQ(Build(), 1);
    std::set<int> reds;
    for (const Entry& e : Entries(CachesOf(*G()).CacheNormal)) {
        EXPECT_LE(e.R, 200);
        EXPECT_GE(e.R, 100); // (1 - 0.5) x 200
        reds.insert(e.R);
    }
    EXPECT_GT(reds.size(), 20u); // every voxel has its own noise
}

TEST_F(CacheTest, OrientationPlacesEachGraphicVoxelInItsCell) {
    // Rotation 2 with Spin 1 is the identity: every entry sits at its own graphic cell.
    PutBlock(ship_, C, C, C, MatSteel, CompReticle, 2, 1);
    ASSERT_EQ(Build(), 1);
    std::vector<Entry> all = Entries(CachesOf(*G()).CacheNormal);
    // A full cube has 16 x 16 x 16 = 4096 voxels and the 14 x 14 x 14 = 2744 inside are hidden,
    // which leaves 1352. The same number stands for a whole shell in the tests below.
    EXPECT_EQ(all.size(), 1352u); // the shell of a full cube
    for (const Entry& e : all)
        EXPECT_EQ(e.Index, VoxelIndex(e.X, e.Y, e.Z));

    // Rotation 5, Spin 0 shows graphic voxel (1, 2, 3) at cell (3, 13, 1).
    PutBlock(ship_, C + 5, C, C, MatSteel, CompMarker, 5, 0);
    ASSERT_EQ(Build(C + 5, C, C), 1);
    std::vector<Entry> marker = Entries(CachesOf(*G(C + 5, C, C)).CacheNormal);
    ASSERT_EQ(marker.size(), 1u);
    EXPECT_EQ((std::vector<int>{marker[0].X, marker[0].Y, marker[0].Z}), (std::vector<int>{3, 13, 1}));
    // The entry is placed by its turned cell but keeps the index of the graphic voxel it came
    // from; the two agree only where the orientation is the identity.
    EXPECT_EQ(marker[0].Index, VoxelIndex(1, 2, 3));
    // The reduced levels sit at the lowest cell of their group.
    std::vector<Entry> eight = Entries(CachesOf(*G(C + 5, C, C)).CacheEight);
    std::vector<Entry> quad = Entries(CachesOf(*G(C + 5, C, C)).CacheQuad);
    ASSERT_EQ(eight.size(), 1u);
    ASSERT_EQ(quad.size(), 1u);
    // Groups of two cells clear the lowest bit of (3, 13, 1), giving (2, 12, 0); groups of four
    // clear the lowest two bits, giving (0, 12, 0).
    EXPECT_EQ((std::vector<int>{eight[0].X, eight[0].Y, eight[0].Z}), (std::vector<int>{2, 12, 0}));
    EXPECT_EQ((std::vector<int>{quad[0].X, quad[0].Y, quad[0].Z}), (std::vector<int>{0, 12, 0}));
}

// Guards the zero case: the one voxel has graphic index 0 and is the first entry of its list, so
// code that took 0 for "nothing here" would lose it from the reduced levels. An average over one
// voxel must equal that voxel's colour.
TEST_F(CacheTest, TheFirstCachedVoxelAloneStillYieldsReducedLevelsAndLargeColor) {
    PutBlock(ship_, C, C, C, MatSteel, CompFirstVoxel);
    LightFully();
    ASSERT_EQ(Build(), 1);
    GraphicBlock* g = G();
    std::vector<Entry> normal = Entries(CachesOf(*g).CacheNormal);
    ASSERT_EQ(normal.size(), 1u);
    EXPECT_EQ(normal[0].Index, 0);
    std::vector<Entry> eight = Entries(CachesOf(*g).CacheEight), quad = Entries(CachesOf(*g).CacheQuad);
    ASSERT_EQ(eight.size(), 1u);
    ASSERT_EQ(quad.size(), 1u);
    for (const Entry& e : {eight[0], quad[0]})
        EXPECT_EQ((std::vector<int>{e.R, e.G, e.B, e.A}), (std::vector<int>{200, 100, 40, 255}));
    EXPECT_EQ((std::vector<int>{g->LargeColor[0], g->LargeColor[1], g->LargeColor[2]}),
              (std::vector<int>{200, 100, 40}));
}

// Fixes the limit from both sides: alpha 151 counts towards the group and alpha 150 does not. The
// group's red is (200 + 30) / 2 = 115; with the third voxel counted the average would differ.
TEST_F(CacheTest, EightAveragesOpaqueAndDenseTranslucentVoxels) {
    PutBlock(ship_, C, C, C, MatSteel, CompMixed);
    LightFully();
    ASSERT_EQ(Build(), 1);
    GraphicBlock* g = G();
    // The alpha-1 voxel makes no entry; the two translucent ones go to CacheTrans.
    EXPECT_EQ(CachesOf(*g).CacheNormal.Count, 1);
    EXPECT_EQ(CachesOf(*g).CacheTrans.Count, 2);
    std::vector<Entry> eight = Entries(CachesOf(*g).CacheEight);
    ASSERT_EQ(eight.size(), 1u);
    // Opaque red 200 and the alpha-151 voxel (red 50 x 0.6 = 30); the alpha-150 one is left out.
    EXPECT_EQ(eight[0].R, 115);
    // The group entry is opaque although one of the two voxels averaged into it is translucent.
    EXPECT_EQ(eight[0].A, 255);
}

TEST_F(CacheTest, TranslucentMatterShowsOnlyItsSurface) {
    // No light is added, so the colours would be black; the test looks at counts and alpha, which
    // do not depend on light. The glass cube's voxels have alpha 100, below the 151 seen to count
    // in the test above, hence no reduced entries.
    PutBlock(ship_, C, C, C, MatSteel, CompGlassCube);
    ASSERT_EQ(Build(), 1);
    GraphicBlock* g = G();
    EXPECT_EQ(CachesOf(*g).CacheNormal.Count, 0);
    EXPECT_EQ(CachesOf(*g).CacheTrans.Count, 1352); // the interior lies inside translucent matter
    EXPECT_EQ(CachesOf(*g).CacheEight.Count, 0);    // too thin to count for the reduced levels
    EXPECT_EQ(g->LargeColor[0], 0);       // left to the single-instance colour
    for (const Entry& e : Entries(CachesOf(*g).CacheTrans))
        EXPECT_EQ(e.A, 100);
}

TEST_F(CacheTest, MaterialColouredVoxelsOfATranslucentMaterialAreTranslucent) {
    // Plating voxels have alpha 254 and take their colour from the material. On glass they move to
    // CacheTrans with the material's opacity of 100, and the glass colour (100, 150, 200) times
    // 0.2 gives (20, 30, 40).
    PutBlock(ship_, C, C, C, MatGlass, CompPlating);
    LightFully();
    ASSERT_EQ(Build(), 1);
    GraphicBlock* g = G();
    EXPECT_EQ(CachesOf(*g).CacheNormal.Count, 0);
    EXPECT_EQ(CachesOf(*g).CacheTrans.Count, 1352);
    for (const Entry& e : Entries(CachesOf(*g).CacheTrans))
        EXPECT_EQ((std::vector<int>{e.R, e.G, e.B, e.A}), (std::vector<int>{20, 30, 40, 100}));
}

TEST_F(CacheTest, ADestroyedVoxelOfADamagedNeighbourExposesADarkerVoxel) {
    PutBlock(ship_, C, C, C, MatSteel, CompReticle);
    LightFully();
    // Closes all six sides with opaque blocks first, so the single voxel destroyed below is the
    // one way in and exactly one entry must result.
    Surround(CompReticle);
    BlockOf(ship_, C, C, C + 1)->Kind = KindDamaged;
    GraphicBlock* above = G(C, C, C + 1);
    ASSERT_TRUE(SetDamage(*above, static_cast<uint8_t*>(calloc(512, 1))));
    const int destroyed = VoxelIndex(5, 6, 0); // the neighbour's voxel facing our cell (5, 6, 15)
    // The damage map keeps the lowest voxel index in the lowest bit: index 13 would be bit 5 of
    // byte 1.
    DamageOf(*above)[destroyed / 8] |= static_cast<uint8_t>(1 << (destroyed % 8));
    ASSERT_EQ(Build(), 1);
    std::vector<Entry> e = Entries(CachesOf(*G()).CacheNormal);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ((std::vector<int>{e[0].X, e[0].Y, e[0].Z}), (std::vector<int>{5, 6, 15}));
    // The block itself is intact, yet the voxel gets the damaged shade, 0.65 of (200, 100, 40),
    // because a neighbour's damage laid it open.
    EXPECT_EQ((std::vector<int>{e[0].R, e[0].G, e[0].B, e[0].A}), (std::vector<int>{130, 65, 26, 255}));
}

TEST_F(CacheTest, BlocksWithoutVoxelsGetEmptyListsAndCoordinateZeroGetsNoCache) {
    struct Case {
        const char* name;
        uint16_t material, component;
        uint8_t rotation, kind;
    };
    // Each case still returns 1 and gets a buffer with nothing in it, so a drawn list and a failed
    // build can be told apart.
    const Case cases[] = {{"material past the table", MaterialEnd, CompReticle, 2, KindIntact},
                          {"component past the table", MatSteel, ComponentEnd + 3, 2, KindIntact},
                          {"no facing", MatSteel, CompReticle, 0, KindIntact}};
    uint16_t x = C;
    for (const Case& c : cases) {
        PutBlock(ship_, x, C, C, c.material, c.component, c.rotation, 1, c.kind);
        ASSERT_EQ(Build(x, C, C), 1) << c.name;
        GraphicBlock* g = G(x, C, C);
        EXPECT_NE(CachesOf(*g).CacheNormal.Positions, nullptr) << c.name;
        EXPECT_EQ(CachesOf(*g).CacheNormal.Count + CachesOf(*g).CacheTrans.Count + CachesOf(*g).CacheEight.Count + CachesOf(*g).CacheQuad.Count, 0)
            << c.name;
        EXPECT_EQ(NextFrameOf(*g), nullptr) << c.name;
        // A step of 3 leaves two free cells between the blocks, so no case is the neighbour of
        // another.
        x += 3;
    }

    // Unlike the cases above, a block at coordinate 0 gets a result of 0 and no buffer at all.
    PutBlock(ship_, 0, C, C, MatSteel, CompReticle);
    EXPECT_EQ(Build(0, C, C), 0);
    EXPECT_EQ(CachesOf(*G(0, C, C)).CacheNormal.Positions, nullptr);
}

TEST_F(CacheTest, APreviewCountBuildsGhostVoxelsLimitedByThePreviewAlpha) {
    PutBlock(ship_, C, C, C, MatSteel, CompReticle);
    Block block = *BlockOf(ship_, C, C, C);
    for (uint8_t alpha : {uint8_t{120}, uint8_t{200}}) {
        GraphicBlock preview{};
        // For a preview, CacheNormal.Count carries the wanted alpha into the call. The record is
        // zeroed and so has no CacheStaleBit; with that bit set, as Build does, an ordinary cache
        // would be made. The call uses the count up and leaves it at 0.
        EnsureCaches(preview)->CacheNormal.Count = alpha;
        // The ghost stands two cells from the real block, so nothing touches it and its whole
        // shell of 1352 voxels shows.
        ASSERT_EQ(CreateBlockCache(block, ship_, C, C + 2, C, &preview, nullptr), 1);
        EXPECT_EQ(CachesOf(preview).CacheNormal.Count, 0);
        EXPECT_EQ(CachesOf(preview).CacheEight.Count, 0);
        std::vector<Entry> ghosts = Entries(CachesOf(preview).CacheTrans);
        ASSERT_EQ(ghosts.size(), 1352u);
        const std::vector<int> expected =
            alpha == 200 ? std::vector<int>{200, 100, 40, 200} : std::vector<int>{120, 60, 24, 120};
        for (const Entry& e : ghosts)
            ASSERT_EQ((std::vector<int>{e.R, e.G, e.B, e.A}), expected);
        // The preview record lives on the stack, outside the ship, so its cache has to be released
        // here.
        EmptyCache(&preview);
    }
}

TEST_F(CacheTest, AnAnimatedComponentBuildsARingOfFrames) {
    PutBlock(ship_, C, C, C, MatSteel, CompAnim1);
    LightFully();
    ASSERT_EQ(Build(), 1);
    GraphicBlock* first = G();
    GraphicBlock* second = NextFrameOf(*first);
    ASSERT_NE(second, nullptr);
    GraphicBlock* third = NextFrameOf(*second);
    ASSERT_NE(third, nullptr);
    // The frames form a closed ring that starts at the block's own record; following the links
    // from there three times leads back to it.
    EXPECT_EQ(NextFrameOf(*third), first);
    EXPECT_EQ(first->FrameFlags, 2);
    EXPECT_EQ(second->FrameFlags, 2);
    // The low bits hold 2 in each of the three frames, and the closing frame carries FrameLastBit
    // as well, so a reader has to mask that bit off before using the number.
    EXPECT_EQ(third->FrameFlags, 2 | FrameLastBit);
    for (GraphicBlock* f : {first, second, third}) {
        EXPECT_EQ(f->FrameTimer & FrameCountMask, 2);
        EXPECT_EQ(CachesOf(*f).CacheNormal.Count, 1352);
    }
    // Each frame shows its own component, lit by the block's own light list.
    EXPECT_EQ(Entries(CachesOf(*first).CacheNormal)[0].R, 100);
    EXPECT_EQ(Entries(CachesOf(*second).CacheNormal)[0].R, 150);
    EXPECT_EQ(Entries(CachesOf(*third).CacheNormal)[0].R, 200);
    // The light list stays with the block's own record; the other frames were lit from it without
    // holding it themselves.
    EXPECT_EQ(second->Lights, nullptr);

    // A rebuild replaces the whole ring (the old frames are freed, not leaked).
    ASSERT_EQ(Build(), 1);
    ASSERT_NE(NextFrameOf(*first), nullptr);
    EXPECT_EQ(NextFrameOf(*NextFrameOf(*NextFrameOf(*first))), first);
    // Emptying the first record also takes the ring apart: afterwards it has no next frame.
    EXPECT_EQ(EmptyCache(first), 1);
    EXPECT_EQ(NextFrameOf(*first), nullptr);
}

TEST_F(CacheTest, AComponentThatIsNoFrameIsNotAnimated) {
    PutBlock(ship_, C, C, C, MatSteel, CompAnim3); // a closing frame placed on its own
    ASSERT_EQ(Build(), 1);
    EXPECT_EQ(NextFrameOf(*G()), nullptr);
    EXPECT_EQ(G()->FrameFlags & FrameCountMask, 0);
    // An unanimated block has 127 in the low bits of its timer, where the frames of the ring above
    // have 2.
    EXPECT_EQ(G()->FrameTimer & FrameCountMask, 127);
}

TEST_F(CacheTest, FillShipCacheBuildsEveryBlockAsANormalCache) {
    PutBlock(ship_, C, C, C, MatSteel, CompReticle);
    PutBlock(ship_, C + 3, C, C, MatSteel, CompMarker);
    ASSERT_EQ(Build(), 1);
    // A block whose cache is current would read as a preview: the fill still builds it normally.
    G()->VisFlags &= static_cast<uint8_t>(~CacheStaleBit);
    EXPECT_EQ(FillShipCache(ship_), 1);
    EXPECT_EQ(CachesOf(*G()).CacheNormal.Count, 1352);
    // Preview voxels would land in CacheTrans, so an empty list here together with the full
    // CacheNormal proves that the normal path was taken.
    EXPECT_EQ(CachesOf(*G()).CacheTrans.Count, 0);
    EXPECT_EQ(CachesOf(*G(C + 3, C, C)).CacheNormal.Count, 1);
    EXPECT_EQ(G()->VisFlags & CacheStaleBit, 0);
}

TEST_F(CacheTest, ReducedLevelsMarkTheFacesTowardsAnotherGroupWithAnEntry) {
    // The mixed component has one Eight group and one Quad group: nothing beside them. An opaque
    // cube has a shell of groups with entries (the groups inside hold no exposed voxel): a
    // group's face is covered where the next group along that way is in the shell too.
    PutBlock(ship_, C, C, C, MatSteel, CompMixed);
    ASSERT_EQ(Build(), 1);
    ASSERT_EQ(CachesOf(*G()).CacheEight.Count, 1);
    EXPECT_EQ(CachesOf(*G()).CacheEight.Positions[CacheCoveredFacesByte], 0);
    ASSERT_EQ(CachesOf(*G()).CacheQuad.Count, 1);
    EXPECT_EQ(CachesOf(*G()).CacheQuad.Positions[CacheCoveredFacesByte], 0);
    PutBlock(ship_, C, C + 40, C, MatSteel, CompReticle);
    ASSERT_EQ(Build(C, C + 40), 1);
    struct Level {
        const VoxelCache* list;
        int cells; // cells a side of a group
    } levels[] = {{&CachesOf(*G(C, C + 40)).CacheEight, 2}, {&CachesOf(*G(C, C + 40)).CacheQuad, 4}};
    for (const Level& l : levels) {
        SCOPED_TRACE(l.cells);
        const int side = 16 / l.cells;
        // With 8 groups a side the shell has 512 - 216 = 296 entries, and with 4 a side 64 - 8 =
        // 56.
        ASSERT_EQ(l.list->Count, side * side * side - (side - 2) * (side - 2) * (side - 2));
        // Expects a group inside the block, each coordinate from 0 to side - 1; the caller tests
        // that range first.
        auto inShell = [side](const int* at) {
            for (int axis = 0; axis < 3; axis++)
                if (at[axis] == 0 || at[axis] == side - 1) return true;
            return false;
        };
        for (int i = 0; i < l.list->Count; i++) {
            const uint8_t* p = l.list->Positions + static_cast<size_t>(i) * CachePositionBytes;
            // The low five bits of a position byte hold the cell, so the rest is masked off.
            // Dividing by the group size turns the cell into a group number from 0 to side - 1.
            const int at[3] = {(p[0] & 31) / l.cells, (p[1] & 31) / l.cells, (p[2] & 31) / l.cells};
            uint8_t expected = 0;
            for (int axis = 0; axis < 3; axis++)
                for (int way : {1, -1}) {
                    int next[3] = {at[0], at[1], at[2]};
                    next[axis] += way;
                    // Bits run +x 1, -x 2, +y 4, -y 8, +z 16, -z 32. The corner group (0, 0, 0)
                    // has neighbours on its three positive sides and expects 1 + 4 + 16 = 21. The
                    // group (3, 3, 0) of the finer level expects 15: below it the block ends, and
                    // above it lies a group without an entry.
                    if (next[axis] >= 0 && next[axis] < side && inShell(next))
                        expected |= static_cast<uint8_t>((way > 0 ? 1 : 2) << (2 * axis));
                }
            ASSERT_EQ(p[CacheCoveredFacesByte], expected) << at[0] << " " << at[1] << " " << at[2];
        }
    }
}

TEST_F(CacheTest, OpaqueVoxelsMarkTheFacesAnOpaqueVoxelOfTheirOwnBlockCovers) {
    // The covered-faces byte of each CacheNormal entry: bit 2 axis (+1 on the negative side) set
    // exactly where the next cell along that way lies inside the block and holds an opaque
    // voxel. The block's own faces are never covered, not even by an opaque neighbouring block.
    struct Case {
        const char* what;
        uint16_t material, component;
        bool surrounded; // opaque neighbours on every side but +y
        int entries;
    } cases[] = {
        {"an opaque cube", MatSteel, CompReticle, false, 1352},
        {"alpha 254 of an opaque material", MatSteel, CompPlating, false, 1352},
        {"a face open to +y only", MatSteel, CompPlating, true, 256},
    };
    uint16_t x = C;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        x = static_cast<uint16_t>(x + 40);
        PutBlock(ship_, x, C, C, c.material, c.component);
        // Leaving out +y exposes the layer y = 15 alone, 256 entries, whose covered faces must be
        // the same as if no neighbours stood there.
        if (c.surrounded)
            for (const auto& d : {std::array<int, 3>{1, 0, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}})
                PutBlock(ship_, static_cast<uint16_t>(x + d[0]), static_cast<uint16_t>(C + d[1]),
                         static_cast<uint16_t>(C + d[2]), MatSteel, CompReticle);
        ASSERT_EQ(Build(x), 1);
        const VoxelCache& list = CachesOf(*G(x)).CacheNormal;
        ASSERT_EQ(list.Count, c.entries);
        for (int i = 0; i < list.Count; i++) {
            const uint8_t* p = list.Positions + static_cast<size_t>(i) * CachePositionBytes;
            const int cell[3] = {p[0] & 31, p[1] & 31, p[2] & 31};
            uint8_t expected = 0;
            for (int axis = 0; axis < 3; axis++) {
                // These cubes are solid, so a face is covered wherever the next cell is still
                // inside the block, even if that cell is hidden and has no entry of its own. The
                // cell (7, 15, 7) expects 63 - 4 = 59, with just +y open, and the corner (0, 0, 0)
                // expects 21.
                if (cell[axis] < 15) expected |= static_cast<uint8_t>(1 << (2 * axis));
                if (cell[axis] > 0) expected |= static_cast<uint8_t>(2 << (2 * axis));
            }
            ASSERT_EQ(p[CacheCoveredFacesByte], expected) << cell[0] << " " << cell[1] << " " << cell[2];
        }
    }
    // Next to translucent and open voxels nothing is covered: the opaque voxel (0, 0, 0) of the
    // mixed component has alpha 150 at +x, 151 at +y and 1 at +z beside it.
    PutBlock(ship_, C, C, C, MatSteel, CompMixed);
    ASSERT_EQ(Build(), 1);
    const VoxelCache& mixed = CachesOf(*G()).CacheNormal;
    ASSERT_EQ(mixed.Count, 1);
    EXPECT_EQ(mixed.Positions[CacheCoveredFacesByte], 0);
    // Translucent entries carry no covered faces.
    PutBlock(ship_, C, C + 40, C, MatSteel, CompGlassCube);
    ASSERT_EQ(Build(C, C + 40), 1);
    const VoxelCache& glass = CachesOf(*G(C, C + 40)).CacheTrans;
    // Makes sure the loop below has entries to look at; over an empty list it would pass without
    // checking anything.
    ASSERT_GT(glass.Count, 0);
    for (int i = 0; i < glass.Count; i++)
        EXPECT_EQ(glass.Positions[static_cast<size_t>(i) * CachePositionBytes + CacheCoveredFacesByte], 0);
}

} // namespace
