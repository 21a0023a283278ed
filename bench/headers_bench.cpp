// The per-response work of the security-header feature: a typical header set (two CSP headers
// with report-uri and path rules, one clickjacking header, four secure headers) produced for one
// request, as the agent's header operation does it.
#include <benchmark/benchmark.h>

#include "features/headers/headers.h"
#include "json/read.h"

namespace {

using namespace zanthagent;
using namespace zanthagent::features::headers;

// Each policy is read from its own JSON text and unwrapped, so a literal that no longer parses
// fails here, before any timing. with_new_policies returns more than the new state; the first part
// is kept.
Headers make_state() {
    auto csp = json::from_slice<policies::cspheaders::CspHeadersPolicy>(R"({"policy_id":"c","headers":[
      {"name":"csp","value":"default-src 'self'; script-src 'self' https://cdn.example.com; object-src 'none'","report_uri":"/csp-report?app=1"},
      {"name":"csp-report","value":"default-src 'self'","report_uri":"/csp-report"}],
      "paths_config":[{"mode":"Exclude","path":{"method":"post","exact":"/login"}},
                      {"mode":"ReportOnly","path":{"starts_with":"/beta/"}}]})");
    auto clickjacking = json::from_slice<policies::clickjacking::ClickjackingPolicy>(
        R"({"policy_id":"k","version":1,"headers":[{"name":"csp","value":"frame-ancestors 'self'"}]})");
    auto secure = json::from_slice<policies::secure_headers::SecureHeadersPolicy>(R"({"policy_id":"s","version":1,"headers":[
      {"name":"x-frame-options","value":"SAMEORIGIN"},{"name":"strict-transport-security","value":"max-age=31536000; includeSubDomains"},
      {"name":"x-content-type-options","value":"nosniff"},{"name":"x-xss-protection","value":"1; mode=block"}]})");
    return Headers::new_(10240).with_new_policies(csp.value(), clickjacking.value(), secure.value()).first;
}

// The state is built once and stays const, so iterations do not influence each other. The CSP call
// also takes method and path because its policy has path rules. GET /shop/cart meets neither: the
// exclusion wants POST on /login, the report-only rule a path starting with /beta/.
void BM_HeadersForOneResponse(benchmark::State& state) {
    const Headers headers = make_state();
    const std::optional<std::string> sid = "0123456789abcdef0123456789abcdef";
    const std::optional<std::string> rid = "route-17";
    for (auto _ : state) {
        // The policies are dereferenced without a check, which relies on make_state having set all
        // three.
        auto csp = destructure_results(partition_header_results(*headers.csp(), "GET", "/shop/cart", sid, rid));
        auto frame = destructure_results(partition_header_results(*headers.clickjacking(), sid, rid));
        auto secure = destructure_results(partition_header_results(*headers.secure_headers()));
        // Each result is marked as used separately, so the compiler cannot drop the work for one
        // of them.
        benchmark::DoNotOptimize(csp);
        benchmark::DoNotOptimize(frame);
        benchmark::DoNotOptimize(secure);
    }
}
BENCHMARK(BM_HeadersForOneResponse);

}  // namespace
