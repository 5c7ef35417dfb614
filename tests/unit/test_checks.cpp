// The check counters: counting rule per level, the upper bits they keep, and how placing,
// overwriting and removing blocks keep them exact.
#include <gtest/gtest.h>

#include "core/locks.h"
#include "ship/checks.h"
#include "ship/put.h"
#include "ship_fixture.h"

using namespace ship_test;

namespace {

class ChecksTest : public ShipFixture {
  protected:
    // The Anim counts on the path of (x, y, z): ship, MegaChunk, SuperChunk, Chunk (low 10 bits).
    struct Counts {
        int ship, mega, super, chunk;
        bool operator==(const Counts&) const = default;
    };
    Counts Anim(uint16_t x, uint16_t y, uint16_t z) {
        CellPath p = ShipCellPath(x, y, z);
        MegaChunk& m = ship_.MegaChunks[p.Mega];
        SuperChunk& s = m.SuperChunks[p.Super];
        Chunk& c = s.Chunks[p.Chunk];
        return Counts{ship_.AnimChecks & CheckCountMask, m.AnimChecks & CheckCountMask,
                      s.AnimChecks & CheckCountMask, c.AnimChecks & CheckCountMask};
    }
    Counts Temp(uint16_t x, uint16_t y, uint16_t z) {
        CellPath p = ShipCellPath(x, y, z);
        MegaChunk& m = ship_.MegaChunks[p.Mega];
        SuperChunk& s = m.SuperChunks[p.Super];
        Chunk& c = s.Chunks[p.Chunk];
        return Counts{ship_.TempChecks & CheckCountMask, m.TempChecks & CheckCountMask,
                      s.TempChecks & CheckCountMask, c.TempChecks & CheckCountMask};
    }
    Counts Rmv(uint16_t x, uint16_t y, uint16_t z) {
        CellPath p = ShipCellPath(x, y, z);
        MegaChunk& m = ship_.MegaChunks[p.Mega];
        SuperChunk& s = m.SuperChunks[p.Super];
        Chunk& c = s.Chunks[p.Chunk];
        return Counts{ship_.RmvChecks & CheckCountMask, m.RmvChecks & CheckCountMask,
                      s.RmvChecks & CheckCountMask, c.RmvChecks & CheckCountMask};
    }
};

TEST_F(ChecksTest, AnimatedComponentsFollowTheirKindAndTheirNextEntry) {
    struct Case {
        uint16_t component;
        bool animated;
    } cases[] = {
        {CompSingleAnim, true}, // kind "singleanim"
        {CompAnimFrame, true},  // kind "animation"
        {CompAnimBase, true},   // followed by a frame of kind "animation"
        {CompPlating, false},
        {CompLastAnim, false}, // the last component looks at no entry past it
        {0, false},
        {CompCount, false}, // the empty entry and the terminator
        {5000, false},      // outside the table
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComponentAnimated(c.component), c.animated) << c.component;
    EXPECT_TRUE(ComponentRemoveIt(CompRemoveIt));
    EXPECT_FALSE(ComponentRemoveIt(CompPlating));
    EXPECT_FALSE(ComponentRemoveIt(60000));
}

TEST_F(ChecksTest, AnimCountsThroughFirstSecondAndOtherMegaChunkBlocks) {
    const Block anim = MakeBlock(MatSteel, CompSingleAnim);
    ASSERT_EQ(ShipPutNoNetwork(anim, 5050, 5050, 5050, &ship_), 1);
    EXPECT_EQ(Anim(5050, 5050, 5050), (Counts{1, 1, 1, 1}));
    ASSERT_EQ(ShipPutNoNetwork(anim, 5051, 5050, 5050, &ship_), 1); // same chunk
    EXPECT_EQ(Anim(5050, 5050, 5050), (Counts{1, 1, 1, 2}));
    ASSERT_EQ(ShipPutNoNetwork(anim, 5060, 5050, 5050, &ship_), 1); // another chunk of the SuperChunk
    EXPECT_EQ(Anim(5060, 5050, 5050), (Counts{1, 1, 2, 1}));
    EXPECT_EQ(Anim(5050, 5050, 5050), (Counts{1, 1, 2, 2}));
    ASSERT_EQ(ShipPutNoNetwork(anim, 3050, 5050, 5050, &ship_), 1); // another MegaChunk
    EXPECT_EQ(Anim(3050, 5050, 5050), (Counts{2, 1, 1, 1}));

    // Removing them one by one brings every count on every path back to 0.
    ASSERT_EQ(ShipDelNoNetwork(5050, 5050, 5050, &ship_), 1);
    EXPECT_EQ(Anim(5050, 5050, 5050), (Counts{2, 1, 2, 1}));
    ASSERT_EQ(ShipDelNoNetwork(5051, 5050, 5050, &ship_), 1);
    EXPECT_EQ(Anim(5050, 5050, 5050), (Counts{2, 1, 1, 0}));
    ASSERT_EQ(ShipDelNoNetwork(5060, 5050, 5050, &ship_), 1);
    EXPECT_EQ(Anim(5060, 5050, 5050), (Counts{1, 0, 0, 0}));
    ASSERT_EQ(ShipDelNoNetwork(3050, 5050, 5050, &ship_), 1);
    EXPECT_EQ(Anim(3050, 5050, 5050), (Counts{0, 0, 0, 0}));
}

TEST_F(ChecksTest, OverwritingRemovesTheOldMarksBeforeAddingTheNew) {
    struct Case {
        uint16_t first, second;
        Counts anim, rmv;
    } cases[] = {
        {CompSingleAnim, CompAnimBase, {1, 1, 1, 1}, {0, 0, 0, 0}},
        {CompSingleAnim, CompPlating, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {CompPlating, CompAnimFrame, {1, 1, 1, 1}, {0, 0, 0, 0}},
        {CompRemoveIt, CompRemoveIt, {0, 0, 0, 0}, {1, 1, 1, 1}},
        {CompRemoveIt, CompSingleAnim, {1, 1, 1, 1}, {0, 0, 0, 0}},
    };
    uint16_t x = 100;
    for (const Case& c : cases) {
        x += 1000; // every case in a MegaChunk of its own, so the ship counts show one case each
        ship_.AnimChecks = ship_.RmvChecks = 0;
        ASSERT_EQ(ShipPutNoNetwork(MakeBlock(MatSteel, c.first), x, 20, 20, &ship_), 1);
        ASSERT_EQ(ShipPutNoNetwork(MakeBlock(MatSteel, c.second), x, 20, 20, &ship_), 1);
        EXPECT_EQ(Anim(x, 20, 20), c.anim) << c.first << " then " << c.second;
        EXPECT_EQ(Rmv(x, 20, 20), c.rmv) << c.first << " then " << c.second;
    }
}

TEST_F(ChecksTest, FullPlacementPutsBlocksOnTheTempListOnce) {
    ASSERT_EQ(ShipPutNoNetwork(MakeBlock(MatSteel, CompPlating), 20, 20, 20, &ship_), 1);
    EXPECT_EQ(Temp(20, 20, 20), (Counts{1, 1, 1, 1}));
    EXPECT_EQ(BlockAt(20, 20, 20)->TempUnstable, 1);
    ASSERT_EQ(ShipPutNoNetwork(MakeBlock(MatSteel, CompRod), 20, 20, 20, &ship_), 1); // overwrite
    EXPECT_EQ(Temp(20, 20, 20), (Counts{1, 1, 1, 1}));
    EXPECT_EQ(BlockAt(20, 20, 20)->Temperature, 800);
    ASSERT_EQ(ShipDelNoNetwork(20, 20, 20, &ship_), 1);
    EXPECT_EQ(Temp(20, 20, 20), (Counts{0, 0, 0, 0}));

    // The generator's and the loader's placements leave new blocks off the list, and a placed
    // block arrives with a clear flag whatever the caller's record held.
    Block flagged = MakeBlock(MatSteel, CompPlating);
    flagged.TempUnstable = 1;
    ASSERT_EQ(ShipPutInDarkness(flagged, 30, 20, 20, &ship_), 1);
    CellPath p = ShipCellPath(40, 20, 20);
    ASSERT_EQ(ShipPutSemiInternal(flagged, p.Mega, p.Super, p.Chunk, p.Block, &ship_), 1);
    EXPECT_EQ(Temp(30, 20, 20), (Counts{0, 0, 0, 0}));
    EXPECT_EQ(BlockAt(30, 20, 20)->TempUnstable, 0);
    EXPECT_EQ(BlockAt(40, 20, 20)->TempUnstable, 0);
}

TEST_F(ChecksTest, UpperBitsSurviveEveryUpdate) {
    ASSERT_EQ(ShipPutInDarkness(MakeBlock(MatSteel, CompPlating), 5050, 5050, 5050, &ship_), 1);
    const CellPath p = ShipCellPath(5050, 5050, 5050);
    MegaChunk& m = ship_.MegaChunks[p.Mega];
    SuperChunk& s = m.SuperChunks[p.Super];
    Chunk& c = s.Chunks[p.Chunk];
    const uint16_t high[4] = {0xfc00, 0x8400, 0x5000, 0x0400}; // ship, mega, super, chunk
    uint16_t* words[4][4] = {
        {&ship_.TempChecks, &m.TempChecks, &s.TempChecks, &c.TempChecks},
        {&ship_.RmvChecks, &m.RmvChecks, &s.RmvChecks, &c.RmvChecks},
        {&ship_.AnimChecks, &m.AnimChecks, &s.AnimChecks, &c.AnimChecks},
        {&ship_.DmgChecks, &m.DmgChecks, &s.DmgChecks, &c.DmgChecks},
    };
    for (auto& kind : words)
        for (int level = 0; level < 4; level++)
            *kind[level] = high[level];

    auto args = [&](void (*f)(int, int, int, int, Ship*)) { f(p.Mega, p.Super, p.Chunk, p.Block, &ship_); };
    std::lock_guard<std::mutex> heat(HeatMutex);
    for (int i = 0; i < 3; i++) {
        args(UpdateContainsAnimationInternal);
        args(UpdateRemoveItInternal);
    }
    args(DestabilizeTempInternal);
    args(DestabilizeTempInternal); // already on the list: no second count
    for (int level = 0; level < 4; level++) {
        EXPECT_EQ(*words[2][level], high[level] | (level == 3 ? 3 : 1)) << level;
        EXPECT_EQ(*words[1][level], high[level] | (level == 3 ? 3 : 1)) << level;
        EXPECT_EQ(*words[0][level], high[level] | 1) << level;
        EXPECT_EQ(*words[3][level], high[level]) << level;
    }
    for (int i = 0; i < 3; i++) {
        args(RemoveContainsAnimationInternal);
        args(RemoveRemoveItInternal);
    }
    args(RestabilizeTempInternal);
    args(RestabilizeTempInternal);
    args(RemoveContainsDamageInternal); // nothing was counted: no level may go below 0
    for (auto& kind : words)
        for (int level = 0; level < 4; level++)
            EXPECT_EQ(*kind[level], high[level]) << level;
}

TEST_F(ChecksTest, ManyBlocksCountExactlyPerLevel) {
    // 25 animated blocks in 5 chunks of 2 SuperChunks of one MegaChunk, and one in another MegaChunk.
    const Block anim = MakeBlock(MatSteel, CompSingleAnim);
    for (int chunk = 0; chunk < 5; chunk++)
        for (int i = 0; i < 5; i++)
            ASSERT_EQ(ShipPutInDarkness(anim, static_cast<uint16_t>(5000 + (chunk % 3) * 10 + i),
                                        static_cast<uint16_t>(5000 + (chunk / 3) * 100), 5000, &ship_),
                      1);
    ASSERT_EQ(ShipPutInDarkness(anim, 1, 1, 1, &ship_), 1);
    EXPECT_EQ(Anim(5000, 5000, 5000), (Counts{2, 2, 3, 5}));
    EXPECT_EQ(Anim(5010, 5100, 5000), (Counts{2, 2, 2, 5}));
    EXPECT_EQ(Anim(1, 1, 1), (Counts{2, 1, 1, 1}));
}

TEST_F(ChecksTest, BlocksTheTablesDoNotDescribeCarryNoComponentMarks) {
    // Out-of-table components are never animated or RemoveIt, so the counters stay balanced
    // through placing, overwriting and removing them.
    for (uint16_t component : {uint16_t(0), uint16_t(CompCount), uint16_t(16383)}) {
        Block b = MakeBlock(MatSteel, component);
        ASSERT_EQ(ShipPutNoNetwork(b, 20, 20, 20, &ship_), 1);
        ASSERT_EQ(ShipPutNoNetwork(MakeBlock(MatSteel, CompSingleAnim), 21, 20, 20, &ship_), 1);
        ASSERT_EQ(ShipPutNoNetwork(b, 21, 20, 20, &ship_), 1); // overwrites the animated block
        EXPECT_EQ(Anim(20, 20, 20), (Counts{0, 0, 0, 0})) << component;
        EXPECT_EQ(BlockAt(20, 20, 20)->Component, component); // the stored value stays
        ASSERT_EQ(ShipDelNoNetwork(20, 20, 20, &ship_), 1);
        ASSERT_EQ(ShipDelNoNetwork(21, 20, 20, &ship_), 1);
        EXPECT_EQ(Temp(20, 20, 20), (Counts{0, 0, 0, 0})) << component;
    }
}

} // namespace
