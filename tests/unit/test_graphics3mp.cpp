// Component models: 3MP reading with its header checks, fill percentage and voxel counts, and
// culling with skip counts (checked against a reader that follows them).
#include <set>
#include <string>
#include <vector>

#include "catalogue_fixture.h"

namespace {

// Writes small 16 x 16 x 16 component graphics, loads them through LoadComponentGraphic and thins
// them out with CullGraphicData. Load fills graphic_ and the two counts; Cull reads graphic_,
// writes culled_ and replaces the counts with those of the voxels it kept, so a test has to load
// before it culls. Visited then walks the culled copy by its skip counts, as a reader would, and
// the tests compare the path with the voxels that should remain. The last tests feed in damaged or
// missing files and check the result and the log.
class GraphicsTest : public DataTest {
  protected:
    std::vector<GraphicVoxel> graphic_ = std::vector<GraphicVoxel>(GraphicVoxelCount);
    std::vector<GraphicVoxel> culled_ = std::vector<GraphicVoxel>(GraphicVoxelCount);
    // 9999 is more than the 4096 voxels of a graphic, so a count that was never written cannot
    // pass for a real one.
    uint16_t opaque_ = 9999, translucent_ = 9999;

    // The name has no folder or extension: g is read from config/graphics/components/g.3mp. The
    // result is the fill percentage, or 0 when the file cannot be read as a graphic.
    int Load(const std::string& name) {
        return LoadComponentGraphic(graphic_.data(), name.c_str(), &opaque_, &translucent_);
    }
    int Cull() { return CullGraphicData(graphic_.data(), culled_.data(), &opaque_, &translucent_); }

    // The indices a reader of the culled copy visits: at an empty entry it jumps skip + 1 ahead.
    std::set<int> Visited() const {
        std::set<int> visited;
        // The step depends on the entry, so it is taken in the body. A skip that leads past the
        // last index simply ends the walk.
        for (int i = 0; i < GraphicVoxelCount;) {
            if (culled_[i].alpha != 0) {
                visited.insert(i);
                i++;
            } else {
                i += culled_[i].skip + 1;
            }
        }
        return visited;
    }
};

// x runs fastest, then y, then z: (3, 5, 7) is 3 + 80 + 1792 = 1875. Coordinates must be 0 to 15,
// since a 16 would land in the next row or layer.
int Index(int x, int y, int z) {
    return x + 16 * y + 256 * z;
}

struct FillCase {
    const char* name;
    VoxelRule rule;
    int percent;
    int opaque;
    int translucent;
};

TEST_F(GraphicsTest, FillPercentageAndCountsOfTheWholeGraphic) {
    // Alpha 250 and above counts as opaque, 1 to 249 as translucent and 0 as empty. The percentage
    // counts both filled kinds and is at least 1: one voxel of 4096 gives 1, and 82, just over 2
    // percent, give 2. The mixed case has 5 rows of 16 plus 2 voxels; 2 rows and the 2 extra are
    // opaque, 34, and 3 rows translucent, 48.
    const std::vector<FillCase> cases = {
        {"one voxel", [](int x, int y, int z) { return x + y + z == 0 ? Bgra(1, 2, 3, 250) : 0; }, 1, 1, 0},
        {"full cube", FullVoxels, 100, 4096, 0},
        {"half, translucent", [](int, int y, int) { return y < 8 ? Bgra(1, 2, 3, 249) : 0u; }, 50, 0, 2048},
        {"25 voxels",
         [](int x, int y, int z) { return y + z == 0 || (x < 9 && y == 1 && z == 0) ? Bgra(0, 0, 0, 1) : 0; },
         1, 0, 25},
        {"82 voxels, mixed",
         [](int x, int y, int z) {
             return z == 0 && y < 5 ? Bgra(0, 0, 0, y < 2 ? 254 : 7)
                                    : (z == 1 && y == 0 && x < 2 ? Bgra(0, 0, 0, 255) : 0);
         },
         2, 34, 48},
    };
    for (const FillCase& c : cases) {
        SCOPED_TRACE(c.name);
        WriteGraphic("g", c.rule);
        EXPECT_EQ(Load("g"), c.percent);
        EXPECT_EQ(opaque_, c.opaque);
        EXPECT_EQ(translucent_, c.translucent);
    }
    // Checked after the loop, so it covers the log of all the cases together.
    EXPECT_EQ(Log().find("WARN"), std::string::npos) << Log();
}

TEST_F(GraphicsTest, VoxelBytesAreBlueGreenRedAlphaInIndexOrder) {
    WriteGraphic("g", [](int x, int y, int z) {
        // Each channel carries another coordinate, so swapped channels or axes would show. Alpha
        // is 1 or more throughout, which keeps each voxel filled.
        return Bgra(uint8_t(x), uint8_t(y), uint8_t(z), uint8_t(x + y + z + 1));
    });
    ASSERT_GT(Load("g"), 0);
    const GraphicVoxel& v = graphic_[Index(3, 5, 7)];
    EXPECT_EQ(v.blue, 3);
    EXPECT_EQ(v.green, 5);
    EXPECT_EQ(v.red, 7);
    EXPECT_EQ(v.alpha, 16);
    // Loading leaves the skip at 0; it gets a value in the culled copy.
    EXPECT_EQ(v.skip, 0);
}

TEST_F(GraphicsTest, FullCubeKeepsItsShellAndSkipsTheInterior) {
    WriteGraphic("g", FullVoxels);
    ASSERT_EQ(Load("g"), 100);
    // The inner 14 x 14 x 14 = 2744 voxels have opaque neighbours on six sides and go, which
    // leaves 4096 - 2744 = 1352.
    EXPECT_EQ(Cull(), 1352);
    EXPECT_EQ(opaque_, 1352);
    EXPECT_EQ(translucent_, 0);
    // The first interior run is x = 1..14 of row y = 1, z = 1.
    EXPECT_EQ(culled_[Index(1, 1, 1)].alpha, 0);
    // 14 empty entries are stored as 13, because a reader moves skip + 1 ahead: from x = 1 it
    // lands on x = 15.
    EXPECT_EQ(culled_[Index(1, 1, 1)].skip, 13);
    // Just the first entry of a run carries the count; a reader does not stop at the others.
    EXPECT_EQ(culled_[Index(2, 1, 1)].skip, 0);
    EXPECT_EQ(culled_[Index(15, 1, 1)].alpha, 255);
    EXPECT_EQ(culled_[Index(15, 1, 1)].red, 30);
    // Row 14 of layer 14 runs into nothing else: x = 1..14 again.
    EXPECT_EQ(culled_[Index(1, 14, 14)].skip, 13);
    std::set<int> visited = Visited();
    EXPECT_EQ(visited.size(), 1352u);
    for (int i : visited) {
        // Takes the index apart again, four bits for each axis, the reverse of Index.
        int x = i & 15, y = (i >> 4) & 15, z = i >> 8;
        // A coordinate divisible by 15 is 0 or 15, so the voxel lies on a face of the cube.
        EXPECT_TRUE(x % 15 == 0 || y % 15 == 0 || z % 15 == 0) << i;
    }
}

TEST_F(GraphicsTest, TranslucentVoxelInsideAnOpaqueCubeIsCulled) {
    WriteGraphic("g", [](int x, int y, int z) {
        return x == 7 && y == 7 && z == 7 ? Bgra(0, 0, 0, 100) : FullVoxels(x, y, z);
    });
    // A translucent voxel counts as filled, so the percentage stays at 100.
    ASSERT_EQ(Load("g"), 100);
    EXPECT_EQ(translucent_, 1);
    // Its six neighbours are no longer enclosed by opaque voxels and are kept.
    EXPECT_EQ(Cull(), 1352 + 6);
    // The translucent voxel itself is enclosed by six opaque ones and is dropped, so none remains.
    EXPECT_EQ(translucent_, 0);
    EXPECT_EQ(culled_[Index(7, 7, 7)].alpha, 0);
    EXPECT_EQ(culled_[Index(7, 7, 8)].alpha, 255);
}

TEST_F(GraphicsTest, VoxelNextToATranslucentOneStaysVisible) {
    // A translucent voxel on the shell lets its inner neighbour be seen.
    WriteGraphic("g", [](int x, int y, int z) {
        return x == 0 && y == 5 && z == 5 ? Bgra(0, 0, 0, 100) : FullVoxels(x, y, z);
    });
    ASSERT_EQ(Load("g"), 100);
    // The shell's 1352 voxels stay, and so does (1, 5, 5) behind the translucent one. The opaque
    // count loses one on the shell and gains this one, which brings it back to 1352.
    EXPECT_EQ(Cull(), 1353);
    EXPECT_EQ(opaque_, 1352);
    EXPECT_EQ(translucent_, 1);
    EXPECT_EQ(culled_[Index(1, 5, 5)].alpha, 255);
}

TEST_F(GraphicsTest, AllEmptyGraphicIsOneSkippedRun) {
    WriteGraphic("g", EmptyVoxels);
    // An empty graphic still gives 1, which keeps it apart from the 0 of a failed load.
    EXPECT_EQ(Load("g"), 1);
    EXPECT_EQ(opaque_, 0);
    EXPECT_EQ(translucent_, 0);
    EXPECT_EQ(Cull(), 0);
    // One run of 4096 entries: 0 + 4095 + 1 is the end of the graphic, so a reader stops after a
    // single jump.
    EXPECT_EQ(culled_[0].skip, 4095);
    // An empty last entry holds 1 and not 0; the jump from there ends past the graphic either way.
    EXPECT_EQ(culled_[4095].skip, 1);
    EXPECT_TRUE(Visited().empty());
}

TEST_F(GraphicsTest, SkipCountsLeadAReaderToExactlyTheKeptVoxels) {
    // A scattered pattern with runs of every length, including a last voxel that is empty and one
    // that is filled.
    for (uint32_t last : {0u, 1u}) {
        SCOPED_TRACE(last);
        WriteGraphic("g", [last](int x, int y, int z) {
            int i = Index(x, y, z);
            if (i == 4095) return last ? Bgra(1, 1, 1, 255) : 0u;
            // Multiplying by a large odd constant, wrapping at 32 bits, scatters the indices the
            // same way on each run. The top four bits fill about 3 voxels in 16, and the next bit
            // picks opaque or translucent.
            uint32_t h = static_cast<uint32_t>(i) * 2654435761u;
            return (h >> 28) < 3 ? Bgra(1, 1, 1, (h >> 27) & 1 ? 255 : 40) : 0u;
        });
        ASSERT_GT(Load("g"), 0);
        // Clears the entries of the round before, so that old skip counts cannot make this one
        // pass.
        std::fill(culled_.begin(), culled_.end(), GraphicVoxel{});
        int kept = Cull();
        // Works out the kept voxels straight from the rule, without the culling code: filled, and
        // not enclosed by six opaque neighbours.
        std::set<int> expected;
        for (int z = 0; z < 16; z++)
            for (int y = 0; y < 16; y++)
                for (int x = 0; x < 16; x++) {
                    // Valid just for inner voxels: at a border the index would wrap into another
                    // row or leave the array. The test of inner comes first in the && chain below
                    // for that reason.
                    auto solid = [&](int dx, int dy, int dz) {
                        return graphic_[Index(x + dx, y + dy, z + dz)].alpha >= 250;
                    };
                    bool inner = x > 0 && x < 15 && y > 0 && y < 15 && z > 0 && z < 15;
                    bool enclosed = inner && solid(1, 0, 0) && solid(-1, 0, 0) && solid(0, 1, 0) &&
                                    solid(0, -1, 0) && solid(0, 0, 1) && solid(0, 0, -1);
                    if (graphic_[Index(x, y, z)].alpha != 0 && !enclosed) expected.insert(Index(x, y, z));
                }
        EXPECT_EQ(kept, static_cast<int>(expected.size()));
        EXPECT_EQ(Visited(), expected);
        // The last entry has no run after it: 0 when it is filled, 1 when it is empty.
        EXPECT_EQ(culled_[4095].skip, last ? 0 : 1);
    }
}

struct HeaderCase {
    const char* name;
    std::string bytes;
    int percent;
    std::vector<std::string> messages;
    // The exact number of WARN lines, so an extra warning fails the case even when the expected
    // messages are present.
    int warnings;
};

TEST_F(GraphicsTest, HeaderProblemsAreReported) {
    const std::string good = Make3mp(FullVoxels);
    const std::string version = "WARN: Version number of Graphic File is not one that I recognize.";
    const std::string size = "WARN: File is the wrong size. I'll try to import anyway";
    const std::string compressed = "WARN: File is compressed, and I don't know how to deal with that.";
    // A wrong version, size or compression mark is a warning and the voxels are still read, while
    // a wrong magic gives 0. Two wrong sizes warn twice, once for each axis. The short file keeps
    // its 32 header bytes and 100 voxels of 4 bytes, and 100 of 4096 is 2 percent.
    const std::vector<HeaderCase> cases = {
        {"good", good, 100, {}, 0},
        {"version 3",
         Make3mp(FullVoxels, 3),
         100,
         {version, "info: Component Graphic file: config/graphics/components/g.3mp"},
         1},
        {"two wrong sizes", Make3mp(FullVoxels, 2, 8, 16, 32), 100, {size}, 2},
        {"compressed", Make3mp(FullVoxels, 2, 16, 16, 16, 1), 100, {compressed}, 1},
        {"wrong magic", "3MQ" + good.substr(3), 0, {"*ERR: Component Graphic file not in 3MP format!"}, 0},
        {"two bytes", "3M", 0, {"*ERR: Component Graphic file not in 3MP format!"}, 0},
        {"ends early", good.substr(0, 32 + 4 * 100), 2, {"WARN: Component Graphic file ends early"}, 1},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts the log afresh for each case, or the warnings of earlier cases would be counted
        // again.
        InitErrorSystem();
        WriteFile("config/graphics/components/g.3mp", c.bytes);
        EXPECT_EQ(Load("g"), c.percent);
        std::string log = Log();
        for (const std::string& message : c.messages)
            EXPECT_NE(log.find(message), std::string::npos) << log;
        int warnings = 0;
        // Searches on from one character past the last hit, so each warning is counted once.
        for (size_t at = log.find("WARN:"); at != std::string::npos; at = log.find("WARN:", at + 1))
            warnings++;
        EXPECT_EQ(warnings, c.warnings) << log;
    }
}

TEST_F(GraphicsTest, MissingFileNamesItsPath) {
    // A missing file gives 0, like a wrong magic, and the log names the full path that was tried.
    EXPECT_EQ(Load("absent"), 0);
    EXPECT_NE(
        Log().find("*ERR: config/graphics/components/absent.3mp - Unable to open Component Graphic file"),
        std::string::npos)
        << Log();
}

} // namespace
