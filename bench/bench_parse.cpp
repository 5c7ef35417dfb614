// The scene parse of a view of a large ship: a generated hull (the one-block-thick shell of a box
// 185 blocks on a side, 203138 plating blocks of the game's own catalogue and models) seen from
// its centre, with MaxVoxels 1000000 and the caches of everything in view built. The baseline,
// measured in the same run, writes the same number of instances into the Build arrays with a
// tight loop. Prints the parse time, the instances it wrote and the ratio to the baseline.
// Also the ordering of a near-block list as large as a ship of a million blocks gives (400,000
// blocks around the camera, listed in cell order as the walk lists them, their distances as the
// walk works them out, each record carrying its cell): the parse's radix sort against the
// comparison sort of the records it replaced, on the same list in the same run.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/log.h"
#include "core/options.h"
#include "core/util.h"
#include "data/components.h"
#include "data/materials.h"
#include "player/player.h"
#include "render/matrices.h"
#include "render/nearorder.h"
#include "render/parse.h"
#include "render/scene.h"
#include "render/upload.h"
#include "ship/visibility.h"
#include "ship/world.h"

#include "bench_catalogues.h"
#include "bench_report.h"
#include "bench_ship.h"

namespace {

constexpr int Side = 185;
constexpr int Low = 5000 - Side / 2, High = Low + Side - 1;

struct Hull {
    bool ready = false;
    uint32_t blocks = 0;
    Player player{};
    int64_t instances = 0; // components written by the last parse, / 4
    uint32_t nearBlocks = 0;

    Hull() {
        if (!LoadGameCatalogues()) return;

        InitializeSolarSystem(&SolarSystem);
        SolarSystem.Ships.resize(1);
        SolarSystem.ShipCount = 1;
        Ship* ship = &SolarSystem.Ships[0];
        InitializeShip(ship, 0);
        InitializeShipMegaChunk(ship);
        Block plating{};
        plating.Kind = KindIntact;
        plating.Rotation = 2;
        plating.Spin = 1;
        plating.Material = MaterialIndex(1);
        plating.Component = ComponentIndex(2);
        const long filled = FillHollowCube(ship, Low, High, plating);
        if (filled < 0) return;
        blocks = static_cast<uint32_t>(filled);

        InitializeScene(&Scene);
        InitializePlayer(&player);
        player.Reticle.ReticleFlags |= ReticleOffBit;
        player.Being.ShipRelX = player.Being.ShipRelY = player.Being.ShipRelZ = 5000.5f;
        BuildProjectionMatrix(Projection, QuorvaneOptions.FOV, 4.0f / 3.0f, 0.1f, 10000.0f);
        ConstructModelMatrix(Model, 0.0f, 0.0f);
        OpenGLHasNoMatrixMultipliction(Projection, Model, ProjectionModel);
        // Build the caches of everything in view, then parse as the game does.
        QuorvaneOptions.CachePerFrame = 65535;
        for (int i = 0; i < 3; i++)
            ParseScene(&Scene, ViewOf(player));
        QuorvaneOptions.CachePerFrame = 75;
        QuorvaneOptions.MaxVoxels = 1000000;
        ParseScene(&Scene, ViewOf(player));
        instances = Scene.ReadyCount / 4;
        nearBlocks = Scene.NearBlockCount;
        ready = true;
    }
};

Hull& TheHull() {
    static Hull hull;
    return hull;
}

void BM_BaselineTightLoop(benchmark::State& state) {
    Hull& hull = TheHull();
    if (!hull.ready) return state.SkipWithError("the hull could not be built");
    const int64_t n = hull.instances;
    ReserveSceneComponents(&Scene, 4 * n);
    for (auto _ : state) {
        Scene.BuildCount = 0;
        float* l = Scene.BuildLocations;
        uint8_t* c = Scene.BuildColors;
        for (int64_t i = 0; i < n; i++) {
            const float f = static_cast<float>(i & 1023);
            l[4 * i] = 5000.0f + f;
            l[4 * i + 1] = 5000.0f;
            l[4 * i + 2] = 4908.0f + f;
            l[4 * i + 3] = 1.0f;
            c[4 * i] = static_cast<uint8_t>(i);
            c[4 * i + 1] = 100;
            c[4 * i + 2] = 50;
            c[4 * i + 3] = 255;
        }
        Scene.BuildCount = 4 * n;
        benchmark::DoNotOptimize(Scene.BuildLocations);
        benchmark::DoNotOptimize(Scene.BuildColors);
        benchmark::ClobberMemory();
    }
    state.counters["instances"] = static_cast<double>(n);
}
BENCHMARK(BM_BaselineTightLoop)->Unit(benchmark::kMillisecond);

void BM_ParseScene(benchmark::State& state) {
    Hull& hull = TheHull();
    if (!hull.ready) return state.SkipWithError("the hull could not be built");
    for (auto _ : state)
        ParseScene(&Scene, ViewOf(hull.player));
    state.counters["instances"] = static_cast<double>(Scene.ReadyCount / 4);
    state.counters["near_blocks"] = Scene.NearBlockCount;
    state.counters["hull_blocks"] = hull.blocks;
}
BENCHMARK(BM_ParseScene)->Unit(benchmark::kMillisecond);

// The large list: records and the near blocks of their cells in walk order.
struct LargeList {
    static constexpr uint32_t Count = 400000;
    std::vector<GraphicBlock> records;
    std::vector<NearBlock> walked;
    LargeList() : records(Count) {
        std::mt19937 random(5);
        std::vector<uint64_t> picked;
        while (picked.size() < Count) {
            const auto c = [&] { return static_cast<uint16_t>(4900 + random() % 200); };
            const uint16_t x = c(), y = c(), z = c();
            picked.push_back(static_cast<uint64_t>(z) << 32 | static_cast<uint64_t>(y) << 16 | x);
        }
        std::sort(picked.begin(), picked.end());
        for (uint32_t i = 0; i < Count; i++) {
            const CellCoords at{static_cast<uint16_t>(picked[i]), static_cast<uint16_t>(picked[i] >> 16),
                                static_cast<uint16_t>(picked[i] >> 32)};
            const float dx = 5000.5f - at.X, dy = 5000.5f - at.Y, dz = 5000.5f - at.Z;
            walked.push_back(NearBlock{sqrtApproximate(dx * dx + dy * dy + dz * dz), at, &records[i], nullptr});
        }
    }
};

LargeList& TheLargeList() {
    static LargeList list;
    return list;
}

void BM_SortNearBlocksByComparison(benchmark::State& state) {
    LargeList& large = TheLargeList();
    std::vector<NearBlock> list;
    for (auto _ : state) {
        list = large.walked;
        std::sort(list.begin(), list.end(), CompareSolidDistances);
        benchmark::DoNotOptimize(list.data());
    }
}
BENCHMARK(BM_SortNearBlocksByComparison)->Unit(benchmark::kMillisecond);

void BM_SortNearBlocksByRadix(benchmark::State& state) {
    LargeList& large = TheLargeList();
    std::vector<NearBlock> list;
    for (auto _ : state) {
        list = large.walked;
        SortNearBlocks(list.data(), LargeList::Count);
        benchmark::DoNotOptimize(list.data());
    }
}
BENCHMARK(BM_SortNearBlocksByRadix)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    if (RunBenchmarks(argc, argv, reporter)) return 1;
    const double comparison = reporter.Seconds("BM_SortNearBlocksByComparison");
    const double radix = reporter.Seconds("BM_SortNearBlocksByRadix");
    if (comparison > 0 && radix > 0)
        printf("%u near blocks ordered: radix sort %.2f ms, comparison sort %.2f ms; "
               "%.1f times faster\n",
               LargeList::Count, radix * 1e3, comparison * 1e3, comparison / radix);
    const double base = reporter.Seconds("BM_BaselineTightLoop");
    const double parse = reporter.Seconds("BM_ParseScene");
    if (base <= 0 || parse <= 0) return 0;
    const Hull& hull = TheHull();
    printf(
        "hull of %u blocks, %u in view; the parse writes %lld instances in %.2f ms; the tight loop %.2f ms; "
        "ratio %.2f\n",
        hull.blocks, hull.nearBlocks, static_cast<long long>(hull.instances), parse * 1e3, base * 1e3,
        parse / base);
    return 0;
}
