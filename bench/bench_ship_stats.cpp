// Ship statistics on a ship of one million blocks (a 100 x 100 x 100 cube, a thousand of them
// lamps), against a baseline measured in the same run: the walk the statistics make over the
// occupied cells (ForEachOccupiedCell), only counting them. Prints the time per block of both and
// their ratio.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

#include "ship/stats.h"
#include "ship/world.h"

#include "bench_report.h"
#include "bench_ship.h"

namespace {

constexpr int Side = 100;
constexpr int Blocks = Side * Side * Side;
constexpr uint16_t Origin = 5000;

// Two materials and two components (plating and a lamp); one block in a thousand is a lamp.
Ship& BenchShip() {
    static Ship ship = [] {
        FillSyntheticCatalogue(2, 2, 40);
        return MakeCubeShip(Origin, Side, [](uint16_t, uint16_t, uint16_t, int n, Block& b) {
            b.Rotation = 2;
            b.Spin = 1;
            b.Material = static_cast<uint16_t>(1 + (n & 1));
            b.Component = static_cast<uint16_t>(n % 1000 == 0 ? 2 : 1);
        });
    }();
    return ship;
}

// The baseline: the same walk of the occupied cells, only counting them.
uint32_t CountOccupied(const Ship& ship) {
    uint32_t count = 0;
    ForEachOccupiedCell(&ship, [&count](const Chunk&, int, int, int, int) { count++; });
    return count;
}

void BM_BaselineCountOccupiedCells(benchmark::State& state) {
    Ship& ship = BenchShip();
    for (auto _ : state) {
        uint32_t count = CountOccupied(ship);
        benchmark::DoNotOptimize(count);
        if (count != Blocks) state.SkipWithError("wrong count");
    }
    state.SetItemsProcessed(state.iterations() * Blocks);
}
BENCHMARK(BM_BaselineCountOccupiedCells)->Unit(benchmark::kMillisecond);

void BM_CalculateShipStatistics(benchmark::State& state) {
    Ship& ship = BenchShip();
    for (auto _ : state) {
        ShipStatistics* stats = CalculateShipStatistics(&ship);
        benchmark::DoNotOptimize(stats);
        if (!stats || stats->BlockCount != Blocks) state.SkipWithError("wrong statistics");
        free(stats);
    }
    state.SetItemsProcessed(state.iterations() * Blocks);
}
BENCHMARK(BM_CalculateShipStatistics)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    if (RunBenchmarks(argc, argv, reporter)) return 1;
    const double base = reporter.Seconds("BM_BaselineCountOccupiedCells");
    const double stats = reporter.Seconds("BM_CalculateShipStatistics");
    if (base <= 0 || stats <= 0) return 0;
    printf("baseline walk: %.2f ns per block; statistics: %.2f ns per block; ratio %.2f\n",
           base * 1e9 / Blocks, stats * 1e9 / Blocks, stats / base);
    return 0;
}
