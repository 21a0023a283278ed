// The redirect export with a live agent: redirect policies applied through update_policies, the
// answers of check_http_redirect, and the "redirect" events that reach the loopback service.
#include <string>
#include <string_view>
#include <vector>

#include "service_fixture.h"

namespace zanthagent::testing {
namespace {

// The data is pasted in as raw JSON and must be a complete value. The policy key is written with a
// hyphen, the hint it switches with an underscore.
std::string redirect_policy(int version, std::string_view data) {
    return R"({"http-redirect":{"policy_id":"hr","version":)" + std::to_string(version) + R"(,"data":)" +
           std::string(data) + "}}";
}

// HMAC-SHA256 of "sess-1" under the test configuration's key "app-1", first 16 bytes in hex.
constexpr std::string_view kHashedSession = "44eaa8d31f5f923b23dfc01e82b1bdf3";

// Runs the redirect check against the loopback service, so a test sees both the answer given to
// the host and the event posted for it.
class RedirectExportsTest : public ServiceExportsTest {
protected:
    void SetUp() override {
        // Events must be on for anything to be posted, and the log checks at the end of the first
        // test look for DEBUG lines.
        start(service_.http_url(), {{"send_events", true}, {"send_mode", "Demo"}, {"log_level", "DEBUG"}});
    }
};

TEST_F(RedirectExportsTest, DecisionsAndEventsFollowTheAppliedPolicy) {
    const std::string blocking = redirect_policy(1, R"({"enabled":true,"block":true,
        "whitelist":["*.partner.test","www.friend.test","[odd]","Data:Text/Plain"]})");
    // Block stays true here to show that enabled decides first: the redirect is neither blocked
    // nor reported.
    const std::string disabled = redirect_policy(2, R"({"enabled":false,"block":true,"whitelist":[]})");
    // With block off a foreign host is still reported, but the answer stays empty;
    // data_scheme_allowed lets data URLs go out without an event.
    const std::string reporting =
        redirect_policy(3, R"({"enabled":true,"block":false,"data_scheme_allowed":true,"whitelist":[]})");

    // Each row's request carries its own route id; `event` is the posted event without it, or
    // empty when the redirect goes out unreported.
    const struct {
        // Compared by address to notice a change of policy, so rows that share a policy must stay
        // together.
        const std::string* policy;
        // Only the members that differ, without braces; the loop puts the method, path and route
        // id in front.
        std::string_view request;
        // An empty object lets the redirect go out. That alone does not mean it was allowed by the
        // whitelist: a port of 99999, a javascript URL or a missing location gives the same
        // answer.
        std::string_view answer;
        std::string_view event;
    } rows[] = {
        {&blocking, R"("location_header":"/next","local_server":"app.local")", "{}", ""},
        {&blocking,
         R"("location_header":"https://Other.Host:8443/p?q=1","local_server":"App.Local:8080","status_code":302,
            "full_uri":"/login?next=x","session_id":"sess-1","remote_addr":"127.0.0.2","user_id":"u1")",
         R"({"block":true})",
         R"({"event_type":"redirect","to":"other.host","from":"/login?next=","from_domain":"App.Local",
             "remote_addr":"127.0.0.2","method":"GET","sid":"44eaa8d31f5f923b23dfc01e82b1bdf3","status_code":302})"},
        {&blocking, R"("location_header":"https://app.local/x","local_server":"APP.LOCAL:8080")", "{}", ""},
        {&blocking, R"("location_header":"https://[::1]:8080/x","local_server":"[::1]:8080")", "{}", ""},
        {&blocking, R"("location_header":"https://[::2]/","local_server":"[::1]:8080","session_id":" ")",
         R"({"block":true})", R"({"event_type":"redirect","to":"[::2]","from_domain":"[::1]","method":"GET","status_code":0})"},
        {&blocking, R"("location_header":"https://a.partner.test/","local_server":"app.local")", "{}", ""},
        // The "www." retry lets the first pattern cover the bare domain as well.
        {&blocking, R"("location_header":"https://partner.test/","local_server":"app.local")", "{}", ""},
        {&blocking, R"("location_header":"https://friend.test/","local_server":"app.local")", "{}", ""},
        {&blocking, R"("location_header":"https://evilpartner.test/","local_server":"app.local")", R"({"block":true})",
         R"({"event_type":"redirect","to":"evilpartner.test","from_domain":"app.local","method":"GET","status_code":0})"},
        {&blocking, R"("location_header":"//evil.example/x","local_server":"app.local")", R"({"block":true})",
         R"({"event_type":"redirect","to":"evil.example","from_domain":"app.local","method":"GET","status_code":0})"},
        {&blocking, R"("location_header":"/\\evil.example","local_server":"app.local")", R"({"block":true})",
         R"({"event_type":"redirect","to":"evil.example","from_domain":"app.local","method":"GET","status_code":0})"},
        {&blocking, R"("location_header":"/\t/evil.example\n","local_server":"app.local")", R"({"block":true})",
         R"({"event_type":"redirect","to":"evil.example","from_domain":"app.local","method":"GET","status_code":0})"},
        {&blocking, R"("location_header":"data:text/html;base64,AAAA")", R"({"block":true})",
         R"({"event_type":"redirect","to":"data:text/html;base64","method":"GET","status_code":0})"},
        {&blocking, R"("location_header":" DATA:text/plain,hello")", "{}", ""},
        {&blocking, R"("location_header":"https://evil.example/")", "{}", ""},
        {&blocking, R"x("location_header":"javascript:alert(1)","local_server":"app.local")x", "{}", ""},
        {&blocking, R"("location_header":"https://evil.example:99999/","local_server":"app.local")", "{}", ""},
        {&blocking, R"("local_server":"app.local")", "{}", ""},
        {&disabled, R"("location_header":"https://evil.example/","local_server":"app.local")", "{}", ""},
        {&reporting, R"("location_header":"data:text/html,<b>","local_server":"app.local")", "{}", ""},
        {&reporting, R"("location_header":"https://evil.example/","local_server":"app.local")", "{}",
         R"({"event_type":"redirect","to":"evil.example","from_domain":"app.local","method":"GET","status_code":0})"},
    };

    const std::string* applied = nullptr;
    std::vector<nlohmann::json> expected;
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const auto& row = rows[i];
        if (row.policy != applied) {
            // Only the disabled policy turns the hint off; the reporting one keeps it on although
            // it never blocks.
            EXPECT_EQ(apply_policies(*row.policy)["enablements"]["http_redirect"], row.policy != &disabled);
            applied = row.policy;
        }
        // The index makes the id unique, so an event posted for the wrong row fails the comparison
        // even when the hosts are equal, as for the several rows that lead to evil.example.
        const std::string rid = "row-" + std::to_string(i);
        const std::string request =
            R"({"method":"GET","path":"/p","route_id":")" + rid + R"(",)" + std::string(row.request) + "}";
        EXPECT_EQ(agent_call("check_http_redirect", request), answered(row.answer)) << request;
        if (!row.event.empty()) {
            // Parsed rather than compared as text, so key order and the line breaks inside the
            // rows do not matter.
            auto event = nlohmann::json::parse(row.event);
            event["rid"] = rid;
            expected.push_back(std::move(event));
        }
    }

    // Events of one sender arrive in order, and the last row reports: once its event is posted,
    // every event the rows produced is.
    const auto posted = wait_for_posted("redirect", expected.size());
    // Must end the test on a mismatch, since the loop below indexes posted by the expected count.
    ASSERT_EQ(posted.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(posted[i], expected[i]) << i;
    EXPECT_TRUE(logged("DEBUG zanthagent::features::http_redirect|Sending redirect event: HTTPRedirectEvent {"));
    EXPECT_TRUE(logged("DEBUG zanthagent::features::http_redirect|redirect: redirect host whitelisted.  Not sending event."));
    EXPECT_TRUE(logged("DEBUG zanthagent::features::http_redirect|HTTP Redirect whitelist patterns *.partner.test -> "
                       R"(.*\.partner\.test)"));
}

// A policy without data leaves the check as it was but no longer announces it.
TEST_F(RedirectExportsTest, PolicyWithoutDataKeepsTheCheck) {
    // With an empty whitelist and block on, any foreign host is blocked, which makes the effect of
    // the next policy easy to see.
    apply_policies(redirect_policy(1, R"({"enabled":true,"block":true,"whitelist":[]})"));
    EXPECT_EQ(apply_policies(R"({"http-redirect":{"policy_id":"hr","version":2}})")["enablements"]["http_redirect"],
              false);
    const std::string request =
        R"({"method":"GET","path":"/","location_header":"https://evil.example","local_server":"app.local"})";
    // Only version 1 asked for blocking, so this answer shows that its data is still in force
    // after version 2. A false hint therefore does not mean that the check lets everything
    // through.
    EXPECT_EQ(agent_call("check_http_redirect", request), answered(R"({"block":true})"));
}

}  // namespace
}  // namespace zanthagent::testing
