// The automatic voxel budget: single steps against a table of measurements, and the controller
// closed over a model of the frame's cost, which lets the budget fall under load, settle without
// swinging and rise again when the load goes; the option off and the parse using the budget.
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "core/options.h"
#include "render/budget.h"

namespace {

class BudgetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetDefaultOptions(&o_);
        ResetVoxelBudget();
    }
    void TearDown() override { ResetVoxelBudget(); }
    Options o_{};
};

TEST_F(BudgetTest, OneStepFollowsTheMeasuredRate) {
    struct Case {
        uint32_t current;
        double measured, target;
        uint32_t max, expected;
    } cases[] = {
        {400000, 25, 25, 1000000, 400000},   // at the target: held
        {400000, 30, 25, 1000000, 400000},   // within 1.2 times the target: held
        {400000, 16, 25, 1000000, 320000},   // below: by the square root of 16 / 25
        {400000, 1, 25, 1000000, 200000},    // far below: at most halved
        {400000, 0, 25, 1000000, 200000},    // no frame in a second
        {400000, 36, 25, 1000000, 460000},   // well above: by at most 15 %
        {950000, 60, 25, 1000000, 1000000},  // never above MaxVoxels
        {30000, 2, 25, 1000000, 20000},      // never below 20,000
        {5000000, 25, 25, 1000000, 1000000}, // a budget above a lowered MaxVoxels comes down
        {10000, 5, 25, 15000, 15000},        // MaxVoxels below 20,000 is the budget
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.measured);
        EXPECT_NEAR(static_cast<double>(NextVoxelBudget(c.current, c.measured, c.target, c.max)),
                    static_cast<double>(c.expected), 1.0);
    }
}

// Frames per second of a machine whose frame costs fixed seconds plus perVoxel seconds for each
// voxel of the budget, counted in whole frames as the once-per-second task does, at most 64.
uint32_t FramesInASecond(uint32_t budget, double fixed, double perVoxel) {
    return static_cast<uint32_t>(std::min(64.0, 1.0 / (fixed + perVoxel * budget)));
}

TEST_F(BudgetTest, FallsUnderLoadSettlesAndRisesWhenTheLoadGoes) {
    o_.TargetFPS = 25;
    o_.MaxVoxels = 1000000;
    ASSERT_EQ(VoxelBudget(o_), 1000000u) << "MaxVoxels until the first measurement";
    std::vector<uint32_t> budgets;
    auto run = [&](int seconds, double perVoxel) {
        for (int s = 0; s < seconds; s++) {
            UpdateVoxelBudget(o_, FramesInASecond(VoxelBudget(o_), 0.005, perVoxel));
            budgets.push_back(VoxelBudget(o_));
        }
    };
    // A heavy scene: at the full budget a frame takes 1.4 s (well under one frame a second).
    run(30, 1.4e-6);
    const uint32_t settled = budgets.back();
    EXPECT_LT(settled, 1000000u);
    EXPECT_GE(FramesInASecond(settled, 0.005, 1.4e-6), 25u) << "the target is held";
    EXPECT_LT(FramesInASecond(settled, 0.005, 1.4e-6), 25u * 1.2 + 1) << "and not by far more";
    // It fell steadily and then stood still: no rise on the way down, no swing afterwards.
    for (size_t i = 1; i < budgets.size(); i++)
        EXPECT_LE(budgets[i], budgets[i - 1]) << "second " << i;
    for (size_t i = 15; i < budgets.size(); i++)
        EXPECT_EQ(budgets[i], settled) << "second " << i;
    // Heavier still (a bigger ship in view): it falls further, to the floor if need be.
    run(20, 1e-4);
    EXPECT_EQ(VoxelBudget(o_), LowestVoxelBudget);
    // The load goes: it rises back, smoothly, to MaxVoxels.
    const size_t light = budgets.size();
    run(30, 1e-8);
    for (size_t i = light + 1; i < budgets.size(); i++) {
        EXPECT_GE(budgets[i], budgets[i - 1]);
        EXPECT_LE(budgets[i], budgets[i - 1] * 1.15 + 1);
    }
    EXPECT_EQ(VoxelBudget(o_), 1000000u);
}

TEST_F(BudgetTest, SecondsWithSkippedFramesHoldTheBudget) {
    o_.TargetFPS = 25;
    o_.MaxVoxels = 1000000;
    for (int s = 0; s < 3; s++)
        UpdateVoxelBudget(o_, 5);
    const uint32_t loaded = VoxelBudget(o_);
    ASSERT_LT(loaded, 1000000u);
    // A still picture: one frame a second drawn, the other passes skipped. That is no slow frame.
    for (int s = 0; s < 10; s++)
        UpdateVoxelBudget(o_, 1, 63);
    EXPECT_EQ(VoxelBudget(o_), loaded) << "idle seconds lowered the budget";
    // Neither is a second of few drawn frames and many skipped ones a fast one.
    UpdateVoxelBudget(o_, 40, 24);
    EXPECT_EQ(VoxelBudget(o_), loaded);
    // Moving again, every pass draws: the measurement counts once more.
    UpdateVoxelBudget(o_, 60, 0);
    EXPECT_GT(VoxelBudget(o_), loaded);
}

TEST_F(BudgetTest, OffMeansMaxVoxelsAndMaxVoxelsStaysTheCeiling) {
    o_.MaxVoxels = 1000000;
    for (int s = 0; s < 5; s++)
        UpdateVoxelBudget(o_, 2);
    EXPECT_LT(VoxelBudget(o_), 100000u);
    o_.MaxVoxels = 50000;
    for (int s = 0; s < 40; s++)
        UpdateVoxelBudget(o_, 60);
    EXPECT_EQ(VoxelBudget(o_), 50000u);
    o_.MaxVoxels = 1000000;
    for (int s = 0; s < 3; s++)
        UpdateVoxelBudget(o_, 2);
    o_.AutomaticBudget = 0;
    EXPECT_EQ(VoxelBudget(o_), 1000000u);
    UpdateVoxelBudget(o_, 2);
    o_.AutomaticBudget = 1;
    EXPECT_EQ(VoxelBudget(o_), 1000000u) << "turned off, it starts again from MaxVoxels";
}

} // namespace
