// The tight ship save: the bytes it writes, what a load rebuilds, hostile files, the damaged-file
// move, a save killed mid-write, saving while blocks are placed, and the restart placement.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "catalogue_fixture.h"
#include "core/locks.h"
#include "core/log.h"
#include "core/options.h"
#include "data/components.h"
#include "data/materials.h"
#include "persistence/tightsave.h"
#include "ship/put.h"
#include "ship/world.h"
#include "testutil.h"

namespace fs = std::filesystem;

namespace {

// Catalogues held in memory: materials 1..m (density 100 * index, opaque), components 1..c (ids
// 1001 up, half filled, with an empty graphic), component `lamp` (when not 0) emitting white light.
class TinyCatalogues : public MemoryCatalogues {
  public:
    // Indices start at 1, so lamp 0 can mean that no component shines. Masses in the tests follow
    // from the density of 100 per index and the half fill: a block of material 5 weighs 500 / 2 =
    // 250.
    TinyCatalogues(int materials, int components, int lamp = 0)
        : MemoryCatalogues(materials, Ids(components), [](int i) { return static_cast<uint16_t>(100 * i); }) {
        if (lamp) MakeLamp(lamp, 255);
    }

  private:
    static std::vector<uint16_t> Ids(int components) {
        std::vector<uint16_t> ids;
        for (int i = 1; i <= components; i++)
            ids.push_back(static_cast<uint16_t>(1000 + i));
        return ids;
    }
};

// A ship owned by a test: initialised, empty, released at the end.
struct TestShip {
    TestShip() {
        InitializeShip(&ship, 0);
        InitializeShipMegaChunk(&ship);
    }
    ~TestShip() { FreeShip(&ship); }
    TestShip(const TestShip&) = delete;
    TestShip& operator=(const TestShip&) = delete;
    Ship* operator->() { return &ship; }
    Ship* get() { return &ship; }
    Ship ship{};
};

// Takes ints so that calls can compute their values, and narrows them without a check: some tests
// pass values the tables do not describe. Fields not named here stay zero, and 800 is the
// temperature a load gives each block.
Block MakeBlock(int rotation, int spin, int material, int component) {
    Block b{};
    b.Kind = KindIntact;
    b.Rotation = static_cast<uint8_t>(rotation);
    b.Spin = static_cast<uint8_t>(spin);
    b.Material = static_cast<uint16_t>(material);
    b.Component = static_cast<uint16_t>(component);
    b.Temperature = 800;
    return b;
}

// Writes a block record straight into a cell, as a loader would.
void Place(Ship* ship, uint16_t x, uint16_t y, uint16_t z, const Block& block) {
    // Each index takes one decimal digit of every coordinate, z before y before x: (5005, 5000,
    // 5000) becomes MegaChunk 555, SuperChunk 0, Chunk 0, cell 5. A failed assertion leaves this
    // helper only, and the test goes on.
    CellPath p = ShipCellPath(x, y, z);
    ASSERT_EQ(ShipPutSemiInternal(block, p.Mega, p.Super, p.Chunk, p.Block, ship), 1);
}

// The block in a cell, or a zeroed record when it is empty.
Block Get(const Ship* ship, uint16_t x, uint16_t y, uint16_t z) {
    // Returns a copy, so a caller cannot change the ship through it. The zeroed record has Kind
    // KindEmpty, which is how callers tell an empty cell from a block. The pointers are read only
    // when ReturnBlocks succeeds.
    Block* block;
    GraphicBlock* graphic;
    if (!ReturnBlocks(x, y, z, &block, &graphic, ship)) return Block{};
    return *block;
}

// Every present cell of a ship with its block, in tree order.
std::vector<std::pair<std::array<uint16_t, 3>, Block>> Cells(const Ship* ship) {
    // The walk order depends on the position in the tree and not on the order of insertion, so the
    // lists of two ships with the same cells can be compared index by index. The blocks are
    // copies.
    std::vector<std::pair<std::array<uint16_t, 3>, Block>> cells;
    ForEachOccupiedCell(ship, [&cells](const Chunk& chunk, int i, int x, int y, int z) {
        cells.push_back({{static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(z)},
                         chunk.Blocks[i]});
    });
    return cells;
}

// The decompressed contents of a gzip file.
std::string Gunzip(const fs::path& path) {
    // gzread gives 0 at the end and a negative number on an error; both end the loop, so a damaged
    // stream yields what was read before the error. A file that cannot be opened yields an empty
    // string.
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file) return "";
    std::string out;
    char buffer[65536];
    int got;
    while ((got = gzread(file, buffer, sizeof buffer)) > 0)
        out.append(buffer, static_cast<size_t>(got));
    gzclose(file);
    return out;
}

void WriteGzip(const fs::path& path, const std::string& bytes) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    gzFile file = gzopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    // Empty content skips the write, yet gzclose still finishes a valid stream with nothing in it,
    // which is what the empty gzip stream case needs. The file is complete only after gzclose,
    // which flushes what zlib holds back.
    if (!bytes.empty()) {
        ASSERT_EQ(gzwrite(file, bytes.data(), static_cast<unsigned>(bytes.size())),
                  static_cast<int>(bytes.size()));
    }
    gzclose(file);
}

// Writes a case's content as it is (raw) or as a gzip stream.
void WriteCase(const fs::path& path, const std::string& content, bool raw) {
    if (raw) {
        WriteFile(path, content);
    } else {
        WriteGzip(path, content);
    }
}

// Low byte first, whatever the byte order of the machine: 555 is 0x022B and becomes 2B 02. The
// tests build expected files with it, independently of the saver's own code.
std::string U16(uint16_t v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

// The file starts with a version byte, a length byte, the name and a zero byte, so
// Header("Default") is 1 + 1 + 7 + 1 = 10 bytes. A negative length stands for the real size of the
// name, of which the cast keeps the low 8 bits.
std::string Header(const std::string& name, uint8_t version = 1, int length = -1) {
    std::string h;
    h += static_cast<char>(version);
    h += static_cast<char>(length < 0 ? name.size() : static_cast<size_t>(length));
    h += name;
    h += '\0';
    return h;
}

// Four 16-bit numbers, 8 bytes in all, followed in the file by count entries of 6 bytes. Nothing
// is checked, so that tests can write indices of 1000 or more and counts that do not fit the data.
std::string RecordHeader(uint16_t mega, uint16_t super, uint16_t chunk, uint16_t count) {
    return U16(mega) + U16(super) + U16(chunk) + U16(count);
}

// The first word packs rotation in bits 0 to 2, spin in bits 3 and 4 and material from bit 5.
// Rotation 2, spin 1, material 5 give 2 + 8 + 160 = 170, or 0xAA. The largest material the tests
// store, 1023, ends at bit 14 and leaves bit 15 clear.
std::string Entry(int rotation, int spin, int material, int component, int index) {
    return U16(static_cast<uint16_t>(rotation | (spin << 3) | (material << 5))) +
           U16(static_cast<uint16_t>(component)) + U16(static_cast<uint16_t>(index));
}

// Sets the words directly, to reach bits Entry leaves clear. 0x8022 is rotation 2, spin 0,
// material 1 with bit 15 set; 0x4003 is component 3 with bit 14 set, a bit above the largest
// component, 16383.
std::string RawEntry(uint16_t first, uint16_t second, uint16_t index) {
    return U16(first) + U16(second) + U16(index);
}

// Number of times text occurs in the log.
int LogCount(const std::string& text) {
    // The log is read afresh at each call, so counts grow over a test unless InitErrorSystem is
    // called again, as some loops over cases do to start from zero.
    std::string log = ReadFile("errors.txt");
    int count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
        count++;
    return count;
}

// Files of a directory whose names start with prefix.
std::vector<fs::path> FilesStartingWith(const fs::path& directory, const std::string& prefix) {
    // A missing directory counts as one without files. In the loop, rfind with position 0 can
    // match only at the start of the name, and an empty prefix matches each entry, which a test
    // uses to show that a directory is empty.
    std::vector<fs::path> found;
    if (!fs::exists(directory)) return found;
    for (const auto& entry : fs::directory_iterator(directory))
        if (entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path());
    return found;
}

class TightSaveTest : public TempDirTest {
  protected:
    // The directory saves is created here because the savers do not create it; one test removes it
    // to check just that. Its path is relative, so it is made after the base class has done its
    // set-up.
    void SetUp() override {
        TempDirTest::SetUp();
        InitErrorSystem();
        SetDefaultOptions(&QuorvaneOptions);
        fs::create_directories("saves");
    }
};

TEST_F(TightSaveTest, ShipWithoutBlocksIsTheHeaderAlone) {
    TinyCatalogues tables(6, 6);
    // The strings are given with explicit lengths because they contain zero bytes, where a plain C
    // string would end. 64 bytes, 0x40, is the longest name a save may have.
    struct Case {
        std::string name;
        std::string bytes;
    } cases[] = {
        {"", std::string("\x01\x00\x00", 3)},
        {"Default", std::string("\x01\x07", 2) + "Default" + std::string(1, '\0')},
        {std::string(64, 'q'), std::string("\x01\x40", 2) + std::string(64, 'q') + std::string(1, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestShip ship;
        ship->Name = c.name;
        ASSERT_EQ(QuorvaneShipSaveTightInternal("saves/empty.sts", ship.get()), 1);
        EXPECT_EQ(Gunzip("saves/empty.sts"), c.bytes);
        TestShip loaded;
        ASSERT_EQ(QuorvaneShipLoadTight(loaded.get(), "saves/empty.sts", 1, 0), 1);
        EXPECT_EQ(loaded->Name, c.name);
        EXPECT_TRUE(Cells(loaded.get()).empty());
        ASSERT_NE(loaded->Statistics, nullptr);
        EXPECT_EQ(loaded->Statistics->BlockCount, 0u);
    }
}

TEST_F(TightSaveTest, NameOfSixtyFiveBytesIsRefusedWithoutCreatingTheFile) {
    TestShip ship;
    // One byte more than the limit. Both ways of saving refuse, so the message appears twice, and
    // the empty prefix at the end checks that no file at all was left in saves, not even a
    // temporary one.
    ship->Name = std::string(65, 'n');
    EXPECT_EQ(QuorvaneShipSaveTightInternal("saves/long.sts", ship.get()), 0);
    EXPECT_EQ(QuorvaneShipSaveTightTry(ship.get()), 0);
    EXPECT_FALSE(fs::exists("saves/long.sts"));
    EXPECT_EQ(LogCount("*ERR: Ship name's too long to save. What did you do. \n"), 2);
    EXPECT_TRUE(FilesStartingWith("saves", "").empty());
}

TEST_F(TightSaveTest, FullChunkIsOneRecordOfAThousandEntries) {
    TinyCatalogues tables(6, 6);
    TestShip ship;
    // x takes the ones of i, y the tens and z the hundreds, so the cell index within the chunk
    // equals i. Spin and component change at other rates than rotation and material, which helps
    // an entry that is out of place to differ from the expected one.
    for (int i = 0; i < 1000; i++) {
        Place(ship.get(), static_cast<uint16_t>(5000 + i % 10), static_cast<uint16_t>(5000 + (i / 10) % 10),
              static_cast<uint16_t>(5000 + i / 100), MakeBlock(1 + i % 6, i % 4, 1 + i % 6, 1 + (i / 7) % 6));
    }
    ASSERT_EQ(QuorvaneShipSaveTightInternal("saves/full.sts", ship.get()), 1);
    std::string bytes = Gunzip("saves/full.sts");
    // All coordinates from 5000 to 5009 share MegaChunk 5 + 50 + 500 = 555 and the first
    // SuperChunk and Chunk. The file is then the 10-byte header, one 8-byte record header and 1000
    // entries of 6 bytes.
    std::string expected = Header("Default") + RecordHeader(555, 0, 0, 1000);
    for (int i = 0; i < 1000; i++)
        expected += Entry(1 + i % 6, i % 4, 1 + i % 6, 1 + (i / 7) % 6, i);
    ASSERT_EQ(bytes.size(), 10u + 8u + 6000u);
    EXPECT_EQ(bytes, expected);
}

TEST_F(TightSaveTest, RecordsFollowTreeOrderAndSkipEmptiedChunks) {
    TinyCatalogues tables(6, 6);
    TestShip ship;
    // Inserted out of order; (9999, 9999, 9999) is the last cell of the tree, (1, 0, 0) near the first.
    const uint16_t cells[][3] = {{9999, 9999, 9999}, {1, 0, 0},    {5005, 5000, 5000}, {5000, 5000, 5000},
                                 {5000, 5010, 5000}, {2000, 0, 0}, {7, 3, 0}};
    for (const auto& c : cells)
        Place(ship.get(), c[0], c[1], c[2], MakeBlock(2, 1, 5, 3));
    // A chunk whose only block was emptied keeps its storage but is not written.
    Place(ship.get(), 300, 300, 300, MakeBlock(2, 1, 5, 3));
    // Kind is cleared directly in the tree, so the chunk stays allocated with no block in it. The
    // saver must leave out a record whose count would be 0, since the loader takes such a record
    // as damage.
    CellPath emptied = ShipCellPath(300, 300, 300);
    ship->MegaChunks[emptied.Mega]
        .SuperChunks[emptied.Super]
        .Chunks[emptied.Chunk]
        .Blocks[emptied.Block]
        .Kind = 0;
    ASSERT_EQ(QuorvaneShipSaveTightInternal("saves/order.sts", ship.get()), 1);
    // Within a chunk the entries go by cell index: (7, 3, 0) is 7 + 30 = 37. (5000, 5010, 5000) is
    // one chunk further on y, which is chunk index 10, and the last cell of the tree has 999 at
    // each level.
    std::string expected = Header("Default") + RecordHeader(0, 0, 0, 2) + Entry(2, 1, 5, 3, 1) +
                           Entry(2, 1, 5, 3, 37) + RecordHeader(2, 0, 0, 1) + Entry(2, 1, 5, 3, 0) +
                           RecordHeader(555, 0, 0, 2) + Entry(2, 1, 5, 3, 0) + Entry(2, 1, 5, 3, 5) +
                           RecordHeader(555, 0, 10, 1) + Entry(2, 1, 5, 3, 0) +
                           RecordHeader(999, 999, 999, 1) + Entry(2, 1, 5, 3, 999);
    EXPECT_EQ(Gunzip("saves/order.sts"), expected);
}

TEST_F(TightSaveTest, EveryStoredFieldRoundTripsEvenBeyondTheTables) {
    TinyCatalogues tables(6, 6);
    TestShip ship;
    ship->Name = "Round trip";
    // Indices the tables do not describe and facings outside 1..6 are kept as they are.
    const Block blocks[] = {MakeBlock(1, 0, 1023, 16383), MakeBlock(7, 3, 5, 2),   MakeBlock(0, 2, 0, 0),
                            MakeBlock(6, 3, 6, 6),        MakeBlock(3, 1, 200, 4), MakeBlock(2, 1, 1, 9000)};
    // 1023 and 16383 are the largest values that fit the 10 bits of the material and the 14 of the
    // component. Steps of 3 from x 4990 put the blocks on both sides of x 5000, so that they fall
    // into two MegaChunks.
    for (size_t i = 0; i < std::size(blocks); i++)
        Place(ship.get(), static_cast<uint16_t>(4990 + 3 * i), 5000, 5000, blocks[i]);
    ASSERT_EQ(QuorvaneShipSaveTightInternal("saves/Round.sts", ship.get()), 1);
    std::string first = Gunzip("saves/Round.sts");

    TestShip loaded;
    ASSERT_EQ(QuorvaneShipLoadTight(loaded.get(), "saves/Round.sts", 1, 0), 1);
    EXPECT_EQ(loaded->Name, "Round trip");
    EXPECT_EQ(loaded->FileName, "Round");
    for (size_t i = 0; i < std::size(blocks); i++) {
        SCOPED_TRACE(i);
        Block b = Get(loaded.get(), static_cast<uint16_t>(4990 + 3 * i), 5000, 5000);
        EXPECT_EQ(b.Kind, KindIntact);
        EXPECT_EQ(b.Rotation, blocks[i].Rotation);
        EXPECT_EQ(b.Spin, blocks[i].Spin);
        EXPECT_EQ(b.Material, blocks[i].Material);
        EXPECT_EQ(b.Component, blocks[i].Component);
    }
    // Saving the loaded ship must give the same bytes, which also covers what the field checks
    // above do not look at, such as the number and order of the records.
    ASSERT_EQ(QuorvaneShipSaveTightInternal("saves/Again.sts", loaded.get()), 1);
    EXPECT_EQ(Gunzip("saves/Again.sts"), first);
    EXPECT_EQ(LogCount("Damaged"), 0);
}

TEST_F(TightSaveTest, LoadRebuildsWhatTheFileDoesNotHold) {
    TinyCatalogues tables(6, 6, 4);
    TestShip ship;
    Block hot = MakeBlock(3, 2, 2, 1);
    Place(ship.get(), 5000, 5000, 5000, hot);
    Place(ship.get(), 5001, 5000, 5000, MakeBlock(2, 1, 5, 4)); // a lamp
    Place(ship.get(), 5003, 5002, 5001, hot);
    // Temperature, damage and stability are not stored.
    Block* cell;
    GraphicBlock* graphic;
    ASSERT_TRUE(ReturnBlocks(5000, 5000, 5000, &cell, &graphic, ship.get()));
    // The pointers lead into the ship itself, so these writes change what the saver sees. After
    // the load the cell has to be intact at 800 and stable again, which shows that none of the
    // three was stored.
    cell->Temperature = 123;
    cell->Kind = KindDamaged;
    cell->TempUnstable = 1;
    ASSERT_EQ(QuorvaneShipSaveTightInternal("saves/Rebuilt.sts", ship.get()), 1);

    TestShip loaded;
    ASSERT_EQ(QuorvaneShipLoadTight(loaded.get(), "saves/Rebuilt.sts", 1, 0), 1);
    for (const auto& [at, block] : Cells(loaded.get())) {
        SCOPED_TRACE(testing::Message() << at[0] << " " << at[1] << " " << at[2]);
        EXPECT_EQ(block.Kind, KindIntact);
        EXPECT_EQ(block.Temperature, 800);
        EXPECT_EQ(block.TempUnstable, 0);
        ASSERT_TRUE(ReturnBlocks(at[0], at[1], at[2], &cell, &graphic, loaded.get()));
        EXPECT_NE(graphic->VisFlags & VisMask, VisUnknown);
        // Nothing has been drawn yet, so no block holds voxel caches.
        EXPECT_EQ(graphic->Caches, nullptr);
        // Every block lies within reach of the lamp and is lit by it.
        ASSERT_GE(graphic->LightCount, 1);
        // A light's position is relative to the block it falls on: the lamp at x 5001 is at +1 for
        // the block at 5000, at 0 for itself and at -2 for the block at 5003.
        EXPECT_EQ(graphic->Lights[0].X, 5001 - at[0]);
        EXPECT_EQ(graphic->Lights[0].Red, 255);
    }
    ASSERT_NE(loaded->Statistics, nullptr);
    EXPECT_EQ(loaded->Statistics->BlockCount, 3u);
    EXPECT_EQ(loaded->Statistics->MinX, 5000);
    EXPECT_EQ(loaded->Statistics->MaxX, 5003);
    EXPECT_EQ(loaded->Statistics->MaxZ, 5001);
    // Materials 2, 5 and 2 at half fill: 100 + 250 + 100.
    EXPECT_DOUBLE_EQ(loaded->Statistics->Mass, 450.0);
}

TEST_F(TightSaveTest, ToolModesReadEveryRecordAndSkipOnlyTheStepsTheyDoNotReport) {
    TinyCatalogues tables(6, 6, 4);
    TestShip ship;
    Place(ship.get(), 5000, 5000, 5000, MakeBlock(3, 2, 2, 1));
    Place(ship.get(), 5001, 5000, 5000, MakeBlock(2, 1, 5, 4)); // a lamp
    ASSERT_EQ(QuorvaneShipSaveTightInternal("saves/Modes.sts", ship.get()), 1);
    // A record with a cell index past the chunk is refused in every mode.
    WriteGzip("saves/Bad.sts",
              Gunzip("saves/Modes.sts") + RecordHeader(5, 0, 0, 1) + Entry(2, 1, 1, 1, 1000));
    // Full finds light, visibility and statistics, Statistics leaves out light and visibility, and
    // Blocks leaves out all three. Each mode must still place the same blocks and judge damage the
    // same way.
    struct Case {
        int mode;
        bool lit, statistics;
    } cases[] = {
        {TightLoadFull, true, true}, {TightLoadStatistics, false, true}, {TightLoadBlocks, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        TestShip loaded;
        TightLoadReport report{};
        ASSERT_EQ(QuorvaneShipLoadTight(loaded.get(), "saves/Modes.sts", c.mode, 0, &report), 1);
        EXPECT_FALSE(TightLoadDamaged(report));
        const auto got = Cells(loaded.get()), want = Cells(ship.get());
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(got[i].first, want[i].first);
            EXPECT_EQ(got[i].second.Material, want[i].second.Material);
            EXPECT_EQ(got[i].second.Component, want[i].second.Component);
            EXPECT_EQ(got[i].second.Rotation, want[i].second.Rotation);
        }
        Block* cell;
        GraphicBlock* graphic;
        ASSERT_TRUE(ReturnBlocks(5000, 5000, 5000, &cell, &graphic, loaded.get()));
        EXPECT_EQ(graphic->LightCount > 0, c.lit);
        EXPECT_EQ((graphic->VisFlags & VisMask) != VisUnknown, c.lit);
        EXPECT_EQ(loaded->Statistics != nullptr, c.statistics);
        if (c.statistics) {
            EXPECT_EQ(loaded->Statistics->BlockCount, 2u);
        }
        TestShip bad;
        TightLoadReport badReport{};
        // A bad entry does not make the load fail: the result is 1, the two good blocks are there,
        // and the report tells that one was skipped. A caller that looks only at the result would
        // not learn of the damage.
        ASSERT_EQ(QuorvaneShipLoadTight(bad.get(), "saves/Bad.sts", c.mode, 0, &badReport), 1);
        EXPECT_EQ(badReport.BlocksLoaded, 2u);
        EXPECT_EQ(badReport.BlocksSkipped, 1u);
        EXPECT_TRUE(TightLoadDamaged(badReport));
    }
}

TEST_F(TightSaveTest, OldVersionByteLoadsWithAWarning) {
    TinyCatalogues tables(6, 6);
    // Version 0 instead of 1 is only worth a warning. The report must show no damage, because the
    // start-up load moves damaged files aside and an old save should remain where it is.
    WriteGzip("saves/Old.sts", Header("Old", 0) + RecordHeader(555, 0, 0, 1) + Entry(2, 1, 5, 3, 0));
    TestShip ship;
    TightLoadReport report{};
    ASSERT_EQ(QuorvaneShipLoadTight(ship.get(), "saves/Old.sts", 1, 0, &report), 1);
    EXPECT_EQ(LogCount("WARN: Old save file. Going to try to load anyway \n"), 1);
    EXPECT_FALSE(TightLoadDamaged(report));
    EXPECT_EQ(Get(ship.get(), 5000, 5000, 5000).Component, 3);
}

TEST_F(TightSaveTest, WithoutSavesDirectoryEverySaveFailsWithOneWarning) {
    TinyCatalogues tables(6, 6);
    fs::remove_all("saves");
    TestShip ship;
    Place(ship.get(), 5000, 5000, 5000, MakeBlock(2, 1, 5, 3));
    EXPECT_EQ(QuorvaneShipSaveTight(ship.get()), 0);
    EXPECT_EQ(QuorvaneShipSaveTightTry(ship.get()), 0);
    EXPECT_EQ(QuorvaneShipSaveTight(ship.get()), 0);
    EXPECT_EQ(LogCount("WARN: Unable to save ship to saves/Default.sts: No such file or directory \n"), 3);
    EXPECT_EQ(LogCount("WARN: "), 3);
    EXPECT_FALSE(fs::exists("saves"));
    // Without a save the start-up load fails quietly (and the game generates an asteroid).
    TestShip fresh;
    testing::internal::CaptureStdout();
    EXPECT_EQ(QuorvaneShipLoadTightWrapper(fresh.get(), "Default", 1, 0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Loading ship: saves/Default.sts \n");
    EXPECT_EQ(LogCount("WARN: "), 3);
    EXPECT_EQ(fresh->Name, "Default");
}

TEST_F(TightSaveTest, FailedSaveLeavesTheOldFileAndNoTemporaryFile) {
    TinyCatalogues tables(6, 6);
    TestShip ship;
    Place(ship.get(), 5000, 5000, 5000, MakeBlock(2, 1, 5, 3));
    // The rename over a directory fails after the whole file was written and synced.
    fs::create_directories("saves/Dir.sts");
    // The file inside has to survive too: the failed save may not clear the directory out of its
    // way. The prefix of the last check ends before the process id, so a temporary file of any
    // process would be found.
    WriteFile("saves/Dir.sts/inside", "kept");
    EXPECT_EQ(QuorvaneShipSaveTightInternal("saves/Dir.sts", ship.get()), 0);
    EXPECT_EQ(LogCount("WARN: Unable to save ship to saves/Dir.sts: Is a directory \n"), 1);
    EXPECT_EQ(ReadFile("saves/Dir.sts/inside"), "kept");
    EXPECT_TRUE(FilesStartingWith("saves", "Dir.sts.tmp-").empty());
}

TEST_F(TightSaveTest, HostileFilesLoadWhatIsSoundAndWarnOnce) {
    TinyCatalogues tables(6, 6);
    // good holds two blocks and goodLast one in the last cell of the tree. Placed after a bad
    // record, they show by the number loaded whether reading found its way to the next sound
    // record.
    const std::string good = RecordHeader(555, 0, 0, 2) + Entry(2, 1, 5, 3, 0) + Entry(4, 0, 1, 2, 1);
    const std::string goodLast = RecordHeader(999, 999, 999, 1) + Entry(2, 1, 5, 3, 999);
    std::string valid = Header("Ship") + good + goodLast;
    std::string gz, oneByteGz;
    {
        // The raw bytes of the gzip files are kept so that cases can cut or change them. Taking 6
        // bytes off the end removes part of the 8-byte trailer only: the compressed data before it
        // is whole, and all three blocks still load.
        WriteGzip("whole.gz", valid);
        gz = ReadFile("whole.gz");
        WriteGzip("one.gz", "\x01");
        oneByteGz = ReadFile("one.gz");
    }
    // A record is 8 bytes of header plus 6 for each entry. A count of 1001 cannot occur, as a
    // chunk has 1000 cells, and its record takes 8 + 6006 = 6014 bytes, the number in the message.
    // With a count of 65535 only the 8 header bytes are skipped, because a record that makes sense
    // follows right after them.
    struct Case {
        const char* what;
        std::string content; // decompressed content, gzip-compressed when raw is false
        bool raw;
        int result;      // -1: either
        uint32_t loaded; // when result is not -1
        bool damaged;
        const char* reason; // part of the warning, "" when clean
    } cases[] = {
        {"valid", valid, false, 1, 3, false, ""},
        {"length byte above 64", Header(std::string(200, 'n'), 1) + good, false, 1, 2, true,
         "name cut to 64 bytes"},
        {"mega index 1000", Header("Ship") + RecordHeader(1000, 0, 0, 1) + Entry(2, 1, 5, 3, 0) + goodLast,
         false, 1, 1, true, "1 blocks skipped, 1 chunk records skipped"},
        {"super index with high bits",
         Header("Ship") + RecordHeader(0, 0xFC00, 0, 2) + Entry(2, 1, 5, 3, 0) + Entry(2, 1, 5, 3, 1) + good,
         false, 1, 2, true, "2 blocks skipped, 1 chunk records skipped"},
        {"chunk index 1023",
         Header("Ship") + good + RecordHeader(1, 2, 1023, 1) + Entry(2, 1, 5, 3, 0) + goodLast, false, 1, 3,
         true, "1 blocks skipped, 1 chunk records skipped"},
        {"block count 1001",
         Header("Ship") + good + RecordHeader(999, 999, 999, 1001) + std::string(6006, '\x01'), false, 1, 2,
         true, "lost the record framing at a chunk record of 1001 blocks (6014 bytes skipped)"},
        // Reading goes on at the next record the writer could have written.
        {"block count 65535", Header("Ship") + RecordHeader(1, 1, 1, 0xFFFF) + good, false, 1, 2, true,
         "lost the record framing at a chunk record of 65535 blocks (8 bytes skipped)"},
        {"block count 0", Header("Ship") + RecordHeader(1, 1, 1, 0) + good, false, 1, 2, true,
         "1 chunk records skipped"},
        {"block index 1000",
         Header("Ship") + RecordHeader(555, 0, 0, 3) + Entry(2, 1, 5, 3, 0) + Entry(2, 1, 5, 3, 1000) +
             Entry(2, 1, 5, 3, 2),
         false, 1, 2, true, "1 blocks skipped"},
        {"reserved bits",
         Header("Ship") + RecordHeader(555, 0, 0, 3) + RawEntry(0x8022, 3, 0) + RawEntry(0x0022, 0x4003, 1) +
             RawEntry(0x0022, 3, 2),
         false, 1, 1, true, "2 blocks skipped"},
        {"a cell twice", Header("Ship") + good + RecordHeader(555, 0, 0, 1) + Entry(6, 3, 6, 6, 1), false, 1,
         2, true, "1 blocks skipped"},
        {"ends inside a chunk header", Header("Ship") + good + RecordHeader(1, 1, 1, 1).substr(0, 5), false,
         1, 2, true, "ends inside a record"},
        {"ends inside the entries", Header("Ship") + good + RecordHeader(1, 1, 1, 3) + Entry(2, 1, 5, 3, 0),
         false, 1, 2, true, "3 blocks skipped, ends inside a record"},
        {"gzip stream cut", gz.substr(0, gz.size() - 6), true, 1, 3, true, "corrupt or cut gzip stream"},
        {"gzip stream corrupt", gz.substr(0, 20) + std::string(12, '\x55') + gz.substr(32), true, -1, 0, true,
         ""},
        {"empty file", "", true, 0, 0, true, ""},
        {"empty gzip stream", "", false, 0, 0, true, ""},
        {"one byte", "\x01", false, 0, 0, true, ""},
        // The mending looks at a header that is not there.
        {"one byte of a cut stream", oneByteGz.substr(0, oneByteGz.size() - 6), true, 0, 0, true, ""},
        {"name cut short", Header("Ship").substr(0, 4), false, 0, 0, true, ""},
        {"not gzip", "this is not a ship save at all", true, 0, 0, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InitErrorSystem();
        fs::remove("saves/hostile.sts");
        WriteCase("saves/hostile.sts", c.content, c.raw);
        TestShip ship;
        TightLoadReport report{};
        int result = QuorvaneShipLoadTight(ship.get(), "saves/hostile.sts", 1, 0, &report);
        EXPECT_EQ(Cells(ship.get()).size(), report.BlocksLoaded);
        if (c.result >= 0) {
            // (A corrupt deflate stream may decode into anything: only its safety is checked.)
            EXPECT_EQ(result, c.result);
            EXPECT_EQ(report.BlocksLoaded, c.loaded);
        }
        EXPECT_EQ(TightLoadDamaged(report), c.damaged) << TightLoadDescribe(report);
        if (result) {
            EXPECT_EQ(LogCount("Damaged save file"), c.damaged ? 1 : 0);
            // An empty reason is found in any text, so cases without one pass this check. A result
            // of 0 must leave the ship with its default name and log the other message instead.
            EXPECT_NE(TightLoadDescribe(report).find(c.reason), std::string::npos)
                << TightLoadDescribe(report);
            EXPECT_LE(ship->Name.size(), TightNameLimit);
        } else {
            EXPECT_EQ(LogCount("Unable to read save file saves/hostile.sts"), 1);
            EXPECT_EQ(ship->Name, "Default");
        }
    }
}

// The four check counters of the ship and of every level above each of its chunks, in tree order.
std::vector<uint16_t> CheckCounters(const Ship* ship) {
    // Reads the first four 16-bit values of each level as its counters, so this needs the counters
    // to stay at the start of MegaChunk, SuperChunk and Chunk. A level with several chunks is
    // listed once for each of them, which does not matter, as both ships of a comparison are
    // listed the same way.
    std::vector<uint16_t> counters{ship->TempChecks, ship->RmvChecks, ship->AnimChecks, ship->DmgChecks};
    ForEachChunk(ship, [&](const Chunk& chunk, const ChunkPlace& at) {
        const MegaChunk& mega = ship->MegaChunks[at.Mega];
        const SuperChunk& super = mega.SuperChunks[at.Super];
        for (const auto* level :
             {reinterpret_cast<const uint16_t*>(&mega), reinterpret_cast<const uint16_t*>(&super),
              reinterpret_cast<const uint16_t*>(&chunk)})
            counters.insert(counters.end(), level, level + 4);
    });
    return counters;
}

// Every present cell with the whole bytes of its block.
std::vector<std::pair<std::array<uint16_t, 3>, std::string>> CellBytes(const Ship* ship) {
    // Compares more than a list of named fields would: temperature, flags and anything added to
    // Block later are covered. It also means that two blocks must agree in every byte of the
    // record.
    std::vector<std::pair<std::array<uint16_t, 3>, std::string>> cells;
    for (const auto& [at, block] : Cells(ship))
        cells.push_back({at, std::string(reinterpret_cast<const char*>(&block), sizeof block)});
    return cells;
}

TEST_F(TightSaveTest, LoadsWithoutGraphicRecordsPlaceAndReportEveryFileAsTheFullLoad) {
    using namespace ship_test;
    Catalogue tables;
    // Blocks whose placement marks the check counters (animated, RemoveIt), a lamp and plain
    // blocks, in three chunks of two mega chunks, placed as the game places them.
    TestShip built;
    // The first four blocks share chunk 0 of MegaChunk 555, the next two lie in chunk 1 beside it,
    // and the pair at x 1000 and 1001 in MegaChunk 1. Marks therefore have to be right on more
    // than one branch of the tree.
    const struct {
        uint16_t x, y, z, component;
    } blocks[] = {{5000, 5000, 5000, CompPlating},  {5001, 5000, 5000, CompSingleAnim},
                  {5002, 5000, 5000, CompAnimBase}, {5003, 5000, 5000, CompRemoveIt},
                  {5010, 5000, 5000, CompLamp},     {5011, 5001, 5000, CompAnimFrame},
                  {1000, 0, 3, CompRemoveIt},       {1001, 0, 3, CompLastAnim}};
    for (const auto& b : blocks)
        Place(built.get(), b.x, b.y, b.z, MakeBlock(2, 1, MatSteel, b.component));
    ASSERT_EQ(QuorvaneShipSaveTightInternal("saves/Marks.sts", built.get()), 1);
    const std::string valid = Gunzip("saves/Marks.sts");
    const std::string gz = ReadFile("saves/Marks.sts");
    const CellPath anim = ShipCellPath(5001, 5000, 5000);
    // anim is cell 1 of its chunk, so the three entries name cells 1, 41 and 51. The first is
    // taken, the second has reserved bit 15 set and the third is good: one block is added and two
    // are skipped.
    const std::string extra = [&] {
        // One more record for the first chunk again: its cells are taken, or new.
        return RecordHeader(static_cast<uint16_t>(anim.Mega), static_cast<uint16_t>(anim.Super),
                            static_cast<uint16_t>(anim.Chunk), 3) +
               Entry(2, 1, MatSteel, CompSingleAnim, anim.Block) +
               RawEntry(0x8022, CompPlating, static_cast<uint16_t>(anim.Block + 40)) +
               Entry(3, 0, MatGlass, CompRemoveIt, anim.Block + 50);
    }();
    struct Case {
        const char* what;
        std::string content;
        bool raw; // written as it is, else gzip-compressed
    } cases[] = {
        {"valid", valid, false},
        {"a record again, a cell taken and reserved bits", valid + extra, false},
        {"a record of only bad entries",
         valid + RecordHeader(7, 7, 7, 2) + Entry(2, 1, 1, 1, 1000) + RawEntry(0x0022, 0x4001, 3), false},
        {"block count 1001", valid + RecordHeader(7, 7, 7, 1001) + std::string(6006, '\x01') + extra, false},
        {"ends inside the entries", valid + RecordHeader(7, 7, 7, 3) + Entry(2, 1, 1, 1, 0), false},
        {"gzip stream cut", gz.substr(0, gz.size() - 6), true},
        {"gzip trailer damaged", gz.substr(0, gz.size() - 5) + "\x55" + gz.substr(gz.size() - 4), true},
        {"name cut short", Header("Marks").substr(0, 4), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteCase("saves/case.sts", c.content, c.raw);
        TestShip full;
        TightLoadReport fullReport{};
        // The full load is the reference: whatever it returns, reports and places for this
        // content, the loads without graphic records have to do the same, failures included.
        const int fullResult =
            QuorvaneShipLoadTight(full.get(), "saves/case.sts", TightLoadFull, 0, &fullReport);
        for (int mode : {TightLoadStatistics, TightLoadBlocks}) {
            SCOPED_TRACE(mode);
            TestShip lean;
            TightLoadReport report{};
            EXPECT_EQ(
                QuorvaneShipLoadTight(lean.get(), "saves/case.sts", mode | TightLoadNoGraphics, 0, &report),
                fullResult);
            EXPECT_EQ(TightLoadDescribe(report), TightLoadDescribe(fullReport));
            EXPECT_EQ(report.BlocksLoaded, fullReport.BlocksLoaded);
            EXPECT_EQ(report.BlocksSkipped, fullReport.BlocksSkipped);
            EXPECT_EQ(CellBytes(lean.get()), CellBytes(full.get()));
            EXPECT_EQ(CheckCounters(lean.get()), CheckCounters(full.get()));
            ForEachChunk(lean.get(), [](const Chunk& chunk, const ChunkPlace&) {
                EXPECT_EQ(chunk.GraphicSlabs, nullptr);
            });
            ASSERT_EQ(lean->Statistics != nullptr, mode == TightLoadStatistics && fullResult);
            if (lean->Statistics) {
                EXPECT_EQ(std::memcmp(lean->Statistics, full->Statistics, sizeof(ShipStatistics)), 0);
            }
        }
        // For the undamaged file the load is also checked against the ship built by placing
        // blocks, so the two loads cannot agree on the same mistake.
        if (fullResult && c.content == valid) {
            EXPECT_EQ(CellBytes(full.get()), CellBytes(built.get()));
            EXPECT_EQ(CheckCounters(full.get()), CheckCounters(built.get()));
        }
    }
    // The statistics step removes a block at (0, 0, 0) as the game does, with the light and
    // visibility around it mended: a lamp there lights blocks of other chunks.
    Place(built.get(), 0, 0, 0, MakeBlock(2, 1, MatSteel, CompLamp));
    // This block and the next lie in chunks 1 and 100, beside the lamp's chunk on x and on z, so
    // the mending after the removal has to reach beyond chunk 0.
    Place(built.get(), 10, 0, 0, MakeBlock(2, 1, MatSteel, CompPlating));
    Place(built.get(), 0, 0, 10, MakeBlock(2, 1, MatSteel, CompPlating));
    ASSERT_EQ(QuorvaneShipSaveTightInternal("saves/Corner.sts", built.get()), 1);
    InitErrorSystem();
    TestShip full, lean;
    ASSERT_EQ(QuorvaneShipLoadTight(full.get(), "saves/Corner.sts", TightLoadStatistics, 0), 1);
    ASSERT_EQ(
        QuorvaneShipLoadTight(lean.get(), "saves/Corner.sts", TightLoadStatistics | TightLoadNoGraphics, 0),
        1);
    EXPECT_EQ(ReadFile("errors.txt").find("ERR"), std::string::npos) << ReadFile("errors.txt");
    EXPECT_FALSE(ShipTest(0, 0, 0, lean.get()));
    EXPECT_EQ(CellBytes(lean.get()), CellBytes(full.get()));
    EXPECT_EQ(CheckCounters(lean.get()), CheckCounters(full.get()));
    ASSERT_TRUE(lean->Statistics && full->Statistics);
    EXPECT_EQ(std::memcmp(lean->Statistics, full->Statistics, sizeof(ShipStatistics)), 0);
}

TEST_F(TightSaveTest, UndamagedCellsOfACutFileKeepTheirValues) {
    TinyCatalogues tables(6, 6);
    WriteGzip("saves/cut.sts", Header("Cut") + RecordHeader(555, 0, 0, 2) + Entry(4, 2, 3, 6, 7) +
                                   Entry(5, 3, 2, 1, 8) + RecordHeader(555, 0, 1, 2) + Entry(1, 1, 1, 1, 0));
    TestShip ship;
    ASSERT_EQ(QuorvaneShipLoadTight(ship.get(), "saves/cut.sts", 1, 0), 1);
    Block b = Get(ship.get(), 5007, 5000, 5000);
    EXPECT_EQ(b.Rotation, 4);
    EXPECT_EQ(b.Spin, 2);
    EXPECT_EQ(b.Material, 3);
    EXPECT_EQ(b.Component, 6);
    EXPECT_EQ(Get(ship.get(), 5008, 5000, 5000).Component, 1);
    // Nothing of the record that was cut is placed.
    EXPECT_EQ(Get(ship.get(), 5010, 5000, 5000).Kind, KindEmpty);
    EXPECT_EQ(ship->Name, "Cut");
}

TEST_F(TightSaveTest, DamagedSaveIsMovedAsideBeforeAnythingIsSavedOverIt) {
    TinyCatalogues tables(6, 6);
    // The first record is good and the second names MegaChunk 1000, one past the last. So the load
    // succeeds with one block and still reports damage, which is what makes the wrapper move the
    // file.
    std::string damaged = Header("Damaged") + RecordHeader(555, 0, 0, 1) + Entry(2, 1, 5, 3, 0) +
                          RecordHeader(1000, 0, 0, 1) + Entry(2, 1, 5, 3, 0);
    WriteGzip("saves/Default.sts", damaged);
    std::string original = ReadFile("saves/Default.sts");

    TestShip ship;
    testing::internal::CaptureStdout();
    EXPECT_EQ(QuorvaneShipLoadTightWrapper(ship.get(), "Default", 1, 0), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(ship->Name, "Damaged");
    EXPECT_EQ(Cells(ship.get()).size(), 1u);
    EXPECT_FALSE(fs::exists("saves/Default.sts"));
    std::vector<fs::path> aside = FilesStartingWith("saves", "Default.sts.damaged-");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadFile(aside[0]), original);
    EXPECT_EQ(LogCount("WARN: Moved damaged save file saves/Default.sts to saves/" +
                       aside[0].filename().string() + " \n"),
              1);
    // The next save writes a new file and leaves the damaged one alone.
    ASSERT_EQ(QuorvaneShipSaveTight(ship.get()), 1);
    EXPECT_EQ(ReadFile(aside[0]), original);
    TestShip again;
    TightLoadReport report{};
    ASSERT_EQ(QuorvaneShipLoadTight(again.get(), "saves/Default.sts", 1, 0, &report), 1);
    EXPECT_FALSE(TightLoadDamaged(report));

    // A file that cannot be read at all goes aside too (under another name in the same second),
    // and start-up then generates an asteroid.
    WriteFile("saves/Default.sts", "");
    TestShip unreadable;
    testing::internal::CaptureStdout();
    EXPECT_EQ(QuorvaneShipLoadTightWrapper(unreadable.get(), "Default", 1, 0), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(fs::exists("saves/Default.sts"));
    EXPECT_EQ(FilesStartingWith("saves", "Default.sts.damaged-").size(), 2u);

    // A sound file stays where it is.
    ASSERT_EQ(QuorvaneShipSaveTight(ship.get()), 1);
    TestShip sound;
    testing::internal::CaptureStdout();
    EXPECT_EQ(QuorvaneShipLoadTightWrapper(sound.get(), "Default", 1, 0), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(fs::exists("saves/Default.sts"));
    EXPECT_EQ(FilesStartingWith("saves", "Default.sts.damaged-").size(), 2u);
}

TEST_F(TightSaveTest, ASaveThatCannotBeOpenedStaysAndTheRunSavesBesideIt) {
    TinyCatalogues tables(6, 6);
    struct Case {
        const char* what;
        std::function<void()> make; // makes saves/Default.sts
        const char* why;
    } cases[] = {
        {"a link to a missing file", [] { fs::create_symlink("gone/Ship.sts", "saves/Default.sts"); },
         "it is a link to a missing file"},
        // Opened without waiting: a pipe with no writer does not hang the start.
        {"a pipe", [] { ASSERT_EQ(mkfifo("saves/Default.sts", 0644), 0); }, "not a regular file"},
        {"a folder", [] { fs::create_directories("saves/Default.sts"); }, "not a regular file"},
        {"no permission",
         [] {
             WriteFile("saves/Default.sts", "x");
             fs::permissions("saves/Default.sts", fs::perms::none);
         },
         "Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.what) == "no permission" && geteuid() == 0) continue; // root reads anything
        fs::remove_all("saves");
        fs::create_directories("saves");
        c.make();
        // symlink_status looks at the link itself where status would follow it. The type is noted
        // before the load and compared after the save, to show that neither replaced the obstacle.
        fs::file_type type = fs::symlink_status("saves/Default.sts").type();
        // Default-1.sts is taken by an earlier run: the next free name is used.
        WriteFile("saves/Default-1.sts", "an earlier run's ship");
        InitErrorSystem();
        TestShip ship;
        testing::internal::CaptureStdout();
        EXPECT_EQ(QuorvaneShipLoadTightWrapper(ship.get(), "Default", 1, 0), 0);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(LogCount("WARN: Cannot read saves/Default.sts: " + std::string(c.why) +
                           ". It is left as it is; this run saves the ship as saves/Default-2.sts \n"),
                  1)
            << ReadFile("errors.txt");
        EXPECT_EQ(LogCount("Moved damaged"), 0);
        // The wrapper changes FileName although it returns 0. This is what sends the next save to
        // saves/Default-2.sts; with the old name it would go to the file that was to be left
        // alone.
        EXPECT_EQ(ship->FileName, "Default-2");
        Place(ship.get(), 5000, 5000, 5000, MakeBlock(2, 1, 5, 3));
        ASSERT_EQ(QuorvaneShipSaveTight(ship.get()), 1);
        EXPECT_EQ(fs::symlink_status("saves/Default.sts").type(), type);
        EXPECT_TRUE(FilesStartingWith("saves", "Default.sts.").empty());
        EXPECT_EQ(ReadFile("saves/Default-1.sts"), "an earlier run's ship");
        TestShip saved;
        ASSERT_EQ(QuorvaneShipLoadTight(saved.get(), "saves/Default-2.sts", 1, 0), 1);
        EXPECT_EQ(Cells(saved.get()).size(), 1u);
    }
}

TEST_F(TightSaveTest, AFileThatWouldNeedMoreThanHalfTheMemoryIsRefusedAsDamaged) {
    TinyCatalogues tables(6, 6);
    // One block in each of many super chunks: each costs the super chunk's chunk array and one
    // chunk's cells, so a file of a few hundred kilobytes asks for more than the allowance.
    const uint64_t perRecord = 1000 * (sizeof(Chunk) + sizeof(Block) + sizeof(GraphicBlock));
    // The quotient gives about as many records as fill the allowance, and 1000 more take the file
    // past it. At 14 bytes a record, a header of 8 and one entry of 6, the content itself stays
    // small.
    const uint64_t records = TightLoadAllowance() / perRecord + 1000;
    // Indices run from 0 to 999 at each level, so one block per SuperChunk allows at most 1000 *
    // 1000 records. Record 1234 goes to MegaChunk 1, SuperChunk 234.
    ASSERT_LT(records, 1000000u) << "a machine of more than 100 GiB: the file would not fit the format";
    std::string content = Header("Greedy");
    for (uint64_t i = 0; i < records; i++)
        content += RecordHeader(static_cast<uint16_t>(i / 1000), static_cast<uint16_t>(i % 1000), 0, 1) +
                   Entry(2, 1, 5, 3, 0);
    WriteGzip("saves/Default.sts", content);
    const std::string file = ReadFile("saves/Default.sts");

    TestShip ship;
    TightLoadReport report{};
    EXPECT_EQ(QuorvaneShipLoadTight(ship.get(), "saves/Default.sts", 1, 0, &report), 0);
    EXPECT_GT(report.Needed, TightLoadAllowance());
    EXPECT_TRUE(TightLoadDamaged(report));
    EXPECT_EQ(report.BlocksLoaded, 0u);
    EXPECT_TRUE(Cells(ship.get()).empty());
    EXPECT_EQ(ship->Name, "Default");
    EXPECT_EQ(LogCount("WARN: Unable to load save file saves/Default.sts: it would need "), 1);
    EXPECT_EQ(LogCount("MiB a load may take (half the machine's memory) \n"), 1);

    // At start-up it goes aside like any damaged save, and the game starts from a new asteroid.
    TestShip start;
    testing::internal::CaptureStdout();
    EXPECT_EQ(QuorvaneShipLoadTightWrapper(start.get(), "Default", 1, 0), 0);
    testing::internal::GetCapturedStdout();
    std::vector<fs::path> aside = FilesStartingWith("saves", "Default.sts.damaged-");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadFile(aside[0]), file);
    EXPECT_EQ(start->FileName, "Default");
}

TEST_F(TightSaveTest, ASaveThroughALinkReplacesTheFileItNamesAndKeepsTheLink) {
    TinyCatalogues tables(6, 6);
    fs::create_directories("elsewhere/ships");
    const fs::path absolute = fs::absolute("elsewhere/ships/Absolute.sts");
    struct Case {
        const char* what;
        // A relative link counts from the directory that holds it, so the text starts at saves,
        // while target is the same file seen from the test's working directory.
        std::string link; // the link's text
        fs::path target;  // the file at its end, from here
    } cases[] = {
        {"relative", "../elsewhere/ships/Mine.sts", "elsewhere/ships/Mine.sts"},
        {"absolute", absolute.string(), absolute},
        {"a link to a link", "Middle.sts", "elsewhere/ships/Mine.sts"},
    };
    fs::create_symlink("../elsewhere/ships/Mine.sts", "saves/Middle.sts");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove("saves/Default.sts");
        fs::create_symlink(c.link, "saves/Default.sts");
        WriteFile(c.target, "");
        TestShip ship;
        ship->Name = c.what;
        Place(ship.get(), 5000, 5000, 5000, MakeBlock(2, 1, 5, 3));
        ASSERT_EQ(QuorvaneShipSaveTight(ship.get()), 1);
        ASSERT_TRUE(fs::is_symlink("saves/Default.sts"));
        EXPECT_EQ(fs::read_symlink("saves/Default.sts").string(), c.link);
        TestShip loaded;
        ASSERT_EQ(QuorvaneShipLoadTight(loaded.get(), c.target.c_str(), 1, 0), 1);
        EXPECT_EQ(loaded->Name, c.what);
        EXPECT_TRUE(FilesStartingWith("saves", "Default.sts.tmp-").empty());
        EXPECT_TRUE(
            FilesStartingWith(c.target.parent_path(), c.target.filename().string() + ".tmp-").empty());
    }
}

TEST_F(TightSaveTest, AStreamLongerThanAnySaveIsReadOnlyToTheCap) {
    TinyCatalogues tables(6, 6);
    // A valid header, then zeros past the cap: every 8 of them an empty record.
    const size_t cap = TightContentCap();
    gzFile file = gzopen("saves/zeros.sts", "wb1");
    ASSERT_NE(file, nullptr);
    const std::string header = Header("Zeros") + RecordHeader(555, 0, 0, 1) + Entry(2, 1, 5, 3, 0);
    gzwrite(file, header.data(), static_cast<unsigned>(header.size()));
    const std::vector<char> zeros(1 << 24, 0);
    // Writes blocks of 16 MiB until the zeros are at least 8 MiB past the cap, so the limit is
    // crossed whatever its value.
    for (size_t written = 0; written < cap + (8u << 20); written += zeros.size())
        ASSERT_EQ(gzwrite(file, zeros.data(), static_cast<unsigned>(zeros.size())),
                  static_cast<int>(zeros.size()));
    gzclose(file);
    TestShip ship;
    TightLoadReport report{};
    ASSERT_EQ(QuorvaneShipLoadTight(ship.get(), "saves/zeros.sts", 1, 0, &report), 1);
    EXPECT_TRUE(report.TooLong);
    EXPECT_TRUE(TightLoadDamaged(report));
    EXPECT_EQ(report.BlocksLoaded, 1u);
    // Each record header is 8 bytes, so the bytes under the cap cannot hold more than cap / 8
    // empty records. A larger number would mean that reading went on past it.
    EXPECT_LE(report.RecordsSkipped, cap / 8);
    EXPECT_EQ(LogCount("WARN: Save file saves/zeros.sts holds more than " + std::to_string(cap) +
                       " bytes, more than any ship the game can load; reading stopped there \n"),
              1);
}

TEST_F(TightSaveTest, SaveKilledMidWriteLeavesThePreviousSaveWhole) {
    TinyCatalogues tables(6, 6);
    TestShip small;
    small->Name = "Previous";
    for (uint16_t x = 5000; x < 5010; x++)
        Place(small.get(), x, 5000, 5000, MakeBlock(2, 1, 5, 3));
    ASSERT_EQ(QuorvaneShipSaveTight(small.get()), 1);
    std::string previous = ReadFile("saves/Default.sts");

    // A ship large enough that writing it takes a while; varied entries compress slowly.
    TestShip large;
    large->Name = "Large";
    // A fixed start value gives the same ship at each run; the unsigned product wraps round, which
    // is well defined. The values spread over the whole range the format holds, material to 1023
    // and component to 16383, as a save keeps indices the tables do not describe.
    uint32_t state = 12345;
    for (int i = 0; i < 1500000; i++) {
        state = state * 1664525u + 1013904223u;
        Place(large.get(), static_cast<uint16_t>(4000 + i % 150),
              static_cast<uint16_t>(4000 + (i / 150) % 100), static_cast<uint16_t>(4000 + i / 15000),
              MakeBlock(1 + state % 6, (state >> 8) % 4, (state >> 12) % 1024, (state >> 3) % 16384));
    }
    bool killedMidWrite = false;
    for (int attempt = 0; attempt < 5 && !killedMidWrite; attempt++) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // _exit ends the child without running the exit handlers it inherited from the test
            // process.
            QuorvaneShipSaveTight(large.get());
            _exit(0);
        }
        // Kill the child once its temporary file has data in it, before the rename.
        std::string prefix = "Default.sts.tmp-" + std::to_string(child) + "-";
        // The temporary name contains the id of the writing process, so only this child's file is
        // watched. The wait ends after about 20 seconds at the latest, which keeps a save that
        // never starts from hanging the test.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        bool writing = false;
        while (!writing && std::chrono::steady_clock::now() < deadline) {
            for (const fs::path& p : FilesStartingWith("saves", prefix)) {
                std::error_code ignored;
                if (fs::file_size(p, ignored) > 4096) writing = true;
            }
            if (!writing) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        // Until waitpid collects it, a child that has finished keeps its id, so the signal cannot
        // hit another process.
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        // Data must have been seen in the temporary file and the child must have died by the
        // signal; a child that exits normally fails the second condition.
        killedMidWrite = writing && WIFSIGNALED(status);
        if (!killedMidWrite) {
            // The child finished first: put the previous save back and try again.
            WriteFile("saves/Default.sts", previous);
        }
        for (const fs::path& p : FilesStartingWith("saves", prefix)) {
            if (killedMidWrite) {
                EXPECT_NE(ReadFile(p), previous) << "the write had begun";
            }
            fs::remove(p);
        }
    }
    ASSERT_TRUE(killedMidWrite);
    EXPECT_EQ(ReadFile("saves/Default.sts"), previous);
    TestShip loaded;
    TightLoadReport report{};
    ASSERT_EQ(QuorvaneShipLoadTight(loaded.get(), "saves/Default.sts", 1, 0, &report), 1);
    EXPECT_FALSE(TightLoadDamaged(report));
    EXPECT_EQ(loaded->Name, "Previous");
    EXPECT_EQ(Cells(loaded.get()).size(), 10u);
}

// The id of a process that has ended (forked, exited and reaped).
pid_t EndedProcess() {
    // waitpid reaps the child, and only then is its id gone from the process table; before that it
    // would still look alive to a check by signal.
    pid_t child = fork();
    if (child == 0) _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

TEST_F(TightSaveTest, StaleTemporariesOfAKilledGameAreRemovedAtStart) {
    TinyCatalogues tables(6, 6);
    TestShip ship;
    ship->Name = "Kept";
    Place(ship.get(), 5000, 5000, 5000, MakeBlock(2, 1, 5, 3));
    ASSERT_EQ(QuorvaneShipSaveTight(ship.get()), 1);
    const std::string save = ReadFile("saves/Default.sts");
    const std::string dead = std::to_string(EndedProcess());
    const std::string own = std::to_string(getpid());
    const std::string live = std::to_string(getppid());
    struct Case {
        std::string name;
        bool removed;
    } cases[] = {
        {"Default.sts.tmp-" + dead + "-0", true},   {"Default.sts.tmp-" + dead + "-17", true},
        {"Default.sts.tmp-" + own + "-3", false},  // this game's own save in progress
        {"Default.sts.tmp-" + live + "-0", false}, // another running game's
        {"Other.sts.tmp-" + dead + "-0", false},   // another ship's
        {"Default.sts.tmp-" + dead, false},        // names the game never writes
        {"Default.sts.tmp-" + dead + "-1x", false}, {"Default.sts.tmp-x" + dead + "-1", false},
        {"Default.sts.tmp--" + dead + "-1", false}, {"Default.sts.damaged-20260101-000000", false},
    };
    // A killed writer's file may hold a whole save of another ship; it must not be loaded.
    TestShip other;
    // The stale file has another ship name and two blocks at other cells, so a load that picked it
    // up would show at once in the checks for Kept and one block.
    other->Name = "Stale";
    Place(other.get(), 5001, 5000, 5000, MakeBlock(2, 1, 5, 3));
    Place(other.get(), 5002, 5000, 5000, MakeBlock(2, 1, 5, 3));
    ASSERT_EQ(QuorvaneShipSaveTightInternal("saves/stale.sts", other.get()), 1);
    const std::string stale = ReadFile("saves/stale.sts");
    fs::remove("saves/stale.sts");
    for (const Case& c : cases)
        WriteFile("saves/" + c.name, stale);

    TestShip loaded;
    testing::internal::CaptureStdout();
    EXPECT_EQ(QuorvaneShipLoadTightWrapper(loaded.get(), "Default", 1, 0), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(loaded->Name, "Kept");
    EXPECT_EQ(Cells(loaded.get()).size(), 1u);
    EXPECT_EQ(ReadFile("saves/Default.sts"), save);
    // Removal needs all of it to fit: this ship's file name, a process that has ended, and the
    // exact pattern of two numbers. The log has to name each removed file and must not report the
    // ones that stay.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fs::exists("saves/" + c.name), !c.removed);
        EXPECT_EQ(LogCount("info: Removed stale temporary save file saves/" + c.name + " \n"),
                  c.removed ? 1 : 0);
    }
    EXPECT_EQ(LogCount("Removed stale temporary"), 2);
    EXPECT_EQ(LogCount("WARN: "), 0);

    // Without a save the stale files go too, and the start generates a new asteroid.
    fs::remove("saves/Default.sts");
    const std::string again = "Default.sts.tmp-" + dead + "-4";
    WriteFile("saves/" + again, stale);
    TestShip none;
    testing::internal::CaptureStdout();
    EXPECT_EQ(QuorvaneShipLoadTightWrapper(none.get(), "Default", 1, 0), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(fs::exists("saves/" + again));
    EXPECT_FALSE(fs::exists("saves/Default.sts"));
    EXPECT_EQ(RemoveStaleSaveTemporaries("saves/Default.sts"), 0);
}

TEST_F(TightSaveTest, PeriodicSaveDeclinesWhileTheShipIsBusy) {
    TinyCatalogues tables(6, 6);
    TestShip ship;
    Place(ship.get(), 5000, 5000, 5000, MakeBlock(2, 1, 5, 3));
    {
        // The two mutexes are held one at a time, so each alone must be enough to make the save
        // decline. Busy is no failure: nothing is logged and no file appears.
        HeldElsewhere parse(ParseMutex);
        EXPECT_EQ(QuorvaneShipSaveTightTry(ship.get()), TightSaveBusy);
    }
    {
        HeldElsewhere heat(HeatMutex);
        EXPECT_EQ(QuorvaneShipSaveTightTry(ship.get()), TightSaveBusy);
    }
    EXPECT_FALSE(fs::exists("saves/Default.sts"));
    EXPECT_EQ(LogCount("WARN: "), 0);
    // Both mutexes are free again afterwards, and the next pass saves.
    EXPECT_EQ(QuorvaneShipSaveTightTry(ship.get()), 1);
    EXPECT_TRUE(fs::exists("saves/Default.sts"));
    EXPECT_TRUE(ParseMutex.try_lock());
    ParseMutex.unlock();
    EXPECT_TRUE(HeatMutex.try_lock());
    HeatMutex.unlock();
}

TEST_F(TightSaveTest, SavesTakenWhileBlocksArePlacedAreWholeSnapshots) {
    TinyCatalogues tables(6, 6);
    TestShip ship;
    // One layer of 40 * 40 cells takes 1600 placements, so 3000 fill the layer at z 3000 and 1400
    // cells of the one at 3001.
    constexpr int Placed = 3000;
    std::atomic<bool> done{false};
    std::thread placer([&] {
        for (int i = 0; i < Placed; i++) {
            ShipPutNoNetwork(MakeBlock(2, 1, 1 + i % 6, 1 + i % 5), static_cast<uint16_t>(3000 + i % 40),
                             static_cast<uint16_t>(3000 + (i / 40) % 40),
                             static_cast<uint16_t>(3000 + i / 1600), ship.get());
        }
        done = true;
    });
    std::vector<std::string> snapshots;
    // The second condition makes sure that at least one snapshot is taken even when the placing
    // ends first.
    while (!done || snapshots.empty()) {
        std::string path = "saves/snap" + std::to_string(snapshots.size()) + ".sts";
        // Turns alternate between the two savers: even numbers go to a path of their own, odd ones
        // through the saver that may decline and that writes saves/Default.sts, which is then
        // renamed. A busy answer repeats the same number, so no gap arises in the list.
        int result = snapshots.size() % 2 ? QuorvaneShipSaveTightTry(ship.get())
                                          : QuorvaneShipSaveTightInternal(path.c_str(), ship.get());
        if (snapshots.size() % 2) {
            if (result == TightSaveBusy) continue;
            fs::rename("saves/Default.sts", path);
        }
        ASSERT_EQ(result, 1);
        snapshots.push_back(path);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    placer.join();
    ASSERT_EQ(QuorvaneShipSaveTightInternal("saves/final.sts", ship.get()), 1);
    snapshots.push_back("saves/final.sts");
    // Every snapshot holds the first k placements exactly, for some k.
    for (const std::string& path : snapshots) {
        SCOPED_TRACE(path);
        TestShip loaded;
        TightLoadReport report{};
        ASSERT_EQ(QuorvaneShipLoadTight(loaded.get(), path.c_str(), 1, 0, &report), 1);
        EXPECT_FALSE(TightLoadDamaged(report));
        // Blocks are placed in the order of i, so a consistent snapshot holds exactly those with i
        // below k, with none missing in between. A save that read the tree during the placing
        // without a lock could hold a later block and lack an earlier one.
        size_t k = report.BlocksLoaded;
        for (size_t i = 0; i < static_cast<size_t>(Placed); i++) {
            Block b =
                Get(loaded.get(), static_cast<uint16_t>(3000 + i % 40),
                    static_cast<uint16_t>(3000 + (i / 40) % 40), static_cast<uint16_t>(3000 + i / 1600));
            ASSERT_EQ(b.Kind != KindEmpty, i < k) << i;
            if (i < k) {
                ASSERT_EQ(b.Material, 1 + i % 6);
            }
        }
    }
    // 16 chunks of 10 x 10 x 2 placements.
    EXPECT_EQ(Gunzip("saves/final.sts").size(), Header("Default").size() + 8u * 16 + 6u * Placed);
}

TEST_F(TightSaveTest, FileNamesOfAnyLengthAndPathsOfAnyShape) {
    TinyCatalogues tables(6, 6);
    TestShip ship;
    ship->FileName = std::string(60, 'f');
    Place(ship.get(), 5000, 5000, 5000, MakeBlock(2, 1, 5, 3));
    ASSERT_EQ(QuorvaneShipSaveTight(ship.get()), 1);
    EXPECT_TRUE(fs::exists("saves/" + std::string(60, 'f') + ".sts"));
    TestShip longName;
    testing::internal::CaptureStdout();
    EXPECT_EQ(QuorvaneShipLoadTightWrapper(longName.get(), std::string(60, 'f').c_str(), 1, 0), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Loading ship: saves/" + std::string(60, 'f') + ".sts \n");
    EXPECT_EQ(longName->FileName, std::string(60, 'f'));

    // The rule behind the table: a leading saves/ is dropped and the rest kept, folders included;
    // from other paths only the last part remains; then .sts is taken off if it is there. So
    // saves/sub/a.sts gives sub/a and deep/dir/ship.sts gives ship.
    struct Case {
        const char* path;
        const char* fileName;
    } cases[] = {
        {"saves/Default.sts", "Default"},
        {"saves/sub/a.sts", "sub/a"},
        {"saves/.sts", ""},
        {"x.sts", "x"},
        {"ab", "ab"},
        {"deep/dir/ship.sts", "ship"},
        {"saves/plain", "plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        if (fs::path(c.path).has_parent_path()) fs::create_directories(fs::path(c.path).parent_path());
        ASSERT_EQ(QuorvaneShipSaveTightInternal(c.path, ship.get()), 1);
        TestShip loaded;
        ASSERT_EQ(QuorvaneShipLoadTight(loaded.get(), c.path, 1, 0), 1);
        EXPECT_EQ(loaded->FileName, c.fileName);
        // Folders made for a case are removed with their contents, but saves has to stay for the
        // cases after it, so there only the file goes.
        fs::remove_all(fs::path(c.path).has_parent_path() && fs::path(c.path).parent_path() != "saves"
                           ? fs::path(c.path).parent_path()
                           : fs::path(c.path));
    }
}

TEST_F(TightSaveTest, RestartPlacesTheShipStraightAheadOfThePlayer) {
    TinyCatalogues tables(6, 6);
    TestShip ship;
    for (uint16_t x = 100; x <= 109; x++)
        for (uint16_t y = 200; y <= 203; y++)
            for (uint16_t z = 300; z <= 305; z += 5)
                Place(ship.get(), x, y, z, MakeBlock(2, 1, 5, 3));
    ASSERT_EQ(QuorvaneShipSaveTight(ship.get()), 1);

    struct Case {
        int64_t x, y, z;
    } players[] = {{0, 0, 0}, {123456789, -5000, 777}, {-1, 1, -987654321}};
    for (const Case& p : players) {
        TestShip loaded;
        testing::internal::CaptureStdout();
        ASSERT_EQ(QuorvaneShipLoadTightWrapper(loaded.get(), "Default", 1, 0), 1);
        testing::internal::GetCapturedStdout();
        // World units are 10000 to a cell. On x the box runs from cell 100 to the end of 109, so
        // its middle is at 105 cells, 1050000 units; on y it is (200 + 204) / 2 = 202. The player
        // ends up 6 cells, 60000 units, from the face.
        PlaceShipAheadOf(p.x, p.y, p.z, loaded.get());
        // The box spans cells 100..109, 200..203, 300..305: its centre in world units, and its
        // face nearest the player (the upper z face, at cell 306).
        EXPECT_EQ(loaded->PositionX + 1050000, p.x);
        EXPECT_EQ(loaded->PositionY + 2020000, p.y);
        EXPECT_EQ(loaded->PositionZ + 3060000, p.z - 60000);
        // Looking along -z from the player's cell, the first block met is six cells ahead.
        float relX = static_cast<float>(p.x - loaded->PositionX) * 0.0001f;
        float relY = static_cast<float>(p.y - loaded->PositionY) * 0.0001f;
        float relZ = static_cast<float>(p.z - loaded->PositionZ) * 0.0001f;
        int cellX = static_cast<int>(relX), cellY = static_cast<int>(relY), cellZ = static_cast<int>(relZ);
        // The player is at z 306 + 6 = 312, in an empty cell. The walk steps down from 312 and
        // meets the block at 305 after 7 steps; the bound of 100 stops it if the ship is not
        // there.
        int ahead = 0;
        while (ahead < 100 && !ShipTest(static_cast<uint16_t>(cellX), static_cast<uint16_t>(cellY),
                                        static_cast<uint16_t>(cellZ - ahead), loaded.get()))
            ahead++;
        EXPECT_EQ(ahead, 7) << "the cell of the face plus the six blocks before it";
    }
    // A ship without blocks keeps its position, so the player starts in the middle of its space.
    TestShip empty;
    // Zeroed statistics have a BlockCount of 0, the case in which the placement leaves the ship
    // where it is. At -50500000 a player at 0 is at 50500000 / 10000 = cell 5050 of the ship.
    empty->Statistics = static_cast<ShipStatistics*>(calloc(1, sizeof(ShipStatistics)));
    PlaceShipAheadOf(10, 20, 30, empty.get());
    EXPECT_EQ(empty->PositionX, -50500000);
    EXPECT_EQ(empty->PositionZ, -50500000);
}

} // namespace

namespace {

// A ship like a generated asteroid of about 200,000 blocks (a 2 MiB save, as most ships are):
// a ball of radius 36 of rocks of random component, material and orientation from a fixed seed.
void FillRockBall(Ship* ship) {
    // The fixed seed makes the ball the same at each run, so the loss figures measured from it can
    // be compared. The centre at 5000 on each axis lies on a MegaChunk border, and the saved file
    // therefore has records from eight of them.
    std::mt19937 random(7);
    for (int x = -36; x <= 36; x++)
        for (int y = -36; y <= 36; y++)
            for (int z = -36; z <= 36; z++) {
                // Keeps cells no further than 36 from the centre: about 4 / 3 * 3.14 * 36 * 36 *
                // 36 = 195000 blocks, in line with the test's lower bound of 190000.
                if (x * x + y * y + z * z > 36 * 36) continue;
                Block block =
                    MakeBlock(1 + static_cast<int>(random() % 6), static_cast<int>(random() % 4),
                              1 + static_cast<int>(random() % 6), 1 + static_cast<int>(random() % 5));
                CellPath p = ShipCellPath(static_cast<uint16_t>(5000 + x), static_cast<uint16_t>(5000 + y),
                                          static_cast<uint16_t>(5000 + z));
                ShipPutSemiInternal(block, p.Mega, p.Super, p.Chunk, p.Block, ship);
            }
}

// The blocks of loaded that are the same as in original, at the same cell.
size_t SameBlocksAs(const std::vector<std::pair<std::array<uint16_t, 3>, Block>>& original,
                    const Ship* loaded) {
    // Each comparison adds 0 or 1. Temperature and the like are left out because the file does not
    // hold them, and blocks that the load put into cells empty in the original are not counted
    // against it.
    size_t same = 0;
    for (const auto& [at, block] : original) {
        Block b = Get(loaded, at[0], at[1], at[2]);
        same += b.Kind != KindEmpty && b.Rotation == block.Rotation && b.Spin == block.Spin &&
                b.Material == block.Material && b.Component == block.Component;
    }
    return same;
}

} // namespace

TEST_F(TightSaveTest, OneFlippedByteLosesFewBlocks) {
    TinyCatalogues tables(6, 6);
    TestShip ship;
    FillRockBall(ship.get());
    ASSERT_EQ(QuorvaneShipSaveTightInternal("saves/Ball.sts", ship.get()), 1);
    const auto original = Cells(ship.get());
    const std::string file = ReadFile("saves/Ball.sts");
    ASSERT_GT(original.size(), 190000u);

    // A bad CRC or length in the trailer loses nothing, but the file still counts as damaged.
    for (size_t at : {file.size() - 8, file.size() - 1}) {
        // The gzip trailer is 8 bytes, the CRC and then the length. The first place is the first
        // byte of the CRC and the other the last byte of the length. Exclusive or with a number
        // other than 0 always changes the byte.
        SCOPED_TRACE(at);
        std::string bad = file;
        bad[at] = static_cast<char>(bad[at] ^ 0x5A);
        WriteFile("saves/bad.sts", bad);
        TestShip loaded;
        TightLoadReport report{};
        ASSERT_EQ(QuorvaneShipLoadTight(loaded.get(), "saves/bad.sts", 1, 0, &report), 1);
        EXPECT_EQ(SameBlocksAs(original, loaded.get()), original.size());
        EXPECT_TRUE(report.StreamError);
        EXPECT_TRUE(TightLoadDamaged(report));
    }

    // One byte changed at a random place of the compressed blocks (between the gzip header and
    // the trailer), a hundred times.
    std::mt19937 random(2026);
    double sum = 0, worst = 1;
    int mended = 0;
    for (int flip = 0; flip < 100; flip++) {
        // A gzip header without a file name is 10 bytes and the trailer 8, so the place falls
        // between byte 10 and the last byte before the trailer. The change is 1 to 255, never 0,
        // so each flip does alter the file.
        size_t at = 10 + random() % (file.size() - 18);
        std::string bad = file;
        bad[at] = static_cast<char>(bad[at] ^ (1 + random() % 255));
        WriteFile("saves/bad.sts", bad);
        TestShip loaded;
        TightLoadReport report{};
        QuorvaneShipLoadTight(loaded.get(), "saves/bad.sts", 1, 0, &report);
        EXPECT_TRUE(TightLoadDamaged(report));
        mended += report.Mended;
        double share = static_cast<double>(SameBlocksAs(original, loaded.get())) / original.size();
        sum += share;
        worst = std::min(worst, share);
    }
    // sum adds up 100 shares between 0 and 1, so it is already the mean in percent, while worst
    // has to be multiplied.
    printf("blocks recovered over 100 flips of one byte: mean %.1f %%, worst %.1f %%, %d streams mended\n",
           sum, 100 * worst, mended);
    // A change that shifts the deflate bit stream garbles everything decoded after it unless the
    // byte is found and mended; a change that keeps the stream in step costs a few blocks.
    EXPECT_GE(sum / 100, 0.9);
    EXPECT_GT(mended, 0);
}
