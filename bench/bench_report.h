// What the benchmark programs share: a console reporter that also keeps each run's real time per
// iteration (in seconds) and its counters, so that main can print ratios against the baseline
// measured in the same run, and the start-run-shutdown sequence around it.
// Depends on Google Benchmark.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            const double time = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            // Under the full name ("Walk/plating") and the function's alone ("BM_Save").
            seconds[run.benchmark_name()] = time;
            seconds[run.run_name.function_name] = time;
            for (const auto& [name, counter] : run.counters)
                counters[name] = counter.value;
        }
    }
    // The real time of the named run in seconds, or 0 when it did not run.
    double Seconds(const std::string& name) const {
        auto it = seconds.find(name);
        return it == seconds.end() ? 0 : it->second;
    }
    std::map<std::string, double> seconds;
    std::map<std::string, double> counters;
};

// Runs the benchmarks the command line selects through the reporter. Returns 0, or 1 for an
// argument Google Benchmark does not know.
inline int RunBenchmarks(int argc, char** argv, RatioReporter& reporter) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
