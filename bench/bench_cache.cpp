// Voxel cache builds per second for typical blocks of the game's own catalogues and generated
// models: a plating block with one open face and 12 lights, a window of glass (translucent) with
// 12 lights, and an asteroid rock with one open face and 12 lights. The baseline, measured in the
// same run, is the build's floor: the same lists allocated, the same walk of the culled graphic,
// exactly the entries the build writes written with their raw colours, the lists shrunk, and none
// of the decisions (no exposure test, no light or noise shading, no averaging of the reduced
// levels). Prints the build rates, their ratio to the floor and how far above the scene parse's
// need (CachePerFrame builds in every 33 ms parse) each rate lies.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "core/log.h"
#include "core/options.h"
#include "data/components.h"
#include "data/materials.h"
#include "player/player.h"
#include "render/cache.h"
#include "ship/world.h"

#include "bench_catalogues.h"
#include "bench_report.h"

namespace {

constexpr uint16_t C = 5000;

struct Case {
    uint16_t componentId, materialId;
    bool oneOpenFace; // neighbours of plating on five sides; otherwise the block stands alone
};

// A ship holding one block of the case at (C, C, C) with 12 lights in its list.
struct BenchBlock {
    Ship ship{};
    Block* block = nullptr;
    GraphicBlock* graphic = nullptr;

    explicit BenchBlock(const Case& c) {
        InitializeShip(&ship, 0);
        InitializeShipMegaChunk(&ship);
        const uint16_t plating = ComponentIndex(2), steel = MaterialIndex(1);
        auto put = [&](uint16_t x, uint16_t y, uint16_t z, uint16_t component, uint16_t material) {
            Chunk* chunk = AllocateShipPath(x, y, z, &ship);
            const CellPath p = ShipCellPath(x, y, z);
            Block& b = chunk->Blocks[p.Block];
            b = Block{};
            b.Kind = KindIntact;
            b.Rotation = 2;
            b.Spin = 1;
            b.Material = material;
            b.Component = component;
            ShipFillBlockPos(p.Mega, p.Super, p.Chunk, p.Block, &ship);
            return &b;
        };
        block = put(C, C, C, ComponentIndex(c.componentId), MaterialIndex(c.materialId));
        if (c.oneOpenFace) {
            static constexpr int sides[5][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, -1}};
            for (const auto& d : sides)
                put(C + d[0], C + d[1], C + d[2], plating, steel);
        }
        Block* b;
        ReturnBlocks(C, C, C, &b, &graphic, &ship);
        static constexpr int8_t offsets[12][3] = {{0, 0, 3},   {4, 1, 2},  {-5, 2, 1},  {6, -3, 4},
                                                  {-2, -6, 5}, {7, 7, 0},  {-8, 0, 6},  {1, -9, -2},
                                                  {9, 3, 3},   {-3, 8, 7}, {10, -1, 1}, {0, 11, 4}};
        graphic->Lights = static_cast<Light*>(malloc(12 * sizeof(Light)));
        graphic->LightCount = 12;
        for (int i = 0; i < 12; i++)
            graphic->Lights[i] = Light{offsets[i][0], offsets[i][1], offsets[i][2], 255, 230, 200, 0};
    }
    ~BenchBlock() { FreeShip(&ship); }
};

const Case Plating{2, 1, true}, Window{70, 6, false}, Rock{215, 5, true};

void BuildCache(benchmark::State& state, const Case& c) {
    if (!LoadGameCatalogues()) return state.SkipWithError("the game's catalogues or models did not load");
    BenchBlock b(c);
    for (auto _ : state) {
        b.graphic->VisFlags |= CacheStaleBit;
        int built = CreateBlockCache(*b.block, &b.ship, C, C, C, b.graphic, nullptr);
        benchmark::DoNotOptimize(built);
    }
    state.counters["normal"] = CachesOf(*b.graphic).CacheNormal.Count;
    state.counters["trans"] = CachesOf(*b.graphic).CacheTrans.Count;
    state.SetItemsProcessed(state.iterations());
}

// What one build of a case writes, taken from a reference build: which list each graphic index
// goes to (0 none, 1 CacheNormal, 2 CacheTrans) and the reduced levels' entries as built.
struct BuiltLists {
    uint8_t listOf[GraphicVoxelCount] = {};
    VoxelCache eight{}, quad{};
};

void RecordBuild(const GraphicBlock& g, BuiltLists* out) {
    for (int e = 0; e < CachesOf(g).CacheNormal.Count; e++) {
        const uint8_t* p = CachesOf(g).CacheNormal.Positions + CachePositionBytes * e;
        out->listOf[p[4] | p[5] << 8] = 1;
    }
    for (int e = 0; e < CachesOf(g).CacheTrans.Count; e++) {
        const uint8_t* p = CachesOf(g).CacheTrans.Positions + CachePositionBytes * e;
        out->listOf[p[4] | p[5] << 8] = 2;
    }
    out->eight = CachesOf(g).CacheEight;
    out->quad = CachesOf(g).CacheQuad;
}

// The floor: the build's own memory work with none of its decisions. The four lists allocated at
// full capacity, the same culled graphic walked in index order with its skip counts and the
// orientation's cell lookup, exactly the entries the build writes (known beforehand) written with
// their cell and raw colour, the reduced levels copied as built, the lists shrunk and freed. It
// omits the exposure test against the block's own voxels and its neighbours' faces, the light and
// noise shading, and the averaging of the reduced levels: the ratio is what those cost.
void Floor(benchmark::State& state, const Case& c) {
    if (!LoadGameCatalogues()) return state.SkipWithError("the game's catalogues or models did not load");
    BenchBlock b(c);
    b.graphic->VisFlags |= CacheStaleBit;
    CreateBlockCache(*b.block, &b.ship, C, C, C, b.graphic, nullptr);
    BuiltLists built;
    RecordBuild(*b.graphic, &built);
    const Component& component = ComponentsArray[b.block->Component];
    const BlockOrientation* o = OrientationOf(b.block->Rotation, b.block->Spin);
    constexpr int capacities[4] = {CacheNormalCapacity, CacheTransCapacity, CacheEightCapacity,
                                   CacheQuadCapacity};
    for (auto _ : state) {
        VoxelCache lists[4];
        for (int k = 0; k < 4; k++) {
            lists[k].Count = 0;
            lists[k].Positions = static_cast<uint8_t*>(malloc(capacities[k] * CachePositionBytes));
            lists[k].Colors = static_cast<uint8_t*>(malloc(capacities[k] * CacheColorBytes));
        }
        for (int i = 0; i < GraphicVoxelCount;) {
            const GraphicVoxel& v = component.culledGraphic[i];
            if (v.alpha == 0) {
                i += v.skip + 1;
                continue;
            }
            if (const uint8_t list = built.listOf[i]) {
                VoxelCache& l = lists[list - 1];
                const int cell = o->CellOfVoxel[i];
                uint8_t* p = l.Positions + l.Count * CachePositionBytes;
                p[0] = static_cast<uint8_t>(cell & 15);
                p[1] = static_cast<uint8_t>((cell >> 4) & 15);
                p[2] = static_cast<uint8_t>(cell >> 8);
                p[3] = 0;
                std::memcpy(p + 4, &i, 2);
                uint8_t* col = l.Colors + l.Count * CacheColorBytes;
                col[0] = v.red;
                col[1] = v.green;
                col[2] = v.blue;
                col[3] = v.alpha;
                l.Count++;
            }
            i++;
        }
        for (int k = 2; k < 4; k++) {
            const VoxelCache& from = k == 2 ? built.eight : built.quad;
            std::memcpy(lists[k].Positions, from.Positions,
                        static_cast<size_t>(from.Count) * CachePositionBytes);
            std::memcpy(lists[k].Colors, from.Colors, static_cast<size_t>(from.Count) * CacheColorBytes);
            lists[k].Count = from.Count;
        }
        for (VoxelCache& l : lists) {
            const size_t entries = static_cast<size_t>(l.Count) + 1;
            l.Positions = static_cast<uint8_t*>(realloc(l.Positions, entries * CachePositionBytes));
            l.Colors = static_cast<uint8_t*>(realloc(l.Colors, entries * CacheColorBytes));
        }
        benchmark::DoNotOptimize(lists);
        benchmark::ClobberMemory();
        for (VoxelCache& l : lists) {
            free(l.Positions);
            free(l.Colors);
        }
    }
    state.counters["normal"] = CachesOf(*b.graphic).CacheNormal.Count;
    state.counters["trans"] = CachesOf(*b.graphic).CacheTrans.Count;
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK_CAPTURE(Floor, plating, Plating)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BuildCache, plating, Plating)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Floor, window, Window)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BuildCache, window, Window)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Floor, rock, Rock)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BuildCache, rock, Rock)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    if (RunBenchmarks(argc, argv, reporter)) return 1;
    // The parse builds at most CachePerFrame caches in each of its 33 ms periods.
    const double needed = 75 / 0.033;
    for (const char* name : {"plating", "window", "rock"}) {
        const double floor = reporter.Seconds(std::string("Floor/") + name);
        const double build = reporter.Seconds(std::string("BuildCache/") + name);
        if (floor <= 0 || build <= 0) continue;
        printf("%-8s cache builds: %.0f per second (%.1f us each); floor (same walk and writes, no exposure "
               "test, shading or averaging) %.1f us; ratio %.1f; %.0f times the %.0f per second the parse "
               "needs\n",
               name, 1.0 / build, build * 1e6, floor * 1e6, build / floor, 1.0 / build / needed, needed);
    }
    return 0;
}
