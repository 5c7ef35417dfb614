// The heap a loaded ship holds per block, for two ships saved and loaded with every finishing step
// (positions, lighting, visibility, statistics): an asteroid of about a million blocks and a solid
// 100 x 100 x 100 cube of plating with a lamp at every 1,000th cell, both from the game's own
// catalogues. The heap in use (mallinfo2) is read before and after the load; the baseline is the
// chunks' Block arrays alone (14 bytes for each cell of every allocated chunk), counted in the same
// run. Prints bytes per block for both and their ratio, and the load's time.
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>
#include <string>

#include <benchmark/benchmark.h>

#include "persistence/tightsave.h"
#include "ship/world.h"
#include "world/asteroid.h"

#include "bench_catalogues.h"
#include "bench_report.h"
#include "bench_ship.h"

namespace fs = std::filesystem;

namespace {

constexpr int CubeSide = 100;
constexpr uint16_t CubeOrigin = 4950;
constexpr int AsteroidSize = 400;

const fs::path& WorkDirectory() {
    static fs::path dir = [] {
        std::string pattern = (fs::temp_directory_path() / "quorvane-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) abort();
        return fs::path(pattern);
    }();
    return dir;
}

// Builds a ship with make, saves it to name in the work directory and frees it; the path.
template <typename Make> std::string SavedShip(const char* name, Make make) {
    if (!LoadGameCatalogues()) abort();
    Ship ship{};
    InitializeShip(&ship, 0);
    if (!InitializeShipMegaChunk(&ship) || !make(&ship)) abort();
    const std::string path = (WorkDirectory() / name).string();
    if (!QuorvaneShipSaveTightInternal(path.c_str(), &ship)) abort();
    FreeShip(&ship);
    return path;
}

const std::string& AsteroidFile() {
    static std::string path = SavedShip("Asteroid.sts", [](Ship* ship) {
        return GenerateAsteroidSeeded(1, AsteroidSize, ship, 0, 0, 0) != nullptr;
    });
    return path;
}

const std::string& LampCubeFile() {
    static std::string path = SavedShip("Cube.sts", [](Ship* ship) {
        const uint16_t plating = ComponentIndex(2), lamp = ComponentIndex(10);
        if (!plating || !lamp) return false;
        FreeShip(ship);
        *ship = MakeCubeShip(CubeOrigin, CubeSide, [&](uint16_t, uint16_t, uint16_t, int n, Block& b) {
            b.Rotation = 1;
            b.Material = 1;
            b.Component = n % 1000 == 0 ? lamp : plating;
        });
        return true;
    });
    return path;
}

size_t HeapInUse() {
    return mallinfo2().uordblks;
}

// The chunks with a Block array, the baseline's unit.
size_t AllocatedChunks(const Ship& ship) {
    size_t chunks = 0;
    ForEachChunk(&ship, [&chunks](const Chunk&, const ChunkPlace&) { chunks++; });
    return chunks;
}

// Where a loaded ship's heap goes: the graphic slabs, and the light lists with their allocator's
// overhead (malloc_usable_size + 8 per list), per block.
struct Breakdown {
    double slabs = 0, lightLists = 0, lightEntries = 0, litCells = 0;
};
Breakdown HeapBreakdown(Ship& ship, double blocks) {
    Breakdown b;
    ForEachChunk(&ship, [&](Chunk& c, const ChunkPlace&) {
        if (!c.GraphicSlabs) return;
        for (int n = 0; n < GraphicSlabCount; n++) {
            GraphicBlock* slab = c.GraphicSlabs[n];
            if (!slab) continue;
            b.slabs += malloc_usable_size(slab) + 8;
            for (int i = 0; i < GraphicSlabCells; i++) {
                if (!slab[i].Lights) continue;
                b.lightLists += malloc_usable_size(slab[i].Lights) + 8;
                b.lightEntries += slab[i].LightCount;
                b.litCells++;
            }
        }
    });
    b.slabs /= blocks;
    b.lightLists /= blocks;
    b.lightEntries /= blocks;
    b.litCells /= blocks;
    return b;
}

// The figures of each ship's last load, for the summary.
struct Figures {
    const char* label;
    double perBlock, basePerBlock, loadMs;
};
std::vector<Figures> Results;

// Loads the file once per iteration and reports the heap the loaded ship holds per block.
void LoadAndMeasure(benchmark::State& state, const std::string& path, const char* label) {
    double perBlock = 0, basePerBlock = 0, seconds = 0;
    for (auto _ : state) {
        Ship ship{};
        InitializeShip(&ship, 0);
        InitializeShipMegaChunk(&ship);
        malloc_trim(0);
        const size_t before = HeapInUse();
        const auto start = std::chrono::steady_clock::now();
        TightLoadReport report{};
        if (!QuorvaneShipLoadTight(&ship, path.c_str(), 1, 0, &report) || report.BlocksLoaded == 0) {
            state.SkipWithError("load failed");
            break;
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const size_t after = HeapInUse();
        const double blocks = report.BlocksLoaded;
        perBlock = static_cast<double>(after - before) / blocks;
        basePerBlock = static_cast<double>(AllocatedChunks(ship) * ChunkEntries * sizeof(Block)) / blocks;
        state.counters["blocks"] = blocks;
        const Breakdown b = HeapBreakdown(ship, blocks);
        state.counters["slab_bytes_per_block"] = b.slabs;
        state.counters["light_bytes_per_block"] = b.lightLists;
        state.counters["lights_per_block"] = b.lightEntries;
        state.counters["lit_share"] = b.litCells;
        FreeShip(&ship);
    }
    state.counters["bytes_per_block"] = perBlock;
    state.counters["block_array_bytes_per_block"] = basePerBlock;
    state.counters["load_ms"] = seconds * 1e3;
    if (perBlock > 0) Results.push_back(Figures{label, perBlock, basePerBlock, seconds * 1e3});
}

void BM_LoadAsteroid(benchmark::State& state) {
    LoadAndMeasure(state, AsteroidFile(), "asteroid");
}
BENCHMARK(BM_LoadAsteroid)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LoadLampCube(benchmark::State& state) {
    LoadAndMeasure(state, LampCubeFile(), "solid cube with a lamp per 1000 blocks");
}
BENCHMARK(BM_LoadLampCube)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    // The saves are made before any timing.
    AsteroidFile();
    LampCubeFile();
    if (RunBenchmarks(argc, argv, reporter)) return 1;
    for (const Figures& f : Results)
        printf("%s: %.1f bytes per block after a load (%.0f ms) against %.1f for the Block arrays alone: "
               "ratio %.2f\n",
               f.label, f.perBlock, f.loadMs, f.basePerBlock, f.perBlock / f.basePerBlock);
    std::error_code ignored;
    fs::remove_all(WorkDirectory(), ignored);
    return 0;
}
