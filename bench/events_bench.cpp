// Work done on a host thread per event (sanitising, the keyed hash, the header summary) and on
// the background thread per event (the sorted value of a batch).
#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include "events/appsensor.h"
#include "events/builders.h"
#include "events/sanitizer.h"

namespace {

using namespace zanthagent::events;

// The URI is built before the loop, so its allocation is not timed. DoNotOptimize makes the
// compiler treat the result as used; without it the call could be dropped as dead work.
void BM_SanitizeUri(benchmark::State& state) {
    const std::string uri = "https://shop.example.com/catalog/search?q=red+shoes&size=42&page=3&sort=price&session=abc";
    for (auto _ : state) benchmark::DoNotOptimize(sanitizer::sanitize_uri(uri));
}
BENCHMARK(BM_SanitizeUri);

void BM_HmacStr(benchmark::State& state) {
    const std::string key = "0123456789abcdef0123456789abcdef";
    const std::string sid = "JSESSIONID-5F2A9C1B7E0D4A3F8B6C";
    for (auto _ : state) benchmark::DoNotOptimize(sanitizer::hmac_str(sid, key));
}
BENCHMARK(BM_HmacStr);

// The list is a function-local static, built on the first call and returned by reference.
// BM_HeaderMeta can therefore call this inside its timed loop: after the first call it costs a
// check that the static is initialised, not ten pairs of strings.
const std::vector<std::pair<std::string, std::string>>& request_headers() {
    static const std::vector<std::pair<std::string, std::string>> headers = {
        {"Host", "shop.example.com"},
        {"User-Agent", "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0"},
        {"Accept", "text/html,application/xhtml+xml"},
        {"Accept-Language", "en-GB,en;q=0.9"},
        {"Accept-Encoding", "gzip, deflate, br"},
        {"Cookie", std::string(300, 'c')},
        {"Referer", "https://shop.example.com/"},
        {"X-Forwarded-For", "203.0.113.7"},
        {"Connection", "keep-alive"},
        {"Cache-Control", "max-age=0"}};
    return headers;
}

void BM_HeaderMeta(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(builders::get_header_meta(request_headers()));
}
BENCHMARK(BM_HeaderMeta);

// Fills the event from the same headers BM_HeaderMeta summarises, so the event carries a real
// summary. The strings are moved out of the local result, which is not used again.
appsensor::AppSensorEvent sample_event() {
    appsensor::AppSensorEvent e;
    e.dp = "sqli";
    e.m.emplace("GET");
    e.param.emplace("q");
    e.uri.emplace("/catalog/search?q=");
    e.remote_addr.emplace("203.0.113.7");
    e.rid.emplace("route-17");
    e.cnt = 1;
    e.payload.emplace("red' OR 1=1 --");
    e.sid.emplace("JSESSIONID-5F2A9C1B7E0D4A3F8B6C");
    e.pattern.emplace("sqli-3");
    auto meta = builders::get_header_meta(request_headers());
    // The metadata has to be emplaced before the assignments below, which write through it.
    e.meta.emplace();
    e.meta->l = "query";
    e.meta->h = std::move(meta.h);
    e.meta->num_headers = meta.num_headers;
    e.meta->summary = std::move(meta.summary);
    return e;
}

// sanitize changes the event in place, so each iteration starts from a fresh copy; reusing one
// would measure sanitising an already sanitised event. The timer is paused while the copy is made,
// but the copy is destroyed at the end of the body with the timer running.
void BM_AppSensorEventSanitize(benchmark::State& state) {
    const auto event = sample_event();
    for (auto _ : state) {
        state.PauseTiming();
        auto copy = event;
        state.ResumeTiming();
        copy.sanitize("0123456789abcdef0123456789abcdef");
        benchmark::DoNotOptimize(copy.sid);
    }
}
BENCHMARK(BM_AppSensorEventSanitize);

// Converting leaves the const event unchanged, so one instance serves all iterations and no copy
// or timer pause is needed.
void BM_AppSensorEventToValue(benchmark::State& state) {
    const auto event = sample_event();
    for (auto _ : state) benchmark::DoNotOptimize(event.to_value());
}
BENCHMARK(BM_AppSensorEventToValue);

void BM_AppSensorEventToJson(benchmark::State& state) {
    const auto event = sample_event();
    for (auto _ : state) benchmark::DoNotOptimize(event.to_json());
}
BENCHMARK(BM_AppSensorEventToJson);

}  // namespace
