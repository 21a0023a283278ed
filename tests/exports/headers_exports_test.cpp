// The security-header export with a live agent: header policies applied through update_policies,
// then get_headers through the C entry point.
#include <string>
#include <string_view>

#include "boundary_fixture.h"

namespace zanthagent::testing {
namespace {

// x-frame-options stands in both policies on purpose: only the secure-headers entry ends up in an
// answer. The "/skip" exclusion belongs to csp-headers alone.
constexpr std::string_view kPolicies = R"({
  "csp-headers":{"policy_id":"c","headers":[{"name":"csp","value":"default-src 'self'"},
                                             {"name":"x-frame-options","value":"DENY"}],
                 "paths_config":[{"mode":"Exclude","path":{"exact":"/skip"}}]},
  "secure-headers":{"policy_id":"s","version":1,"headers":[{"name":"x-frame-options","value":"DENY"},
                                                            {"name":"x-xss-protection","value":"1 <b>"}]}})";

// The order matters: get_headers is asked once before any policy is applied, then a single update
// serves every request row below.
TEST_F(BoundaryTest, HeaderExportFollowsTheAppliedPolicies) {
    auto update = Library::fn<AgentDocFn>("update_policies");
    auto headers = Library::fn<AgentDocFn>("get_headers");

    // With no policy applied the answer is an empty list and has no "errors" member.
    const std::string none = R"({"method":"GET","path":"/"})";
    EXPECT_EQ(call([&](uint8_t *b, uint64_t c) { return headers(agent_, bytes(none), none.size(), b, c); }),
              answered(R"({"headers":[]})"));

    const Answer updated =
        call([&](uint8_t *b, uint64_t c) { return update(agent_, bytes(kPolicies), kPolicies.size(), b, c); });
    // Stops here on failure, since the next line parses the text and parse throws on anything that
    // is not JSON.
    ASSERT_GT(updated.result, 0);
    EXPECT_EQ(nlohmann::json::parse(updated.text)["enablements"]["headers"], true) << updated.text;
    // The refusal comes from the csp-headers copy of x-frame-options, and it is only logged: the
    // update still succeeds and enables headers.
    const std::string log = take_log();
    EXPECT_NE(log.find("Header name not in approved headers: x-frame-options"), std::string::npos) << log;

    // "csp" is answered under its full header name. The refused x-xss-protection value becomes an
    // error in each such answer without holding back the other headers.
    constexpr std::string_view kBoth =
        R"({"headers":[{"name":"Content-Security-Policy","value":"default-src 'self'"},{"name":"x-frame-options","value":"DENY"}],"errors":["Header value invalid: 1 <b>"]})";
    constexpr std::string_view kSecureOnly =
        R"({"headers":[{"name":"x-frame-options","value":"DENY"}],"errors":["Header value invalid: 1 <b>"]})";
    const struct {
        std::string_view request;
        std::string_view answer;
    } rows[] = {
        {R"({"method":"GET","path":"/"})", kBoth},
        {R"({"method":"GET","path":"/","content_type":"text/html; charset=utf-8"})", kBoth},
        {R"({"method":"GET","path":"/","content_type":" TEXT/Html"})", kBoth},
        {R"({"method":"GET","path":"/","content_type":";charset=utf-8"})", kBoth},
        {R"({"method":"GET","path":"/","content_type":"application/json"})", R"({"headers":[]})"},
        // The type ends at Unicode white space as it does at ASCII white space.
        {R"({"method":"GET","path":"/","content_type":"text/html\u2003charset=utf-8"})", kBoth},
        {R"({"method":"GET","path":"/","content_type":"text/html\u00a0;charset=utf-8"})", kBoth},
        {R"({"method":"GET","path":"/","content_type":"\u3000text/html\u3000"})", kBoth},
        {R"({"method":"GET","path":"/","content_type":"application/json\u2003text/html"})", R"({"headers":[]})"},
        {R"({"method":"GET","path":"/skip"})", kSecureOnly},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(call([&](uint8_t *b, uint64_t c) { return headers(agent_, bytes(row.request), row.request.size(), b, c); }),
                  answered(row.answer))
            << row.request;
    }
}

}  // namespace
}  // namespace zanthagent::testing
