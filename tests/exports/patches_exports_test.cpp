// The virtual-patch exports with a live agent: a patches policy applied through update_policies,
// then the full check and the suspicious quick check through the C entry points. The test
// configuration does not allow payloads, so blocked answers carry none.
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

}  // namespace
}  // namespace zanthagent::testing
