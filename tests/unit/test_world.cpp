// The chunk tree: addressing, lookups and their result codes, allocation and position filling.
#include <cstdlib>

#include <gtest/gtest.h>

#include "core/log.h"
#include "ship/world.h"
#include "testutil.h"

namespace {

// Exercises the ship's four-level block tree, from turning cell coordinates into table indices
// through lookups, allocation and position filling to release. The fixture gives each of its tests
// a ship whose MegaChunk table is already allocated, and a helper that writes one intact block.
// Most tests place blocks through that helper, then read them back by lookup or by indexing the
// tree directly. InitializeShip must come before InitializeShipMegaChunk, because on its own it
// leaves the tree pointer null. Plain tests beside the fixture need no ship and check addressing,
// the graphic side record and the packing of a block's first byte.
class WorldTest : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        InitErrorSystem();
        InitializeShip(&ship_, 0);
        ASSERT_NE(InitializeShipMegaChunk(&ship_), nullptr);
    }
    void TearDown() override {
        // The release test has already freed this ship by the time teardown runs, so FreeShip must
        // accept a ship whose tree is gone.
        FreeShip(&ship_);
        TempDirTest::TearDown();
    }
    // Writes an intact block into a cell, allocating its path.
    Block* Put(uint16_t x, uint16_t y, uint16_t z, uint16_t material = 1, uint16_t component = 2) {
        // Allocation also makes the graphic records for the cell's half row, which is why
        // ReturnBlocks can succeed straight after this helper. The returned pointer refers to the
        // record inside the chunk, so a test can change the stored cell through it.
        Chunk* chunk = AllocateShipPath(x, y, z, &ship_);
        EXPECT_NE(chunk, nullptr);
        Block& b = chunk->Blocks[ShipCellPath(x, y, z).Block];
        b.Kind = KindIntact;
        b.Rotation = 3;
        b.Spin = 2;
        b.Material = material;
        b.Component = component;
        b.Temperature = 800;
        return &b;
    }
    Ship ship_{};
};

// Each level takes one decimal digit from every coordinate and combines them as x + 10y + 100z:
// thousands choose the Mega, hundreds the Super, tens the Chunk and units the Block. For (1234,
// 5678, 9012) this gives 951, 62, 173 and 284.
TEST(CellPath, AddressesTheTreeAndMapsBack) {
    struct Case {
        uint16_t x, y, z;
        CellPath path;
    } cases[] = {
        {0, 0, 0, {0, 0, 0, 0}},
        {5050, 5050, 5050, {555, 0, 555, 0}},
        {9999, 9999, 9999, {999, 999, 999, 999}},
        {1234, 5678, 9012, {1 + 50 + 900, 2 + 60 + 0, 3 + 70 + 100, 4 + 80 + 200}},
    };
    for (const Case& c : cases) {
        CellPath p = ShipCellPath(c.x, c.y, c.z);
        EXPECT_EQ(p.Mega, c.path.Mega) << c.x;
        EXPECT_EQ(p.Super, c.path.Super) << c.x;
        EXPECT_EQ(p.Chunk, c.path.Chunk) << c.x;
        EXPECT_EQ(p.Block, c.path.Block) << c.x;
        // The second argument picks the axis, 0 for x, 1 for y and 2 for z, and the four indices
        // together must rebuild the full coordinate without loss.
        EXPECT_EQ(ShipPathCoordinate(p, 0), c.x);
        EXPECT_EQ(ShipPathCoordinate(p, 1), c.y);
        EXPECT_EQ(ShipPathCoordinate(p, 2), c.z);
    }
}

TEST_F(WorldTest, NewShipHasTheDocumentedDefaults) {
    Ship s{};
    InitializeShip(&s, 7);
    EXPECT_EQ(s.PositionX, -50500000);
    EXPECT_EQ(s.PositionZ, -50500000);
    EXPECT_EQ(s.MegaChunks, nullptr);
    EXPECT_FLOAT_EQ(s.ComScruffiness, 0.1f);
    EXPECT_EQ(s.Name, "Default");
    EXPECT_EQ(s.FileName, "Default");
    EXPECT_EQ(s.Index, 7u);
    EXPECT_EQ(s.Statistics, nullptr);
    Block out{};
    EXPECT_EQ(ShipGet(&out, 5050, 5050, 5050, &s), ShipGetNoSuperChunks); // no tree at all
    FreeShip(&s);
}

TEST_F(WorldTest, ShipGetReportsEachMissingLevel) {
    Block out{};
    // The MegaChunk table exists here but the entry is unused, and the result is the same code as
    // for a ship with no tree.
    EXPECT_EQ(ShipGet(&out, 5050, 5050, 5050, &ship_), ShipGetNoSuperChunks);
    Block* b = Put(5050, 5050, 5050);
    EXPECT_EQ(ShipGet(&out, 5050, 5050, 5050, &ship_), ShipGetFound);
    EXPECT_TRUE(ShipTest(5050, 5050, 5050, &ship_));
    b->Kind = KindEmpty; // the cell keeps its storage once emptied
    EXPECT_EQ(ShipGet(&out, 5050, 5050, 5050, &ship_), ShipGetEmpty);
    EXPECT_FALSE(ShipTest(5050, 5050, 5050, &ship_));
    // Only the tens digit of x differs from the placed cell, so the path leaves it at the Chunk
    // level, 556 instead of 555. The next two lookups change the hundreds and then the thousands
    // digit, so each stops one level higher.
    EXPECT_EQ(ShipGet(&out, 5060, 5050, 5050, &ship_), ShipGetNoBlocks);     // another chunk of the SuperChunk
    EXPECT_EQ(ShipGet(&out, 5150, 5050, 5050, &ship_), ShipGetNoChunks);     // another SuperChunk
    EXPECT_EQ(ShipGet(&out, 6050, 5050, 5050, &ship_), ShipGetNoSuperChunks); // another MegaChunk
}

TEST_F(WorldTest, ShipGetCopiesOnlyTheNamedFields) {
    Put(9999, 9999, 9999, 7, 300);
    Block out{};
    out.Kind = 1;
    // This field and the reserved ones start with marker values that the helper never stores in
    // the cell. Copying the whole record instead of single fields would overwrite them and fail
    // the checks below.
    out.TempUnstable = 1;
    out.Reserved1 = 0x5A;
    out.Reserved2[2] = 0x33;
    out.Reserved3 = 0xBEEF;
    ASSERT_EQ(ShipGet(&out, 9999, 9999, 9999, &ship_), ShipGetFound);
    EXPECT_EQ(out.Kind, KindIntact);
    EXPECT_EQ(out.Rotation, 3);
    EXPECT_EQ(out.Spin, 2);
    EXPECT_EQ(out.Material, 7);
    EXPECT_EQ(out.Component, 300);
    EXPECT_EQ(out.Temperature, 800);
    EXPECT_EQ(out.TempUnstable, 1);
    EXPECT_EQ(out.Reserved1, 0x5A);
    EXPECT_EQ(out.Reserved2[2], 0x33);
    EXPECT_EQ(out.Reserved3, 0xBEEF);
    // The corner cell lies at the last entry of every level.
    EXPECT_NE(ship_.MegaChunks[999].SuperChunks[999].Chunks[999].Blocks, nullptr);
    EXPECT_EQ(ship_.MegaChunks[999].SuperChunks[999].Chunks[999].Blocks[999].Component, 300);
}

TEST_F(WorldTest, OutOfBoundsLookupsPrintTheCoordinatesAndReportAnError) {
    struct Case {
        uint16_t x, y, z;
        const char* console;
    } cases[] = {
        {10000, 0, 0, "10000 0 0 :*ERR: Block get attempt outside bounds \n"},
        {0, 10000, 5, "0 10000 5 :*ERR: Block get attempt outside bounds \n"},
        {1, 2, 65535, "1 2 65535 :*ERR: Block get attempt outside bounds \n"},
    };
    for (const Case& c : cases) {
        Block out{};
        testing::internal::CaptureStdout();
        EXPECT_EQ(ShipGet(&out, c.x, c.y, c.z, &ship_), ShipGetOutOfBounds);
        EXPECT_FALSE(ShipTest(c.x, c.y, c.z, &ship_));
        std::string console = testing::internal::GetCapturedStdout();
        // The text is expected twice because ShipGet and ShipTest each report the same bad
        // coordinates. The first case uses 10000, the smallest value out of range, since 9999 is
        // still a valid cell.
        EXPECT_EQ(console, std::string(c.console) + c.console);
    }
    EXPECT_NE(ReadFile("errors.txt").find("*ERR: Block get attempt outside bounds \n"), std::string::npos);
}

TEST_F(WorldTest, ReturnBlocksGivesBothRecordsOnlyForOccupiedCells) {
    // These non-null markers are never dereferenced; they show that a failed lookup clears both
    // outputs instead of leaving them untouched.
    Block* block = reinterpret_cast<Block*>(1);
    GraphicBlock* graphic = reinterpret_cast<GraphicBlock*>(1);
    EXPECT_FALSE(ReturnBlocks(10, 20, 30, &block, &graphic, &ship_));
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(graphic, nullptr);
    Block* placed = Put(10, 20, 30);
    ASSERT_TRUE(ReturnBlocks(10, 20, 30, &block, &graphic, &ship_));
    EXPECT_EQ(block, placed);
    EXPECT_EQ(graphic, ::GraphicAt(ship_.MegaChunks[0].SuperChunks[0].Chunks[1 + 20 + 300], 0));
    // Cell 1 shares a half row with the placed cell 0, so its graphic record exists and only the
    // empty Kind makes the lookup fail.
    EXPECT_FALSE(ReturnBlocks(11, 20, 30, &block, &graphic, &ship_)); // same chunk, empty cell
}

// A half row is five consecutive cell indices with the same y and z, such as 0 to 4 or 995 to 999.
// Callers may hold a record's pointer while blocks are added elsewhere in the chunk, so later
// allocations must not move it.
TEST_F(WorldTest, GraphicRecordsExistOnlyForHalfRowsThatHeldABlockAndNeverMove) {
    // Cells 0, 4 (one half row), 5 (its other half), 10 (the next row) and 999 (the last row) of
    // the chunk at the origin.
    Put(0, 0, 0);
    Chunk& chunk = ship_.MegaChunks[0].SuperChunks[0].Chunks[0];
    GraphicBlock* first = GraphicAt(chunk, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GraphicAt(chunk, 4), first + 4); // the same half row shares the slab
    EXPECT_EQ(GraphicAt(chunk, 5), nullptr);   // a half row never occupied has no records
    EXPECT_EQ(GraphicAt(chunk, 10), nullptr);
    EXPECT_EQ(GraphicAt(chunk, 999), nullptr);
    Block* block;
    GraphicBlock* graphic;
    // Index 15 is cell (5, 1, 0). Writing Kind directly bypasses the allocation, so ReturnBlocks
    // must refuse a cell that has a block but no graphic record.
    chunk.Blocks[15].Kind = KindIntact; // occupied, but its row's records were never made
    EXPECT_FALSE(ReturnBlocks(5, 1, 0, &block, &graphic, &ship_));
    chunk.Blocks[15].Kind = KindEmpty;
    Put(0, 1, 0);
    Put(9, 9, 9);
    Put(5, 5, 5);
    EXPECT_EQ(GraphicAt(chunk, 0), first); // other rows' slabs leave the first where it was
    EXPECT_NE(GraphicAt(chunk, 10), nullptr);
    EXPECT_NE(GraphicAt(chunk, 999), nullptr);
    EXPECT_NE(GraphicAt(chunk, 995), nullptr);
    EXPECT_EQ(GraphicAt(chunk, 994), nullptr);
    EXPECT_EQ(GraphicAt(chunk, 20), nullptr);
    ASSERT_TRUE(ReturnBlocks(9, 9, 9, &block, &graphic, &ship_));
    EXPECT_EQ(graphic, GraphicAt(chunk, 999));
    // A record made by the allocating form is zeroed, and asking again gives the same one.
    GraphicBlock* made = AllocateGraphicAt(chunk, 123);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Lights, nullptr);
    EXPECT_EQ(made->LightCount, 0);
    EXPECT_EQ(AllocateGraphicAt(chunk, 123), made);
    // Index 123 lies in the half row 120 to 124, so one allocation serves all five cells and 120
    // sits three records before it.
    EXPECT_EQ(GraphicAt(chunk, 120), made - 3);
}

TEST_F(WorldTest, FillShipPositionsCreatesMissingGraphicBlocksAndSetsBases) {
    const uint16_t cells[][3] = {{5050, 5050, 5050}, {5059, 5051, 5058}, {0, 0, 0}, {9999, 1, 4321}};
    for (const auto& c : cells) Put(c[0], c[1], c[2]);
    // Drop the graphic records as a loader that filled only the Blocks would leave them.
    for (const auto& c : cells) {
        CellPath p = ShipCellPath(c[0], c[1], c[2]);
        // The first two cells share a chunk, so this runs twice on it and must accept a chunk
        // whose graphics are already gone.
        FreeChunkGraphics(ship_.MegaChunks[p.Mega].SuperChunks[p.Super].Chunks[p.Chunk]);
    }
    FillShipPositions(&ship_);
    for (const auto& c : cells) {
        Block* block;
        GraphicBlock* graphic;
        ASSERT_TRUE(ReturnBlocks(c[0], c[1], c[2], &block, &graphic, &ship_));
        CellPath p = ShipCellPath(c[0], c[1], c[2]);
        const Chunk& chunk = ship_.MegaChunks[p.Mega].SuperChunks[p.Super].Chunks[p.Chunk];
        // Integer division drops the digits below the level's size: 4321 gives 4320 for a chunk,
        // 4300 for a SuperChunk and 4000 for a MegaChunk.
        EXPECT_EQ(chunk.BaseX, c[0] / 10 * 10);
        EXPECT_EQ(chunk.BaseY, c[1] / 10 * 10);
        EXPECT_EQ(chunk.BaseZ, c[2] / 10 * 10);
        EXPECT_EQ(ship_.MegaChunks[p.Mega].SuperChunks[p.Super].BaseX, c[0] / 100 * 100);
        EXPECT_EQ(ship_.MegaChunks[p.Mega].BaseZ, c[2] / 1000 * 1000);
    }
}

TEST_F(WorldTest, ShipFillBlockPosFillsOnePath) {
    Put(4321, 1234, 17);
    CellPath p = ShipCellPath(4321, 1234, 17);
    // The indices are 14, 23, 132 and 741, and the bases expected below must be derived from them
    // alone, as no coordinates are passed.
    ShipFillBlockPos(p.Mega, p.Super, p.Chunk, p.Block, &ship_);
    Block* block;
    GraphicBlock* graphic;
    ASSERT_TRUE(ReturnBlocks(4321, 1234, 17, &block, &graphic, &ship_));
    const Chunk& chunk = ship_.MegaChunks[p.Mega].SuperChunks[p.Super].Chunks[p.Chunk];
    EXPECT_EQ(chunk.BaseX, 4320);
    EXPECT_EQ(chunk.BaseY, 1230);
    EXPECT_EQ(chunk.BaseZ, 10);
}

TEST_F(WorldTest, FreeShipReleasesCellsWithLightsCachesAndAnimationRings) {
    Put(100, 100, 100);
    Block* block;
    GraphicBlock* graphic;
    ASSERT_TRUE(ReturnBlocks(100, 100, 100, &block, &graphic, &ship_));
    graphic->Lights = static_cast<Light*>(calloc(2, sizeof(Light)));
    graphic->LightCount = 2;
    ASSERT_TRUE(SetDamage(*graphic, static_cast<uint8_t*>(calloc(512, 1))));
    EnsureCaches(*graphic)->CacheNormal.Positions = static_cast<uint8_t*>(calloc(6, 1));
    EnsureCaches(*graphic)->CacheNormal.Colors = static_cast<uint8_t*>(calloc(4, 1));
    // A ring of three records: the block's own, then two owned frames; the last closes the ring.
    auto* second = static_cast<GraphicBlock*>(calloc(1, sizeof(GraphicBlock)));
    auto* third = static_cast<GraphicBlock*>(calloc(1, sizeof(GraphicBlock)));
    ASSERT_TRUE(SetNextFrame(*graphic, second));
    ASSERT_TRUE(SetNextFrame(*second, third));
    // Two frames now point at one lights array, so FreeShip must release it once and not once per
    // frame.
    second->Lights = graphic->Lights;
    EnsureCaches(*second)->CacheTrans.Positions = static_cast<uint8_t*>(calloc(6, 1));
    // The ring leads back to the block's own record, which belongs to the chunk, so the release
    // must stop there and not free it as a frame.
    ASSERT_TRUE(SetNextFrame(*third, graphic));
    third->FrameFlags = 0x80;
    ship_.Statistics = static_cast<ShipStatistics*>(calloc(1, sizeof(ShipStatistics)));
    FreeShip(&ship_); // the sanitizer build checks that nothing leaks or is freed twice
    EXPECT_EQ(ship_.MegaChunks, nullptr);
    EXPECT_EQ(ship_.Statistics, nullptr);
    EXPECT_EQ(ship_.Name, "Default");
}

TEST(GraphicSideRecord, TheDamageMapAndTheCachesOutliveEachOther) {
    GraphicBlock g{};
    auto* map = static_cast<uint8_t*>(calloc(512, 1));
    map[7] = 0x5A;
    ASSERT_TRUE(SetDamage(g, map));
    EnsureCaches(g)->CacheNormal.Positions = static_cast<uint8_t*>(calloc(6, 1));
    // A second EnsureCaches call must return the caches already made, or the positions set just
    // before would be lost.
    EnsureCaches(g)->CacheNormal.Count = 1;
    EXPECT_EQ(DamageOf(g), map);
    FreeCaches(g); // the caches go, the map stays
    EXPECT_FALSE(HasCache(g));
    // CachesOf stays readable when no caches exist and then reports a count of zero.
    EXPECT_EQ(CachesOf(g).CacheNormal.Count, 0);
    ASSERT_EQ(DamageOf(g), map);
    EXPECT_EQ(DamageOf(g)[7], 0x5A);
    EnsureCaches(g)->CacheTrans.Positions = static_cast<uint8_t*>(calloc(6, 1));
    FreeDamage(g); // the map goes, the caches stay
    EXPECT_EQ(DamageOf(g), nullptr);
    ASSERT_NE(g.Caches, nullptr);
    EXPECT_NE(g.Caches->CacheTrans.Positions, nullptr);
    FreeCaches(g);
    // With both the map and the caches released, nothing needs the side record, so its pointer
    // must be null again.
    EXPECT_EQ(g.Caches, nullptr);
}

TEST(BlockRecord, KindRotationSpinAndFlagShareTheFirstByte) {
    Block b{};
    b.Kind = 2;
    b.Rotation = 5;
    b.Spin = 3;
    b.TempUnstable = 1;
    uint8_t first;
    memcpy(&first, &b, 1);
    // Kind takes bits 0 and 1, Rotation bits 2 to 4, Spin bits 5 and 6, and the flag bit 7, so the
    // sum is 2 + 20 + 96 + 128 = 246. C++ leaves bit-field layout to the implementation, so this
    // check pins the order.
    EXPECT_EQ(first, 2 | (5 << 2) | (3 << 5) | (1 << 7));
}

} // namespace
