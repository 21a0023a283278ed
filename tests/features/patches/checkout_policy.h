// A realistic virtual-patch policy and the request it is measured and replayed on: forty rules of
// a shop (address block lists with thousands of prefixes, an allow list for the admin pages,
// parameter rules on the API and the checkout) and a 1.6 KB checkout request that reaches many of
// them without tripping any. The benchmark times the checks on it; the golden-output test replays
// it and variants of the request.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "features/patches/patches.h"
#include "json/read.h"
#include "policies/patches.h"
#include "regex_table_matcher.h"

namespace zanthagent::features::patches::patches_feature::testing {

// `v4_count` IPv4 /24 networks and `v6_count` IPv6 /64 networks; `seed` shifts the networks.
inline std::string checkout_ip_list(int v4_count, int v6_count, int seed) {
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

// The pattern table the policy's regex rules name.
inline SharedPatternMatcher checkout_matcher() {
    return regex_table_matcher("regex-1", {{"sqli-union", "union\\s+select"}, {"traversal", "\\.\\./"}});
}

// Rules that reach the checkout request: address block lists that it is not in, an allow list it is
// in, and parameter rules that it does not trip. Others guard paths it does not take.
inline std::string checkout_policy_text() {
    const auto rule = [](int id, std::string_view action, std::string_view destinations, std::string_view matches) {
        return R"({"id":"rule-)" + std::to_string(id) + R"(","action":")" + std::string(action) +
               R"(","destinations":)" + std::string(destinations) + R"(,"ignore":[],"matches":)" +
               std::string(matches) + "}";
    };
    const auto loc = [](std::string_view body) { return R"([{"all":[)" + std::string(body) + R"(],"any":[]}])"; };
    const std::string everywhere = R"({"check_starts_with":[{"method":"*","path":"/"}]})";
    const std::string checkout = R"({"check_starts_with":[{"method":"post","path":"/shop/checkout"}]})";
    std::string rules = "[";
    int id = 0;
    const auto add = [&](const std::string& r) {
        if (rules.size() > 1) rules += ',';
        rules += r;
        ++id;
    };
    for (int i = 0; i < 8; ++i) {
        add(rule(id, "BlockIf", everywhere, loc(R"({"ips":)" + checkout_ip_list(2500, 300, i) + "}")));
    }
    add(rule(id, "BlockIfNot", R"({"check_starts_with":[{"path":"/admin"}]})",
             loc(R"({"ips":[{"type":"IPCIDR","values":["10.0.0.0/8","192.168.0.0/16"]}]})")));
    for (int i = 0; i < 12; ++i) {
        add(rule(id, "BlockIf",
                 R"({"check_equals":[{"method":"get","path":"/api/v)" + std::to_string(i) + R"(/export"}]})",
                 loc(R"({"parameters":{"check_present":{"queries":["debug","trace"]}}})")));
    }
    for (int i = 0; i < 10; ++i) {
        add(rule(id, "BlockIf", checkout,
                 loc(R"({"parameters":{"check_equals":{"parameters":[{"name":"coupon","value":"free-)" +
                     std::to_string(i) +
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
    return R"({"policy_id":"patches-1","version":3,"data":{"rules":)" + rules +
           R"(,"payloads":{"send_payloads":true,"send_blacklist":["password"]}}})";
}

// The rules of a policy text with the given matcher and payloads allowed; aborts on a policy that
// does not read.
inline Patches compile_patches(const std::string& policy, SharedPatternMatcher matcher) {
    auto value = json::parse(policy);
    if (!value) {
        std::fprintf(stderr, "policy is no JSON\n");
        std::abort();
    }
    auto decoded = policies::patches::decode(*value);
    if (!decoded) {
        std::fprintf(stderr, "policy: %s\n", decoded.error().c_str());
        std::abort();
    }
    return Patches(std::move(matcher), true).with_new_policy(std::move(decoded).value());
}

inline const Patches& checkout_patches() {
    static const Patches p = compile_patches(checkout_policy_text(), checkout_matcher());
    return p;
}

// The checkout request as the C interface receives it (1.6 KB).
inline const std::string& checkout_request_document() {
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

}  // namespace zanthagent::features::patches::patches_feature::testing
