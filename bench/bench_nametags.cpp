// The sight lines of a frame's name tags: 32 other players around the eye, at 10 to 47 blocks in
// directions spread over the sphere, the eye inside a hollow hull of plating 61 blocks on a side
// with a floor through it, so that some heads are in the open, some behind the floor and some
// outside the hull. The game's check (SightLineClear: a block ray from cell to cell) against the
// baseline, the same lines walked at the reticle's step of 1/16 block and judged by the same
// test of each occupied cell. Prints the time of a frame's 32 lines and the ratio.
#include <cmath>
#include <cstdio>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_report.h"
#include "bench_ship.h"
#include "gui/nametags.h"
#include "ship/put.h"
#include "ship/raycast.h"
#include "ship/world.h"

namespace {

constexpr int Players = 32;
constexpr int Low = 4970, High = 5030;
constexpr float Eye[3] = {5000.5f, 5003.5f, 5000.5f};

struct Hull {
    Ship ship{};
    std::vector<std::vector<float>> heads;
    Hull() {
        FillSolidCatalogue({2});
        InitializeShip(&ship, 0);
        InitializeShipMegaChunk(&ship);
        FillHollowCube(&ship, Low, High, SolidBlock(1));
        for (int x = Low; x <= High; x++)
            for (int z = Low; z <= High; z++)
                ShipPutNoNetwork(SolidBlock(1), static_cast<uint16_t>(x), 5000, static_cast<uint16_t>(z), &ship);
        // Directions on a spiral over the sphere, distances from 10 to 47 blocks.
        for (int i = 0; i < Players; i++) {
            const float y = 1.0f - 2.0f * (static_cast<float>(i) + 0.5f) / Players;
            const float r = std::sqrt(1.0f - y * y), angle = 2.39996323f * static_cast<float>(i);
            const float distance = 10.0f + 37.0f * static_cast<float>(i % 8) / 7.0f;
            heads.push_back({Eye[0] + distance * r * std::cos(angle), Eye[1] + distance * y,
                             Eye[2] + distance * r * std::sin(angle)});
        }
    }
    ~Hull() { FreeShip(&ship); }
};

Hull& TheHull() {
    static Hull hull;
    return hull;
}

// The baseline's line: the fine block ray, judged as the game's.
bool FineLineClear(const Ship* ship, const float eye[3], const float head[3]) {
    return BlockRayClear(
        BlockRaycastPointToPointSetupMiniStep(eye[0], eye[1], eye[2], head[0], head[1], head[2]), ship);
}

template <typename Line> void Frame(benchmark::State& state, Line&& line) {
    Hull& hull = TheHull();
    int hidden = 0;
    for (auto _ : state) {
        hidden = 0;
        for (const std::vector<float>& head : hull.heads)
            hidden += !line(&hull.ship, Eye, head.data());
        benchmark::DoNotOptimize(hidden);
    }
    state.counters["hidden"] = hidden;
}

void BM_SightLines(benchmark::State& state) {
    Frame(state, SightLineClear);
}
BENCHMARK(BM_SightLines)->Unit(benchmark::kMicrosecond);

void BM_BaselineFineRays(benchmark::State& state) {
    Frame(state, FineLineClear);
}
BENCHMARK(BM_BaselineFineRays)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    if (RunBenchmarks(argc, argv, reporter)) return 1;
    const double lines = reporter.Seconds("BM_SightLines"), fine = reporter.Seconds("BM_BaselineFineRays");
    if (lines > 0 && fine > 0)
        printf("a frame's %d name sight lines: %.1f us against %.1f us at the reticle's fine step: %.1f times "
               "cheaper\n",
               Players, lines * 1e6, fine * 1e6, fine / lines);
    return 0;
}
