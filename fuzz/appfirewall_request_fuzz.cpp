// Arbitrary request documents through the application firewall: a document that reads is
// examined as a queued request and by the error and database sensors, under a realistic policy
// and under one whose ignore rules and payload lists touch every path; every detection must write
// out as JSON.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "appfirewall/inspector.h"
#include "exports/models/request_response.h"
#include "features/patterns/pattern_matcher.h"
#include "json/read.h"
#include "../tests/support/appfirewall_policies.h"

namespace {

using namespace zanthagent;

// The ignore rules select by address, location, sensor, safe pattern and destination, so one
// document can run into several kinds at once. The size limits of 0 and 1 are kept minimal so that
// small fuzz inputs can reach those sensors.
constexpr std::string_view kRuleHeavyPolicy = R"({"policy_id":"p","version":1,"data":{
  "options":{"payloads":{"send_payloads":true,"log_payloads":true,"send_whitelist":{"q":["query","form"]},
             "log_blacklist":{"body":["form"]}},"uri_options":{"collect_full_uri":true}},
  "sensors":{
    "ignore_rules":[{"ips":["10.*"]},{"locations":{"query":["skip*"],"body":["*.secret"]}},
      {"sensors":{"xss":["xss-1"],"resp_codes":["s4xx","*"],"ua":true}},{"safe_patterns":["safe-ids","zq-sqli-li"]},
      {"destinations":{"routes":["null",""],"paths":[{"method":"null","path":"*"}]},"sensors":{"req_size":{"ignored":true}}}],
    "xss":{"dynamic_patterns":["zq-xss-li","xss-1","missing"],"exclude_url_paths":[{"method":"*","path":"/static*"}]},
    "sqli":{"dynamic_patterns":["zq-sqli-li","sqli-1"]},
    "retr":{"dynamic_patterns":["retr-2"]},
    "xxe":{"dynamic_patterns":["xxe-1","xxe-2"]},
    "resp_codes":{"series_400_enabled":true,"series_500_enabled":true},
    "ua":{"empty_enabled":true},"req_size":{"limit":0},"resp_size":{"limit":1},
    "errors":{"sql_exception_enabled":true,"csrf_exception_enabled":true},
    "database":{"large_result":{"limit":0}}}}})";

// Keeps the pattern holder together with the two inspectors built from its matcher. Members are
// destroyed in reverse order, so the inspectors go before the holder. They are optional because
// they can only be built in the constructor body, once the patterns are loaded.
struct Inspectors {
    Inspectors() : holder(agent::logging::noop_logger()) {
        // The patterns must be loaded before get_matcher is called below, so that the inspectors
        // start from a matcher requested after the update.
        holder.update_patterns(json::from_slice<policies::regex::RegexPolicy>(testing::kRealisticRegexPolicy).value());
        const appfirewall::AppFirewallInspector empty(holder.get_matcher(), true, true, true);
        // Both inspectors derive from the same policy-free one, so they differ only in the policy
        // applied.
        realistic.emplace(empty.with_new_policy(
            json::from_slice<policies::appfirewall::AppFirewallPolicy>(testing::kRealisticAppsensorPolicy).value()));
        rule_heavy.emplace(
            empty.with_new_policy(json::from_slice<policies::appfirewall::AppFirewallPolicy>(kRuleHeavyPolicy).value()));
    }
    features::patterns::PatternMatcherHolder holder;
    std::optional<appfirewall::AppFirewallInspector> realistic;
    std::optional<appfirewall::AppFirewallInspector> rule_heavy;
};

// Aborting turns a detection without a name or JSON text into a crash, which the fuzzer records
// together with its input. An empty list passes.
void check(const appfirewall::Detections& detections) {
    for (const auto& d : detections) {
        if (d.detection_point.empty() || json::to_string(d).empty()) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Built on the first input and reused afterwards, so the policies and patterns are not parsed
    // again for each input.
    static const Inspectors inspectors;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto doc = json::from_slice<exports::ffi::RequestResponseFfi>(text);
    // Input that does not read as a request document is a normal outcome, not a finding.
    if (!doc) return 0;
    // The same parsed document passes through both policies and both entry points, four checks per
    // input. Pointers are listed so that the inspectors are not copied.
    for (const auto* inspector : {&*inspectors.realistic, &*inspectors.rule_heavy}) {
        check(inspector->inspect_req_rsp(*doc));
        check(inspector->evaluate_errors_and_database_sensor(*doc));
    }
    return 0;
}
