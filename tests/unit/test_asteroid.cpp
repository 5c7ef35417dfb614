// Asteroid generation: the growth step and its draws, the size-1 start-up asteroid, equal seeds,
// larger sizes, the finishing steps, and catalogues that cannot describe rock.
#include <array>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue_fixture.h"
#include "core/log.h"
#include "core/options.h"
#include "core/util.h"
#include "data/components.h"
#include "data/materials.h"
#include "persistence/tightsave.h"
#include "ship/world.h"
#include "testutil.h"
#include "world/asteroid.h"

namespace {

using Cell = std::array<uint16_t, 3>;
using Look = std::tuple<uint16_t, uint8_t, uint8_t>; // component, Rotation, Spin

// Catalogues held in memory: `materials` opaque materials of density 1000 and one component per id
// given, in that order (index 1 first); the asteroid's light emits, and the rock is found by its id.
class TinyCatalogues : public MemoryCatalogues {
  public:
    // The body runs after the base has built the tables. It only finds the lamp and the first rock
    // among the ids and records their indices.
    TinyCatalogues(int materials, const std::vector<uint16_t>& ids)
        : MemoryCatalogues(materials, ids, [](int) -> uint16_t { return 1000; }) {
        // Options are global, so the rock index is cleared first. A list without the first rock's
        // id then leaves 0 instead of the index of an earlier catalogue.
        QuorvaneOptions.RockComponentIndex = 0;
        for (size_t i = 0; i < ids.size(); i++) {
            // Vector positions count from 0 and catalogue indices from 1, so id 215 at position 3
            // of UsualIds becomes index 4.
            const int index = static_cast<int>(i + 1);
            if (ids[i] == AsteroidLightComponentId) MakeLamp(index, 200);
            if (ids[i] == RockComponentId) QuorvaneOptions.RockComponentIndex = static_cast<uint16_t>(index);
        }
    }
};

// The usual catalogue: six materials; plating, the lamp (index 2), a wire, the five rocks
// (indices 4 to 8) and one more.
const std::vector<uint16_t> UsualIds = {1, 10, 30, 215, 216, 217, 218, 219, 300};
// Both values follow from the order of UsualIds and must change with it. The tests compare them
// directly with the Component of placed blocks.
constexpr uint16_t LampIndex = 2, FirstRock = 4;

// Ties a ship's memory to a scope, so each pass of a seed loop starts with an empty ship and frees
// it even when an ASSERT returns early.
struct TestShip {
    TestShip() {
        InitializeShip(&ship, 0);
        InitializeShipMegaChunk(&ship);
    }
    ~TestShip() { FreeShip(&ship); }
    // A copy would hold the same pointers, and both destructors would then hand them to FreeShip.
    TestShip(const TestShip&) = delete;
    TestShip& operator=(const TestShip&) = delete;
    Ship* operator->() { return &ship; }
    Ship* get() { return &ship; }
    Ship ship{};
};

// Every present cell with its block.
std::map<Cell, Block> Cells(const Ship* ship) {
    // Blocks are copied by value, so the map stays as it was when the ship changes later. Looking
    // up an absent cell with [] inserts a zeroed block and raises size(), so callers check the
    // size or use count() where that matters.
    std::map<Cell, Block> cells;
    ForEachOccupiedCell(ship, [&cells](const Chunk& chunk, int i, int x, int y, int z) {
        cells[{static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(z)}] =
            chunk.Blocks[i];
    });
    return cells;
}

// These are the three values a growth step draws at random. Material is left out because it comes
// from the block passed in.
Look LookOf(const Block& b) {
    return {b.Component, b.Rotation, b.Spin};
}

// With equal sizes, finding every cell of a in b proves that the cell sets match, so one direction
// is enough. Kind and Temperature are not compared.
bool SameBlocks(const std::map<Cell, Block>& a, const std::map<Cell, Block>& b) {
    if (a.size() != b.size()) return false;
    for (const auto& [cell, block] : a) {
        auto other = b.find(cell);
        if (other == b.end() || LookOf(other->second) != LookOf(block) ||
            other->second.Material != block.Material)
            return false;
    }
    return true;
}

// One growth step's draws, taken from an independent generator: component, Rotation, Spin and
// the neighbour order.
struct BlobDraws {
    Look look;
    int order;
};

// Must make its four draws in the same order as PlaceAsteroidBlob, because one swapped or missing
// draw shifts every later value. The generator yields values strictly between 0 and 1, so the
// results are firstRock to firstRock + 4, Rotation 1 to 6, Spin 0 to 3 and order 0 to 5. With
// firstRock 4 and each draw 0.5 they are 6, 4, 2 and 3.
BlobDraws DrawBlob(dsfmt_t* rng, uint16_t firstRock) {
    BlobDraws d;
    uint16_t component =
        static_cast<uint16_t>(firstRock + static_cast<int>(5.0 * dsfmt_genrand_open_open(rng)));
    uint8_t rotation = static_cast<uint8_t>(static_cast<int>(6.0 * dsfmt_genrand_open_open(rng) + 1.0));
    uint8_t spin = static_cast<uint8_t>(static_cast<int>(4.0 * dsfmt_genrand_open_open(rng)));
    d.look = {component, rotation, spin};
    d.order = static_cast<int>(6.0 * dsfmt_genrand_open_open(rng));
    return d;
}

// The largest offset along one axis from the centre block: {5002, 4999, 5000} gives 2. The
// uint16_t coordinates are promoted to int before subtracting, so cells below 5000 do not wrap.
int Distance(const Cell& c) {
    return std::max({std::abs(c[0] - 5000), std::abs(c[1] - 5000), std::abs(c[2] - 5000)});
}

class AsteroidTest : public TempDirTest {
  protected:
    // Sets no catalogue, since the tests need different ones. Each builds its own TinyCatalogues
    // after the defaults are in place, as its constructor writes to the same options.
    void SetUp() override {
        TempDirTest::SetUp();
        InitErrorSystem();
        SetDefaultOptions(&QuorvaneOptions);
    }
};

TEST_F(AsteroidTest, BlobOfDepthTwoVisitsTheNeighboursInTheDrawnOrder) {
    TinyCatalogues tables(6, UsualIds);
    // The six orders, as offsets of the neighbours visited.
    const int orders[6][6][3] = {
        {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}},
        {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}, {0, 1, 0}, {0, -1, 0}},
        {{0, 1, 0}, {0, -1, 0}, {1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}},
        {{0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}},
        {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}},
        {{0, 0, 1}, {0, 0, -1}, {0, 1, 0}, {0, -1, 0}, {1, 0, 0}, {-1, 0, 0}},
    };
    // Gathers the order drawn for each seed, so that the final check proves the 40 seeds exercised
    // all six rows of the table.
    std::set<int> ordersSeen;
    for (uint32_t seed = 1; seed <= 40; seed++) {
        SCOPED_TRACE(seed);
        TestShip ship;
        // Two generators with one seed: the code under test consumes rng, while expected replays
        // the same sequence for the test's own prediction.
        dsfmt_t rng, expected;
        dsfmt_init_gen_rand(&rng, seed);
        dsfmt_init_gen_rand(&expected, seed);
        Block rock{};
        rock.Kind = KindIntact;
        rock.Material = AsteroidMaterialIndex;
        rock.Temperature = 800;
        PlaceAsteroidBlob(&rng, &rock, ship.get(), 2, 700, 800, 900);

        std::map<Cell, Block> cells = Cells(ship.get());
        ASSERT_EQ(cells.size(), 7u);
        // The centre takes the first four draws, and its order picks the row that the loop below
        // follows. Each neighbour then takes four draws too, including an order it has no depth
        // left to use.
        BlobDraws centre = DrawBlob(&expected, FirstRock);
        ordersSeen.insert(centre.order);
        EXPECT_EQ(LookOf(cells[{700, 800, 900}]), centre.look);
        for (const auto& offset : orders[centre.order]) {
            Cell cell = {static_cast<uint16_t>(700 + offset[0]), static_cast<uint16_t>(800 + offset[1]),
                         static_cast<uint16_t>(900 + offset[2])};
            // The replay advances once per pass, so a neighbour visited out of turn would be
            // compared with another one's draws and fail.
            EXPECT_EQ(LookOf(cells[cell]), DrawBlob(&expected, FirstRock).look)
                << offset[0] << " " << offset[1] << " " << offset[2];
            EXPECT_EQ(cells[cell].Material, AsteroidMaterialIndex);
            EXPECT_EQ(cells[cell].Kind, KindIntact);
            EXPECT_EQ(cells[cell].Temperature, 800);
        }
        // Nothing more was drawn.
        EXPECT_EQ(dsfmt_genrand_open_open(&rng), dsfmt_genrand_open_open(&expected));
    }
    EXPECT_EQ(ordersSeen.size(), 6u);
}

TEST_F(AsteroidTest, BlobSkipsNeighboursThatEarlierSiblingsFilled) {
    TinyCatalogues tables(6, UsualIds);
    for (uint32_t seed = 1; seed <= 10; seed++) {
        SCOPED_TRACE(seed);
        TestShip ship;
        dsfmt_t rng, expected;
        dsfmt_init_gen_rand(&rng, seed);
        dsfmt_init_gen_rand(&expected, seed);
        Block rock{};
        rock.Kind = KindIntact;
        rock.Material = AsteroidMaterialIndex;
        PlaceAsteroidBlob(&rng, &rock, ship.get(), 3, 5000, 5000, 5000);
        // Depth 3 fills the 25 cells within two steps of the centre, each exactly once: 25 growth
        // steps of four draws.
        std::map<Cell, Block> cells = Cells(ship.get());
        // One centre, 6 cells at one step and 18 at two steps. The six neighbours reach outwards
        // 30 times, but 12 of the 18 outer cells are reached from two sides, and the second visit
        // must neither place nor draw.
        EXPECT_EQ(cells.size(), 25u);
        for (const auto& [cell, block] : cells) {
            // Counts steps along the axes, unlike Distance: a cell offset by 1, 1 and 1 is three
            // steps away and must stay empty.
            EXPECT_LE(std::abs(cell[0] - 5000) + std::abs(cell[1] - 5000) + std::abs(cell[2] - 5000), 2);
        }
        for (int i = 0; i < 100; i++)
            dsfmt_genrand_open_open(&expected);
        EXPECT_EQ(dsfmt_genrand_open_open(&rng), dsfmt_genrand_open_open(&expected));
    }
    // Depth 0 places and draws nothing.
    TestShip ship;
    dsfmt_t rng, expected;
    dsfmt_init_gen_rand(&rng, 7);
    dsfmt_init_gen_rand(&expected, 7);
    Block rock{};
    PlaceAsteroidBlob(&rng, &rock, ship.get(), 0, 5000, 5000, 5000);
    EXPECT_TRUE(Cells(ship.get()).empty());
    EXPECT_EQ(dsfmt_genrand_open_open(&rng), dsfmt_genrand_open_open(&expected));
}

TEST_F(AsteroidTest, SizeOneIsTheLightWithSingleRockLumpsAroundIt) {
    TinyCatalogues tables(6, UsualIds);
    // 1700000000 has the magnitude of a time in seconds, and 4000000000 does not fit a signed
    // 32-bit integer.
    for (uint32_t seed : {1u, 2u, 3u, 1700000000u, 4000000000u}) {
        SCOPED_TRACE(seed);
        TestShip ship;
        ShipStatistics* stats = GenerateAsteroidSeeded(seed, 1, ship.get(), 0, 0, -60000);
        ASSERT_NE(stats, nullptr);
        EXPECT_EQ(ship->Statistics, stats);

        // The draws: one unused value, the main body's one growth step, then per pass a lump count
        // and per lump u, a, b and one growth step (every lump of a size-1 asteroid has depth 1).
        dsfmt_t expected;
        dsfmt_init_gen_rand(&expected, seed);
        dsfmt_genrand_open_open(&expected);
        // The result is dropped because the centre ends up holding the lamp, but the draws must
        // still be consumed to stay in step.
        DrawBlob(&expected, FirstRock);
        std::set<Look> lumpLooks;
        Look lastLump{};
        int lumps = 0;
        // Eight passes of 1 to 10 lumps each give the bounds of 8 and 80 asserted below.
        for (int d = 3; d <= 10; d++) {
            int count = static_cast<int>(10.0 * dsfmt_genrand_open_open(&expected) + 1.0);
            for (int i = 0; i < count; i++) {
                double u = dsfmt_genrand_open_open(&expected);
                dsfmt_genrand_open_open(&expected);
                dsfmt_genrand_open_open(&expected);
                // Confirms the depth of 1 that the replay relies on: u is below 1 and d at least
                // 3, so the sum stays below 1.67. With u = 0.9 and d = 3 it is 1.6, cut to 1. A
                // deeper lump would draw more than one growth step.
                ASSERT_EQ(static_cast<int>(u * (2.0f / static_cast<float>(d)) + 1.0f), 1);
                lastLump = DrawBlob(&expected, FirstRock).look;
                lumpLooks.insert(lastLump);
                lumps++;
            }
        }
        ASSERT_GE(lumps, 8);
        ASSERT_LE(lumps, 80);

        std::map<Cell, Block> cells = Cells(ship.get());
        ASSERT_TRUE(cells.count({5000, 5000, 5000}));
        const Block& centre = cells[{5000, 5000, 5000}];
        EXPECT_EQ(centre.Component, LampIndex);
        EXPECT_EQ(centre.Material, AsteroidMaterialIndex);
        EXPECT_EQ(centre.Rotation, 2);
        EXPECT_EQ(centre.Spin, 1);
        EXPECT_EQ(centre.Kind, KindIntact);
        EXPECT_EQ(centre.Temperature, 800);
        EXPECT_GE(cells.size(), 2u);
        // Lumps may end on the same cell, so their number plus the centre is only an upper limit.
        EXPECT_LE(cells.size(), static_cast<size_t>(lumps) + 1);
        bool lastLumpFound = false;
        for (const auto& [cell, block] : cells) {
            if (cell == Cell{5000, 5000, 5000}) continue;
            SCOPED_TRACE(testing::Message() << cell[0] << " " << cell[1] << " " << cell[2]);
            // A lump lies where its ray first met a block, or at the ray's end two blocks out.
            EXPECT_LE(Distance(cell), 2);
            // The replay does not work out where a lump lands, so a block is only required to
            // carry one of the drawn looks.
            EXPECT_TRUE(lumpLooks.count(LookOf(block)));
            EXPECT_EQ(block.Material, AsteroidMaterialIndex);
            // An earlier lump's look need not survive to the end, but the last one's must.
            lastLumpFound = lastLumpFound || LookOf(block) == lastLump;
        }
        EXPECT_TRUE(lastLumpFound) << "nothing places a block after the last lump";
        EXPECT_EQ(stats->BlockCount, cells.size());
    }
}

TEST_F(AsteroidTest, GenerationSetsTheShipUpForPlay) {
    TinyCatalogues tables(6, UsualIds);
    TestShip ship;
    // Cleared so that the check after the call can only pass if generation sets the flag itself.
    QuorvaneOptions.AsteroidFlag = 0;
    ShipStatistics* stats = GenerateAsteroidSeeded(99, 1, ship.get(), 1234567, -7654321, 42);
    ASSERT_NE(stats, nullptr);
    EXPECT_EQ(QuorvaneOptions.AsteroidFlag, 1);
    // Block 5000 lands on the given point, up to single-precision rounding.
    EXPECT_EQ(ship->PositionX, static_cast<int64_t>(1234567.0f - 50000000.0f));
    // The subtraction is done in float on purpose, since floats of this size are 4 apart: the
    // exact -57654321 becomes -57654320. Integer arithmetic here would miss the stored value by
    // one.
    EXPECT_EQ(ship->PositionY, static_cast<int64_t>(-7654321.0f - 50000000.0f));
    EXPECT_EQ(ship->PositionZ, static_cast<int64_t>(42.0f - 50000000.0f));
    ASSERT_NE(ship->ExtraData, nullptr);
    EXPECT_EQ(ship->ExtraData[0], 0);
    for (const auto& [cell, block] : Cells(ship.get())) {
        Block* b;
        GraphicBlock* g;
        ASSERT_TRUE(ReturnBlocks(cell[0], cell[1], cell[2], &b, &g, ship.get()));
        EXPECT_NE(g->VisFlags & VisMask, VisUnknown);
        // The centre light is cast; the rock blocks are placed in darkness, so only the light's
        // own cast reaches them.
        ASSERT_GE(g->LightCount, 1);
        // A light's X is the offset from the lit cell to the lamp, so a block at x = 4999 holds 1.
        // The assertion before it guards the read of Lights[0].
        EXPECT_EQ(g->Lights[0].X, 5000 - cell[0]);
        EXPECT_EQ(g->Lights[0].Red, 200);
    }
    EXPECT_EQ(stats->MinX <= 5000 && 5000 <= stats->MaxX, true);
}

TEST_F(AsteroidTest, EqualSeedsGiveEqualAsteroids) {
    TinyCatalogues tables(6, UsualIds);
    for (int size : {1, 3}) {
        SCOPED_TRACE(size);
        TestShip a, b, c;
        GenerateAsteroidSeeded(5, size, a.get(), 0, 0, 0);
        GenerateAsteroidSeeded(5, size, b.get(), 0, 0, 0);
        GenerateAsteroidSeeded(6, size, c.get(), 0, 0, 0);
        EXPECT_TRUE(SameBlocks(Cells(a.get()), Cells(b.get())));
        EXPECT_FALSE(SameBlocks(Cells(a.get()), Cells(c.get())));
    }
    // The generator is seeded with the time in seconds: two generations in the same second agree.
    bool sameSecond = false;
    // The clock may tick between the two generations, so up to five attempts are made to fit both
    // into one second.
    for (int attempt = 0; attempt < 5 && !sameSecond; attempt++) {
        TestShip a, b;
        time_t before = time(nullptr);
        GenerateAsteroidInner(1, a.get(), 0, 0, 0);
        GenerateAsteroidInner(1, b.get(), 0, 0, 0);
        // The clock is read again only after both runs. If it still equals before, both were
        // seeded with that value, which the explicit seed below then reproduces.
        sameSecond = time(nullptr) == before;
        if (sameSecond) {
            EXPECT_TRUE(SameBlocks(Cells(a.get()), Cells(b.get())));
            TestShip seeded;
            GenerateAsteroidSeeded(static_cast<uint32_t>(before), 1, seeded.get(), 0, 0, 0);
            EXPECT_TRUE(SameBlocks(Cells(a.get()), Cells(seeded.get())));
        }
    }
    EXPECT_TRUE(sameSecond);
}

TEST_F(AsteroidTest, LargerSizesGrowABodyOfRockWithLumps) {
    TinyCatalogues tables(6, UsualIds);
    for (int size : {2, 4, 8}) {
        SCOPED_TRACE(size);
        TestShip ship;
        ShipStatistics* stats = GenerateAsteroidSeeded(11, size, ship.get(), 0, 0, 0);
        ASSERT_NE(stats, nullptr);
        std::map<Cell, Block> cells = Cells(ship.get());
        // The centre and its six neighbours always belong to the body; no light above size 1.
        const int cross[7][3] = {{0, 0, 0},  {1, 0, 0}, {-1, 0, 0}, {0, 1, 0},
                                 {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
        for (const auto& o : cross) {
            EXPECT_TRUE(cells.count({static_cast<uint16_t>(5000 + o[0]), static_cast<uint16_t>(5000 + o[1]),
                                     static_cast<uint16_t>(5000 + o[2])}));
        }
        // An upper limit for the offset on one axis: size 2 gives 4 + 2 + 1 = 7 and size 8 gives
        // 16 + 6 + 1 = 23. The cast cuts the middle term, 6.93 for size 8, to a whole number.
        int reach = 2 * size + static_cast<int>(2.0 * size / 3.0 + std::max(0.2 * size, 1.0)) + 1;
        for (const auto& [cell, block] : cells) {
            // The lamp has index 2, below FirstRock, so this range also proves that no light was
            // placed.
            EXPECT_GE(block.Component, FirstRock);
            EXPECT_LT(block.Component, FirstRock + 5);
            EXPECT_GE(block.Rotation, 1);
            EXPECT_LE(block.Rotation, 6);
            EXPECT_LE(Distance(cell), reach);
        }
        EXPECT_EQ(stats->BlockCount, cells.size());
        EXPECT_GT(cells.size(), 7u);
        // The generated ship survives a save and a load unchanged.
        ASSERT_EQ(QuorvaneShipSaveTightInternal("rock.sts", ship.get()), 1);
        TestShip loaded;
        ASSERT_EQ(QuorvaneShipLoadTight(loaded.get(), "rock.sts", 1, 0), 1);
        EXPECT_TRUE(SameBlocks(Cells(loaded.get()), cells));
    }
}

TEST_F(AsteroidTest, CataloguesWithoutRockPlaceOnlyWhatTheyDescribe) {
    const std::string lacking =
        "*ERR: Unable to generate asteroid rock: the catalogues lack material 5 or the five "
        "rock components from id 215 \n";
    // One catalogue and what must come of it. The forced index 3 points at the wire in UsualIds,
    // and the cut-off list has only four of the five rocks. The blocks value is ignored where
    // error is false, because the number of rock cells then depends on the draws.
    struct Case {
        const char* what;
        int materials;
        std::vector<uint16_t> ids;
        int rockIndex; // forced RockComponentIndex, -1 to keep what the table gives
        bool error;
        size_t blocks; // exact, for the cases without rock
        bool lightAtCentre;
    } cases[] = {
        {"four materials", 4, UsualIds, -1, true, 0, false},
        {"no rock", 6, {1, 10, 30, 300}, -1, true, 1, true},
        {"rocks cut off by the table's end", 6, {1, 10, 215, 216, 217, 218}, -1, true, 1, true},
        {"rock index pointing elsewhere", 6, UsualIds, 3, true, 1, true},
        {"rock index past the table", 6, UsualIds, 1000, true, 1, true},
        {"no light", 6, {1, 30, 215, 216, 217, 218, 219}, -1, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts the log afresh, so a message from an earlier case cannot satisfy or spoil this
        // case's search.
        InitErrorSystem();
        TinyCatalogues tables(c.materials, c.ids);
        // Has to follow the construction of the tables, whose constructor sets the index itself.
        if (c.rockIndex >= 0) QuorvaneOptions.RockComponentIndex = static_cast<uint16_t>(c.rockIndex);
        TestShip ship;
        ShipStatistics* stats = GenerateAsteroidSeeded(3, 1, ship.get(), 0, 0, 0);
        ASSERT_NE(stats, nullptr);
        EXPECT_EQ(ReadFile("errors.txt").find(lacking) != std::string::npos, c.error);
        std::map<Cell, Block> cells = Cells(ship.get());
        if (c.error) {
            EXPECT_EQ(cells.size(), c.blocks);
        }
        // The count comes first because [] on an empty centre would insert a cell and upset the
        // BlockCount comparison below. Index 2 is the lamp in each list that has id 10; in the
        // list without it, index 2 is the wire.
        const bool lit = cells.count({5000, 5000, 5000}) && cells[{5000, 5000, 5000}].Component == 2;
        EXPECT_EQ(lit, c.lightAtCentre);
        for (const auto& [cell, block] : cells) {
            EXPECT_LT(block.Material, QuorvaneOptions.MaterialCount);
            EXPECT_LT(block.Component, QuorvaneOptions.ComponentCount);
        }
        EXPECT_EQ(stats->BlockCount, cells.size());
    }
    // Without any catalogue at all nothing is placed.
    InitErrorSystem();
    // The last TinyCatalogues ended with its loop pass, so this ship is generated with no tables
    // in place.
    TestShip ship;
    ASSERT_NE(GenerateAsteroidSeeded(3, 1, ship.get(), 0, 0, 0), nullptr);
    EXPECT_TRUE(Cells(ship.get()).empty());
    // A size below 1 is refused.
    EXPECT_EQ(GenerateAsteroidSeeded(3, 0, ship.get(), 0, 0, 0), nullptr);
    EXPECT_NE(ReadFile("errors.txt").find("*ERR: Asteroid size must be at least 1 \n"), std::string::npos);
}

} // namespace
