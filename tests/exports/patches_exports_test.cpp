// The virtual-patch exports with a live agent: a patches policy applied through update_policies,
// then the full check and the suspicious quick check through the C entry points. The test
// configuration does not allow payloads, so blocked answers carry none.
#include <cstddef>
#include <string>
#include <string_view>

#include "boundary_fixture.h"

namespace zanthagent::testing {
namespace {

constexpr std::string_view kPolicies = R"({"patches":{"policy_id":"pp","version":1,"data":{
  "payloads":{"send_payloads":true,"send_blacklist":["token"]},
  "rules":[
    {"id":"blocked-net","action":"BlockIf","destinations":{"check_starts_with":[{"path":"/"}]},"ignore":[],
     "matches":[{"all":[{"ips":[{"type":"IPCIDR","values":["10.0.0.0/8","2001:db8::/32"]}]}],"any":[]}]},
    {"id":"debug-param","action":"BlockIf","destinations":{"check_starts_with":[{"method":"get","path":"/api/"}]},"ignore":[],
     "matches":[{"all":[{"parameters":{"check_equals":{"queries":[{"name":"debug","value":"on"}]}}}],"any":[]}]}]}}})";

TEST_F(BoundaryTest, PatchExportsFollowTheAppliedPolicy) {
    auto update = Library::fn<AgentDocFn>("update_policies");
    auto patches = Library::fn<AgentDocFn>("patches_apply");
    auto quick = Library::fn<VerdictFn>("suspicious_quick_check_apply");

    const Answer updated =
        call([&](uint8_t *b, uint64_t c) { return update(agent_, bytes(kPolicies), kPolicies.size(), b, c); });
    ASSERT_GT(updated.result, 0);
    EXPECT_EQ(nlohmann::json::parse(updated.text)["enablements"]["patches"], true) << updated.text;

    const struct {
        std::string_view request;
        std::string_view answer;
    } full[] = {
        {R"({"method":"GET","path":"/home","remote_address":"10.9.8.7","headers":[{"name":"Accept","value":"*/*"}]})",
         R"({"apply_response":{"status":"Blocked","patches_policy_id":"pp","rule_id":"blocked-net","meta":{"h":[{"n":"Accept","v":"*/*"}],"num_headers":1,"summary":[]}}})"},
        {R"({"method":"GET","path":"/API/v1","remote_address":"192.0.2.1","query_params":[{"name":"Debug","value":"ON"},{"name":"token","value":"t"}]})",
         R"({"apply_response":{"status":"Blocked","patches_policy_id":"pp","rule_id":"debug-param","meta":{"h":[],"num_headers":0,"summary":[]}}})"},
        {R"({"method":"GET","path":"/api/v1","remote_address":"192.0.2.1","query_params":[{"name":"debug","value":"off"}]})",
         R"({"apply_response":{"status":"Ok"}})"},
        {"{}", R"({"apply_response":{"status":"Ok"}})"},
    };
    for (const auto &row : full) {
        EXPECT_EQ(call([&](uint8_t *b, uint64_t c) { return patches(agent_, bytes(row.request), row.request.size(), b, c); }),
                  answered(row.answer))
            << row.request;
    }

    const struct {
        std::string_view request;
        int32_t code;
    } quick_rows[] = {
        {R"({"client_ip_override":"2001:db8::1","path":"/"})", 2},
        {R"({"reverse_proxy_header_value":"10.0.0.1:8443, 192.0.2.1","path":"/"})", 2},
        {R"({"client_ip_override":"192.0.2.1","reverse_proxy_header_value":"10.0.0.1","method":"GET","path":"/api/x"})", 1},
        {R"({"client_ip_override":"192.0.2.1","method":"POST","path":"/api/x"})", 0},
    };
    for (const auto &row : quick_rows) {
        EXPECT_EQ(quick(agent_, bytes(row.request), row.request.size()), row.code) << row.request;
    }
}

// "slow" backtracks without end on every "s" value below; "evil" is found at once. Rule r1 tests
// the "s" values, rule r2 the "q" value.
constexpr std::string_view kSlowPolicies = R"({
  "regex":{"policy_id":"rx","version":1,"data":{"version":1,"patterns":[
    {"id":"slow","pattern":"(a|aa)+$"},{"id":"evil","pattern":"ev[i1]l"}]}},
  "patches":{"policy_id":"pp","version":1,"data":{"rules":[
    {"id":"r1","action":"BlockIf","destinations":{"check_starts_with":[{"path":"/"}]},"ignore":[],
     "matches":[{"all":[{"parameters":{"check_regex":{"queries":[{"name":"s","value":"slow"}]}}}],"any":[]}]},
    {"id":"r2","action":"BlockIf","destinations":{"check_starts_with":[{"path":"/"}]},"ignore":[],
     "matches":[{"all":[{"parameters":{"check_regex":{"queries":[{"name":"q","value":"evil"}]}}}],"any":[]}]}]}}})";

std::size_t occurrences(const std::string &text, std::string_view needle) {
    std::size_t n = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
    return n;
}

TEST_F(BoundaryTest, APatchCheckOverManyBacktrackingValuesStopsAtItsBudget) {
    auto update = Library::fn<AgentDocFn>("update_policies");
    auto patches = Library::fn<AgentDocFn>("patches_apply");
    const Answer updated =
        call([&](uint8_t *b, uint64_t c) { return update(agent_, bytes(kSlowPolicies), kSlowPolicies.size(), b, c); });
    ASSERT_GT(updated.result, 0);
    EXPECT_EQ(nlohmann::json::parse(updated.text)["enablements"]["patches"], true) << updated.text;
    take_log();

    // A hundred values that each run a query into the retry limit, then the attack.
    const auto request = [](int slow_values) {
        nlohmann::json params = nlohmann::json::array();
        std::string slow(3001, 'a');
        slow.back() = 'b';
        for (int i = 0; i < slow_values; ++i) params.push_back({{"name", "s"}, {"value", slow}});
        params.push_back({{"name", "q"}, {"value", "evil"}});
        return nlohmann::json{{"method", "GET"}, {"path", "/x"}, {"query_params", params}}.dump();
    };
    const std::string blocked_by_r2 =
        R"({"apply_response":{"status":"Blocked","patches_policy_id":"pp","rule_id":"r2","regex_pid":"rx","meta":{"h":[],"num_headers":0,"summary":[]}}})";
    constexpr std::string_view kRanOut =
        "WARN zanthagent::agent|Pattern matching of a virtual-patch check stopped after 5 queries hit the retry limit; "
        "its other queries were skipped\n";
    const struct {
        int slow_values;
        std::string answer;
        std::size_t limit_hits;  // queries that ran into the retry limit, each logged
        std::size_t ran_out_min, ran_out_max;  // warnings that the check ran out
    } rows[] = {
        {4, blocked_by_r2, 4, 0, 0},
        // The fifth spends the budget: r2's query is skipped as not matching. The first warning
        // is written at once.
        {5, R"({"apply_response":{"status":"Ok"}})", 5, 1, 1},
        // The other 95 slow values are skipped too. Within the second after the line above the
        // warning is only counted (a slow machine may be past it).
        {100, R"({"apply_response":{"status":"Ok"}})", 5, 0, 1},
    };
    for (const auto &row : rows) {
        const std::string doc = request(row.slow_values);
        EXPECT_EQ(call([&](uint8_t *b, uint64_t c) { return patches(agent_, bytes(doc), doc.size(), b, c); }),
                  answered(row.answer))
            << row.slow_values;
        const std::string log = take_log();
        EXPECT_EQ(occurrences(log, "Oniguruma error: retry-limit-in-"), row.limit_hits) << row.slow_values << "\n" << log;
        const std::size_t ran_out = occurrences(log, kRanOut);
        EXPECT_GE(ran_out, row.ran_out_min) << row.slow_values << "\n" << log;
        EXPECT_LE(ran_out, row.ran_out_max) << row.slow_values << "\n" << log;
    }
}

}  // namespace
}  // namespace zanthagent::testing
