// Ship statistics (count, mass, bounds, size, centre, the removal at (0, 0, 0)) and the block dump
// with each of its messages, on small fixture ships and the tiny in-memory catalogue.
#include <cstdlib>
#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "catalogue_fixture.h"
#include "core/locks.h"
#include "core/log.h"
#include "ship/stats.h"
#include "testutil.h"

namespace {

using namespace tiny;

// Statistics are released with free, so the default deleter of unique_ptr, which calls delete,
// would not match them.
struct StatsDeleter {
    void operator()(ShipStatistics* s) const { free(s); }
};
using StatsPtr = std::unique_ptr<ShipStatistics, StatsDeleter>;

class StatsTest : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        InitErrorSystem();
    }
    // Takes the variant that does its own locking: it must not be called while ParseMutex is held,
    // because removing a block at (0, 0, 0) takes that mutex. The result belongs to the caller,
    // who frees it through StatsPtr.
    StatsPtr Stats() { return StatsPtr(CalculateShipStatistics(&ship_.ship)); }
    Catalogue catalogue_;
    FixtureShip ship_;
};

// Filled by position in the tests below, so the order of the fields matters. Each array holds x,
// y, z. Size counts cells, both ends included: min 10 and max 20 give 20 - 10 + 1 = 11.
struct Expected {
    uint32_t count;
    double mass;
    uint16_t min[3], max[3], size[3], center[3];
};

// A null result ends this helper only, not the test that called it, but it does so before the
// pointer is read. Mass is compared to within a few units in the last place; the rest must match
// exactly.
void ExpectStats(const ShipStatistics* s, const Expected& e) {
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->BlockCount, e.count);
    EXPECT_EQ(s->Billions, 0u);
    EXPECT_DOUBLE_EQ(s->Mass, e.mass);
    const uint16_t min[3] = {s->MinX, s->MinY, s->MinZ}, max[3] = {s->MaxX, s->MaxY, s->MaxZ};
    const uint16_t size[3] = {s->SizeX, s->SizeY, s->SizeZ}, center[3] = {s->CenterX, s->CenterY, s->CenterZ};
    for (int a = 0; a < 3; a++) {
        EXPECT_EQ(min[a], e.min[a]) << "axis " << a;
        EXPECT_EQ(max[a], e.max[a]) << "axis " << a;
        EXPECT_EQ(size[a], e.size[a]) << "axis " << a;
        EXPECT_EQ(center[a], e.center[a]) << "axis " << a;
    }
}

TEST_F(StatsTest, ShipsOfFewBlocks) {
    struct Placed {
        uint16_t x, y, z, material, component;
        uint8_t kind;
    };
    // The centre is the mean of the positions weighted by mass, cut to a whole cell. Two Heavy
    // blocks of mass 100 at x 10 and 20 give (1000 + 2000) / 200 = 15; at x 100 and 101 they give
    // 100.5, so 100. Zero mass leaves the centre as it was, which is (0, 0, 0) when no block has
    // weighed anything yet.
    struct Case {
        const char* name;
        std::vector<Placed> blocks;
        Expected expected;
    } cases[] = {
        {"empty", {}, {0, 0.0, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}}},
        {"one block",
         {{5050, 5050, 5050, Heavy, Full, KindIntact}},
         {1, 100.0, {5050, 5050, 5050}, {5050, 5050, 5050}, {1, 1, 1}, {5050, 5050, 5050}}},
        {"two of equal mass",
         {{10, 7, 3, Heavy, Full, KindIntact}, {20, 7, 3, Heavy, Full, KindIntact}},
         {2, 200.0, {10, 7, 3}, {20, 7, 3}, {11, 1, 1}, {15, 7, 3}}},
        {"zero mass after positive mass",
         {{10, 7, 3, Heavy, Full, KindIntact}, {20, 9, 3, Weightless, Full, KindIntact}},
         {2, 100.0, {10, 7, 3}, {20, 9, 3}, {11, 3, 1}, {10, 7, 3}}},
        {"only zero mass",
         {{10, 7, 3, Weightless, Full, KindIntact}, {20, 9, 4, Weightless, Half, KindIntact}},
         {2, 0.0, {10, 7, 3}, {20, 9, 4}, {11, 3, 2}, {0, 0, 0}}},
        {"fill percentage and density",
         {{1, 1, 1, Foam, Half, KindIntact}, {31, 1, 1, Heavy, Half, KindIntact}},
         // 15 at x 1 and 50 at x 31: (1 * 15 + 31 * 50) / 65 = 24.08.
         {2, 65.0, {1, 1, 1}, {31, 1, 1}, {31, 1, 1}, {24, 1, 1}}},
        {"damaged blocks count",
         {{100, 200, 300, Heavy, Full, KindDamaged}, {101, 200, 300, Heavy, Full, KindIntact}},
         {2, 200.0, {100, 200, 300}, {101, 200, 300}, {2, 1, 1}, {100, 200, 300}}},
        {"blocks the tables do not describe are present and weightless",
         {{10, 10, 10, Heavy, Full, KindIntact},
          {30, 10, 10, Heavy, 999, KindIntact},
          {40, 12, 10, 250, Full, KindIntact},
          {50, 10, 10, Heavy, 0, KindIntact}},
         {4, 100.0, {10, 10, 10}, {50, 12, 10}, {41, 3, 1}, {10, 10, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixtureShip ship;
        for (const Placed& p : c.blocks)
            ship.Put(p.x, p.y, p.z, p.material, p.component, 2, 1, p.kind);
        StatsPtr stats(CalculateShipStatistics(&ship.ship));
        ExpectStats(stats.get(), c.expected);
    }
}

TEST_F(StatsTest, ShipWithoutATreeHasEmptyStatistics) {
    Ship bare{};
    // InitializeShip alone allocates no MegaChunks. The result must still be a real record, not
    // null, with the same numbers as an empty ship with a tree: bounds 0 to 0, hence size 1 on
    // each axis.
    InitializeShip(&bare, 0);
    StatsPtr stats(CalculateShipStatistics(&bare));
    ExpectStats(stats.get(), {0, 0.0, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}});
}

// A block whose values the tables do not describe keeps them through the statistics pass.
TEST_F(StatsTest, UndescribedBlocksKeepTheirValues) {
    Block* b = ship_.Put(30, 10, 10, 250, 999, 7, 3);
    StatsPtr stats = Stats();
    EXPECT_EQ(b->Material, 250);
    EXPECT_EQ(b->Component, 999);
    EXPECT_EQ(b->Rotation, 7);
    EXPECT_EQ(b->Spin, 3);
    EXPECT_EQ(b->Kind, KindIntact);
}

TEST_F(StatsTest, BlockAtTheOriginIsRemovedAndNotCounted) {
    // Both blocks weigh 100, so a count of 1 and a mass of 100 mean the one at the origin is gone
    // from the sums as well as from the tree. Bounds starting at 40 show that it did not pull the
    // minimum to 0 either.
    ship_.Put(0, 0, 0);
    ship_.Put(40, 50, 60);
    StatsPtr stats = Stats();
    ExpectStats(stats.get(), {1, 100.0, {40, 50, 60}, {40, 50, 60}, {1, 1, 1}, {40, 50, 60}});
    EXPECT_FALSE(ShipTest(0, 0, 0, &ship_.ship));
    EXPECT_TRUE(ShipTest(40, 50, 60, &ship_.ship));
    // The removal released the parse lock.
    ASSERT_TRUE(ParseMutex.try_lock());
    ParseMutex.unlock();
}

TEST_F(StatsTest, LockedVariantRemovesTheOriginBlockUnderTheCallersLock) {
    ship_.Put(0, 0, 0);
    ship_.Put(3, 0, 0);
    StatsPtr stats;
    {
        // A std::mutex cannot be locked twice by one thread, so a caller that already holds
        // ParseMutex needs the Locked variant; the plain one would wait for itself here.
        std::lock_guard<std::mutex> parse(ParseMutex);
        stats.reset(CalculateShipStatisticsLocked(&ship_.ship));
    }
    ExpectStats(stats.get(), {1, 100.0, {3, 0, 0}, {3, 0, 0}, {1, 1, 1}, {3, 0, 0}});
    EXPECT_FALSE(ShipTest(0, 0, 0, &ship_.ship));
}

// Walk order is tree order: MegaChunk, SuperChunk, Chunk, cell; the running centre is truncated
// after every block.
TEST_F(StatsTest, CentreIsTruncatedAfterEveryBlockInTreeOrder) {
    ship_.Put(1, 5, 5);    // chunk 0: first
    ship_.Put(2, 5, 5);    // chunk 0: (1 + 2) / 2 = 1.5 -> 1
    ship_.Put(1500, 5, 5); // MegaChunk 1: last
    ship_.Put(12, 5, 5);   // chunk 1: (1 * 200 + 12 * 100) / 300 = 4.67 -> 4
    StatsPtr stats = Stats();
    // (4 * 300 + 1500 * 100) / 400 = 378
    EXPECT_EQ(stats->CenterX, 378);
    EXPECT_EQ(stats->SizeX, 1500);
    EXPECT_EQ(stats->BlockCount, 4u);
}

class DumpTest : public StatsTest {
  protected:
    // Runs the dump with stdout captured and keeps the text in output_ until the next call. A null
    // ship stands for the fixture's own. The result is 1 when the dump got to the end and 0 when
    // it stopped at a missing level.
    int Dump(uint16_t x, uint16_t y, uint16_t z, const Ship* ship = nullptr) {
        testing::internal::CaptureStdout();
        int result = WhatIsWrongWithYouBlock(x, y, z, ship ? ship : &ship_.ship);
        output_ = testing::internal::GetCapturedStdout();
        return result;
    }
    std::string output_;
};

TEST_F(DumpTest, IncompletePathsAreReportedInOrder) {
    ship_.Put(5, 5, 5);
    ship_.Put(5000, 5, 5);
    // A chunk with Blocks but no graphic records, as a loader may leave it.
    ship_.Put(5, 5, 25);
    // Chunk 200 because a chunk is 10 cells wide and its index is x + 10 * y + 100 * z, counted in
    // chunks: z 25 lies in the third layer, number 2.
    FreeChunkGraphics(ship_.ship.MegaChunks[0].SuperChunks[0].Chunks[200]);
    Ship treeless{};
    InitializeShip(&treeless, 0);
    // The rows go down the tree level by level: x 10000 is one past the last cell, x 1000 lies in
    // a MegaChunk without blocks, x 500 in such a SuperChunk, z 15 in such a Chunk, and (6, 5, 5)
    // is an empty cell of an allocated Chunk.
    struct Case {
        uint16_t x, y, z;
        const Ship* ship;
        const char* output;
    } cases[] = {
        {10000, 0, 0, nullptr, "10000 0 0 :*ERR: Out of bounds. That's not good. What did you do? \n"},
        {0, 65535, 9999, nullptr, "0 65535 9999 :*ERR: Out of bounds. That's not good. What did you do? \n"},
        {5, 5, 5, &treeless, "*ERR: No MegaChunk \n"},
        {1000, 5, 5, nullptr, "*ERR: No MegaChunk \n"},
        {500, 5, 5, nullptr, "*ERR: No SuperChunk \n"},
        {5, 5, 15, nullptr, "*ERR: No Chunk \n"},
        {6, 5, 5, nullptr, "*ERR: Damage wrong \n"},
        {5, 5, 25, nullptr, "*ERR: Graphic block unallocated \n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Dump(c.x, c.y, c.z, c.ship), 0) << c.output;
        EXPECT_EQ(output_, c.output);
    }
}

TEST_F(DumpTest, PrintsEveryLineOfAFullCell) {
    // Temperatures are stored in quarters: 801 prints as 200.25 and the 800 of an ordinary block
    // as 200.
    ship_.Put(12, 345, 6789, Heavy, Full, 3, 2)->Temperature = 801;
    // Each index takes one decimal digit per axis, z first: x 0012, y 0345, z 6789 give MegaChunk
    // 600, SuperChunk 730, Chunk 841 and cell 952, the four numbers on the first line of the dump.
    CellPath p = ShipCellPath(12, 345, 6789);
    MegaChunk& mega = ship_.ship.MegaChunks[p.Mega];
    SuperChunk& super = mega.SuperChunks[p.Super];
    Chunk& chunk = super.Chunks[p.Chunk];
    chunk.Blocks[p.Block].TempUnstable = 1;
    // The upper 6 bits of every counter are not part of the count.
    ship_.ship.TempChecks = 0xfc00 | 1;
    ship_.ship.AnimChecks = 5;
    ship_.ship.DmgChecks = 9;
    ship_.ship.RmvChecks = 13;
    mega.TempChecks = 2, mega.AnimChecks = 6, mega.DmgChecks = 10, mega.RmvChecks = 0x0400 | 14;
    super.TempChecks = 3, super.AnimChecks = 7, super.DmgChecks = 11, super.RmvChecks = 15;
    chunk.TempChecks = 4, chunk.AnimChecks = 8, chunk.DmgChecks = 12, chunk.RmvChecks = 1023;
    GraphicBlock* g = ship_.Graphic(12, 345, 6789);
    ASSERT_TRUE(SetDamage(*g, static_cast<uint8_t*>(calloc(512, 1))));
    EnsureCaches(*g)->CacheNormal.Count = 7;
    EnsureCaches(*g)->CacheNormal.Positions = static_cast<uint8_t*>(calloc(7, 6));
    EnsureCaches(*g)->CacheSerial = 42;
    g->Lights = static_cast<Light*>(calloc(2, sizeof(Light)));
    g->Lights[0] = Light{-3, 4, 0, 255, 128, 0, 2};
    g->Lights[1] = Light{1, -16, 15, 10, 20, 30, 0};
    g->LightCount = 2;
    // The stale bit shares the byte with the visibility and must be masked off before the last
    // line is chosen.
    g->VisFlags = VisMaybeVisible | CacheStaleBit;
    EXPECT_EQ(Dump(12, 345, 6789), 1);
    EXPECT_EQ(output_, "12x, 345y, 6789z : 600 730 841 952 \n"
                       "M  C  D  R \n"
                       "1 1 2 3 \n"
                       "info: Block has Damage Array \n"
                       "#  ID \n"
                       "Cache: 7 42 \n"
                       "Light: 2 \n"
                       "X  Y  Z : R  G  B \n"
                       "-3 4 0 : 255 128 0 \n"
                       "1 -16 15 : 10 20 30 \n"
                       "Temp: 200.250000 \n"
                       "*Checks*\n"
                       "TempUnStable: 1 \n"
                       "     Ship Mega Super Chunk \n"
                       "Temp: 1   2   3    4 \n"
                       "Anim: 5   6   7    8 \n"
                       "Dmg:  9   10   11    12 \n"
                       "Rmv:  13   14   15    1023 \n"
                       "MaybeVisible\n");
    EXPECT_NE(ReadFile("errors.txt").find("info: Block has Damage Array"), std::string::npos);
}

TEST_F(DumpTest, PlainCellsAndEachVisibility) {
    struct Case {
        uint8_t vis;
        const char* line;
    } cases[] = {{VisUnknown, "ErrorVisible \n"},
                 {VisVisible, "Visible\n"},
                 {VisNotVisible, "NotVisible\n"},
                 {VisMaybeVisible, "MaybeVisible\n"}};
    for (const Case& c : cases) {
        // The same cell is written again for each case, and the visibility is set after the Put so
        // that it is the value the dump sees. Without damage, caches or lights, those sections are
        // absent from the output. Cell (1, 2, 3) has index 1 + 20 + 300 = 321.
        ship_.Put(1, 2, 3, Foam, Half, 5, 0);
        ship_.Graphic(1, 2, 3)->VisFlags = c.vis;
        EXPECT_EQ(Dump(1, 2, 3), 1);
        EXPECT_EQ(output_, std::string("1x, 2y, 3z : 0 0 0 321 \n"
                                       "M  C  D  R \n"
                                       "3 2 2 5 \n"
                                       "#  ID \n"
                                       "Temp: 200.000000 \n"
                                       "*Checks*\n"
                                       "TempUnStable: 0 \n"
                                       "     Ship Mega Super Chunk \n"
                                       "Temp: 0   0   0    0 \n"
                                       "Anim: 0   0   0    0 \n"
                                       "Dmg:  0   0   0    0 \n"
                                       "Rmv:  0   0   0    0 \n") +
                               c.line);
    }
}

// The dump of a block the tables do not describe shows its stored values and says so.
TEST_F(DumpTest, UndescribedBlockIsShownAsStoredWithAWarning) {
    Block* b = ship_.Put(1, 2, 3, 250, 999, 0, 1);
    EXPECT_EQ(Dump(1, 2, 3), 1);
    EXPECT_EQ(output_.substr(0, output_.find("#  ID")), "1x, 2y, 3z : 0 0 0 321 \n"
                                                        "M  C  D  R \n"
                                                        "250 999 2 0 \n"
                                                        "WARN: Block not described by the loaded tables \n");
    EXPECT_EQ(b->Material, 250);
    EXPECT_EQ(b->Component, 999);
    EXPECT_EQ(b->Rotation, 0);
}

} // namespace
