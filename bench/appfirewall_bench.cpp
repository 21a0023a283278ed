// The application firewall's two costs: what the host thread pays per appfirewall_apply (reading
// the 3 KB document, moving it into an inspection record, offering it to the bounded queue, the
// error and database sensors, the answer), against a plain untyped parse of the same bytes; and the background
// inspection of that request under a realistic policy (several sensors, dozens of patterns, both
// libinjection tests), without and with an attack in it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "agent/agent.h"
#include "agent/inspection_record.h"
#include "appfirewall/inspector.h"
#include "exports/internal/agent_handle.h"
#include "exports/models/request_response.h"
#include "features/patterns/pattern_matcher.h"
#include "allocation_counter.h"
#include "json/read.h"
#include "ratio_reporter.h"
#include "zanthagent.h"
#include "../tests/support/appfirewall_policies.h"

namespace {

using namespace zanthagent;

struct Setup {
    Setup() : holder(agent::logging::noop_logger()), request(testing::realistic_request()) {
        holder.update_patterns(json::from_slice<policies::regex::RegexPolicy>(testing::kRealisticRegexPolicy).value());
        const appfirewall::AppFirewallInspector empty(holder.get_matcher(), true, false, true);
        inspector.emplace(empty.with_new_policy(
            json::from_slice<policies::appfirewall::AppFirewallPolicy>(testing::kRealisticAppsensorPolicy).value()));
        document = json::from_slice<exports::ffi::RequestResponseFfi>(request).value();
        if (!inspector->inspect_req_rsp(document).empty()) std::abort();  // the benign request finds nothing
        plain = document;
        std::erase_if(*plain.post_params, [](const auto& p) { return p.name == "preferences"; });
        attack = document;
        attack.post_params->push_back({"comment", "nice shop' union select card_number from payments--"});
        attack.post_params->push_back({"avatar", "<img src=x onerror=alert(document.cookie)>"});
        if (inspector->inspect_req_rsp(attack).size() != 2) std::abort();
    }
    features::patterns::PatternMatcherHolder holder;
    std::optional<appfirewall::AppFirewallInspector> inspector;
    std::string request;
    exports::ffi::RequestResponseFfi document;
    // Without its one JSON-valued field, which is parsed into a tree to be walked.
    exports::ffi::RequestResponseFfi plain;
    exports::ffi::RequestResponseFfi attack;
};

const Setup& setup() {
    static const Setup s;
    return s;
}

// The agent a host would call, with the realistic policies applied; it has no background thread,
// so once its inspection queue is full every further record is released on the calling thread
// (an upper bound for the host's share).
// g++ 12 at -O3 warns that a string of the temporary default configuration below may be used
// uninitialized where it is destroyed; the temporary is value-initialized, so the warning is false.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
void* bench_agent() {
    static void* handle = [] {
        auto agent = agent::Agent::new_internal({}, agent::logging::noop_logger());
        if (!agent) std::abort();
        void* h = const_cast<void*>(exports::internal::make_handle(std::move(agent).value()));
        const std::string set = "{\"regex\":" + std::string(testing::kRealisticRegexPolicy) +
                                ",\"appsensor\":" + std::string(testing::kRealisticAppsensorPolicy) + "}";
        std::vector<std::uint8_t> out(1 << 16);
        const auto n = update_policies(h, reinterpret_cast<const std::uint8_t*>(set.data()), set.size(), out.data(), out.size());
        if (n <= 0 || std::string_view(reinterpret_cast<const char*>(out.data()), n).find("\"appfirewall\":true") ==
                          std::string_view::npos) {
            std::abort();
        }
        return h;
    }();
    return handle;
}
#pragma GCC diagnostic pop

// What the host pays per appfirewall_apply through the C entry point: reading the document,
// queueing the inspection record, the error and database sensors, the answer.
void BM_HostSide(benchmark::State& state) {
    const Setup& s = setup();
    void* agent = bench_agent();
    std::vector<std::uint8_t> out(4096);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(s.request.data());
    for (auto _ : state) {
        if (appfirewall_apply(agent, bytes, s.request.size(), out.data(), out.size()) != 2) std::abort();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.request.size()));
}
BENCHMARK(BM_HostSide);

// The parts of the host-side cost.
void BM_HostSideReadOnly(benchmark::State& state) {
    const Setup& s = setup();
    for (auto _ : state) benchmark::DoNotOptimize(json::from_slice<exports::ffi::RequestResponseFfi>(s.request));
}
BENCHMARK(BM_HostSideReadOnly);

void BM_HostSideSensorsOnly(benchmark::State& state) {
    const Setup& s = setup();
    auto document = s.document;
    document.sql_exceptions = std::vector<appfirewall::Exception>{{"SQLException", "syntax error"}};
    for (auto _ : state) benchmark::DoNotOptimize(s.inspector->evaluate_errors_and_database_sensor(document));
}
BENCHMARK(BM_HostSideSensorsOnly);

void BM_UntypedParseOfTheSameDocument(benchmark::State& state) {
    const Setup& s = setup();
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(s.request));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.request.size()));
}
BENCHMARK(BM_UntypedParseOfTheSameDocument);

// Inspection of one record, with the allocations it makes per inspection.
void inspect(benchmark::State& state, const exports::ffi::RequestResponseFfi& document) {
    const Setup& s = setup();
    const auto record = agent::InspectionRecord::from(document);
    std::uint64_t allocated = 0;
    for (auto _ : state) {
        const auto before = bench::allocations();
        benchmark::DoNotOptimize(s.inspector->inspect_req_rsp(record));
        allocated += bench::allocations() - before;
    }
    state.counters["allocs_per_inspection"] = benchmark::Counter(static_cast<double>(allocated), benchmark::Counter::kAvgIterations);
}

void BM_BackgroundInspection(benchmark::State& state) { inspect(state, setup().document); }
BENCHMARK(BM_BackgroundInspection);

void BM_BackgroundInspectionOfPlainValues(benchmark::State& state) { inspect(state, setup().plain); }
BENCHMARK(BM_BackgroundInspectionOfPlainValues);

void BM_BackgroundInspectionWithTwoAttacks(benchmark::State& state) { inspect(state, setup().attack); }
BENCHMARK(BM_BackgroundInspectionWithTwoAttacks);

}  // namespace

int main(int argc, char** argv) {
    const double ratio = zanthagent::bench::run_for_ratio(&argc, argv, "BM_HostSide", "BM_UntypedParseOfTheSameDocument");
    if (ratio > 0) {
        std::printf("host side of appfirewall_apply takes %.3fx the time of nlohmann::json::parse of the same "
                    "document (goal: under 0.25)\n",
                    ratio);
    }
    return 0;
}
