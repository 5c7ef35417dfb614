// Voxel scale: the voxel orientation map.
#include <array>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "ship/voxels.h"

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

TEST(ReturnVLoc, SpecificMappings) {
    struct Case {
        int rotation, spin;
        int x, y, z;
        int X, Y, Z;
    } cases[] = {
        {5, 0, 1, 2, 3, 3, 13, 1},  {1, 0, 1, 2, 3, 2, 3, 1},      {6, 3, 1, 2, 3, 12, 14, 2},
        {3, 2, 1, 2, 3, 13, 12, 1}, {4, 1, 1, 2, 3, 3, 1, 2},      {2, 0, 1, 2, 3, 12, 2, 1},
        {2, 3, 0, 0, 0, 15, 0, 15}, {6, 0, 15, 15, 15, 15, 0, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rotation " << c.rotation << " spin " << c.spin);
        EXPECT_EQ(ReturnVLoc(c.x, c.y, c.z, c.rotation, c.spin), c.X + 16 * c.Y + 256 * c.Z);
    }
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

} // namespace
