// The virtual-patch checks on a realistic policy (forty rules, address tables with thousands of
// prefixes) and request. The quick check is expected to allocate nothing when it lets a request
// through; the full check is compared with nlohmann::json::parse of the same request document.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "features/patches/patches.h"
#include "json/read.h"
#include "../tests/features/patches/regex_table_matcher.h"
#include "allocation_counter.h"
#include "ratio_reporter.h"


namespace {

using namespace zanthagent;
using features::patches::patches_feature::Patches;

std::string ip_list(int v4_count, int v6_count, int seed) {
    std::string s = R"([{"type":"IPCIDR","values":[)";
    for (int i = 0; i < v4_count; ++i) {
        if (i) s += ',';
        s += '"' + std::to_string(20 + (i + seed) % 200) + '.' + std::to_string((i * 7) % 256) + '.' +
             std::to_string((i * 13) % 256) + ".0/24\"";
    }
    for (int i = 0; i < v6_count; ++i) {
        char buf[64];
        std::snprintf(buf, sizeof buf, ",\"2001:db8:%x:%x::/64\"", (i + seed) % 65536, (i * 31) % 65536);
        s += buf;
    }
    s += "]}]";
    return s;
}

std::string rule(int id, std::string_view action, std::string_view destinations, std::string_view matches) {
    return R"({"id":"rule-)" + std::to_string(id) + R"(","action":")" + std::string(action) + R"(","destinations":)" +
           std::string(destinations) + R"(,"ignore":[],"matches":)" + std::string(matches) + "}";
}

std::string loc(std::string_view body) { return R"([{"all":[)" + std::string(body) + R"(],"any":[]}])"; }

// Rules that reach the checkout request: address block lists that it is not in, an allow list it is
// in, and parameter rules that it does not trip. Others guard paths it does not take.
const Patches& patches() {
    static const Patches p = [] {
        const std::string everywhere = R"({"check_starts_with":[{"method":"*","path":"/"}]})";
        const std::string checkout = R"({"check_starts_with":[{"method":"post","path":"/shop/checkout"}]})";
        std::string rules = "[";
        int id = 0;
        const auto add = [&](const std::string& r) {
            if (rules.size() > 1) rules += ',';
            rules += r;
            ++id;
        };
        for (int i = 0; i < 8; ++i) add(rule(id, "BlockIf", everywhere, loc(R"({"ips":)" + ip_list(2500, 300, i) + "}")));
        add(rule(id, "BlockIfNot", R"({"check_starts_with":[{"path":"/admin"}]})",
                 loc(R"({"ips":[{"type":"IPCIDR","values":["10.0.0.0/8","192.168.0.0/16"]}]})")));
        for (int i = 0; i < 12; ++i) {
            add(rule(id, "BlockIf", R"({"check_equals":[{"method":"get","path":"/api/v)" + std::to_string(i) + R"(/export"}]})",
                     loc(R"({"parameters":{"check_present":{"queries":["debug","trace"]}}})")));
        }
        for (int i = 0; i < 10; ++i) {
            add(rule(id, "BlockIf", checkout,
                     loc(R"({"parameters":{"check_equals":{"parameters":[{"name":"coupon","value":"free-)" + std::to_string(i) +
                         R"("}]},"check_includes":{"headers":[{"name":"x-forwarded-host","value":"evil"}],"bodies":[{"name":"*","value":"<script"}]}}})")));
        }
        for (int i = 0; i < 6; ++i) {
            add(rule(id, "BlockIf", i % 2 ? checkout : R"({"check_starts_with":[{"method":"post","path":"/upload"}]})",
                     loc(R"({"parameters":{"check_regex":{"parameters":[{"name":"*","value":")" +
                         std::string(i % 2 ? "sqli-union" : "traversal") + R"("}]}}})")));
        }
        for (int i = 0; i < 4; ++i) {
            add(rule(id, "BlockIf", checkout,
                     loc(R"({"parameters":{"check_starts_with":{"cookies":[{"name":"role","value":"admin"}]},"check_absent":{"headers":["host"]}}})")));
        }
        rules += "]";
        const std::string policy = R"({"policy_id":"patches-1","version":3,"data":{"rules":)" + rules +
                                   R"(,"payloads":{"send_payloads":true,"send_blacklist":["password"]}}})";
        auto decoded = policies::patches::decode(*json::parse(policy));
        if (!decoded) {
            std::fprintf(stderr, "policy: %s\n", decoded.error().c_str());
            std::abort();
        }
        return Patches(features::patches::patches_feature::testing::regex_table_matcher(
                           "regex-1", {{"sqli-union", "union\\s+select"}, {"traversal", "\\.\\./"}}),
                       true).with_new_policy(std::move(decoded).value());
    }();
    return p;
}

const std::string& request_document() {
    static const std::string doc =
        R"({"method":"POST","path":"/shop/checkout/confirm",)"
        R"("full_uri":"https://shop.example.test/shop/checkout/confirm?step=3&ref=cart&utm_source=newsletter",)"
        R"("remote_address":"203.0.113.42","request_bytes_length":1843,)"
        R"("query_params":[{"name":"step","value":"3"},{"name":"ref","value":"cart"},{"name":"utm_source","value":"newsletter"}],)"
        R"("post_params":[],"headers":[{"name":"Host","value":"shop.example.test"},)"
        R"({"name":"Accept","value":"text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"},)"
        R"({"name":"Accept-Language","value":"en-GB,en;q=0.9,de;q=0.7"},{"name":"Accept-Encoding","value":"gzip, deflate, br"},)"
        R"({"name":"Content-Type","value":"application/json; charset=utf-8"},{"name":"Origin","value":"https://shop.example.test"},)"
        R"({"name":"Referer","value":"https://shop.example.test/shop/checkout/address?step=2"},{"name":"Connection","value":"keep-alive"},)"
        R"({"name":"Cache-Control","value":"max-age=0"},{"name":"X-Request-Id","value":"b7e4c1d2-95aa-4f0e-8c3b-2d6a1f9e0b47"},)"
        R"({"name":"X-Forwarded-For","value":"203.0.113.42, 10.0.4.17"}],)"
        R"("cookies":[{"name":"JSESSIONID","value":"6f1c2a9e0d4b4c1e9a573b2f8e7d6c5a"},{"name":"Cart","value":"A-100:2|B-220:1"},)"
        R"({"name":"consent","value":"analytics=0;marketing=0"}],)"
        R"("request_body":"{\"address\":{\"street\":\"12 Harbour Street, Flat 4\",\"city\":\"Portsmouth\"},\"card_holder\":\"J. Doe\",)"
        R"(\"comment\":\"Please leave the parcel with the neighbour at number 14 if nobody answers the door.\",)"
        R"(\"coupon\":\"WINTER-2026\",\"items\":[{\"sku\":\"A-100\",\"qty\":2},{\"sku\":\"B-220\",\"qty\":1}]}",)"
        R"("content_type":"application/json; charset=utf-8"})";
    return doc;
}

// A quick check that is expected to answer `code`; reports its allocations per check.
void BM_QuickCheck(benchmark::State& state, const char* address, const char* method, const char* path, int code) {
    const Patches& p = patches();
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        const auto before = zanthagent::bench::allocations();
        auto status = p.quick_check(address, method, path);
        allocations += zanthagent::bench::allocations() - before;
        if (status.code() != code) state.SkipWithError("unexpected status");
        benchmark::DoNotOptimize(status);
    }
    state.counters["allocs_per_check"] = benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}
BENCHMARK_CAPTURE(BM_QuickCheck, ok, "233.252.0.7", "GET", "/static/css/site.css", 0);
BENCHMARK_CAPTURE(BM_QuickCheck, suspicious, "203.0.113.42", "POST", "/shop/checkout/confirm", 1);

void BM_FullCheck(benchmark::State& state) {
    const Patches& p = patches();
    const auto request = json::from_slice<exports::ffi::PatchesRequestFfi>(request_document());
    if (!request) {
        state.SkipWithError("request document");
        return;
    }
    for (auto _ : state) {
        auto status = p.full_check(*request);
        if (status.code() != 0) state.SkipWithError("expected Ok");
        benchmark::DoNotOptimize(status);
    }
}
BENCHMARK(BM_FullCheck);

void BM_NlohmannParse(benchmark::State& state) {
    const auto& doc = request_document();
    for (auto _ : state) {
        auto v = nlohmann::json::parse(doc);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_NlohmannParse);

}  // namespace

int main(int argc, char** argv) {
    std::printf("request document: %zu bytes\n", request_document().size());
    const double ratio = zanthagent::bench::run_for_ratio(&argc, argv, "BM_FullCheck", "BM_NlohmannParse");
    if (ratio > 0) {
        std::printf("full check takes %.2fx the time of nlohmann::json::parse of the same request document\n", ratio);
    }
    return 0;
}
