// The player record's initial values, and the flags two threads change at once.
#include <atomic>
#include <functional>
#include <thread>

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

// Two threads each turn their own flag on and off in the same record, checking after every
// change that it stuck; the number of changes the other thread undid (0 when the record keeps
// the flags apart or changes them atomically).
int LostUpdates(const std::function<void(bool)>& setA, const std::function<bool()>& getA,
                const std::function<void(bool)>& setB, const std::function<bool()>& getB) {
    constexpr int Rounds = 200000;
    std::atomic<int> lost{0};
    std::atomic<int> ready{0};
    auto run = [&](const std::function<void(bool)>& set, const std::function<bool()>& get) {
        ready++;
        while (ready < 2)
            std::this_thread::yield();
        for (int i = 0; i < Rounds; i++) {
            const bool on = i % 2 == 0;
            set(on);
            if (get() != on) lost++;
        }
    };
    std::thread a(run, std::cref(setA), std::cref(getA));
    std::thread b(run, std::cref(setB), std::cref(getB));
    a.join();
    b.join();
    return lost;
}

TEST(PlayerConcurrency, ReticleFlagsChangedOnTwoThreadsKeepEveryBit) {
    // The sound thread's TooFast against the GUI's GuiOpen, and the render thread's rewrite of
    // the shown and blocked bits against the HUD toggle.
    const struct {
        uint16_t a, b;
    } cases[] = {{TooFastBit, GuiOpenBit}, {ReticleOffBit | BlockedBit, HudHiddenBit}};
    for (const auto& c : cases) {
        Reticle r{};
        r.ReticleFlags = 0x1001;
        const int lost =
            LostUpdates([&](bool on) { ChangeFlags(&r.ReticleFlags, on ? 0 : c.a, on ? c.a : 0); },
                        [&] { return (std::atomic_ref<uint16_t>(r.ReticleFlags).load() & c.a) != 0; },
                        [&](bool on) { SetFlag(&r.ReticleFlags, c.b, on); },
                        [&] { return (std::atomic_ref<uint16_t>(r.ReticleFlags).load() & c.b) != 0; });
        EXPECT_EQ(lost, 0) << "bits " << c.a << " and " << c.b;
        EXPECT_EQ(r.ReticleFlags & 0x1001, 0x1001) << "the bits nobody changed";
    }
}

TEST(PlayerConcurrency, BeingFlagsChangedOnTwoThreadsKeepEveryBit) {
    // The Stop key's release drops the hold while a collision punctures the suit.
    Being b{};
    b.BeingFlags = SuitWornBit;
    auto has = [&b](uint8_t bit) { return (std::atomic_ref<uint8_t>(b.BeingFlags).load() & bit) != 0; };
    const int lost = LostUpdates(
        [&](bool on) { ChangeFlags(&b.BeingFlags, on ? 0 : HoldingOnBit, on ? HoldingOnBit : 0); },
        [&] { return has(HoldingOnBit); },
        [&](bool on) { ChangeFlags(&b.BeingFlags, on ? 0 : SuitPuncturedBit, on ? SuitPuncturedBit : 0); },
        [&] { return has(SuitPuncturedBit); });
    EXPECT_EQ(lost, 0);
    EXPECT_TRUE(has(SuitWornBit));
}

TEST(PlayerConcurrency, JumpModeAndJetsFiringAreIndependent) {
    // The key callbacks clear JetsFiring while the movement step sets JumpMode.
    Player p{};
    const int lost = LostUpdates([&](bool on) { p.JumpMode = on; }, [&] { return p.JumpMode != 0; },
                                 [&](bool on) { p.JetsFiring = on; }, [&] { return p.JetsFiring != 0; });
    EXPECT_EQ(lost, 0);
}

TEST(Player, ChangeFlagsClearsThenSets) {
    const struct {
        uint16_t start, clear, set, expected;
    } cases[] = {
        {0x1101, ReticleModeMask, 1u | ReticleOffBit, 0x1121}, // a mode change keeps the other bits
        {0xFFFF, 0x00F0, 0, 0xFF0F},
        {0x0000, 0, BlockedBit, BlockedBit},
        {0x0040, 0x0040, 0x0040, 0x0040}, // a bit both cleared and set ends up set
    };
    for (const auto& c : cases) {
        uint16_t flags = c.start;
        ChangeFlags(&flags, c.clear, c.set);
        EXPECT_EQ(flags, c.expected) << std::hex << c.start;
    }
}

} // namespace
