// Ship statistics on a ship of one million blocks (a 100 x 100 x 100 cube, a thousand of them
// lamps), against a baseline measured in the same run: a plain walk of the same chunk tree that
// only counts the occupied cells. Prints the time per block of both and their ratio.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include <benchmark/benchmark.h>

#include "core/options.h"
#include "data/components.h"
#include "data/materials.h"
#include "ship/stats.h"
#include "ship/world.h"

namespace {

constexpr int Side = 100;
constexpr int Blocks = Side * Side * Side;
constexpr uint16_t Origin = 5000;

// Two materials and two components (plating and a lamp), with full graphics.
void FillCatalogue() {
    MaterialsArray = static_cast<Material*>(calloc(4, sizeof(Material)));
    ComponentsArray = static_cast<Component*>(calloc(4, sizeof(Component)));
    for (uint16_t i = 1; i <= 2; i++) {
        MaterialsArray[i].id = i;
        MaterialsArray[i].density = static_cast<uint16_t>(100 * i);
        MaterialsArray[i].opacity = 255;
        ComponentsArray[i].id = i;
        ComponentsArray[i].fillPercent = static_cast<uint8_t>(40 * i);
        ComponentsArray[i].graphic =
            static_cast<GraphicVoxel*>(calloc(GraphicVoxelCount, sizeof(GraphicVoxel)));
    }
    ComponentsArray[2].lightRed = ComponentsArray[2].lightGreen = ComponentsArray[2].lightBlue = 200;
    QuorvaneOptions.MaterialCount = 3;
    QuorvaneOptions.ComponentCount = 3;
}

Ship& BenchShip() {
    static Ship ship = [] {
        FillCatalogue();
        Ship s{};
        InitializeShip(&s, 0);
        InitializeShipMegaChunk(&s);
        int n = 0;
        for (uint16_t z = 0; z < Side; z++)
            for (uint16_t y = 0; y < Side; y++)
                for (uint16_t x = 0; x < Side; x++, n++) {
                    Chunk* chunk = AllocateShipPath(Origin + x, Origin + y, Origin + z, &s);
                    if (!chunk) abort();
                    Block& b = chunk->Blocks[ShipCellPath(Origin + x, Origin + y, Origin + z).Block];
                    b.Kind = KindIntact;
                    b.Rotation = 2;
                    b.Spin = 1;
                    b.Material = static_cast<uint16_t>(1 + (n & 1));
                    b.Component = static_cast<uint16_t>(n % 1000 == 0 ? 2 : 1);
                    b.Temperature = 800;
                }
        FillShipPositions(&s);
        return s;
    }();
    return ship;
}

// The baseline: the same walk of the tree, counting occupied cells only.
uint32_t CountOccupied(const Ship& ship) {
    uint32_t count = 0;
    for (int m = 0; m < ChunkEntries; m++) {
        const SuperChunk* supers = ship.MegaChunks[m].SuperChunks;
        if (!supers) continue;
        for (int s = 0; s < ChunkEntries; s++) {
            const Chunk* chunks = supers[s].Chunks;
            if (!chunks) continue;
            for (int c = 0; c < ChunkEntries; c++) {
                const Block* blocks = chunks[c].Blocks;
                if (!blocks) continue;
                for (int i = 0; i < ChunkEntries; i++)
                    count += blocks[i].Kind != KindEmpty;
            }
        }
    }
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

// Keeps the real time per iteration of every run besides printing it as usual.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                seconds[run.run_name.function_name] = run.GetAdjustedRealTime() * 1e-3; // milliseconds
    }
    std::map<std::string, double> seconds;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    auto base = reporter.seconds.find("BM_BaselineCountOccupiedCells");
    auto stats = reporter.seconds.find("BM_CalculateShipStatistics");
    if (base == reporter.seconds.end() || stats == reporter.seconds.end() || base->second <= 0) return 0;
    printf("baseline walk: %.2f ns per block; statistics: %.2f ns per block; ratio %.2f\n",
           base->second * 1e9 / Blocks, stats->second * 1e9 / Blocks, stats->second / base->second);
    return 0;
}
