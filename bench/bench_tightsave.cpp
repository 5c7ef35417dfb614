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
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <zlib.h>

#include "core/log.h"
#include "core/options.h"
#include "data/components.h"
#include "data/materials.h"
#include "persistence/saveworker.h"
#include "persistence/tightsave.h"
#include "ship/world.h"

#include "bench_report.h"
#include "bench_ship.h"

namespace fs = std::filesystem;

namespace {

constexpr int Side = 100;
constexpr int Blocks = Side * Side * Side;
constexpr uint16_t Origin = 4950;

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

// Mostly plating in bands of six materials, with one block in ten of some other of nine
// components and one in ten thousand a lamp.
Ship& BenchShip() {
    static Ship ship = [] {
        WorkDirectory();
        InitErrorSystem();
        SetDefaultOptions(&QuorvaneOptions);
        FillSyntheticCatalogue(6, 9, 10);
        uint32_t state = 1;
        return MakeCubeShip(Origin, Side, [&state](uint16_t x, uint16_t, uint16_t z, int n, Block& b) {
            state = state * 1664525u + 1013904223u;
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
        });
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

// What the escape key's handler spends on a save now: the copy under the locks and the hand-over
// to the save worker (the write that follows, waited for outside the timing, is the worker's).
// Its baseline is BM_SaveTight, the whole save the handler used to run.
void BM_EscapeSaveHandOver(benchmark::State& state) {
    Ship& ship = BenchShip();
    for (auto _ : state) {
        if (!QueueShipSaveAt("saves/Default.sts", &ship)) state.SkipWithError("save failed");
        state.PauseTiming();
        if (!WaitForSaves()) state.SkipWithError("write failed");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_EscapeSaveHandOver)->Unit(benchmark::kMillisecond)->MinTime(2.0);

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

} // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    if (RunBenchmarks(argc, argv, reporter)) return 1;
    auto ratio = [&reporter](const char* run, const char* base, const char* what) {
        const double runMs = reporter.Seconds(run) * 1e3, baseMs = reporter.Seconds(base) * 1e3;
        if (runMs <= 0 || baseMs <= 0) return;
        printf("%s: %.1f ms against %.1f ms for zlib alone on the same bytes: ratio %.2f\n", what, runMs,
               baseMs, runMs / baseMs);
    };
    ratio("BM_SaveTight", "BM_BaselineGzipCompress", "save of 1000000 blocks");
    const double handOver = reporter.Seconds("BM_EscapeSaveHandOver"),
                 save = reporter.Seconds("BM_SaveTight");
    if (handOver > 0 && save > 0)
        printf("escape key's save, 1000000 blocks: %.1f ms for the copy and hand-over against %.1f ms "
               "for the whole save in the handler: ratio %.3f\n",
               handOver * 1e3, save * 1e3, handOver / save);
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
