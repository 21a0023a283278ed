// The virtual-patch checks on a realistic policy (forty rules, address tables with thousands of
// prefixes) and request. The quick check is expected to allocate nothing when it lets a request
// through; the full check is compared with nlohmann::json::parse of the same request document.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "features/patches/patches.h"
#include "json/read.h"
#include "../tests/features/patches/checkout_policy.h"
#include "allocation_counter.h"
#include "ratio_reporter.h"


namespace {

using namespace zanthagent;
using features::patches::patches_feature::Patches;

const Patches& patches() { return features::patches::patches_feature::testing::checkout_patches(); }

const std::string& request_document() { return features::patches::patches_feature::testing::checkout_request_document(); }

// A quick check that is expected to answer `code`; reports its allocations per check.
void BM_QuickCheck(benchmark::State& state, const char* address, const char* method, const char* path, int code) {
    // Fetched before the loop, so any work the fixture does to build the policy stays out of the
    // timing.
    const Patches& p = patches();
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        const auto before = zanthagent::bench::allocations();
        auto status = p.quick_check(address, method, path);
        // The two counter readings enclose quick_check alone, so allocations made elsewhere in the
        // loop body are not charged to the check.
        allocations += zanthagent::bench::allocations() - before;
        // A wrong answer turns the result into an error, so a timing is not reported for a check
        // that took another path.
        if (status.code() != code) state.SkipWithError("unexpected status");
        benchmark::DoNotOptimize(status);
    }
    // kAvgIterations divides the total by the iteration count: 3000 allocations over 1000
    // iterations show as 3.
    state.counters["allocs_per_check"] = benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}
BENCHMARK_CAPTURE(BM_QuickCheck, ok, "233.252.0.7", "GET", "/static/css/site.css", 0);
BENCHMARK_CAPTURE(BM_QuickCheck, suspicious, "203.0.113.42", "POST", "/shop/checkout/confirm", 1);

// Allocations per check left by BM_FullCheck for main to print. Negative means it did not run to
// its end, because 0 is a valid result.
double full_check_allocations = -1;

void BM_FullCheck(benchmark::State& state) {
    const Patches& p = patches();
    // Parsed once, outside the loop, so the measured time is that of the check alone and can be
    // set against BM_NlohmannParse, which parses the same text.
    const auto request = json::from_slice<exports::ffi::PatchesRequestFfi>(request_document());
    if (!request) {
        state.SkipWithError("request document");
        return;
    }
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        const auto before = zanthagent::bench::allocations();
        auto status = p.full_check(*request);
        allocations += zanthagent::bench::allocations() - before;
        if (status.code() != 0) state.SkipWithError("expected Ok");
        benchmark::DoNotOptimize(status);
    }
    state.counters["allocs_per_check"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    // The library may call this function several times with growing iteration counts, and the last
    // call's value stays. The lower bound of 1 avoids a division by zero.
    full_check_allocations =
        static_cast<double>(allocations) / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
}
BENCHMARK(BM_FullCheck);

void BM_NlohmannParse(benchmark::State& state) {
    const auto& doc = request_document();
    for (auto _ : state) {
        // The parsed value is destroyed at the end of each iteration, so its release counts
        // towards the time as well.
        auto v = nlohmann::json::parse(doc);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_NlohmannParse);

}  // namespace

int main(int argc, char** argv) {
    std::printf("request document: %zu bytes\n", request_document().size());
    // Runs the benchmarks, so it has to come before full_check_allocations is read. A command-line
    // filter that leaves out either name gives 0, and the comparison is not printed.
    const double ratio = zanthagent::bench::run_for_ratio(&argc, argv, "BM_FullCheck", "BM_NlohmannParse");
    if (ratio > 0) {
        std::printf("full check takes %.2fx the time of nlohmann::json::parse of the same request document\n", ratio);
    }
    if (full_check_allocations >= 0) std::printf("full check allocates %.1f times per check\n", full_check_allocations);
    return 0;
}
