// The application-firewall policy: envelope, payload and URI options, sensor settings and ignore
// rules, with their messages; the saturating size limit and the lower-cased payload maps.
#include <gtest/gtest.h>

#include <limits>

#include "document_rows.h"
#include "policies/appfirewall.h"

namespace zanthagent::policies::appfirewall {
namespace {

using testing::decoded;
using testing::expect_rows;

// Supplies a valid `policy_id` and `version`, so an error in a row can only come from `data`. The
// helpers below build on one another: `with_payloads("{}")` gives
// `{"policy_id":"p","version":1,"data":{"options":{"payloads":{}}}}`.
std::string with_data(std::string_view data) { return R"({"policy_id":"p","version":1,"data":)" + std::string(data) + "}"; }
std::string with_options(std::string_view options) { return with_data(R"({"options":)" + std::string(options) + "}"); }
std::string with_payloads(std::string_view payloads) { return with_options(R"({"payloads":)" + std::string(payloads) + "}"); }
std::string with_sensors(std::string_view sensors) { return with_data(R"({"sensors":)" + std::string(sensors) + "}"); }
// The rule becomes the only element of the list.
std::string with_rule(std::string_view rule) { return with_sensors(R"({"ignore_rules":[)" + std::string(rule) + "]}"); }

// Builds the array form of a record with n absent members: `nulls(3)` is `[null,null,null]`. It
// makes a length one short of a record's member count easy to write.
std::string nulls(int n) {
    std::string out = "[";
    for (int i = 0; i < n; ++i) out += i ? ",null" : "null";
    return out + "]";
}

// Messages carry no position here, unlike those of the text reader. `invalid value` means an
// integer out of range, such as -1 for a u64; `invalid type` means another kind of value, and
// `10.0` falls under it although it is whole. 18446744073709551616 is 2^64, one past the u64
// range, so it arrives as a floating point number and is shown with its shortest digits, padded
// with zeros. An array that is too short names the record, one that is too long does not.
TEST(AppFirewallPolicy, EnvelopeAndOptions) {
    expect_rows(decode, {
        {R"({"policy_id":"p1","version":3})", ""},
        {R"(["p1",3,null])", ""},
        {R"({"policy_id":"p1","version":3,"data":{},"Data":5})", ""},
        {R"(["p1",3])", "invalid length 2, expected struct AppFirewallPolicy with 3 elements"},
        {R"(["p1",3,null,null])", "invalid length 4, expected fewer elements in array"},
        {"{}", "missing field `policy_id`"},
        {R"({"policy_id":"p1"})", "missing field `version`"},
        {R"({"policy_id":7,"version":"x"})", "invalid type: integer `7`, expected a string"},
        {R"({"data":5,"policy_id":"p1"})", "invalid type: integer `5`, expected struct Data"},
        {R"({"policy_id":"p","version":-1})", "invalid value: integer `-1`, expected u64"},
        {R"({"policy_id":"p","version":1.5})", "invalid type: floating point `1.5`, expected u64"},
        {R"({"policy_id":"p","version":10.0})", "invalid type: floating point `10`, expected u64"},
        {R"({"policy_id":"p","version":1e3})", "invalid type: floating point `1000`, expected u64"},
        {R"({"policy_id":"p","version":18446744073709551616})",
         "invalid type: floating point `18446744073709552000`, expected u64"},
        {R"({"policy_id":"p","version":"10"})", "invalid type: string \"10\", expected u64"},
        {R"({"policy_id":"p","version":true})", "invalid type: boolean `true`, expected u64"},
        {R"({"policy_id":["p"],"version":1})", "invalid type: sequence, expected a string"},
        {R"({"policy_id":"p","version":{}})", "invalid type: map, expected u64"},
        {R"({"policy_id":"p\u0001\n\"","version":-5,"Policy_id":1})", "invalid value: integer `-5`, expected u64"},
        {"5", "invalid type: integer `5`, expected struct AppFirewallPolicy"},
        {"null", "invalid type: null, expected struct AppFirewallPolicy"},
        {with_data("[]"), "invalid length 0, expected struct Data with 2 elements"},
        {with_options("{}"), "missing field `payloads`"},
        {with_options(R"({"payloads":null})"), "invalid type: null, expected struct Payloads"},
        {with_options(R"({"payloads":{"send_payloads":true,"log_payloads":false},"uri_options":null})"), ""},
        {with_options(R"({"payloads":{"send_payloads":true,"log_payloads":false},"uri_options":{}})"),
         "missing field `collect_full_uri`"},
        {with_payloads("{}"), "missing field `send_payloads`"},
        {with_payloads(R"({"send_payloads":true})"), "missing field `log_payloads`"},
        {with_payloads(R"({"send_payloads":"true","log_payloads":true})"),
         "invalid type: string \"true\", expected a boolean"},
        {with_payloads(R"({"send_payloads":true,"log_payloads":true,"send_blacklist":[]})"),
         "invalid type: sequence, expected a map"},
        {with_payloads(R"({"send_payloads":true,"log_payloads":true,"log_whitelist":{"q":"form"}})"),
         "invalid type: string \"form\", expected a sequence"},
        {with_payloads(R"({"send_payloads":true,"log_payloads":true,"send_whitelist":{"q":[1]}})"),
         "invalid type: integer `1`, expected a string"},
        {with_payloads(R"([true,null,null,false,null])"), "invalid length 5, expected struct Payloads with 6 elements"},
    });
}

// A sensor may be null, but a required member inside one may not: a null `limit` is refused as a
// wrong type, an absent one as missing. 4294967296 is 2^32, one past the largest u32. The array
// form needs a place for each member, so 13 nulls fail where the record has 14.
TEST(AppFirewallPolicy, SensorSettingsMessages) {
    expect_rows(decode, {
        {with_sensors(nulls(14)), ""},
        {with_sensors(nulls(13)), "invalid length 13, expected struct Sensors with 14 elements"},
        {with_sensors(R"({"req_size":{"exclude_routes":[]}})"), "missing field `limit`"},
        {with_sensors(R"({"resp_size":{"limit":null}})"), "invalid type: null, expected u64"},
        {with_sensors(R"({"req_size":[10]})"), "invalid length 1, expected struct SizeSensor with 3 elements"},
        {with_sensors(R"({"database":{"large_result":{"limit":-1}}})"), "invalid value: integer `-1`, expected u32"},
        {with_sensors(R"({"database":{"large_result":{"limit":4294967296}}})"),
         "invalid value: integer `4294967296`, expected u32"},
        {with_sensors(R"({"database":{"large_result":{"limit":4294967295}}})"), ""},
        {with_sensors(R"({"database":{"large_result":null}})"), "invalid type: null, expected struct DatabaseLargeResult"},
        {with_sensors(R"({"database":{}})"), "missing field `large_result`"},
        {with_sensors(R"({"errors":{}})"), "missing field `csrf_exception_enabled`"},
        {with_sensors(R"({"errors":{"csrf_exception_enabled":true}})"), "missing field `sql_exception_enabled`"},
        {with_sensors(R"({"ua":{}})"), "missing field `empty_enabled`"},
        {with_sensors(R"({"ua":{"empty_enabled":null}})"), "invalid type: null, expected a boolean"},
        {with_sensors(R"({"ua":{"empty_enabled":true,"exclude_url_paths":[{"path":"/a"}]}})"), "missing field `method`"},
        {with_sensors(R"({"sqli":{"exclusions":[]}})"), "invalid type: sequence, expected a map"},
        {with_sensors(R"({"sqli":{"exclusions":{"q":"form"}}})"), "invalid type: string \"form\", expected a sequence"},
        {with_sensors(R"({"xss":1})"), "invalid type: integer `1`, expected struct PatternSensorPolicy"},
        {with_sensors(R"({"xss":{"libinjection":"yes"}})"), "invalid type: string \"yes\", expected a boolean"},
        {with_sensors(R"({"resp_codes":[null,null,null]})"), "invalid length 3, expected struct RespCodes with 4 elements"},
        {with_sensors(R"({"resp_codes":{"series_400_enabled":1}})"), "invalid type: integer `1`, expected a boolean"},
        {with_sensors(R"({"ignore_rules":{}})"), "invalid type: map, expected a sequence"},
    });
}

// Missing members are looked for in the record's own order, not by name: an empty `errors` reports
// `sql` although `csrf` sorts before it. With `sql` given, `csrf` is next. A null is no substitute
// for a path in a list, nor for `ignored`.
TEST(AppFirewallPolicy, IgnoreRuleMessages) {
    expect_rows(decode, {
        {with_rule("{}"), ""},
        {with_rule(nulls(5)), ""},
        {with_rule(R"({"id":"r1","locations":null})"), ""},
        {with_rule(nulls(4)), "invalid length 4, expected struct Rule with 5 elements"},
        {with_rule("5"), "invalid type: integer `5`, expected struct Rule"},
        {with_rule(R"({"sensors":{"errors":{}}})"), "missing field `sql`"},
        {with_rule(R"({"sensors":{"errors":{"sql":true}}})"), "missing field `csrf`"},
        {with_rule(R"({"sensors":{"req_size":{}}})"), "missing field `ignored`"},
        {with_rule(R"({"sensors":{"database":{"ignored":null}}})"), "invalid type: null, expected a boolean"},
        {with_rule(R"({"sensors":{"ua":"true"}})"), "invalid type: string \"true\", expected a boolean"},
        {with_rule(R"({"sensors":[null,null,null,null,null,null,null,null,null,null,null]})"),
         "invalid length 11, expected struct RuleSensors with 12 elements"},
        {with_rule(R"({"ips":"10.0.0.1"})"), "invalid type: string \"10.0.0.1\", expected a sequence"},
        {with_rule(R"({"ips":["10.*",7]})"), "invalid type: integer `7`, expected a string"},
        {with_rule(R"({"destinations":{"routes":[10]}})"), "invalid type: integer `10`, expected a string"},
        {with_rule(R"({"destinations":{"paths":[{"path":"/a"}]}})"), "missing field `method`"},
        {with_rule(R"({"destinations":{"paths":[{}]}})"), "missing field `method`"},
        {with_rule(R"({"destinations":{"paths":[{"method":5,"path":"/a"}]}})"),
         "invalid type: integer `5`, expected a string"},
        {with_rule(R"({"destinations":{"paths":[["GET"]]}})"), "invalid length 1, expected struct Path with 2 elements"},
        {with_rule(R"({"destinations":{"paths":[null]}})"), "invalid type: null, expected struct Path"},
        {with_rule(R"({"locations":{"header":[1]}})"), "invalid type: integer `1`, expected a string"},
        {with_rule(R"({"locations":[null,null,null]})"), "invalid length 3, expected struct Location with 4 elements"},
    });
}

// Members that are present are decoded in sorted key order, whatever their order in the text:
// `xxe` is written first in one row, but `xss` sorts before it and its error is the one reported.
// The search for missing members comes after that, so a wrong `version` hides an absent
// `policy_id`.
TEST(AppFirewallPolicy, FirstFaultyMemberInKeyOrderIsReported) {
    // "data" sorts before "policy_id": its missing payloads is met first.
    expect_rows(decode, {
        {R"({"policy_id":5,"version":1,"data":{"options":{}}})", "missing field `payloads`"},
        {with_sensors(R"({"xss":1,"errors":{}})"), "missing field `csrf_exception_enabled`"},
        {with_sensors(R"({"xxe":{"libinjection":1},"xss":1})"), "invalid type: integer `1`, expected struct PatternSensorPolicy"},
        // A failing member is reported before a missing required one.
        {R"({"version":"1"})", "invalid type: string \"1\", expected u64"},
    });
}

// The decoded structure must keep three states apart: a member that is absent, one that is present
// but empty, and one with content.
TEST(AppFirewallPolicy, DecodedFields) {
    // A key repeated in the received text: its last value counts.
    auto bare = decoded(decode, R"({"policy_id":"p0","version":3,"policy_id":"p1"})");
    EXPECT_EQ(bare.policy_id, "p1");
    EXPECT_EQ(bare.version, 3u);
    // `data` may be left out altogether; the policy then holds no value for it.
    EXPECT_FALSE(bare.data.has_value());

    // An empty object is still a value: `data` is set, and only its two members are absent.
    auto empty_data = decoded(decode, with_data("{}"));
    ASSERT_TRUE(empty_data.data);
    EXPECT_FALSE(empty_data.data->options || empty_data.data->sensors);

    // The line break inside this raw string falls between members, where JSON allows white space,
    // so it doesn't change the document.
    auto options = decoded(decode, with_options(R"({"payloads":{"send_payloads":true,"log_payloads":false,
        "send_blacklist":{"Token":["*"],"pwd":[]},"send_whitelist":{}},"uri_options":{"collect_full_uri":true}})"));
    const auto& p = options.data->options->payloads;
    EXPECT_TRUE(p.send_payloads);
    EXPECT_FALSE(p.log_payloads);
    EXPECT_EQ(p.send_blacklist, (ParamMap{{"Token", {"*"}}, {"pwd", {}}}));  // keys as received
    EXPECT_EQ(p.send_whitelist, ParamMap{});  // present and empty, not none
    EXPECT_FALSE(p.log_blacklist || p.log_whitelist);
    EXPECT_TRUE(options.data->options->uri_options->collect_full_uri);
}

// Mixes the object and array forms in one document. They can be combined at any depth:
// `[[100],["Route"],null]` is a database sensor whose first element is itself a record in array
// form.
TEST(AppFirewallPolicy, DecodedSensors) {
    auto policy = decoded(decode, with_sensors(R"({
        "xss":{"enabled":false}, "xxe":null, "sqli":{"dynamic_patterns":["Zq-1","zq-sqli-li"],
        "exclusions":{"search":["form"]}, "exclude_url_paths":[["GET","/Admin*"]]},
        "req_size":[10,null,null], "resp_size":{"limit":10},
        "database":[[100],["Route"],null], "resp_codes":{"series_400_enabled":true}})"));
    // A reference into `policy`, which therefore has to stay alive in a named variable for the
    // rest of the test.
    const Sensors& s = *policy.data->sensors;
    // The key `enabled` leaves no trace in the result: it is skipped as unknown, and the sensor
    // equals a default one. The sensor itself still counts as present.
    EXPECT_EQ(s.xss, PatternSensorPolicy{});  // a sensor whose members are all absent
    // `xxe` was sent as null and the others were not sent at all; both end up absent.
    EXPECT_FALSE(s.xxe || s.fpt || s.cmdi || s.nullbyte || s.retr || s.errors || s.ua || s.ignore_rules);
    EXPECT_EQ(s.sqli->dynamic_patterns, (std::vector<std::string>{"Zq-1", "zq-sqli-li"}));
    EXPECT_EQ(s.sqli->exclusions, (ParamMap{{"search", {"form"}}}));
    EXPECT_EQ(s.sqli->exclude_url_paths, (std::vector<Path>{{"GET", "/Admin*"}}));
    // One was sent as `[10,null,null]`, the other as `{"limit":10}`. Equality shows that both
    // forms give the same record, with null and a left-out key meaning the same.
    EXPECT_EQ(s.req_size, s.resp_size);
    EXPECT_EQ(s.req_size->limit, 10u);
    // The limit comes from the inner array `[100]`; the list after it is matched to
    // `exclude_routes` by position.
    EXPECT_EQ(s.database->large_result.limit, 100u);
    EXPECT_EQ(s.database->exclude_routes, std::vector<std::string>{"Route"});
    // The comparison holds only if the option is set and true. The next check asks `has_value()`
    // because an absent flag must not be confused with one sent as false.
    EXPECT_EQ(s.resp_codes->series_400_enabled, true);
    EXPECT_FALSE(s.resp_codes->series_500_enabled.has_value());

    // An empty rule list is kept as a list without rules and not turned into an absent member.
    auto with_empty_rules = decoded(decode, with_sensors(R"({"ignore_rules":[]})"));
    EXPECT_EQ(with_empty_rules.data->sensors->ignore_rules, Rules{});
}

// Reads one rule with each of its five members set and one with none, then checks that copies
// don't share nested data.
TEST(AppFirewallPolicy, DecodedIgnoreRules) {
    // The route `"null"` is in quotes and so is an ordinary name, not an absent value.
    auto policy = decoded(decode, with_sensors(R"({"ignore_rules":[
        {"id":"r1","destinations":{"paths":[["GET","/admin*"]],"routes":["null","Login"]},
         "locations":{"header":["x-*"]},"ips":["10.1.*"],
         "sensors":{"xss":["*"],"xxe":["*"],"resp_codes":["s4xx"],"req_size":{"ignored":true},
                    "errors":[true,false],"ua":true},"safe_patterns":["safe-1"]},
        [null,null,null,null,null]]})"));
    const Rules& rules = *policy.data->sensors->ignore_rules;
    // Has to stop the test on failure, since the lines below index both rules.
    ASSERT_EQ(rules.size(), 2u);
    const Rule& r = rules[0];
    EXPECT_EQ(r.destinations->paths, (std::vector<Path>{{"GET", "/admin*"}}));
    EXPECT_EQ(r.destinations->routes, (std::vector<std::string>{"null", "Login"}));
    EXPECT_EQ(r.locations->header, std::vector<std::string>{"x-*"});
    // Members that a location doesn't name stay absent; they don't become empty lists.
    EXPECT_FALSE(r.locations->query || r.locations->cookie || r.locations->body);
    EXPECT_EQ(r.ips, std::vector<std::string>{"10.1.*"});
    EXPECT_EQ(r.sensors->xss, std::vector<std::string>{"*"});
    EXPECT_EQ(r.sensors->resp_codes, std::vector<std::string>{"s4xx"});
    EXPECT_EQ(r.sensors->req_size, SizeConfig{true});
    // The array is matched by position, `sql` first and `csrf` second, so `[true,false]` sets only
    // the former.
    EXPECT_EQ(r.sensors->errors, (ExceptionConfig{true, false}));
    EXPECT_EQ(r.sensors->ua, true);
    EXPECT_FALSE(r.sensors->sqli || r.sensors->resp_size || r.sensors->database);
    EXPECT_EQ(r.safe_patterns, std::vector<std::string>{"safe-1"});
    // Five nulls decode to the same rule as a default one, and the rule keeps its place in the
    // list.
    EXPECT_EQ(rules[1], Rule{});

    // Copies of rule lists are deep: changing the source leaves them as they were.
    Rules copy = rules;
    // The number is stored with the rule and is independent of its position: the second entry has
    // index 1 but number 7.
    NumberedRules numbered{{0, rules[0]}, {7, rules[1]}};
    NumberedRules numbered_copy = numbered;
    Rules source = rules;
    // Reaches through two optional members into a list, the depth at which a shallow copy would
    // still share data. Both are known to be set from the checks above.
    source[0].destinations->paths->front().path = "/other";
    // The original now has two addresses, while its copy must still have the single `10.1.*`.
    numbered[0].rule.ips->push_back("*");
    EXPECT_EQ(copy, rules);
    EXPECT_EQ(numbered_copy[0].rule.ips, std::vector<std::string>{"10.1.*"});
    EXPECT_EQ(numbered_copy[1].number, 7u);
}

// The limit is multiplied by 1024. (2^54 - 1) * 1024 is 2^64 - 1024, which equals `kMax - 1023`
// and still fits. From 2^54 on the product would pass 64 bits and wrap, in that first case to 0,
// so a huge limit would become the smallest; the result stays at `kMax` instead.
TEST(AppFirewallPolicy, SizeLimitInBytesSaturates) {
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    const std::pair<std::uint64_t, std::uint64_t> rows[] = {
        {0, 0}, {1, 1024}, {64, 65536},
        {(std::uint64_t{1} << 54) - 1, kMax - 1023},  // the largest limit that fits
        {std::uint64_t{1} << 54, kMax}, {kMax, kMax},
    };
    for (const auto& [limit, bytes] : rows) {
        SizeSensor sensor;
        sensor.limit = limit;
        EXPECT_EQ(sensor.limit_bytes(), bytes) << limit;
    }
}

TEST(AppFirewallPolicy, PayloadMapKeysLowerCased) {
    // Lower-casing works on letters beyond ASCII too: C3 84 (Ä) becomes C3 A4 (ä). The literals
    // are split before `B` and `b` because a hex escape takes in each hex digit that follows, and
    // those letters are hex digits.
    EXPECT_EQ(lower_case_keys({{"Token", {"*"}}, {"\xc3\x84" "B", {"form"}}, {"q", {}}}),
              (ParamMap{{"token", {"*"}}, {"\xc3\xa4" "b", {"form"}}, {"q", {}}}));
    // Keys equal after lower-casing: the one later in byte order wins ("TOKEN" < "Token" < "token").
    EXPECT_EQ(lower_case_keys({{"token", {"cookie"}}, {"Token", {"form"}}, {"TOKEN", {"*"}}}),
              (ParamMap{{"token", {"cookie"}}}));
    // Without an all-lower-case key the same rule applies: `O` (0x4F) sorts before `o` (0x6F), so
    // `TOKEN` is handled first and the value of `Token` replaces its own. Values of colliding keys
    // are not merged.
    EXPECT_EQ(lower_case_keys({{"TOKEN", {"*"}}, {"Token", {"form"}}}), (ParamMap{{"token", {"form"}}}));
}

}  // namespace
}  // namespace zanthagent::policies::appfirewall
