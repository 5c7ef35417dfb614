// Voxel and block rays: their set-up (steps, budgets, phases, end cells), the one-axis-per-call
// walk, and what each call reports on a small fixture ship.
#include <cstdlib>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue_fixture.h"
#include "core/log.h"
#include "ship/raycast.h"
#include "testutil.h"

namespace {

using namespace tiny;

struct RayDeleter {
    void operator()(Ray* ray) const { free(ray); }
};
using RayPtr = std::unique_ptr<Ray, RayDeleter>;

class RaycastTest : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        InitErrorSystem();
    }
    // Calls a ray until it reports -1 or `limit` calls were made; the results in order.
    template <typename Cast> std::vector<int> Walk(Ray* ray, Cast cast, int limit = 100000) {
        std::vector<int> results;
        for (int i = 0; i < limit; i++) {
            results.push_back(cast(ray, &ship_.ship));
            if (results.back() == RayBudgetUsed) break;
        }
        return results;
    }
    Catalogue catalogue_;
    FixtureShip ship_;
};

TEST_F(RaycastTest, VoxelRayWalksAwayFromItsSecondPointOneAxisPerCall) {
    ship_.Put(5, 5, 5, Heavy, Empty); // a see-through block: the walk goes on through its cell
    RayPtr ray(VoxelRaycastPointToPointSetup(5.5f, 5.5f, 5.5f, 6.5f, 5.5f, 5.5f));
    ASSERT_TRUE(ray);
    EXPECT_EQ(ray->Budget, 50);
    EXPECT_FLOAT_EQ(ray->Step[0], -0.0625f);
    EXPECT_EQ(ray->Step[1], 0.0f);
    EXPECT_EQ(ray->Step[2], 0.0f);
    EXPECT_EQ(ray->AxisPhase[0], 1);
    EXPECT_EQ(ray->Phase, 1);
    EXPECT_EQ(ray->EndCell[0], 6);
    EXPECT_EQ(ray->EndCell[1], 5);
    // X moves on calls 1, 4, 7, ...; the point never moves on Y or Z.
    float x = 5.5f;
    for (int call = 1; call <= 24; call++) {
        EXPECT_EQ(VoxelRaycast(ray.get(), &ship_.ship), RayEmpty) << call;
        if (call % 3 == 1) x -= 0.0625f;
        EXPECT_FLOAT_EQ(ray->Point[0], x) << call;
        EXPECT_EQ(ray->Point[1], 5.5f);
        EXPECT_EQ(ray->Point[2], 5.5f);
    }
    // Call 25 enters cell x = 4 (empty, same chunk): the ray stops there for its remaining calls.
    std::vector<int> rest = Walk(ray.get(), VoxelRaycast);
    ASSERT_EQ(rest.size(), 26u);
    EXPECT_EQ(rest.back(), RayBudgetUsed);
    EXPECT_FLOAT_EQ(ray->Point[0], 4.9375f);
    EXPECT_EQ(ray->Walking, 0);
}

TEST_F(RaycastTest, VoxelRayFromAPointToItselfEndsAtOnce) {
    RayPtr ray(VoxelRaycastPointToPointSetup(3.0f, 4.0f, 5.0f, 3.0f, 4.0f, 5.0f));
    ASSERT_TRUE(ray);
    EXPECT_EQ(ray->Budget, 1);
    EXPECT_EQ(VoxelRaycast(ray.get(), &ship_.ship), RayBudgetUsed);
}

// Entering an occupied cell, the ray stops at the first point inside and reports that voxel
// until the budget runs out.
TEST_F(RaycastTest, VoxelRayStopsAtTheFirstPointOfTheNextCell) {
    struct Case {
        uint16_t component;
        uint8_t rotation, spin;
        int result;
    } cases[] = {
        {Full, 2, 1, RaySolid}, {Half, 2, 3, RaySolid}, // voxel x 15 of a block solid for x >= 8
        {Half, 2, 1, RayEmpty},                         // voxel x 15 of a block solid for x < 8
        {999, 2, 1, RayEmpty},  {Full, 0, 1, RayEmpty}, // blocks the tables do not describe
    };
    for (const Case& c : cases) {
        ship_.Put(4, 5, 5, Heavy, c.component, c.rotation, c.spin);
        RayPtr ray(VoxelRaycastPointToPointSetup(5.5f, 5.5f, 5.5f, 6.5f, 5.5f, 5.5f));
        std::vector<int> results = Walk(ray.get(), VoxelRaycast);
        ASSERT_EQ(results.size(), 50u);
        for (int i = 0; i < 24; i++)
            EXPECT_EQ(results[i], RayEmpty) << i;
        for (int i = 24; i < 49; i++)
            EXPECT_EQ(results[i], c.result) << c.component << " call " << i + 1;
        EXPECT_FLOAT_EQ(ray->Point[0], 4.9375f);
    }
}

TEST_F(RaycastTest, VoxelRayIntoAnUnallocatedChunkOrOutOfTheShipReportsMinusTwo) {
    ship_.Put(10, 5, 5);
    struct Case {
        float a[3], b[3];
    } cases[] = {
        {{10.5f, 5.5f, 5.5f}, {11.5f, 5.5f, 5.5f}}, // walks from chunk 1 into chunk 0, never allocated
        {{0.2f, 5.5f, 5.5f}, {1.2f, 5.5f, 5.5f}},   // walks out of the ship below x = 0
    };
    for (const Case& c : cases) {
        RayPtr ray(VoxelRaycastPointToPointSetup(c.a[0], c.a[1], c.a[2], c.b[0], c.b[1], c.b[2]));
        std::vector<int> results = Walk(ray.get(), VoxelRaycast);
        EXPECT_EQ(results.back(), RayBudgetUsed);
        EXPECT_EQ(results[results.size() - 2], RayUnallocated);
    }
}

TEST_F(RaycastTest, VoxelRayPassesDestroyedVoxelsOfADamagedBlock) {
    ship_.Put(5, 5, 5, Heavy, Full, 2, 1, KindDamaged);
    ship_.Destroy(5, 5, 5, 8 + 16 * 8 + 256 * 8);
    RayPtr ray(VoxelRaycastPointToPointSetup(5.59f, 5.53f, 5.53f, 6.59f, 5.53f, 5.53f));
    std::vector<int> results = Walk(ray.get(), VoxelRaycast, 4);
    EXPECT_EQ(results, (std::vector<int>{RayEmpty, RayEmpty, RayEmpty, RaySolid}));
}

TEST_F(RaycastTest, DiagonalVoxelRayWithEqualSharesAdvancesBothAxesInTurn) {
    ship_.Put(5, 5, 5, Heavy, Empty);
    RayPtr ray(VoxelRaycastPointToPointSetup(5.5f, 5.5f, 5.5f, 5.5f, 6.5f, 6.5f));
    EXPECT_EQ(ray->AxisPhase[1], 1);
    EXPECT_EQ(ray->AxisPhase[2], 2);
    EXPECT_EQ(ray->AxisPhase[0], 3);
    const float expected[6][3] = {{5.5f, 5.4375f, 5.5f},   {5.5f, 5.4375f, 5.4375f}, {5.5f, 5.4375f, 5.4375f},
                                  {5.5f, 5.375f, 5.4375f}, {5.5f, 5.375f, 5.375f},   {5.5f, 5.375f, 5.375f}};
    for (const auto& p : expected) {
        EXPECT_EQ(VoxelRaycast(ray.get(), &ship_.ship), RayEmpty);
        for (int a = 0; a < 3; a++)
            EXPECT_FLOAT_EQ(ray->Point[a], p[a]);
    }
}

TEST_F(RaycastTest, BlockRayReachesEachCellOnceEveryThreeCallsAndStopsInTheEndCell) {
    ship_.Put(1, 0, 0);
    ship_.Put(3, 0, 0);
    ship_.Put(4, 0, 0, 200, 999); // present, whatever the tables say
    RayPtr ray(BlockRaycastPointToPointSetup(0, 0, 0, 10, 0, 0));
    ASSERT_TRUE(ray);
    EXPECT_FLOAT_EQ(ray->Point[0], 1.25f);
    EXPECT_FLOAT_EQ(ray->Point[1], 0.25f);
    EXPECT_FLOAT_EQ(ray->Point[2], 0.25f);
    EXPECT_EQ(ray->Budget, 40);
    EXPECT_EQ(ray->Phase, 3);
    std::vector<int> cells, results;
    int result;
    do {
        result = BlockRaycast(ray.get(), &ship_.ship);
        results.push_back(result);
        cells.push_back(static_cast<int>(ray->Point[0]));
    } while (result != RayEndCell && result != RayBudgetUsed);
    EXPECT_EQ(results.back(), RayEndCell);
    ASSERT_EQ(results.size(), 27u);
    for (size_t i = 0; i + 1 < results.size(); i++) {
        int cell = 1 + static_cast<int>(i + 2) / 3;
        EXPECT_EQ(cells[i], cell) << "call " << i + 1;
        EXPECT_EQ(results[i], cell == 1 || cell == 3 || cell == 4 ? RayBlock : RayNoBlock)
            << "call " << i + 1;
    }
    EXPECT_EQ(cells.back(), 10);
}

TEST_F(RaycastTest, BlockRaySetupBreaksTiesBetweenEqualShares) {
    struct Case {
        uint16_t to[3];
        float step[3];
        uint8_t phase[3];
        int budget;
    } cases[] = {
        {{5, 5, 0}, {0.999f, 1.0f, 0.0f}, {2, 1, 3}, 25},
        {{1, 1, 1}, {0.999f, 1.0f, 0.999f}, {2, 1, 3}, 13},
        {{0, 4, 4}, {0.0f, 1.0f, 0.999f}, {3, 1, 2}, 22},
        {{3, 0, 3}, {1.0f, 0.0f, 1.0f}, {1, 3, 2}, 19}, // dy is the one nudged: x and z stay equal
    };
    for (const Case& c : cases) {
        RayPtr ray(BlockRaycastPointToPointSetup(0, 0, 0, c.to[0], c.to[1], c.to[2]));
        for (int a = 0; a < 3; a++) {
            EXPECT_FLOAT_EQ(ray->Step[a], c.step[a]) << a;
            EXPECT_EQ(ray->AxisPhase[a], c.phase[a]) << a;
            EXPECT_FLOAT_EQ(ray->Point[a], 0.25f + c.step[a]);
            EXPECT_EQ(ray->EndCell[a], c.to[a]);
        }
        EXPECT_EQ(ray->Budget, c.budget);
    }
}

TEST_F(RaycastTest, BlockRayThroughEmptyOrUnallocatedCellsReportsNoBlock) {
    ship_.Put(5, 5, 5);
    RayPtr ray(BlockRaycastPointToPointSetup(5, 5, 5, 5, 5, 40));
    std::vector<int> results;
    int result;
    do
        results.push_back(result = BlockRaycast(ray.get(), &ship_.ship));
    while (result != RayEndCell && result != RayBudgetUsed);
    EXPECT_EQ(results.back(), RayEndCell);
    for (size_t i = 0; i + 1 < results.size(); i++)
        EXPECT_EQ(results[i], RayNoBlock);
}

TEST_F(RaycastTest, MiniStepRayFindsAWallInSixteenthSteps) {
    ship_.Put(5, 5, 0);
    RayPtr ray(BlockRaycastPointToPointSetupMiniStep(5.5f, 5.5f, 5.5f, 5.5f, 5.5f, -6.5f));
    ASSERT_TRUE(ray);
    EXPECT_EQ(ray->Budget, 600);
    EXPECT_FLOAT_EQ(ray->Step[2], -0.0625f);
    EXPECT_EQ(ray->AxisPhase[2], 1);
    EXPECT_EQ(ray->EndCell[2], 6);
    std::vector<int> results = Walk(ray.get(), BlockRaycast, 217);
    // The 73rd advance of z (call 217) takes the point below z = 1.
    ASSERT_GE(results.size(), 217u);
    for (int i = 0; i < 216; i++)
        ASSERT_EQ(results[i], RayNoBlock) << i;
    EXPECT_EQ(results[216], RayBlock);
    EXPECT_FLOAT_EQ(ray->Point[2], 0.9375f);
    EXPECT_EQ(static_cast<int>(ray->Point[0]), 5);
}

TEST_F(RaycastTest, MiniStepRayStartingInItsEndCellReportsTheEndAtOnce) {
    RayPtr ray(BlockRaycastPointToPointSetupMiniStep(5.5f, 5.5f, 5.5f, 5.9f, 5.5f, 5.5f));
    EXPECT_EQ(BlockRaycast(ray.get(), &ship_.ship), RayEndCell);
}

// A ray whose end cell (the truncated |b|) is off its path walks out of the ship and runs out.
TEST_F(RaycastTest, MiniStepRayLeavingTheShipRunsOutOfBudget) {
    ship_.Put(1, 5, 5);
    RayPtr ray(BlockRaycastPointToPointSetupMiniStep(1.5f, 5.5f, 5.5f, -10.5f, 5.5f, 5.5f));
    EXPECT_EQ(ray->EndCell[0], 10);
    EXPECT_EQ(ray->Budget, 600);
    std::vector<int> results = Walk(ray.get(), BlockRaycast);
    ASSERT_EQ(results.size(), 600u);
    EXPECT_EQ(results.back(), RayBudgetUsed);
    for (size_t i = 0; i + 1 < results.size(); i++) {
        EXPECT_NE(results[i], RayEndCell);
        // Calls 1 to 24 are in the start cell x = 1, which holds a block; then nothing is found.
        EXPECT_EQ(results[i], i < 24 ? RayBlock : RayNoBlock) << i;
    }
    EXPECT_LT(ray->Point[0], 0.0f);
}

} // namespace
