// Lighting and visibility costs of the ship model, each against a baseline measured in the same
// run that makes the same walks with a body that only counts the occupied cells it meets:
// placing and removing a block next to a lamp against the light-cube walks the operation makes,
// and the whole-ship lighting and visibility passes on a ship of a million blocks and a thousand
// lamps against their walk of the occupied cells with the cube walk around every lamp, and with
// the lookup of every block's six face neighbours. The ratio is what the work inside the walks
// costs on top of the walks. The catalogue is a small one built in memory, so the benchmark needs
// no files.
#include <array>
#include <chrono>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_ship.h"

#include "core/options.h"
#include "data/components.h"
#include "data/materials.h"
#include "ship/cells.h"
#include "ship/lighting.h"
#include "ship/put.h"
#include "ship/visibility.h"
#include "ship/world.h"

namespace {

constexpr uint16_t Plating = 1, Lamp = 2, Rod = 3;

void BuildCatalogue() {
    FillSolidCatalogue({2, 10, 310});
}

Block MakeBlock(uint16_t component) {
    return SolidBlock(component);
}

// The light-cube walk a placement's gathering makes around (x, y, z), in x, y, z order, with a
// body that only counts the occupied cells.
uint32_t EmptyCubeWalk(int x, int y, int z, const Ship* ship) {
    uint32_t found = 0;
    ForEachLightCubeCell(x, y, z, ship, [&found](int, int, int, Chunk* chunk, int index) {
        found += chunk && chunk->Blocks[index].Kind != KindEmpty;
    });
    return found;
}

// The light-cube walk of casting and removing a source's light, chunk by chunk, with the same body.
uint32_t EmptyCubeWalkByChunk(int x, int y, int z, const Ship* ship) {
    uint32_t found = 0;
    ForEachLightCubeCellByChunk(x, y, z, ship, [&found](int, int, int, Chunk* chunk, int index) {
        found += chunk->Blocks[index].Kind != KindEmpty;
    });
    return found;
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// A lamp at the centre of a solid 40 x 40 x 40 cube of plating with a one-cell hole beside the lamp.
struct LampShip {
    Ship ship{};
    static constexpr uint16_t C = 5000;
    LampShip() {
        BuildCatalogue();
        InitializeShip(&ship, 0);
        InitializeShipMegaChunk(&ship);
        for (int x = C - 20; x < C + 20; x++)
            for (int y = C - 20; y < C + 20; y++)
                for (int z = C - 20; z < C + 20; z++) {
                    if (x == C + 1 && y == C && z == C) continue;
                    const bool lamp = x == C && y == C && z == C;
                    ShipPutInDarkness(MakeBlock(lamp ? Lamp : Plating), static_cast<uint16_t>(x),
                                      static_cast<uint16_t>(y), static_cast<uint16_t>(z), &ship);
                }
        FillShipPositions(&ship);
        FillShipLighting(&ship);
        FillAllVisibility(&ship);
    }
    ~LampShip() { FreeShip(&ship); }
};

// Times `op` and the cube walks `walks` makes in turn and reports their ratio.
template <typename Op, typename Walks> void CompareWithWalks(benchmark::State& state, Op op, Walks walks) {
    double opTime = 0, walkTime = 0;
    uint32_t sink = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        op();
        auto t1 = std::chrono::steady_clock::now();
        sink += walks();
        auto t2 = std::chrono::steady_clock::now();
        opTime += Seconds(t0, t1);
        walkTime += Seconds(t1, t2);
    }
    benchmark::DoNotOptimize(sink);
    const double n = static_cast<double>(state.iterations());
    state.counters["op_us"] = opTime / n * 1e6;
    state.counters["walks_us"] = walkTime / n * 1e6;
    state.counters["ratio"] = opTime / walkTime;
}

// A plain block placed beside the lamp and removed again: the placement gathers the light of the
// sources in its cube (one cube walk); the removal of a block that emits nothing walks no cube.
void BM_PutAndDeleteBlockBesideLamp(benchmark::State& state) {
    LampShip s;
    CompareWithWalks(
        state,
        [&] {
            ShipPutNoNetwork(MakeBlock(Rod), LampShip::C + 1, LampShip::C, LampShip::C, &s.ship);
            ShipDelNoNetwork(LampShip::C + 1, LampShip::C, LampShip::C, &s.ship);
        },
        [&] { return EmptyCubeWalk(LampShip::C + 1, LampShip::C, LampShip::C, &s.ship); });
}
BENCHMARK(BM_PutAndDeleteBlockBesideLamp)->Unit(benchmark::kMicrosecond);

// A second lamp placed beside the lamp and removed again: three cube walks (its cast and, on
// removal, taking its light off, chunk by chunk; its gathering in x, y, z order) that reach some
// 17000 occupied cells each.
void BM_PutAndDeleteLampBesideLamp(benchmark::State& state) {
    LampShip s;
    CompareWithWalks(
        state,
        [&] {
            ShipPutNoNetwork(MakeBlock(Lamp), LampShip::C + 1, LampShip::C, LampShip::C, &s.ship);
            ShipDelNoNetwork(LampShip::C + 1, LampShip::C, LampShip::C, &s.ship);
        },
        [&] {
            const int x = LampShip::C + 1, y = LampShip::C, z = LampShip::C;
            return EmptyCubeWalkByChunk(x, y, z, &s.ship) + EmptyCubeWalk(x, y, z, &s.ship) +
                   EmptyCubeWalkByChunk(x, y, z, &s.ship);
        });
}
BENCHMARK(BM_PutAndDeleteLampBesideLamp)->Unit(benchmark::kMicrosecond);

// A solid 100 x 100 x 100 cube of plating (a million blocks) with a lamp every 10 cells on each
// axis (a thousand lamps), positions filled.
struct MillionShip {
    Ship ship{};
    static constexpr int Base = 4000, Side = 100;
    std::vector<std::array<uint16_t, 3>> lamps;
    MillionShip() {
        BuildCatalogue();
        InitializeShip(&ship, 0);
        InitializeShipMegaChunk(&ship);
        for (int x = 0; x < Side; x++)
            for (int y = 0; y < Side; y++)
                for (int z = 0; z < Side; z++) {
                    bool lamp = x % 10 == 5 && y % 10 == 5 && z % 10 == 5;
                    std::array<uint16_t, 3> c{static_cast<uint16_t>(Base + x),
                                              static_cast<uint16_t>(Base + y),
                                              static_cast<uint16_t>(Base + z)};
                    ShipPutInDarkness(MakeBlock(lamp ? Lamp : Plating), c[0], c[1], c[2], &ship);
                    if (lamp) lamps.push_back(c);
                }
        FillShipPositions(&ship);
    }
    ~MillionShip() { FreeShip(&ship); }
};

MillionShip& Million() {
    static MillionShip ship;
    return ship;
}

constexpr double MillionBlocks = 1e6;

void BM_FillShipLightingMillionBlocks(benchmark::State& state) {
    MillionShip& s = Million();
    double fill = 0, walks = 0;
    uint32_t sink = 0;
    for (auto _ : state) {
        EmptyShipLighting(&s.ship);
        auto t0 = std::chrono::steady_clock::now();
        FillShipLighting(&s.ship);
        auto t1 = std::chrono::steady_clock::now();
        // Baseline: the walk of the occupied cells that finds the lamps, and the cube walk of the
        // cast around every lamp.
        ForEachOccupiedCell(&s.ship, [&sink](const Chunk&, int, int, int, int) { sink++; });
        for (const auto& l : s.lamps)
            sink += EmptyCubeWalkByChunk(l[0], l[1], l[2], &s.ship);
        auto t2 = std::chrono::steady_clock::now();
        fill += Seconds(t0, t1);
        walks += Seconds(t1, t2);
    }
    benchmark::DoNotOptimize(sink);
    const double n = static_cast<double>(state.iterations());
    state.counters["fill_ns_per_block"] = fill / n / MillionBlocks * 1e9;
    state.counters["walks_ns_per_block"] = walks / n / MillionBlocks * 1e9;
    state.counters["ratio"] = fill / walks;
}
BENCHMARK(BM_FillShipLightingMillionBlocks)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_FillAllVisibilityMillionBlocks(benchmark::State& state) {
    MillionShip& s = Million();
    double fill = 0, lookups = 0;
    uint32_t sink = 0;
    static constexpr int sides[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        FillAllVisibility(&s.ship);
        auto t1 = std::chrono::steady_clock::now();
        // Baseline: the same walk of the occupied cells, with every block's six face neighbours
        // looked up as the pass looks them up, counting the occupied ones.
        ForEachOccupiedCell(&s.ship, [&](Chunk& chunk, int, int x, int y, int z) {
            for (const auto& d : sides) {
                int index = 0;
                const Chunk* n = NeighbourChunk(&chunk, x, y, z, d[0], d[1], d[2], &s.ship, &index);
                sink += n && n->Blocks[index].Kind != KindEmpty;
            }
        });
        auto t2 = std::chrono::steady_clock::now();
        fill += Seconds(t0, t1);
        lookups += Seconds(t1, t2);
    }
    benchmark::DoNotOptimize(sink);
    const double n = static_cast<double>(state.iterations());
    state.counters["fill_ns_per_block"] = fill / n / MillionBlocks * 1e9;
    state.counters["lookups_ns_per_block"] = lookups / n / MillionBlocks * 1e9;
    state.counters["ratio"] = fill / lookups;
}
BENCHMARK(BM_FillAllVisibilityMillionBlocks)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
