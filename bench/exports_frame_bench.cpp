// The cost a host pays per call on the request path: reading the document, the agent operation,
// writing the answer and copying it out, through the C entry points.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string_view>
#include <vector>

#include "agent/agent.h"
#include "exports/internal/agent_handle.h"
#include "zanthagent.h"

namespace {

// The lambda runs on the first call and its handle is kept in a static, so the benchmarks that
// need an agent share one. Nothing here releases it; it lives until the process ends. A failed
// construction aborts before the result is unwrapped.
void *bench_agent() {
    static void *handle = [] {
        auto agent = zanthagent::agent::Agent::new_internal({}, zanthagent::agent::logging::noop_logger());
        if (!agent) std::abort();
        return const_cast<void *>(zanthagent::exports::internal::make_handle(std::move(agent).value()));
    }();
    return handle;
}

// The pointer carries no length and the view promises no terminator, so callers pass the size next
// to it.
const uint8_t *bytes(std::string_view s) { return reinterpret_cast<const uint8_t *>(s.data()); }

// One piece uses the delimiter x because the user agent ends in a parenthesis followed by a quote,
// which would close a plain raw string early.
constexpr std::string_view kRequest =
    R"({"method":"POST","status_code":200,"path":"/account/login","route_id":"login","full_uri":)"
    R"("https://shop.example/account/login?next=%2Fcart","remote_address":"203.0.113.7","session_id":)"
    R"x("0f6c2a9e4b","user_id":"alice","user_agent":"Mozilla/5.0 (X11; Linux x86_64)","request_bytes_length":512,)x"
    R"("response_bytes_length":2048,"query_params":[{"name":"next","value":"/cart"}],"post_params":)"
    R"([{"name":"user","value":"alice"},{"name":"password","value":"secret"}],"headers":[{"name":"Host",)"
    R"("value":"shop.example"},{"name":"Accept","value":"text/html"},{"name":"Content-Type","value":)"
    R"("application/x-www-form-urlencoded"}],"cookies":[{"name":"sid","value":"0f6c2a9e4b"}],"request_body":)"
    R"("user=alice&password=secret","content_type":"application/x-www-form-urlencoded"})";

using AgentDocFn = int32_t (*)(void *, const uint8_t *, uint64_t, uint8_t *, uint64_t);

// The agent and the output buffer are obtained before the loop, so neither the first-call
// construction nor the allocation is timed. The buffer is reused, and each call overwrites it from
// the start.
void run(benchmark::State &state, AgentDocFn fn, std::string_view doc) {
    void *agent = bench_agent();
    std::vector<uint8_t> out(4096);
    for (auto _ : state) {
        int32_t n = fn(agent, bytes(doc), doc.size(), out.data(), out.size());
        benchmark::DoNotOptimize(n);
    }
}

void BM_AppFirewallApply(benchmark::State &state) { run(state, appfirewall_apply, kRequest); }
void BM_PatchesApply(benchmark::State &state) { run(state, patches_apply, kRequest); }
void BM_GetHeaders(benchmark::State &state) {
    run(state, get_headers, R"({"content_type":"text/html","method":"GET","path":"/","session_id":"0f6c2a9e4b"})");
}
void BM_CmdiApply(benchmark::State &state) {
    run(state, cmdi_apply, R"({"command":"convert in.png out.jpg","method":"POST","path":"/upload"})");
}
// This entry point takes no agent, so it does not fit AgentDocFn and has its own loop.
void BM_SanitizeUri(benchmark::State &state) {
    constexpr std::string_view uri = "/account/login?next=%2Fcart&token=abcdef&lang=en";
    std::vector<uint8_t> out(256);
    for (auto _ : state) benchmark::DoNotOptimize(sanitize_uri(bytes(uri), uri.size(), out.data(), out.size()));
}

BENCHMARK(BM_AppFirewallApply);
BENCHMARK(BM_PatchesApply);
BENCHMARK(BM_GetHeaders);
BENCHMARK(BM_CmdiApply);
BENCHMARK(BM_SanitizeUri);

}  // namespace

BENCHMARK_MAIN();
