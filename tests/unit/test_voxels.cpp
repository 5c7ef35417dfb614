// Voxel scale: the voxel orientation map, the solid-voxel test, explosions and the free voxels
// with their pending queue and ageing.
#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue_fixture.h"
#include "core/locks.h"
#include "core/log.h"
#include "core/options.h"
#include "ship/voxels.h"
#include "testutil.h"

namespace {

// Component voxel coordinates of a graphic index.
std::array<int, 3> Coords(int index) {
    return {index % 16, (index / 16) % 16, index / 256};
}

TEST(ReturnVLoc, EveryOrientationIsABijectionOfTheVoxels) {
    std::set<std::vector<int16_t>> maps;
    for (int rotation = 1; rotation <= 6; rotation++) {
        for (int spin = 0; spin <= 3; spin++) {
            SCOPED_TRACE(testing::Message() << "rotation " << rotation << " spin " << spin);
            std::vector<int16_t> map;
            std::vector<bool> seen(4096, false);
            for (int z = 0; z < 16; z++)
                for (int y = 0; y < 16; y++)
                    for (int x = 0; x < 16; x++) {
                        int16_t i = ReturnVLoc(x, y, z, rotation, spin);
                        ASSERT_GE(i, 0);
                        ASSERT_LT(i, 4096);
                        EXPECT_FALSE(seen[i]) << x << " " << y << " " << z;
                        seen[i] = true;
                        map.push_back(i);
                    }
            maps.insert(map);
        }
    }
    // The 24 orientations are 24 different turns.
    EXPECT_EQ(maps.size(), 24u);
}

TEST(ReturnVLoc, RotationTwoSpinOneIsTheIdentity) {
    for (int i = 0; i < 4096; i++) {
        auto c = Coords(i);
        EXPECT_EQ(ReturnVLoc(c[0], c[1], c[2], 2, 1), i);
    }
}

// The image of (1, 2, 3) under each orientation. Its coordinates and their mirrors (14, 13, 12)
// are all different, so this one point pins down the whole map of each orientation.
TEST(ReturnVLoc, ImageOfOnePointUnderEveryOrientation) {
    const int image[6][4][3] = {
        {{2, 3, 1}, {14, 3, 2}, {13, 3, 14}, {1, 3, 13}},     // Rotation 1: Y = z
        {{12, 2, 1}, {1, 2, 3}, {3, 2, 14}, {14, 2, 12}},     // Rotation 2: Y = y
        {{2, 12, 14}, {14, 12, 13}, {13, 12, 1}, {1, 12, 2}}, // Rotation 3: Y = 15 - z
        {{2, 1, 12}, {3, 1, 2}, {13, 1, 3}, {12, 1, 13}},     // Rotation 4: Y = x
        {{3, 13, 1}, {14, 13, 3}, {12, 13, 14}, {1, 13, 12}}, // Rotation 5: Y = 15 - y
        {{2, 14, 3}, {3, 14, 13}, {13, 14, 12}, {12, 14, 2}}, // Rotation 6: Y = 15 - x
    };
    for (int rotation = 1; rotation <= 6; rotation++)
        for (int spin = 0; spin <= 3; spin++) {
            const int* c = image[rotation - 1][spin];
            EXPECT_EQ(ReturnVLoc(1, 2, 3, rotation, spin), c[0] + 16 * c[1] + 256 * c[2])
                << "rotation " << rotation << " spin " << spin;
        }
    // Corners.
    EXPECT_EQ(ReturnVLoc(0, 0, 0, 2, 3), 15 + 256 * 15);
    EXPECT_EQ(ReturnVLoc(15, 15, 15, 6, 0), 15 + 256 * 15);
}

// The model's Y axis points to the face the Rotation names, whatever the Spin, and no orientation
// mirrors the model.
TEST(ReturnVLoc, ModelUpFollowsTheRotationWithoutMirroring) {
    const int facing[7][3] = {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 0, -1}, {1, 0, 0}, {0, -1, 0}, {-1, 0, 0}};
    for (int rotation = 1; rotation <= 6; rotation++) {
        for (int spin = 0; spin <= 3; spin++) {
            SCOPED_TRACE(testing::Message() << "rotation " << rotation << " spin " << spin);
            const int base = 7;
            auto origin = Coords(ReturnVLoc(base, base, base, rotation, spin));
            // Images of the three unit steps, as component-coordinate differences.
            int m[3][3];
            for (int axis = 0; axis < 3; axis++) {
                int p[3] = {base, base, base};
                p[axis]++;
                auto c = Coords(ReturnVLoc(p[0], p[1], p[2], rotation, spin));
                for (int k = 0; k < 3; k++)
                    m[axis][k] = c[k] - origin[k];
            }
            // A step towards the facing raises the model's Y by one.
            int up[3] = {0, 0, 0};
            for (int axis = 0; axis < 3; axis++)
                for (int k = 0; k < 3; k++)
                    up[k] += facing[rotation][axis] * m[axis][k];
            EXPECT_EQ(up[0], 0);
            EXPECT_EQ(up[1], 1);
            EXPECT_EQ(up[2], 0);
            int det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                      m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                      m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
            EXPECT_EQ(det, 1);
        }
    }
}

TEST(ReturnVLoc, OutOfRangeArgumentsMapToNoVoxel) {
    struct Case {
        int x, y, z, rotation, spin;
    } cases[] = {
        {1, 2, 3, 0, 0},  {1, 2, 3, 7, 1},  {0, 0, 0, -1, 0}, {1, 2, 3, 2, 4},
        {1, 2, 3, 2, -1}, {16, 0, 0, 2, 1}, {0, -1, 0, 2, 1}, {0, 0, 16, 3, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReturnVLoc(c.x, c.y, c.z, c.rotation, c.spin), -1);
}

class VoxelTest : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        InitErrorSystem();
        ReleaseFreeVoxels();
        ASSERT_EQ(InitializeFreeVoxels(), 1);
        savedScale_ = QuorvaneOptions.ExplosionScale;
        QuorvaneOptions.ExplosionScale = 4.0f;
    }
    void TearDown() override {
        ReleaseFreeVoxels();
        QuorvaneOptions.ExplosionScale = savedScale_;
        TempDirTest::TearDown();
    }
    // Number of lines of the log that hold text.
    static int LogCount(const std::string& text) {
        std::string log = ReadFile("errors.txt");
        int n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            n++;
        return n;
    }
    tiny::Catalogue catalogue_;
    tiny::FixtureShip ship_;
    float savedScale_ = 0;
};

TEST_F(VoxelTest, TestVoxelFloatFollowsModelsOrientationAndDamage) {
    using namespace tiny;
    ship_.Put(5, 5, 5, Heavy, Full);
    ship_.Put(7, 5, 5, Heavy, Half, 2, 1); // identity: block x < 8 solid
    ship_.Put(8, 5, 5, Heavy, Half, 2, 3); // X = 15 - x: block x >= 8 solid
    ship_.Put(9, 5, 5, Heavy, Half, 4, 0); // X = y: block y < 8 solid
    ship_.Put(5, 6, 5, Heavy, Full, 2, 1, KindDamaged);
    ship_.Destroy(5, 6, 5, 8 + 16 * 8 + 256 * 8);
    ship_.Put(6, 6, 5, Heavy, Full, 2, 1, KindIntact);
    ship_.Destroy(6, 6, 5, 8 + 16 * 8 + 256 * 8); // ignored: the block is intact
    ship_.Put(7, 6, 5, Foam, Empty);
    struct Case {
        float x, y, z;
        int solid;
    } cases[] = {
        {5.5f, 5.5f, 5.5f, 1},    {5.01f, 5.99f, 5.5f, 1},     {6.5f, 5.5f, 5.5f, 0}, // empty cell
        {7.2f, 5.5f, 5.5f, 1},    {7.8f, 5.5f, 5.5f, 0},       {8.2f, 5.5f, 5.5f, 0},
        {8.8f, 5.5f, 5.5f, 1},    {9.9f, 5.2f, 5.5f, 1},       {9.1f, 5.8f, 5.5f, 0},
        {5.53f, 6.53f, 5.53f, 0}, {5.1f, 6.1f, 5.1f, 1},       {6.53f, 6.53f, 5.53f, 1},
        {7.5f, 6.5f, 5.5f, 0},    {500.5f, 500.5f, 500.5f, 0}, {9999.5f, 0.5f, 0.5f, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TestVoxelFloat(&ship_.ship, c.x, c.y, c.z), c.solid) << c.x << " " << c.y << " " << c.z;
    EXPECT_EQ(LogCount("Block get attempt outside bounds"), 0);
}

TEST_F(VoxelTest, TestVoxelFloatOutsideTheShipWarnsAndIsNotSolid) {
    ship_.Put(0, 0, 0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float points[][3] = {
        {-0.5f, 0.5f, 0.5f}, {0.5f, -0.001f, 0.5f}, {10000.2f, 0.5f, 0.5f},
        {0.5f, 0.5f, 1e30f}, {nan, 0.5f, 0.5f},
    };
    for (const auto& p : points)
        EXPECT_EQ(TestVoxelFloat(&ship_.ship, p[0], p[1], p[2]), 0);
    EXPECT_EQ(LogCount("WARN: Block get attempt outside bounds"), 5);
    EXPECT_EQ(TestVoxelFloat(&ship_.ship, 0.5f, 0.5f, 0.5f), 1);
}

// A block the tables do not describe is present but has no solid voxel, and keeps its values.
TEST_F(VoxelTest, BlocksTheTablesDoNotDescribeHaveNoSolidVoxels) {
    using namespace tiny;
    struct Case {
        uint16_t material, component;
        uint8_t rotation;
    } cases[] = {
        {0, Full, 2},    {MaterialEnd, Full, 2}, {250, Full, 2},   {Heavy, 0, 2}, {Heavy, ComponentEnd, 2},
        {Heavy, 999, 2}, {Heavy, Full, 0},       {Heavy, Full, 7},
    };
    uint16_t x = 1;
    for (const Case& c : cases) {
        Block* b = ship_.Put(x, 1, 1, c.material, c.component, c.rotation, 1);
        EXPECT_EQ(TestVoxelFloat(&ship_.ship, x + 0.5f, 1.5f, 1.5f), 0) << c.material << " " << c.component;
        EXPECT_TRUE(ShipTest(x, 1, 1, &ship_.ship));
        EXPECT_EQ(b->Material, c.material);
        EXPECT_EQ(b->Component, c.component);
        EXPECT_EQ(b->Rotation, c.rotation);
        x += 2;
    }
}

TEST_F(VoxelTest, ExplosionAddsScaledCountAndGrowsCapacity) {
    NumberOfFreeVoxels = 3000;
    AddExplosionNew(300, 12, tiny::Heavy, 10.0f, 20.0f, 30.0f, 0.65f, 10.0f, 20.0f, 30.0f, 16.0f);
    EXPECT_EQ(NumberOfFreeVoxels, 4200u);
    EXPECT_EQ(FreeVoxelsAllocated, 8192u);
    // The new voxels: within two blocks above the position, moving away from it at 0.65 blocks per
    // step in Manhattan measure, 16% to 100% of the material's colour.
    for (uint32_t i = 3000; i < NumberOfFreeVoxels; i++) {
        const FreeVoxel& v = FreeVoxels[i];
        const float pos[3] = {v.PosX, v.PosY, v.PosZ}, vel[3] = {v.VelX, v.VelY, v.VelZ};
        const float base[3] = {10.0f, 20.0f, 30.0f};
        for (int a = 0; a < 3; a++) {
            EXPECT_GE(pos[a], base[a]);
            EXPECT_LE(pos[a], base[a] + 2.0f);
            EXPECT_GE(vel[a], 0.0f);
        }
        EXPECT_NEAR(std::fabs(vel[0]) + std::fabs(vel[1]) + std::fabs(vel[2]), 0.65f, 1e-5f);
        EXPECT_EQ(v.Life, 12);
        EXPECT_GE(v.Red, 31);
        EXPECT_LE(v.Red, 200);
        // One factor shades the three channels alike.
        EXPECT_NEAR(v.Green, v.Red / 2.0, 1.0);
        EXPECT_NEAR(v.Blue, v.Red / 4.0, 1.0);
    }
}

TEST_F(VoxelTest, ExplosionCountsFollowTheScale) {
    struct Case {
        int count;
        float scale;
        uint32_t added;
    } cases[] = {{300, 4.0f, 1200}, {300, 1.0f, 300}, {3, 0.5f, 1},
                 {1, 0.5f, 0},      {0, 4.0f, 0},     {-5, 4.0f, 0}};
    for (const Case& c : cases) {
        QuorvaneOptions.ExplosionScale = c.scale;
        uint32_t before = NumberOfFreeVoxels;
        AddExplosionNew(c.count, 5, tiny::Heavy, 1, 1, 1, 0.65f, 1, 1, 1, 16.0f);
        EXPECT_EQ(NumberOfFreeVoxels - before, c.added) << c.count << " x " << c.scale;
    }
}

// With a vast spread every offset rounds away: each voxel lands exactly on the origin, and every
// axis still gets a velocity (the difference 0 counts as 0.5).
TEST_F(VoxelTest, ExplosionOnTheOriginStillMovesOnEveryAxis) {
    QuorvaneOptions.ExplosionScale = 1.0f;
    AddExplosionNew(10, 5, tiny::Heavy, 5.0f, 5.0f, 5.0f, 0.6f, 5.0f, 5.0f, 5.0f, 1e30f);
    ASSERT_EQ(NumberOfFreeVoxels, 10u);
    for (uint32_t i = 0; i < NumberOfFreeVoxels; i++) {
        EXPECT_EQ(FreeVoxels[i].PosX, 5.0f);
        EXPECT_NEAR(FreeVoxels[i].VelX, 0.2f, 1e-6f);
        EXPECT_NEAR(FreeVoxels[i].VelY, 0.2f, 1e-6f);
        EXPECT_NEAR(FreeVoxels[i].VelZ, 0.2f, 1e-6f);
    }
}

TEST_F(VoxelTest, ExplosionOfAnUndescribedMaterialIsShadedWhite) {
    QuorvaneOptions.ExplosionScale = 1.0f;
    AddExplosionNew(50, 5, 200, 5.0f, 5.0f, 5.0f, 0.6f, 5.0f, 5.0f, 5.0f, 16.0f);
    ASSERT_EQ(NumberOfFreeVoxels, 50u);
    for (uint32_t i = 0; i < NumberOfFreeVoxels; i++) {
        EXPECT_GE(FreeVoxels[i].Red, 40);
        EXPECT_EQ(FreeVoxels[i].Red, FreeVoxels[i].Green);
        EXPECT_EQ(FreeVoxels[i].Red, FreeVoxels[i].Blue);
    }
}

TEST_F(VoxelTest, ExplosionThatCannotFitIsDropped) {
    AddExplosionNew(100, 5, tiny::Heavy, 1, 1, 1, 0.65f, 1, 1, 1, 16.0f);
    ASSERT_EQ(NumberOfFreeVoxels, 400u);
    QuorvaneOptions.ExplosionScale = 1e9f;
    AddExplosionNew(300, 5, tiny::Heavy, 1, 1, 1, 0.65f, 1, 1, 1, 16.0f);
    EXPECT_EQ(NumberOfFreeVoxels, 400u);
    EXPECT_EQ(FreeVoxelsAllocated, 4096u);
    EXPECT_EQ(LogCount("WARN: Could not make room for the voxels of an explosion"), 1);
}

TEST_F(VoxelTest, SimpleAddsWaitForTheMergeAndAgeFromThere) {
    AddFreeVoxelSimple(1.5f, 2.5f, 3.5f);
    AddFreeVoxelSimpleColor(0, -1, 300, 4.0f, 5.0f, 6.0f);
    EXPECT_EQ(NumberOfFreeVoxels, 0u);
    EXPECT_EQ(PendingFreeVoxelCount(), 2u);
    UpdateFreeVoxelTime();
    EXPECT_EQ(PendingFreeVoxelCount(), 0u);
    ASSERT_EQ(NumberOfFreeVoxels, 2u);
    const FreeVoxel& white = FreeVoxels[0];
    EXPECT_EQ(white.PosX, 1.5f);
    EXPECT_EQ(white.PosY, 2.5f);
    EXPECT_EQ(white.PosZ, 3.5f);
    EXPECT_EQ(white.VelX, 0.0f);
    EXPECT_EQ(white.VelY, 0.0f);
    EXPECT_EQ(white.VelZ, 0.0f);
    EXPECT_EQ(white.Red, 255);
    EXPECT_EQ(white.Green, 255);
    EXPECT_EQ(white.Blue, 255);
    EXPECT_EQ(white.Life, 119);
    const FreeVoxel& colored = FreeVoxels[1];
    EXPECT_EQ(colored.Red, 0);
    EXPECT_EQ(colored.Green, 255);
    EXPECT_EQ(colored.Blue, 300 & 0xff);
    EXPECT_EQ(colored.Life, 119);
    // A plain merge appends without ageing.
    AddFreeVoxelSimple(7, 7, 7);
    MergePendingFreeVoxels();
    ASSERT_EQ(NumberOfFreeVoxels, 3u);
    EXPECT_EQ(FreeVoxels[2].Life, 120);
}

// A voxel of Life 12 is still there after 12 passes (seconds) and gone after the 13th.
TEST_F(VoxelTest, AgeingKeepsOrderAndDropsExpiredVoxels) {
    QuorvaneOptions.ExplosionScale = 1.0f;
    AddExplosionNew(1, 12, tiny::Heavy, 1, 1, 1, 0.65f, 1, 1, 1, 16.0f);
    AddExplosionNew(1, 3, tiny::Heavy, 2, 2, 2, 0.65f, 2, 2, 2, 16.0f);
    AddExplosionNew(1, 20, tiny::Heavy, 3, 3, 3, 0.65f, 3, 3, 3, 16.0f);
    for (int pass = 1; pass <= 12; pass++) {
        UpdateFreeVoxelTime();
        ASSERT_GE(NumberOfFreeVoxels, 2u);
        EXPECT_EQ(FreeVoxels[0].Life, 12 - pass);
        EXPECT_LT(FreeVoxels[0].PosX, 3.0f);
    }
    // The Life 3 voxel went on the fourth pass; the others kept their order.
    ASSERT_EQ(NumberOfFreeVoxels, 2u);
    EXPECT_GE(FreeVoxels[1].PosX, 3.0f);
    UpdateFreeVoxelTime();
    ASSERT_EQ(NumberOfFreeVoxels, 1u);
    EXPECT_EQ(FreeVoxels[0].Life, 7);
}

TEST_F(VoxelTest, AgeingGivesBackCapacityNoLongerNeeded) {
    struct Case {
        uint32_t alive, dead, capacity;
    } cases[] = {
        {0, 9000, 4096}, {5000, 4000, 8192}, {4095, 5000, 4096}, {4097, 5000, 8192}, {100, 100, 4096}};
    for (const Case& c : cases) {
        ReleaseFreeVoxels();
        ASSERT_EQ(InitializeFreeVoxels(), 1);
        QuorvaneOptions.ExplosionScale = 1.0f;
        AddExplosionNew(static_cast<int>(c.alive), 2, tiny::Heavy, 1, 1, 1, 0.65f, 1, 1, 1, 16.0f);
        AddExplosionNew(static_cast<int>(c.dead), 0, tiny::Heavy, 1, 1, 1, 0.65f, 1, 1, 1, 16.0f);
        UpdateFreeVoxelTime();
        EXPECT_EQ(NumberOfFreeVoxels, c.alive);
        EXPECT_EQ(FreeVoxelsAllocated, c.capacity) << c.alive << " alive of " << c.alive + c.dead;
    }
}

// The collision trace and the test laser add voxels on their own threads while the parse, holding
// ParseMutex, merges and reads the array: every voxel arrives once, and the reader never sees a
// half-moved array (run under the thread sanitizer preset to see races).
TEST_F(VoxelTest, SimpleAddsFromAnotherThreadReachTheArrayIntact) {
    constexpr int total = 20000;
    std::atomic<bool> done{false};
    std::thread adder([&] {
        std::lock_guard<std::mutex> held(PlayerSpeedMutex);
        for (int i = 0; i < total; i++)
            AddFreeVoxelSimpleColor(i & 0xff, (i >> 8) & 0xff, 7, static_cast<float>(i), 0, 0);
        done = true;
    });
    uint64_t checksum = 0;
    while (!done || PendingFreeVoxelCount() > 0) {
        std::lock_guard<std::mutex> parse(ParseMutex);
        MergePendingFreeVoxels();
        for (uint32_t i = 0; i < NumberOfFreeVoxels; i++)
            checksum += FreeVoxels[i].Blue;
    }
    adder.join();
    ASSERT_EQ(NumberOfFreeVoxels, static_cast<uint32_t>(total));
    for (int i = 0; i < total; i++) {
        EXPECT_EQ(FreeVoxels[i].PosX, static_cast<float>(i));
        EXPECT_EQ(FreeVoxels[i].Red, i & 0xff);
    }
    EXPECT_GT(FreeVoxelsAllocated, static_cast<uint32_t>(total) + 3);
    EXPECT_EQ(checksum % 7, 0u);
}

} // namespace
