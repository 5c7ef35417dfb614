// Region commands with batched lighting: /set of a 100 x 100 x 10 plate of plating under a grid
// of a hundred lamps, and the undo of it, against the baseline of placing the same blocks one by
// one with ShipPutNoNetwork (each casting and gathering its own light) on the same ship in the
// same run. The catalogue is a small one built in memory, so the benchmark needs no files.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_ship.h"

#include "bench_report.h"
#include "core/options.h"
#include "data/components.h"
#include "data/materials.h"
#include "edit/commands.h"
#include "edit/editor.h"
#include "ship/put.h"
#include "ship/world.h"

namespace {

constexpr uint16_t Plating = 1, Lamp = 2;
constexpr int Low = 5000, Side = 100, Height = 10;

void BuildCatalogue() {
    FillSolidCatalogue({2, 10});
}

Block MakeBlock(uint16_t component) {
    return SolidBlock(component);
}

// A ship with a 10 x 10 grid of lamps, 10 cells apart, one cell above the plate's cells.
struct LampGrid {
    Ship ship{};
    LampGrid() {
        BuildCatalogue();
        InitializeShip(&ship, 0);
        InitializeShipMegaChunk(&ship);
        for (int x = Low + 5; x < Low + Side; x += 10)
            for (int z = Low + 5; z < Low + Side; z += 10)
                ShipPutNoNetwork(MakeBlock(Lamp), static_cast<uint16_t>(x), Low + Height,
                                 static_cast<uint16_t>(z), &ship);
    }
    ~LampGrid() { FreeShip(&ship); }
};

int Run(const std::string& line, CommandContext* context) {
    std::string answer;
    const int ok = RunCommand(line, context, &answer);
    if (!ok) fprintf(stderr, "%s: %s\n", line.c_str(), answer.c_str());
    return ok;
}

// One pass's set-up, outside the timing: the lamp grid with an editor and a command context on
// it, the plate's box selected and, with setFirst, the plate already set.
struct PlateSession {
    LampGrid grid;
    EditorState editor;
    CommandContext context;
    explicit PlateSession(bool setFirst) {
        context.ship = &grid.ship;
        context.editor = &editor;
        Run("/pos1 5000 5000 5000", &context);
        Run("/pos2 5099 5009 5099", &context);
        if (setFirst) Run("/set id:1 id:2", &context);
    }
};

// Times one command line, each pass on a fresh session.
void TimePlateCommand(benchmark::State& state, bool setFirst, const char* line, const char* failure) {
    for (auto _ : state) {
        state.PauseTiming();
        auto session = std::make_unique<PlateSession>(setFirst);
        state.ResumeTiming();
        if (!Run(line, &session->context)) state.SkipWithError(failure);
        state.PauseTiming();
        session.reset();
        state.ResumeTiming();
    }
}

void BM_SetPlateCommand(benchmark::State& state) {
    TimePlateCommand(state, false, "/set id:1 id:2", "the command failed");
    state.counters["blocks"] = Side * Side * Height;
}
BENCHMARK(BM_SetPlateCommand)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_UndoPlate(benchmark::State& state) {
    TimePlateCommand(state, true, "/undo", "the undo failed");
}
BENCHMARK(BM_UndoPlate)->Unit(benchmark::kMillisecond)->Iterations(3);

// The baseline: the same blocks in the same order, each placed on its own.
void BM_BaselinePlateBlockByBlock(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto grid = std::make_unique<LampGrid>();
        state.ResumeTiming();
        for (int z = Low; z < Low + Side; z++)
            for (int y = Low; y < Low + Height; y++)
                for (int x = Low; x < Low + Side; x++)
                    ShipPutNoNetwork(MakeBlock(Plating), static_cast<uint16_t>(x), static_cast<uint16_t>(y),
                                     static_cast<uint16_t>(z), &grid->ship);
        state.PauseTiming();
        grid.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BaselinePlateBlockByBlock)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    if (RunBenchmarks(argc, argv, reporter)) return 1;
    const double set = reporter.Seconds("BM_SetPlateCommand"), undo = reporter.Seconds("BM_UndoPlate"),
                 base = reporter.Seconds("BM_BaselinePlateBlockByBlock");
    if (set > 0 && base > 0)
        printf(
            "/set of a 100 x 100 x 10 plate under 100 lamps: %.0f ms against %.0f ms placing block by block: "
            "%.1f times faster\n",
            set * 1e3, base * 1e3, base / set);
    if (undo > 0 && base > 0)
        printf("its undo: %.0f ms against %.0f ms: %.1f times faster\n", undo * 1e3, base * 1e3, base / undo);
    return 0;
}
