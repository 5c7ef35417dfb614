// Placing and removing blocks: the record written, bounds and allocation failures, the four
// placing paths, the removal's cleanup and the lock the statistics pass holds.
#include <algorithm>
#include <array>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "core/locks.h"
#include "ship/checks.h"
#include "ship/lighting.h"
#include "ship/put.h"
#include "ship/visibility.h"
#include "ship_fixture.h"

using namespace ship_test;

namespace {

using PutTest = ShipFixture;

// The input gives Temperature and the two reserved fields recognisable values, so the checks can
// tell what placement copies from what it sets itself: 0x5a and 0x1234 come through, while 17
// becomes 800.
TEST_F(PutTest, PlacingWritesTheRecordAndRemovingClearsIt) {
    Block b = MakeBlock(MatGlass, CompRod, 4, 3);
    b.Reserved1 = 0x5a;
    b.Reserved3 = 0x1234;
    b.Temperature = 17;
    ASSERT_EQ(ShipPut(b, 5050, 5051, 5052, &ship_), 1);
    Block* cell = BlockAt(5050, 5051, 5052);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->Material, MatGlass);
    EXPECT_EQ(cell->Component, CompRod);
    EXPECT_EQ(cell->Kind, KindIntact);
    EXPECT_EQ(cell->Rotation, 4);
    EXPECT_EQ(cell->Spin, 3);
    EXPECT_EQ(cell->Temperature, 800);
    EXPECT_EQ(cell->Reserved1, 0x5a);
    EXPECT_EQ(cell->Reserved3, 0x1234);
    GraphicBlock* g = GraphicAt(5050, 5051, 5052);
    ASSERT_NE(g, nullptr);
    const CellPath p = ShipCellPath(5050, 5051, 5052);
    const Chunk& chunk = ship_.MegaChunks[p.Mega].SuperChunks[p.Super].Chunks[p.Chunk];
    // The first block of a chunk gives the chunk its Base too.
    EXPECT_EQ((std::vector<int>{chunk.BaseX, chunk.BaseY, chunk.BaseZ}),
              (std::vector<int>{5050, 5050, 5050}));
    EXPECT_EQ(g->VisFlags & VisMask, VisUnknown); // the cell itself is not in its visibility ring

    ASSERT_EQ(ShipDel(5050, 5051, 5052, &ship_), 1);
    Block out{};
    EXPECT_EQ(ShipGet(&out, 5050, 5051, 5052, &ship_), ShipGetEmpty);
    // ShipGet now reports the cell as empty, so the record is read straight through the index path
    // to see what removal left in it. Each coordinate has the thousands digit 5, hence MegaChunk
    // 555.
    const Block& raw = ship_.MegaChunks[555]
                           .SuperChunks[ShipCellPath(5050, 5051, 5052).Super]
                           .Chunks[ShipCellPath(5050, 5051, 5052).Chunk]
                           .Blocks[ShipCellPath(5050, 5051, 5052).Block];
    EXPECT_EQ(raw.Material, 0);
    EXPECT_EQ(raw.Component, 0);
    EXPECT_EQ(raw.Rotation, 0);
    EXPECT_EQ(raw.Spin, 3);                          // left as it was
    EXPECT_EQ(raw.Temperature, 800);                 // left as it was
    EXPECT_EQ(raw.Reserved3, 0x1234);                // left as it was
    EXPECT_EQ(ShipDel(5050, 5051, 5052, &ship_), 0); // nothing left to remove
}

TEST_F(PutTest, OutOfBoundsAndMissingCellsAreRefused) {
    const Block b = MakeBlock(MatSteel, CompPlating);
    // Runs one case and checks both its result and whether it logged the bounds message. The
    // search starts at the log's length before the call, so a message from an earlier case cannot
    // count for this one.
    auto run = [&](const char* what, int result, bool message, auto&& call) {
        std::string before = Log();
        EXPECT_EQ(call(), result) << what;
        bool logged = Log().size() > before.size() &&
                      Log().find("Block place attempt outside bounds", before.size()) != std::string::npos;
        EXPECT_EQ(logged, message) << what;
    };
    testing::internal::CaptureStdout();
    run("put x 10000", 0, true, [&] { return ShipPutNoNetwork(b, 10000, 0, 0, &ship_); });
    run("put z 65535", 0, true, [&] { return ShipPutNoNetwork(b, 0, 0, 65535, &ship_); });
    // Coordinates are cut to 16 bits before the bounds check: -1 becomes 65535, which is past 9999
    // and refused.
    run("put -1 cut to 65535", 0, true, [&] { return ShipPut(b, -1, 5, 5, &ship_); });
    // 65541 - 65536 = 5, so this lands on the valid cell (5, 5, 5). Two later steps depend on it:
    // the removal at (6, 5, 5) needs its chunk to be allocated, and the final ShipTest looks for
    // the block itself.
    run("put 65536+5 cut to 5", 1, false, [&] { return ShipPut(b, 65536 + 5, 5, 5, &ship_); });
    run("darkness x 10000", 0, true, [&] { return ShipPutInDarkness(b, 10000, 0, 0, &ship_); });
    run("del x 10000", 0, true, [&] { return ShipDelNoNetwork(10000, 0, 0, &ship_); });
    // A cell inside the bounds with nothing in it also returns 0, but without the message. This
    // holds both when no chunk was ever allocated there and, in the next case, when the chunk
    // exists but the cell is empty.
    run("del never allocated", 0, false, [&] { return ShipDelNoNetwork(7000, 7000, 7000, &ship_); });
    run("del empty cell of a used chunk", 0, false, [&] { return ShipDelNoNetwork(6, 5, 5, &ship_); });
    run("semi index 1000", 0, true, [&] { return ShipPutSemiInternal(b, 1000, 0, 0, 0, &ship_); });
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ShipTest(5, 5, 5, &ship_));
    EXPECT_NE(console.find("10000 0 0 :"), std::string::npos); // the coordinates go to the console
    EXPECT_NE(console.find("65535 5 5 :"), std::string::npos);
}

TEST_F(PutTest, LoaderPlacementAllocatesThePathByIndices) {
    Ship fresh{};
    InitializeShip(&fresh, 1); // not even the MegaChunk array yet
    const Block b = MakeBlock(MatSteel, CompSingleAnim);
    // Index 999 at each of the four levels is the last entry, which together address the far
    // corner cell (9999, 9999, 9999) read back below.
    ASSERT_EQ(ShipPutSemiInternal(b, 999, 999, 999, 999, &fresh), 1);
    Block out{};
    EXPECT_EQ(ShipGet(&out, 9999, 9999, 9999, &fresh), ShipGetFound);
    EXPECT_NE(::GraphicAt(fresh.MegaChunks[999].SuperChunks[999].Chunks[999], 999), nullptr);
    EXPECT_EQ(fresh.AnimChecks, 1);
    ASSERT_EQ(ShipPutSemiInternal(MakeBlock(MatSteel, CompPlating), 999, 999, 999, 999, &fresh), 1);
    EXPECT_EQ(fresh.AnimChecks, 0); // the overwritten block's marks went first
    // Valid indices end at 999, so this tries one below the range, the first one above it, and
    // 1023, the largest value that fits in ten bits.
    for (int bad : {-1, 1000, 1023})
        EXPECT_EQ(ShipPutSemiInternal(b, 0, 0, 0, bad, &fresh), 0) << bad;
    // This ship is local to the test and not the fixture's, so it has to be freed here.
    FreeShip(&fresh);
}

TEST_F(PutTest, PlacingInDarknessTouchesNothingAroundTheCell) {
    // The fully placed lamp is the reference: its own light is the single entry counted on it
    // below, and the plating goes right beside it, where light would reach.
    ASSERT_EQ(ShipPutNoNetwork(MakeBlock(MatSteel, CompLamp), 20, 20, 20, &ship_), 1);
    ASSERT_EQ(ShipPutInDarkness(MakeBlock(MatSteel, CompPlating), 21, 20, 20, &ship_), 1);
    ASSERT_EQ(ShipPutInDarkness(MakeBlock(MatSteel, CompLamp), 25, 20, 20, &ship_), 1);
    EXPECT_EQ(GraphicAt(21, 20, 20)->LightCount, 0); // no light gathered
    EXPECT_EQ(GraphicAt(20, 20, 20)->LightCount, 1); // the new lamp cast nothing
    EXPECT_EQ(GraphicAt(20, 20, 20)->VisFlags & VisMask, VisUnknown);
    EXPECT_EQ(ship_.TempChecks, 1); // only the fully placed lamp
}

// The same cell is used three times, so replacing a block takes a new serial just as filling an
// empty cell does.
TEST_F(PutTest, EachPlacementTakesTheNextLightSerial) {
    for (uint32_t i = 1; i <= 3; i++) {
        ASSERT_EQ(ShipPutNoNetwork(MakeBlock(MatSteel, CompPlating), 20, 20, 20, &ship_), 1);
        EXPECT_EQ(ship_.NextLightSerial, i);
    }
}

TEST_F(PutTest, RemovalFreesDamageLightsAndCache) {
    ASSERT_EQ(ShipPutNoNetwork(MakeBlock(MatSteel, CompLamp), 20, 20, 20, &ship_), 1);
    GraphicBlock* g = GraphicAt(20, 20, 20);
    ASSERT_NE(g->Lights, nullptr);
    // The damage and cache buffers are attached by hand and handed over to the graphic record. The
    // test does not free them afterwards, since removal has to release them.
    ASSERT_TRUE(SetDamage(*g, static_cast<uint8_t*>(calloc(512, 1))));
    EnsureCaches(*g)->CacheNormal.Positions = static_cast<uint8_t*>(calloc(6, 1));
    EnsureCaches(*g)->CacheNormal.Count = 1;
    g->LargeColor[0] = 9;
    ASSERT_EQ(ShipDelNoNetwork(20, 20, 20, &ship_), 1);
    // The pointer g is still used after the removal: the graphic record stays in place and only
    // its contents are reset. CachesOf can also be called once Caches is null, and then yields a
    // null Positions.
    EXPECT_EQ(DamageOf(*g), nullptr);
    EXPECT_EQ(g->Caches, nullptr);
    EXPECT_EQ(g->Lights, nullptr);
    EXPECT_EQ(g->LightCount, 0);
    EXPECT_EQ(CachesOf(*g).CacheNormal.Positions, nullptr);
    EXPECT_EQ(g->LargeColor[0], 0);
}

TEST_F(PutTest, TheStatisticsPathRemovesWhileParseMutexIsHeld) {
    ASSERT_EQ(ShipPutNoNetwork(MakeBlock(MatSteel, CompPlating), 0, 0, 0, &ship_), 1);
    {
        std::lock_guard<std::mutex> parse(ParseMutex);
        // The caller already holds ParseMutex here. A std::mutex cannot be locked twice by one
        // thread, so this variant must not take it again, neither when it removes a block nor when
        // it finds none.
        EXPECT_EQ(ShipDelNoNetworkLocked(0, 0, 0, &ship_), 1);
        EXPECT_EQ(ShipDelNoNetworkLocked(0, 0, 0, &ship_), 0);
    }
    EXPECT_FALSE(ShipTest(0, 0, 0, &ship_));
    // Both mutexes are free again afterwards.
    EXPECT_TRUE(ParseMutex.try_lock());
    EXPECT_TRUE(HeatMutex.try_lock());
    HeatMutex.unlock();
    ParseMutex.unlock();
}

TEST_F(PutTest, FullPlacementWaitsForTheParse) {
    // Locked before the placer thread starts, so the placement cannot get in first.
    std::unique_lock<std::mutex> parse(ParseMutex);
    // Placement returns 0 or 1, so -1 means that the call has not returned yet.
    std::atomic<int> result{-1};
    std::thread placer(
        [&] { result = ShipPutNoNetwork(MakeBlock(MatSteel, CompPlating), 20, 20, 20, &ship_); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(result.load(), -1); // still waiting for the lock
    // The lock must be released before the join; otherwise the placer would wait for the mutex and
    // this thread for the placer.
    parse.unlock();
    placer.join();
    EXPECT_EQ(result.load(), 1);
    EXPECT_TRUE(ShipTest(20, 20, 20, &ship_));
}

TEST_F(PutTest, ConcurrentPlacementsKeepCountersAndLightsExact) {
    // Four threads place and remove blocks in one region at once; afterwards every counter and
    // light list must be what the blocks left in place call for.
    const int X = 300, Y = 300, Z = 300, W = 30, H = 8;
    auto work = [&](uint32_t seed) {
        for (int i = 0; i < 400; i++) {
            // Each thread has its own fixed seed, so its sequence of operations repeats from run
            // to run and only the interleaving varies. The low bits of such a generator have short
            // periods, so the next line drops eight of them.
            seed = seed * 1103515245u + 12345u;
            const uint32_t r = seed >> 8;
            // One number is split into three offsets. For r = 1000: 1000 % 30 = 10 gives x = 310,
            // 1000 / 30 = 33 and 33 % 8 = 1 give y = 301, and 33 / 8 = 4 gives z = 304.
            const uint16_t x = uint16_t(X + r % W), y = uint16_t(Y + (r / W) % H),
                           z = uint16_t(Z + (r / W / H) % H);
            const int what = (r >> 16) % 8;
            // Lamps only on a few cells, so that no cell is reached by more than 12 of them.
            const bool lampCell = x % 10 == 0 && y == Y && z == Z;
            // Values 0 and 1 of the eight remove, 2 and 3 place an animated block, and 4 to 7
            // place plating. On the three lamp cells (x = 300, 310 and 320) each placement is a
            // lamp instead.
            if (what < 2)
                ShipDel(x, y, z, &ship_);
            else
                ShipPut(MakeBlock(MatSteel, lampCell   ? CompLamp
                                            : what < 4 ? CompSingleAnim
                                                       : CompPlating),
                        x, y, z, &ship_);
        }
    };
    std::vector<std::thread> threads;
    for (uint32_t t = 1; t <= 4; t++)
        threads.emplace_back(work, t * 7919u);
    for (std::thread& t : threads)
        t.join();

    int occupied = 0, animated = 0;
    using Entry = std::tuple<int, int, int, int>;
    std::vector<std::vector<Entry>> placed;
    for (int x = X; x < X + W; x++)
        for (int y = Y; y < Y + H; y++)
            for (int z = Z; z < Z + H; z++) {
                Block* b = BlockAt(uint16_t(x), uint16_t(y), uint16_t(z));
                std::vector<Entry> lights;
                if (b) {
                    occupied++;
                    animated += ComponentAnimated(b->Component);
                    EXPECT_EQ(b->TempUnstable, 1);
                    GraphicBlock* g = GraphicAt(uint16_t(x), uint16_t(y), uint16_t(z));
                    for (int i = 0; i < g->LightCount; i++)
                        lights.emplace_back(g->Lights[i].X, g->Lights[i].Y, g->Lights[i].Z,
                                            g->Lights[i].Blue);
                    // The order of a light list depends on how the threads interleaved, so both
                    // passes sort before comparing.
                    std::sort(lights.begin(), lights.end());
                }
                // Empty cells add an empty list too, which keeps one entry per cell in loop order
                // for the comparison at the end.
                placed.push_back(lights);
            }
    // Guards against the later checks passing merely because hardly any blocks were left.
    ASSERT_GT(occupied, 100);
    // The region lies in one SuperChunk: its count is the number of chunks holding marked blocks.
    int tempChunks = 0, tempBlocks = 0, animBlocks = 0;
    SuperChunk& super = ship_.MegaChunks[0].SuperChunks[ShipCellPath(X, Y, Z).Super];
    for (int c = 0; c < ChunkEntries; c++) {
        tempChunks += (super.Chunks[c].TempChecks & CheckCountMask) != 0;
        tempBlocks += super.Chunks[c].TempChecks & CheckCountMask;
        animBlocks += super.Chunks[c].AnimChecks & CheckCountMask;
    }
    EXPECT_EQ(tempBlocks, occupied);
    EXPECT_EQ(animBlocks, animated);
    EXPECT_EQ(super.TempChecks & CheckCountMask, tempChunks);
    // The whole region lies below coordinate 1000, so a single MegaChunk holds marks and the
    // ship's count is 1, however many blocks there are.
    EXPECT_EQ(ship_.TempChecks & CheckCountMask, 1);

    // The lists built up step by step by the threads were saved above. Emptying and refilling
    // computes them again from the blocks alone, and the two must agree cell by cell.
    EmptyShipLighting(&ship_);
    FillShipLighting(&ship_);
    // k counts every cell, occupied or not, in the same x, y, z order in which the lists were
    // saved.
    size_t k = 0;
    for (int x = X; x < X + W; x++)
        for (int y = Y; y < Y + H; y++)
            for (int z = Z; z < Z + H; z++, k++) {
                std::vector<Entry> lights;
                if (GraphicBlock* g = GraphicAt(uint16_t(x), uint16_t(y), uint16_t(z)))
                    for (int i = 0; i < g->LightCount; i++)
                        lights.emplace_back(g->Lights[i].X, g->Lights[i].Y, g->Lights[i].Z,
                                            g->Lights[i].Blue);
                std::sort(lights.begin(), lights.end());
                EXPECT_EQ(lights, placed[k]) << x << " " << y << " " << z;
            }
}

TEST_F(PutTest, PlacingAtTheEdgeOfTheShipReportsNothing) {
    // The corner cells have neighbours at -1 and 10000. Work on the surrounding cells must skip
    // these without raising the bounds message.
    ASSERT_EQ(ShipPutNoNetwork(MakeBlock(MatSteel, CompPlating), 0, 0, 0, &ship_), 1);
    ASSERT_EQ(ShipPutNoNetwork(MakeBlock(MatSteel, CompPlating), 9999, 9999, 9999, &ship_), 1);
    ASSERT_EQ(ShipPutNoNetwork(MakeBlock(MatSteel, CompPlating), 1, 0, 0, &ship_), 1);
    ASSERT_EQ(ShipDelNoNetwork(0, 0, 0, &ship_), 1);
    EXPECT_EQ(Log().find("outside bounds"), std::string::npos) << Log();
    // A block's own placement leaves its visibility unknown, so the value here comes from removing
    // its neighbour at (0, 0, 0), which updates the cells around it.
    EXPECT_EQ(GraphicAt(1, 0, 0)->VisFlags & VisMask, VisVisible);
}

} // namespace
