// Lighting: the light cube and the 16-block radius, light lists under placing and removing
// blocks, the 12-entry limit, the result codes, the whole-ship passes and ExperimentalLight.
#include <malloc.h>

#include <algorithm>
#include <map>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "ship/lighting.h"
#include "ship/put.h"
#include "ship/tables.h"
#include "ship_fixture.h"

using namespace ship_test;

namespace {

class LightingTest : public ShipFixture {
  protected:
    static constexpr uint16_t C = 100; // the lamp's cell on every axis

    std::vector<Light> LightsAt(uint16_t x, uint16_t y, uint16_t z) {
        GraphicBlock* g = GraphicAt(x, y, z);
        if (!g) return {};
        return std::vector<Light>(g->Lights, g->Lights + g->LightCount);
    }
    void Plate(int x, int y, int z) {
        ASSERT_EQ(ShipPutInDarkness(MakeBlock(MatSteel, CompPlating), static_cast<uint16_t>(x),
                                    static_cast<uint16_t>(y), static_cast<uint16_t>(z), &ship_),
                  1);
    }
    // Every light entry of the ship, per cell, sorted, for comparing two ways of lighting it.
    using Entry = std::tuple<int, int, int, int, int, int, int>;
    std::map<std::tuple<int, int, int>, std::vector<Entry>>
    AllLights(const std::vector<std::array<int, 3>>& cells) {
        std::map<std::tuple<int, int, int>, std::vector<Entry>> all;
        for (const auto& c : cells) {
            auto& list = all[{c[0], c[1], c[2]}];
            for (const Light& l : LightsAt(static_cast<uint16_t>(c[0]), static_cast<uint16_t>(c[1]),
                                           static_cast<uint16_t>(c[2])))
                list.emplace_back(l.X, l.Y, l.Z, l.Red, l.Green, l.Blue, l.Passes);
            std::sort(list.begin(), list.end());
        }
        return all;
    }
};

// Offsets from the lamp to a cell, and whether the lamp's cast reaches it.
struct ReachCase {
    int dx, dy, dz;
    bool lit;
};
const ReachCase ReachCases[] = {
    {1, 0, 0, true},    {-15, 0, 0, true},  {15, 0, 0, true}, {0, 0, -15, true},
    {15, 5, 0, true},   // distance 15.81
    {-13, 0, 9, true},  // distance 15.81
    {15, 6, 0, false},  // distance 16.16
    {-16, 0, 0, false}, // inside the cube, distance exactly 16
    {16, 0, 0, false},  // outside the cube
    {0, 16, 0, false},  {0, -16, 0, false}, {9, 9, 9, true},  {10, 10, 10, false},
};

TEST_F(LightingTest, ALampLightsEveryOccupiedCellWithinTheRadius) {
    for (const ReachCase& c : ReachCases)
        Plate(C + c.dx, C + c.dy, C + c.dz);
    ASSERT_EQ(ShipPutNoNetwork(MakeBlock(MatSteel, CompLamp), C, C, C, &ship_), 1);
    std::vector<Light> own = LightsAt(C, C, C);
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0].X, 0);
    EXPECT_EQ(own[0].Y, 0);
    EXPECT_EQ(own[0].Z, 0);
    EXPECT_EQ(own[0].Red, 200);
    for (const ReachCase& c : ReachCases) {
        std::vector<Light> lights = LightsAt(C + c.dx, C + c.dy, C + c.dz);
        ASSERT_EQ(lights.size(), c.lit ? 1u : 0u) << c.dx << " " << c.dy << " " << c.dz;
        if (!c.lit) continue;
        EXPECT_EQ(lights[0].X, -c.dx); // the offset points from the lit cell to the source
        EXPECT_EQ(lights[0].Y, -c.dy);
        EXPECT_EQ(lights[0].Z, -c.dz);
        EXPECT_EQ(lights[0].Red, 200);
        EXPECT_EQ(lights[0].Green, 150);
        EXPECT_EQ(lights[0].Blue, 100);
        EXPECT_EQ(lights[0].Passes, 0);
    }
}

TEST_F(LightingTest, APlacedBlockGathersTheLightOfTheLampsAroundIt) {
    ASSERT_EQ(ShipPutNoNetwork(MakeBlock(MatSteel, CompLamp), C, C, C, &ship_), 1);
    for (const ReachCase& c : ReachCases) {
        uint16_t x = static_cast<uint16_t>(C + c.dx), y = static_cast<uint16_t>(C + c.dy),
                 z = static_cast<uint16_t>(C + c.dz);
        ASSERT_EQ(ShipPutNoNetwork(MakeBlock(MatSteel, CompPlating), x, y, z, &ship_), 1);
        std::vector<Light> lights = LightsAt(x, y, z);
        ASSERT_EQ(lights.size(), c.lit ? 1u : 0u) << c.dx << " " << c.dy << " " << c.dz;
        if (c.lit) {
            EXPECT_EQ(std::make_tuple(lights[0].X, lights[0].Y, lights[0].Z, lights[0].Blue),
                      std::make_tuple(int8_t(-c.dx), int8_t(-c.dy), int8_t(-c.dz), uint8_t(100)));
        }
    }
    // Placing again over a lit block gives it a fresh list, not a second entry.
    ASSERT_EQ(ShipPutNoNetwork(MakeBlock(MatSteel, CompRod), C + 1, C, C, &ship_), 1);
    EXPECT_EQ(LightsAt(C + 1, C, C).size(), 1u);
}

TEST_F(LightingTest, RemovingOrReplacingALampTakesItsLightOffItsCube) {
    for (const ReachCase& c : ReachCases)
        Plate(C + c.dx, C + c.dy, C + c.dz);
    ASSERT_EQ(ShipPutNoNetwork(MakeBlock(MatSteel, CompLamp), C, C, C, &ship_), 1);
    ASSERT_EQ(ShipDelNoNetwork(C, C, C, &ship_), 1);
    for (const ReachCase& c : ReachCases)
        EXPECT_TRUE(LightsAt(C + c.dx, C + c.dy, C + c.dz).empty()) << c.dx;

    ASSERT_EQ(ShipPutNoNetwork(MakeBlock(MatSteel, CompLamp), C, C, C, &ship_), 1);
    ASSERT_EQ(ShipPutNoNetwork(MakeBlock(MatSteel, CompLampBlue), C, C, C, &ship_), 1); // lamp over lamp
    std::vector<Light> lights = LightsAt(C + 1, C, C);
    ASSERT_EQ(lights.size(), 1u);
    EXPECT_EQ(lights[0].Blue, 250);
    ASSERT_EQ(ShipPutNoNetwork(MakeBlock(MatSteel, CompPlating), C, C, C, &ship_), 1); // plain over lamp
    EXPECT_TRUE(LightsAt(C + 1, C, C).empty());
    EXPECT_TRUE(LightsAt(C, C, C).empty());
}

TEST_F(LightingTest, RemovingOneOfTwoLampsLeavesTheOther) {
    Plate(C, C, C);      // lit by both lamps
    Plate(C - 20, C, C); // lit by the far lamp only
    ASSERT_EQ(ShipPutNoNetwork(MakeBlock(MatSteel, CompLamp), C + 3, C, C, &ship_), 1);
    ASSERT_EQ(ShipPutNoNetwork(MakeBlock(MatSteel, CompLampBlue), C - 6, C, C, &ship_), 1);
    ASSERT_EQ(ShipPutNoNetwork(MakeBlock(MatSteel, CompLamp), C - 30, C, C, &ship_), 1); // never reaches C
    ASSERT_EQ(LightsAt(C, C, C).size(), 2u);
    ASSERT_EQ(ShipDelNoNetwork(C + 3, C, C, &ship_), 1);
    std::vector<Light> left = LightsAt(C, C, C);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].X, -6);
    EXPECT_EQ(left[0].Blue, 250);
    ASSERT_EQ(ShipDelNoNetwork(C - 30, C, C, &ship_), 1);
    EXPECT_EQ(LightsAt(C, C, C).size(), 1u); // untouched by the lamp that never lit it
    left = LightsAt(C - 20, C, C);
    ASSERT_EQ(left.size(), 1u); // still lit by the blue lamp, 14 away
    EXPECT_EQ(left[0].X, 14);
}

TEST_F(LightingTest, AFullListReplacesTheFirstFartherEntryOrTheLast) {
    struct Case {
        std::vector<int> distances; // the 12 entries, as offsets along x
        int added;                  // the 13th, as an offset along y
        int slot;                   // the entry it replaces
    } cases[] = {
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 5, 5},   {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 0, 0},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 13, 11}, // farther than all: the last
        {{3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}, 3, 11},     // equal distances do not count as farther
        {{9, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 2, 0},      {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 14}, 2, 11},
    };
    for (const Case& c : cases) {
        ShipPutInDarkness(MakeBlock(MatSteel, CompPlating), C, C, C, &ship_);
        GraphicBlock* g = GraphicAt(C, C, C);
        free(g->Lights);
        g->Lights = nullptr;
        g->LightCount = 0;
        for (int i = 0; i < 12; i++)
            ASSERT_EQ(AddLight(Light{int8_t(c.distances[i]), 0, 0, uint8_t(i), 0, 0, 0}, C, C, C, &ship_),
                      LightDone);
        ASSERT_EQ(AddLight(Light{0, int8_t(c.added), 0, 99, 0, 0, 0}, C, C, C, &ship_), LightDone);
        std::vector<Light> lights = LightsAt(C, C, C);
        ASSERT_EQ(lights.size(), 12u);
        for (int i = 0; i < 12; i++) {
            if (i == c.slot) {
                EXPECT_EQ(lights[i].Red, 99) << c.added;
                EXPECT_EQ(lights[i].Y, c.added);
            } else {
                EXPECT_EQ(lights[i].Red, i) << "slot " << i << " for " << c.added;
            }
        }
    }
}

TEST_F(LightingTest, AddAndDeleteReportEveryMissingLevel) {
    struct Case {
        const char* what;
        uint16_t x, y, z;
        uint8_t add;
    } cases[] = {
        {"no SuperChunk array", 7000, 7000, 7000, 1}, {"no Chunk array", 5500, 5000, 5000, 2},
        {"no Block array", 5050, 5000, 5000, 3},      {"empty cell", 5001, 5000, 5000, 4},
        {"occupied", 5000, 5000, 5000, LightDone},
    };
    Plate(5000, 5000, 5000);
    for (const Case& c : cases) {
        EXPECT_EQ(AddLight(Light{1, 2, 3, 10, 20, 30, 0}, c.x, c.y, c.z, &ship_), c.add) << c.what;
        EXPECT_EQ(DelLight(1, 2, 3, c.x, c.y, c.z, &ship_), c.add) << c.what;
    }
    EXPECT_EQ(DelLight(1, 2, 3, 5000, 5000, 5000, &ship_), LightNotFound); // removed above
    Ship bare{};
    InitializeShip(&bare, 1);
    EXPECT_EQ(AddLight(Light{}, 5, 5, 5, &bare), 1); // a ship without a tree at all
    testing::internal::CaptureStdout();
    EXPECT_EQ(AddLight(Light{}, 10000, 0, 0, &ship_), LightOutOfBounds);
    EXPECT_EQ(DelLight(0, 0, 0, 0, 10000, 0, &ship_), LightOutOfBounds);
    std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("10000 0 0 :"), std::string::npos);
    EXPECT_NE(Log().find("Block Light attempt outside bounds"), std::string::npos);

    // A chunk with Blocks but no slab table, and one whose table lacks the cell's slab.
    Chunk& chunk = ship_.MegaChunks[555].SuperChunks[0].Chunks[0];
    GraphicBlock** slabs = chunk.GraphicSlabs;
    chunk.GraphicSlabs = nullptr;
    EXPECT_EQ(AddLight(Light{}, 5000, 5000, 5000, &ship_), 0);
    EXPECT_NE(Log().find("Unallocated graphicblock"), std::string::npos);
    chunk.GraphicSlabs = slabs;
    GraphicBlock* slab = slabs[0];
    slabs[0] = nullptr;
    const size_t logged = Log().size();
    EXPECT_EQ(AddLight(Light{}, 5000, 5000, 5000, &ship_), 0);
    EXPECT_NE(Log().find("Unallocated graphicblock", logged), std::string::npos);
    slabs[0] = slab;
}

TEST_F(LightingTest, ListChangesMarkTheCacheStale) {
    Plate(C, C, C);
    GraphicBlock* g = GraphicAt(C, C, C);
    g->LargeColor[0] = 77;
    EXPECT_EQ(DelLight(0, 0, 1, C, C, C, &ship_), LightNotFound); // no entries: colour recomputed
    EXPECT_EQ(g->LargeColor[0], 0);
    EXPECT_EQ(g->VisFlags & CacheStaleBit, 0); // no cache to mark
    EnsureCaches(*g)->CacheNormal.Positions = static_cast<uint8_t*>(calloc(6, 1));
    EXPECT_EQ(AddLight(Light{0, 0, 1, 5, 5, 5, 0}, C, C, C, &ship_), LightDone);
    EXPECT_NE(g->VisFlags & CacheStaleBit, 0);
    g->VisFlags = 0;
    EXPECT_EQ(DelLight(0, 0, 2, C, C, C, &ship_), LightNotFound); // no match: nothing changes
    EXPECT_EQ(g->VisFlags & CacheStaleBit, 0);
    EXPECT_EQ(DelLight(0, 0, 1, C, C, C, &ship_), LightDone);
    EXPECT_NE(g->VisFlags & CacheStaleBit, 0);
    EXPECT_EQ(g->LightCount, 0);
    EXPECT_EQ(g->Lights, nullptr);
}

TEST_F(LightingTest, RelightingTheWholeShipGivesWhatPlacementsGave) {
    // Lamps and blocks placed, replaced and removed in a mixed order, then the whole ship relit.
    std::vector<std::array<int, 3>> cells;
    uint32_t seed = 12345;
    auto next = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
    };
    for (int i = 0; i < 400; i++) {
        std::array<int, 3> c{200 + next(40), 200 + next(12), 200 + next(12)};
        cells.push_back(c);
        // Ten lamps at most, so that no cell holds more than 12 entries and both ways keep all.
        int what = i % 40 == 0 ? next(2) : 2 + next(10);
        uint16_t component = what == 0 ? CompLamp : what == 1 ? CompLampBlue : CompPlating;
        if (what == 2)
            ShipDelNoNetwork(uint16_t(c[0]), uint16_t(c[1]), uint16_t(c[2]), &ship_);
        else
            ASSERT_EQ(ShipPutNoNetwork(MakeBlock(MatSteel, component), uint16_t(c[0]), uint16_t(c[1]),
                                       uint16_t(c[2]), &ship_),
                      1);
    }
    auto placed = AllLights(cells);
    EXPECT_EQ(EmptyShipLighting(&ship_), 1);
    for (const auto& c : cells) {
        GraphicBlock* g = GraphicAt(uint16_t(c[0]), uint16_t(c[1]), uint16_t(c[2]));
        if (!g) continue;
        EXPECT_EQ(g->LightCount, 0);
        EXPECT_EQ(g->Lights, nullptr);
    }
    EXPECT_EQ(FillShipLighting(&ship_), 1);
    auto relit = AllLights(cells);
    int lit = 0;
    for (const auto& [cell, list] : relit)
        lit += !list.empty();
    EXPECT_GT(lit, 100);
    EXPECT_EQ(placed, relit);
}

TEST_F(LightingTest, RelightingSizesTheListsAheadAndGivesWhatCastingLampByLampGives) {
    // A slab of plating with sixteen lamps, so that inner cells receive more than twelve entries
    // and the full-list rule decides; a block within reach of four lamps already holds an entry
    // before the pass, and one block lies out of every lamp's reach.
    for (int z = 0; z < 3; z++)
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++) {
                const bool lamp = z == 1 && x % 2 == 0 && y % 2 == 0;
                ASSERT_EQ(ShipPutInDarkness(MakeBlock(MatSteel, lamp ? CompLamp : CompPlating),
                                            uint16_t(C + x), uint16_t(C + y), uint16_t(C + z), &ship_),
                          1);
            }
    Plate(C + 20, C, C);
    Plate(C + 40, C, C);
    // Every cell's list in list order.
    auto lists = [this] {
        std::map<std::tuple<int, int, int>, std::vector<Entry>> all;
        ForEachOccupiedCell(&ship_, [&](Chunk& chunk, int i, int x, int y, int z) {
            const GraphicBlock& g = *::GraphicAt(chunk, i);
            auto& list = all[{x, y, z}];
            for (int k = 0; k < g.LightCount; k++) {
                const Light& l = g.Lights[k];
                list.emplace_back(l.X, l.Y, l.Z, l.Red, l.Green, l.Blue, l.Passes);
            }
            // A list is either absent or holds its entries, with room for them.
            if (g.Lights) {
                EXPECT_GT(g.LightCount, 0) << x << " " << y << " " << z;
                EXPECT_GE(malloc_usable_size(g.Lights), g.LightCount * sizeof(Light));
            }
        });
        return all;
    };
    auto relight = [this](bool wholeShip) {
        EmptyShipLighting(&ship_);
        ASSERT_EQ(AddLight(Light{3, 0, 0, 7, 7, 7, 0}, C + 20, C, C, &ship_), LightDone);
        if (wholeShip) {
            EXPECT_EQ(FillShipLighting(&ship_), 1);
            return;
        }
        ForEachOccupiedCell(&ship_, [this](Chunk& chunk, int i, int x, int y, int z) {
            const Block& b = chunk.Blocks[i];
            if (!BlockEmitsLight(b)) return;
            const Component& comp = ComponentsArray[b.Component];
            LightCast(uint16_t(x), uint16_t(y), uint16_t(z), comp.lightRed, comp.lightGreen, comp.lightBlue,
                      &ship_);
        });
    };
    relight(false);
    const auto castOneByOne = lists();
    relight(true);
    const auto wholeShip = lists();
    EXPECT_EQ(castOneByOne, wholeShip);
    EXPECT_EQ(wholeShip.at({C + 3, C + 3, C + 1}).size(), size_t(MaxLightsPerBlock));
    EXPECT_EQ(wholeShip.at({C + 20, C, C}).size(), 5u);
    EXPECT_EQ(wholeShip.at({C + 20, C, C}).front(), Entry(3, 0, 0, 7, 7, 7, 0));
    EXPECT_TRUE(wholeShip.at({C + 40, C, C}).empty());
    EXPECT_EQ(GraphicAt(C + 40, C, C)->Lights, nullptr);
}

TEST_F(LightingTest, BlocksTheTablesDoNotDescribeEmitNoLight) {
    Plate(C + 2, C, C);
    const Block lamps[] = {
        MakeBlock(MatSteel, CompLamp, 0, 0),                           // facing outside 1..6
        MakeBlock(MatSteel, CompLamp, 7, 0), MakeBlock(200, CompLamp), // material outside the table
        MakeBlock(MatSteel, 4000),                                     // component outside the table
        MakeBlock(MatSteel, CompCount),                                // the terminator
    };
    for (const Block& lamp : lamps) {
        ASSERT_EQ(ShipPutNoNetwork(lamp, C, C, C, &ship_), 1);
        EXPECT_TRUE(LightsAt(C + 2, C, C).empty()) << lamp.Material << " " << lamp.Component;
        EXPECT_TRUE(LightsAt(C, C, C).empty());
        EXPECT_EQ(FillShipLighting(&ship_), 1);
        EXPECT_TRUE(LightsAt(C + 2, C, C).empty());
        ASSERT_EQ(ShipPutNoNetwork(MakeBlock(MatSteel, CompPlating), C, C + 1, C, &ship_),
                  1); // gathers nothing
        EXPECT_TRUE(LightsAt(C, C + 1, C).empty());
        EXPECT_EQ(BlockAt(C, C, C)->Component, lamp.Component); // stored as given
        EXPECT_EQ(BlockAt(C, C, C)->Rotation, lamp.Rotation);
    }
    // Such a block still receives the light of a real lamp, and its removal leaves that lamp's
    // light on the cells around.
    ASSERT_EQ(ShipPutNoNetwork(MakeBlock(MatSteel, CompLamp), C + 1, C, C, &ship_), 1);
    EXPECT_EQ(LightsAt(C, C, C).size(), 1u);
    ASSERT_EQ(ShipDelNoNetwork(C, C, C, &ship_), 1);
    EXPECT_EQ(LightsAt(C + 2, C, C).size(), 1u);
}

class ExperimentalLightTest : public LightingTest {
  protected:
    void SetUp() override {
        LightingTest::SetUp();
        QuorvaneOptions.ExperimentalLight = 1;
    }
    int Passes(int x) {
        std::vector<Light> l = LightsAt(uint16_t(x), C, C);
        return l.empty() ? -1 : l[0].Passes;
    }
};

TEST_F(ExperimentalLightTest, LightPassesUpToFiveBlocks) {
    // A row of plating from the lamp at C along +x: cell C + k has k - 1 blocks between it and
    // the lamp.
    for (int k = 1; k <= 8; k++)
        Plate(C + k, C, C);
    ASSERT_EQ(ShipPutNoNetwork(MakeBlock(MatSteel, CompLamp), C, C, C, &ship_), 1);
    const int expected[9] = {0, 0, 1, 2, 3, 4, 5, -1, -1};
    for (int k = 0; k <= 8; k++)
        EXPECT_EQ(Passes(C + k), expected[k]) << k;

    // Removing a block between casts the lamp again through the emptied cell.
    ASSERT_EQ(ShipDelNoNetwork(C + 3, C, C, &ship_), 1);
    const int after[9] = {0, 0, 1, -1, 2, 3, 4, 5, -1};
    for (int k = 0; k <= 8; k++)
        EXPECT_EQ(Passes(C + k), after[k]) << k;

    // Placing it again casts the lamp again with the block in place.
    ASSERT_EQ(ShipPutNoNetwork(MakeBlock(MatSteel, CompPlating), C + 3, C, C, &ship_), 1);
    for (int k = 0; k <= 8; k++)
        EXPECT_EQ(Passes(C + k), expected[k]) << k;
    EXPECT_EQ(LightsAt(C + 3, C, C).size(), 1u); // one entry, not one per cast
    EXPECT_EQ(LightsAt(C, C, C).size(), 1u);     // the lamp keeps one entry of its own
}

TEST_F(ExperimentalLightTest, EmptyCellsOnTheWayCostNothing) {
    Plate(C + 2, C, C);
    Plate(C + 5, C, C);
    Plate(C + 9, C, C);
    ASSERT_EQ(ShipPutNoNetwork(MakeBlock(MatSteel, CompLamp), C, C, C, &ship_), 1);
    EXPECT_EQ(Passes(C + 2), 0);
    EXPECT_EQ(Passes(C + 5), 1);
    EXPECT_EQ(Passes(C + 9), 2);
    // A diagonal cell behind nothing is lit directly.
    Plate(C + 4, C + 3, C);
    ASSERT_EQ(ShipDelNoNetwork(C, C, C, &ship_), 1);
    ASSERT_EQ(ShipPutNoNetwork(MakeBlock(MatSteel, CompLamp), C, C, C, &ship_), 1);
    std::vector<Light> l = LightsAt(C + 4, C + 3, C);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].Passes, 0);
}

} // namespace
