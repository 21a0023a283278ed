// The application firewall's two costs: what the host thread pays per appfirewall_apply (reading
// the 3 KB document, copying it into an inspection record, offering it to the bounded queue, the
// error and database sensors), against a plain untyped parse of the same bytes; and the background
// inspection of that request under a realistic policy (several sensors, dozens of patterns, both
// libinjection tests), without and with an attack in it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "agent/channel/bounded_channel.h"
#include "agent/inspection_record.h"
#include "appfirewall/inspector.h"
#include "exports/models/request_response.h"
#include "features/patterns/pattern_matcher.h"
#include "json/read.h"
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
        attack = document;
        attack.post_params->push_back({"comment", "nice shop' union select card_number from payments--"});
        attack.post_params->push_back({"avatar", "<img src=x onerror=alert(document.cookie)>"});
        if (inspector->inspect_req_rsp(attack).size() != 2) std::abort();
    }
    features::patterns::PatternMatcherHolder holder;
    std::optional<appfirewall::AppFirewallInspector> inspector;
    std::string request;
    exports::ffi::RequestResponseFfi document;
    exports::ffi::RequestResponseFfi attack;
};

const Setup& setup() {
    static const Setup s;
    return s;
}

void BM_HostSide(benchmark::State& state) {
    const Setup& s = setup();
    auto [sender, receiver] = agent::channel::bounded<agent::InspectionRecord>(1000);
    std::size_t queued = 0;
    for (auto _ : state) {
        auto doc = json::from_slice<exports::ffi::RequestResponseFfi>(s.request);
        auto record = agent::InspectionRecord::from(*doc);
        benchmark::DoNotOptimize(sender.try_send(std::move(record)));
        benchmark::DoNotOptimize(s.inspector->evaluate_errors_and_database_sensor(*doc));
        // The queue is drained in bulk, so the figure also carries the release of each record (an
        // upper bound for the host's share).
        if (++queued == 512) {
            while (receiver.try_recv()) {
            }
            queued = 0;
        }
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

void BM_HostSideRecordCopyOnly(benchmark::State& state) {
    const Setup& s = setup();
    for (auto _ : state) benchmark::DoNotOptimize(agent::InspectionRecord::from(s.document));
}
BENCHMARK(BM_HostSideRecordCopyOnly);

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

void BM_BackgroundInspection(benchmark::State& state) {
    const Setup& s = setup();
    const auto record = agent::InspectionRecord::from(s.document);
    for (auto _ : state) benchmark::DoNotOptimize(s.inspector->inspect_req_rsp(record));
}
BENCHMARK(BM_BackgroundInspection);

void BM_BackgroundInspectionWithTwoAttacks(benchmark::State& state) {
    const Setup& s = setup();
    const auto record = agent::InspectionRecord::from(s.attack);
    for (auto _ : state) benchmark::DoNotOptimize(s.inspector->inspect_req_rsp(record));
}
BENCHMARK(BM_BackgroundInspectionWithTwoAttacks);

}  // namespace
