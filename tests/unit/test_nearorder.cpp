// The order of the near-block list: the radix sort against a stable comparison sort on lists
// with ties, zeros of both signs, far and near distances, short and long lists.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "render/nearorder.h"
#include "render/parse.h"

namespace {

// Records told apart by their Cell pointers (never dereferenced): the entry's place in the list
// as made, so that a stable order can be checked.
std::vector<NearBlock> ListOf(const std::vector<float>& distances) {
    std::vector<NearBlock> list;
    // Cell is i + 1 rather than i, so that the first entry does not get a null pointer; the entry
    // at index 3000 therefore reads as 3001.
    for (size_t i = 0; i < distances.size(); i++)
        list.push_back(NearBlock{distances[i], CellCoords{}, nullptr, reinterpret_cast<Block*>(i + 1)});
    return list;
}

// The list comes by value, so the caller's own list stays unsorted and can be sorted again
// afterwards.
void ExpectSortedAsStableSort(std::vector<NearBlock> list) {
    std::vector<NearBlock> expected = list;
    std::stable_sort(expected.begin(), expected.end(), CompareSolidDistances);
    ASSERT_TRUE(SortNearBlocks(list.data(), static_cast<uint32_t>(list.size())));
    ASSERT_EQ(list.size(), expected.size());
    for (size_t i = 0; i < list.size(); i++) {
        // The distances alone would not show two tied entries swapped; the Cell pointers do, which
        // makes this the check of stability.
        ASSERT_EQ(list[i].Cell, expected[i].Cell) << "entry " << i << " of " << list.size();
        ASSERT_EQ(list[i].Distance, expected[i].Distance) << i;
    }
}

// Strictly rising keys are asked for even between -0.0 and 0.0, which a float comparison calls
// equal. The key order is thus finer than the float order at zero.
TEST(NearOrderTest, KeysOrderAsTheirDistances) {
    const float ordered[] = {-1000.0f,
                             -1.5f,
                             -0.0f,
                             0.0f,
                             1.0e-30f,
                             0.5f,
                             1.0f,
                             1.0000001f,
                             2.0f,
                             1000.0f,
                             9999.5f,
                             1.0e30f,
                             std::numeric_limits<float>::infinity()};
    // Comparing neighbours is enough, as less-than carries over from pair to pair.
    for (size_t i = 0; i + 1 < std::size(ordered); i++)
        EXPECT_LT(DistanceKey(ordered[i]), DistanceKey(ordered[i + 1]))
            << ordered[i] << " " << ordered[i + 1];
    // A NaN compares false with every float, but its key has a definite place past infinity.
    EXPECT_GT(DistanceKey(std::numeric_limits<float>::quiet_NaN()),
              DistanceKey(std::numeric_limits<float>::infinity()));
}

TEST(NearOrderTest, SortsNearestFirstAndKeepsTheOrderOfEqualDistances) {
    // The fixed seed repeats the same lists on each run. The cases share one generator, so a case
    // added or resized in the middle changes the values drawn for those after it.
    std::mt19937 random(7);
    struct Case {
        const char* name;
        uint32_t count;
        int distinct; // distances drawn from this many values; 0: any float in range
        float low, high;
    };
    // 255 and 256 entries stand on the two sides of the threshold. Floats from 1024 to 1100 run
    // from 0x44800000 to 0x44898000, so their top twelve bits agree and the low bits must decide
    // the order. Where low equals high, each draw gives that one value and the result must be the
    // list unchanged.
    const Case cases[] = {
        {"empty", 0, 0, 0.0f, 1.0f},
        {"one", 1, 0, 0.0f, 1.0f},
        {"short, all ties", 200, 1, 3.0f, 3.0f},
        {"short, mixed", 255, 0, 0.0f, 2000.0f},
        {"at the radix's threshold", 256, 0, 0.0f, 2000.0f},
        {"long, many ties", 50000, 37, 0.0f, 500.0f},
        {"long, all ties", 5000, 1, 7.25f, 7.25f},
        {"long, the same high bits", 100000, 0, 1024.0f, 1100.0f},
        {"long, spread widely", 300000, 0, 0.0f, 14000.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> values;
        std::uniform_real_distribution<float> uniform(c.low, c.high);
        // With 37 values for 50000 entries, about 1350 entries share each distance, so stability
        // is tested hard.
        for (int k = 0; k < c.distinct; k++)
            values.push_back(uniform(random));
        std::vector<float> distances;
        // When distinct is 0 the values list is empty; the choice below then draws afresh and
        // never takes a remainder by zero.
        for (uint32_t i = 0; i < c.count; i++)
            distances.push_back(c.distinct ? values[random() % c.distinct] : uniform(random));
        ExpectSortedAsStableSort(ListOf(distances));
    }
}

TEST(NearOrderTest, ZerosOfBothSignsAndTheBlockPreviewsStayInFront) {
    // The previews are listed last at distance 0; a block at a negative zero is as near.
    std::vector<float> distances;
    // The distances fall from 750 to 0.25, so the list starts in reverse and the three zeros
    // appended next must travel from the very end to the front.
    for (int i = 0; i < 3000; i++)
        distances.push_back(static_cast<float>(3000 - i) * 0.25f);
    // The negative zero is listed before the positive ones. Its key is also the smaller, so list
    // order and key order ask for the same result here.
    distances.push_back(-0.0f);
    distances.push_back(0.0f);
    distances.push_back(0.0f);
    std::vector<NearBlock> list = ListOf(distances);
    ExpectSortedAsStableSort(list);
    // The helper sorted only its own copy, so this list is sorted here before its first entries
    // are looked at.
    ASSERT_TRUE(SortNearBlocks(list.data(), static_cast<uint32_t>(list.size())));
    EXPECT_EQ(list[0].Cell, reinterpret_cast<Block*>(3001));
    EXPECT_EQ(list[1].Cell, reinterpret_cast<Block*>(3002));
    EXPECT_EQ(list[2].Cell, reinterpret_cast<Block*>(3003));
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), CompareSolidDistances));
}

TEST(NearOrderTest, EachBlocksCellFollowsItIntoItsPlace) {
    std::mt19937 random(11);
    // One count lies below the radix's threshold of 256 and one above it, so both ways of sorting
    // must carry the cell along.
    for (uint32_t count : {100u, 5000u}) {
        SCOPED_TRACE(count);
        // The records are sized once and never grow, since the list keeps pointers into them.
        std::vector<GraphicBlock> records(count);
        std::vector<CellCoords> cells(count);
        std::vector<NearBlock> list;
        for (uint32_t i = 0; i < count; i++) {
            cells[i] = CellCoords{static_cast<uint16_t>(random() % 10000), static_cast<uint16_t>(random() % 10000),
                                  static_cast<uint16_t>(random() % 10000)};
            // Distances are whole numbers below 300, so 5000 entries hold many ties. Cell can stay
            // null because the Graphic pointer tells the entries apart here.
            list.push_back(NearBlock{static_cast<float>(random() % 300), cells[i], &records[i], nullptr});
        }
        ASSERT_TRUE(SortNearBlocks(list.data(), count));
        EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), CompareSolidDistances));
        for (uint32_t i = 0; i < count; i++) {
            // The pointer's distance from the start of the records is the index the entry had when
            // made, and so finds the cell it was given.
            const CellCoords want = cells[static_cast<size_t>(list[i].Graphic - records.data())];
            ASSERT_EQ(list[i].At.X, want.X) << i;
            ASSERT_EQ(list[i].At.Y, want.Y) << i;
            ASSERT_EQ(list[i].At.Z, want.Z) << i;
        }
    }
}

} // namespace
