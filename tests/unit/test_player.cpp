// The player record's initial values.
#include <gtest/gtest.h>

#include "player/player.h"

namespace {

TEST(Player, InitializePlayerSetsEveryInitialValue) {
    Player p{};
    p.Being.BeingFlags = 0xF8 | SuitPuncturedBit | HoldingOnBit; // other bits must survive
    p.Reticle.ReticleFlags = 0xFFFF;
    p.Being.VelocityX = 99;
    p.Being.CosYaw = 0.0f;
    InitializePlayer(&p);

    EXPECT_EQ(p.Tool, 0);
    EXPECT_EQ(p.JumpMode, 0);
    EXPECT_EQ(p.JetsFiring, 0);
    EXPECT_EQ(p.HeldBlock.Kind, KindIntact);
    EXPECT_EQ(p.HeldBlock.Rotation, 0);
    EXPECT_EQ(p.HeldBlock.Spin, 0);
    EXPECT_EQ(p.HeldBlock.Material, 1);
    EXPECT_EQ(p.HeldBlock.Component, 2);

    const Being& b = p.Being;
    EXPECT_EQ(b.PositionX, 0);
    EXPECT_EQ(b.PositionY, 0);
    EXPECT_EQ(b.PositionZ, 0);
    EXPECT_EQ(b.BeingFlags, 0xF8 | SuitWornBit);
    EXPECT_EQ(b.ShipIndex, 0);
    EXPECT_EQ(b.JetReserve, 30000);
    EXPECT_EQ(b.PowerReserve, 32000);
    EXPECT_EQ(b.VelocityX, 0);
    EXPECT_EQ(b.Speed, 0);
    EXPECT_EQ(b.ShipRelX, 0.0f);
    EXPECT_EQ(b.Pitch, 0.0f);
    EXPECT_EQ(b.SinYaw, 0.0f);
    EXPECT_EQ(b.CosPitch, 1.0f);
    EXPECT_EQ(b.CosYaw, 1.0f);
    EXPECT_EQ(b.CosRoll, 1.0f);

    const Reticle& r = p.Reticle;
    EXPECT_EQ(r.ReticleFlags, 0x1101 | 0xC400); // bits 10, 14 and 15 kept
    for (int axis = 0; axis < 3; axis++) {
        EXPECT_EQ(r.DrawCell[axis], 0);
        EXPECT_EQ(r.PlaceCell[axis], 0);
        EXPECT_EQ(r.Target[axis], 0);
    }
    for (const Block* blk : {&r.GhostBlock, &r.TargetBlock}) {
        EXPECT_EQ(blk->Kind, KindIntact);
        EXPECT_EQ(blk->Rotation, 1);
        EXPECT_EQ(blk->Material, 1);
        EXPECT_EQ(blk->Component, 1);
    }
}

TEST(Player, InitializeReticleTruncatesThePosition) {
    Reticle r{};
    InitializeReticle(&r, 5050.9f, 12.2f, 0.99f);
    EXPECT_EQ(r.DrawCell[0], 5050);
    EXPECT_EQ(r.PlaceCell[1], 12);
    EXPECT_EQ(r.Target[2], 0);
    EXPECT_EQ(r.ReticleFlags, 0x1101);
}

TEST(Player, InitializeBeingClearsReservesAndSuitBits) {
    Being b{};
    b.JetReserve = 5;
    b.BeingFlags = SuitWornBit | HoldingOnBit | SuitPuncturedBit;
    InitializeBeing(&b);
    EXPECT_EQ(b.JetReserve, 0);
    EXPECT_EQ(b.PowerReserve, 0);
    EXPECT_EQ(b.BeingFlags, SuitPuncturedBit);
}

} // namespace
