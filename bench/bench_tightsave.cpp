// Saving and loading a ship of one million blocks (a 100 x 100 x 100 cube of mixed blocks with a
// hundred lamps), each against a baseline measured in the same run on the same bytes: zlib's
// gzip file functions compressing the save's decompressed content at the same level and buffer
// size (for the save), and decompressing the saved file into memory (for the load). The save
// includes the copy of the ship, the sync and the rename; the load includes the finishing steps
// (positions, lighting, visibility, statistics). Prints both ratios and the peak memory a load
// adds.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include "core/log.h"
#include "core/options.h"
#include "data/components.h"
#include "data/materials.h"
#include "persistence/tightsave.h"
#include "ship/world.h"

namespace fs = std::filesystem;

namespace {

constexpr int Side = 100;
constexpr int Blocks = Side * Side * Side;
constexpr uint16_t Origin = 4950;

// Six materials and nine components with graphics; component 2 is a lamp.
void FillCatalogue() {
    MaterialsArray = static_cast<Material*>(calloc(8, sizeof(Material)));
    ComponentsArray = static_cast<Component*>(calloc(11, sizeof(Component)));
    for (uint16_t i = 1; i <= 6; i++) {
        MaterialsArray[i].id = i;
        MaterialsArray[i].density = static_cast<uint16_t>(100 * i);
        MaterialsArray[i].opacity = 255;
    }
    for (uint16_t i = 1; i <= 9; i++) {
        ComponentsArray[i].id = i;
        ComponentsArray[i].fillPercent = static_cast<uint8_t>(10 * i);
        ComponentsArray[i].graphic =
            static_cast<GraphicVoxel*>(calloc(GraphicVoxelCount, sizeof(GraphicVoxel)));
    }
    ComponentsArray[2].lightRed = ComponentsArray[2].lightGreen = ComponentsArray[2].lightBlue = 200;
    QuorvaneOptions.MaterialCount = 7;
    QuorvaneOptions.ComponentCount = 10;
}

// A working directory of the benchmark's own, with saves/ in it.
const fs::path& WorkDirectory() {
    static fs::path dir = [] {
        std::string pattern = (fs::temp_directory_path() / "quorvane-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) abort();
        fs::current_path(pattern);
        fs::create_directories("saves");
        return fs::path(pattern);
    }();
    return dir;
}

// Mostly plating in bands of material, with one block in ten of some other kind.
Ship& BenchShip() {
    static Ship ship = [] {
        WorkDirectory();
        InitErrorSystem();
        SetDefaultOptions(&QuorvaneOptions);
        FillCatalogue();
        Ship s{};
        InitializeShip(&s, 0);
        InitializeShipMegaChunk(&s);
        uint32_t state = 1;
        int n = 0;
        for (uint16_t z = 0; z < Side; z++)
            for (uint16_t y = 0; y < Side; y++)
                for (uint16_t x = 0; x < Side; x++, n++) {
                    Chunk* chunk = AllocateShipPath(Origin + x, Origin + y, Origin + z, &s);
                    if (!chunk) abort();
                    Block& b = chunk->Blocks[ShipCellPath(Origin + x, Origin + y, Origin + z).Block];
                    state = state * 1664525u + 1013904223u;
                    b.Kind = KindIntact;
                    b.Rotation = 2;
                    b.Spin = 1;
                    b.Material = static_cast<uint16_t>(1 + (x / 10 + z / 25) % 6);
                    b.Component = 1;
                    if ((state >> 24) % 10 == 0) {
                        b.Rotation = static_cast<uint8_t>(1 + (state >> 8) % 6);
                        b.Spin = static_cast<uint8_t>((state >> 12) % 4);
                        b.Component = static_cast<uint16_t>(3 + (state >> 16) % 7);
                    }
                    if (n % 10000 == 0) b.Component = 2;
                    b.Temperature = 800;
                }
        FillShipPositions(&s);
        return s;
    }();
    return ship;
}

// The save's decompressed bytes, the baseline's input.
const std::vector<uint8_t>& SaveBytes() {
    static std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> b;
        if (!TightSerialize(&BenchShip(), &b)) abort();
        return b;
    }();
    return bytes;
}

// The saved file, written once for the load benchmarks.
const char* SavedFile() {
    static bool written = QuorvaneShipSaveTightInternal("saves/Load.sts", &BenchShip());
    if (!written) abort();
    return "saves/Load.sts";
}

long ResidentKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::strtol(line.c_str() + strlen(field), nullptr, 10);
    return 0;
}

void BM_BaselineGzipCompress(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = SaveBytes();
    for (auto _ : state) {
        gzFile file = gzopen("saves/Baseline.sts", "wb");
        gzbuffer(file, TightGzipBuffer);
        if (gzwrite(file, bytes.data(), static_cast<unsigned>(bytes.size())) !=
            static_cast<int>(bytes.size()))
            state.SkipWithError("write failed");
        gzclose(file);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_BaselineGzipCompress)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_SaveTight(benchmark::State& state) {
    Ship& ship = BenchShip();
    const std::vector<uint8_t>& bytes = SaveBytes();
    for (auto _ : state) {
        if (!QuorvaneShipSaveTightInternal("saves/Default.sts", &ship)) state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
    state.counters["file_MiB"] = static_cast<double>(fs::file_size("saves/Default.sts")) / 1048576.0;
    state.counters["content_MiB"] = static_cast<double>(bytes.size()) / 1048576.0;
}
BENCHMARK(BM_SaveTight)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_BaselineGzipDecompress(benchmark::State& state) {
    const char* path = SavedFile();
    std::vector<uint8_t> out(SaveBytes().size() + 1);
    for (auto _ : state) {
        gzFile file = gzopen(path, "rb");
        gzbuffer(file, TightGzipBuffer);
        int got = gzread(file, out.data(), static_cast<unsigned>(out.size()));
        gzclose(file);
        if (got != static_cast<int>(SaveBytes().size())) state.SkipWithError("read failed");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(SaveBytes().size()));
}
BENCHMARK(BM_BaselineGzipDecompress)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_LoadTight(benchmark::State& state) {
    const char* path = SavedFile();
    long peakAdded = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Ship ship{};
        InitializeShip(&ship, 0);
        InitializeShipMegaChunk(&ship);
        // Reset the peak resident size, so that VmHWM afterwards is the peak of this load.
        std::ofstream("/proc/self/clear_refs") << "5";
        long before = ResidentKiB("VmRSS:");
        state.ResumeTiming();
        TightLoadReport report{};
        if (!QuorvaneShipLoadTight(&ship, path, 1, 0, &report) || report.BlocksLoaded != Blocks)
            state.SkipWithError("load failed");
        state.PauseTiming();
        peakAdded = std::max(peakAdded, ResidentKiB("VmHWM:") - before);
        FreeShip(&ship);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(SaveBytes().size()));
    state.counters["peak_added_MiB"] = static_cast<double>(peakAdded) / 1024.0;
}
BENCHMARK(BM_LoadTight)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Keeps the real time per iteration and the counters of every run besides printing them.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            milliseconds[run.run_name.function_name] = run.GetAdjustedRealTime();
            for (const auto& [name, counter] : run.counters)
                counters[name] = counter.value;
        }
    }
    std::map<std::string, double> milliseconds;
    std::map<std::string, double> counters;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    auto& ms = reporter.milliseconds;
    auto ratio = [&ms](const char* run, const char* base, const char* what) {
        if (!ms.count(run) || !ms.count(base) || ms[base] <= 0) return;
        printf("%s: %.1f ms against %.1f ms for zlib alone on the same bytes: ratio %.2f\n", what, ms[run],
               ms[base], ms[run] / ms[base]);
    };
    ratio("BM_SaveTight", "BM_BaselineGzipCompress", "save of 1000000 blocks");
    ratio("BM_LoadTight", "BM_BaselineGzipDecompress", "load of 1000000 blocks");
    if (reporter.counters.count("peak_added_MiB"))
        printf("peak memory added by a load: %.1f MiB\n", reporter.counters["peak_added_MiB"]);
    if (reporter.counters.count("file_MiB"))
        printf("save file: %.2f MiB for %.2f MiB of content\n", reporter.counters["file_MiB"],
               reporter.counters["content_MiB"]);
    std::error_code ignored;
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(WorkDirectory(), ignored);
    return 0;
}
