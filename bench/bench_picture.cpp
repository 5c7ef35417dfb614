// Ship pictures (shiptool render's renderer) with the game's catalogues and models, each against a
// baseline measured in the same run on the same ship:
// - the starting asteroid (a size-1 asteroid of a fixed seed, voxel detail, 512 x 512, one
//   thread) against the game's own preparation of that ship for drawing, the voxel cache builds
//   of all its blocks (FillShipCache);
// - a ship of one million blocks (a 100 x 100 x 100 cube of hull plating with a lamp every
//   thousand blocks, block detail, 512 x 512, four threads) against one walk over its occupied
//   cells that reads each block's light list, the least any picture of the whole ship touches.
// Prints the times and the ratios.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "core/log.h"
#include "core/options.h"
#include "data/components.h"
#include "data/materials.h"
#include "picture/shippicture.h"
#include "render/cache.h"
#include "ship/lighting.h"
#include "ship/put.h"
#include "ship/visibility.h"
#include "ship/world.h"
#include "world/asteroid.h"

#include "bench_catalogues.h"
#include "bench_report.h"

namespace {

constexpr int Side = 100;

Ship& Asteroid() {
    static Ship ship = [] {
        Ship s{};
        if (!LoadGameCatalogues()) abort();
        InitializeShip(&s, 0);
        InitializeShipMegaChunk(&s);
        if (!GenerateAsteroidSeeded(12345, 1, &s, 0, 0, 0)) abort();
        return s;
    }();
    return ship;
}

Ship& MillionBlocks() {
    static Ship ship = [] {
        Ship s{};
        if (!LoadGameCatalogues()) abort();
        InitializeShip(&s, 0);
        InitializeShipMegaChunk(&s);
        const uint16_t plating = ComponentIndex(2), lamp = ComponentIndex(10);
        int n = 0;
        for (int z = 0; z < Side; z++)
            for (int y = 0; y < Side; y++)
                for (int x = 0; x < Side; x++, n++) {
                    Block b{};
                    b.Kind = KindIntact;
                    b.Rotation = 2;
                    b.Material = static_cast<uint16_t>(1 + n % 5);
                    b.Component = n % 1000 == 0 ? lamp : plating;
                    if (!ShipPutInDarkness(b, static_cast<uint16_t>(4950 + x),
                                           static_cast<uint16_t>(4950 + y), static_cast<uint16_t>(4950 + z),
                                           &s))
                        abort();
                }
        FillShipPositions(&s);
        FillShipLighting(&s);
        FillAllVisibility(&s);
        return s;
    }();
    return ship;
}

void BM_BaselineAsteroidCacheBuilds(benchmark::State& state) {
    Ship& ship = Asteroid();
    for (auto _ : state)
        FillShipCache(&ship);
}
BENCHMARK(BM_BaselineAsteroidCacheBuilds)->Unit(benchmark::kMillisecond);

void BM_AsteroidPicture(benchmark::State& state) {
    Ship& ship = Asteroid();
    ShipPictureSettings settings;
    Picture picture;
    for (auto _ : state) {
        DrawShipPicture(&ship, settings, &picture);
        benchmark::DoNotOptimize(picture.Rgba.data());
    }
}
BENCHMARK(BM_AsteroidPicture)->Unit(benchmark::kMillisecond);

void BM_BaselineMillionLightWalk(benchmark::State& state) {
    Ship& ship = MillionBlocks();
    for (auto _ : state) {
        uint64_t lights = 0;
        ForEachOccupiedCell(&ship, [&lights](const Chunk& chunk, int i, int, int, int) {
            const GraphicBlock& g = *GraphicAt(chunk, i);
            for (int k = 0; k < g.LightCount; k++)
                lights += g.Lights[k].Red;
        });
        benchmark::DoNotOptimize(lights);
    }
}
BENCHMARK(BM_BaselineMillionLightWalk)->Unit(benchmark::kMillisecond);

void BM_MillionPicture(benchmark::State& state) {
    Ship& ship = MillionBlocks();
    ShipPictureSettings settings;
    settings.Threads = 4;
    Picture picture;
    ShipPictureReport report{};
    for (auto _ : state) {
        DrawShipPicture(&ship, settings, &picture, &report);
        benchmark::DoNotOptimize(picture.Rgba.data());
    }
    if (!report.BlockDetail) state.SkipWithError("expected block detail");
}
BENCHMARK(BM_MillionPicture)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    if (RunBenchmarks(argc, argv, reporter)) return 1;
    const double cache = reporter.Seconds("BM_BaselineAsteroidCacheBuilds"),
                 asteroid = reporter.Seconds("BM_AsteroidPicture");
    if (cache > 0 && asteroid > 0)
        printf("starting asteroid: picture %.1f ms, cache builds %.1f ms; ratio %.2f\n", asteroid * 1e3,
               cache * 1e3, asteroid / cache);
    const double walk = reporter.Seconds("BM_BaselineMillionLightWalk"),
                 million = reporter.Seconds("BM_MillionPicture");
    if (walk > 0 && million > 0)
        printf("1,000,000 blocks: picture %.1f ms on 4 threads, light-list walk %.1f ms; ratio %.2f\n",
               million * 1e3, walk * 1e3, million / walk);
    return 0;
}
