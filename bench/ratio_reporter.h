// A console reporter that keeps each benchmark's time per iteration, so that a benchmark program
// can print how two of them compare once all have run.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace zanthagent::bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            times_[run.benchmark_name()] = run.GetAdjustedRealTime();
            cpu_times_[run.benchmark_name()] = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Zero when no such benchmark ran.
    double time(const std::string& name) const {
        auto it = times_.find(name);
        return it == times_.end() ? 0 : it->second;
    }
    // The same for CPU time, steadier than wall time on a shared machine.
    double cpu_time(const std::string& name) const {
        auto it = cpu_times_.find(name);
        return it == cpu_times_.end() ? 0 : it->second;
    }
    // Time per iteration of `numerator` divided by that of `denominator`, or 0 when either did not
    // run.
    double ratio(const std::string& numerator, const std::string& denominator) const {
        const double n = time(numerator);
        const double d = time(denominator);
        return n > 0 && d > 0 ? n / d : 0;
    }

private:
    std::map<std::string, double> times_;
    std::map<std::string, double> cpu_times_;
};

// Runs the benchmarks the command line selects and answers the time per iteration of `numerator`
// divided by that of `denominator`, or 0 when either did not run.
inline double run_for_ratio(int* argc, char** argv, const std::string& numerator, const std::string& denominator) {
    benchmark::Initialize(argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.ratio(numerator, denominator);
}

}  // namespace zanthagent::bench
