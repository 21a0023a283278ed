// The command-injection export with a live agent: a policy applied through update_policies, the
// answers of cmdi_apply, and the "cmdi" events that reach the loopback service.
#include <string>
#include <string_view>

#include "service_fixture.h"

namespace zanthagent::testing {
namespace {

std::string policy(int version) {
    return R"({"cmdi":{"policy_id":"cp","version":)" + std::to_string(version) + R"(,"data":{
  "collect_full_commandline":true,
  "command_rules":[
    {"action":"block","rule_id":"no-curl","command":"curl"},
    {"action":"report","rule_id":"admin-ls","command":"ls","path":{"starts_with":"/admin","method":"POST"}}]}}})";
}

// Every rule only ignores: the policy leaves no inspector.
constexpr std::string_view kIgnoringPolicy = R"({"cmdi":{"policy_id":"cp","version":2,"data":{
  "command_rules":[{"action":"ignore","rule_id":"quiet","command":"curl"}]}}})";

// HMAC-SHA256 of "sess-1" under the test configuration's key "app-1", first 16 bytes in hex.
constexpr std::string_view kHashedSession = "44eaa8d31f5f923b23dfc01e82b1bdf3";

class CmdiExportsTest : public ServiceExportsTest {
protected:
    void SetUp() override { start(service_.http_url(), {{"send_events", true}, {"send_mode", "Demo"}}); }

    Answer cmdi(std::string_view command) const { return agent_call("cmdi_apply", command); }
};

TEST_F(CmdiExportsTest, BlockedAndReportedCommandsArePostedWithTheSessionHashed) {
    EXPECT_EQ(apply_policies(policy(1))["enablements"]["cmdi"], true);

    EXPECT_EQ(cmdi(R"({"command":"curl http://x","method":"GET","path":"/a","full_uri":"/a?token=secret",
                      "session_id":"sess-1","remote_address":"127.0.0.2","route_id":"r1","user_id":"u1"})"),
              answered(R"({"blocked":true})"));
    // The reporting rule is limited to POST under /admin (compared without case).
    EXPECT_EQ(cmdi(R"({"command":"ls -l","method":"GET","path":"/admin/x"})"), answered(R"({"blocked":false})"));
    EXPECT_EQ(cmdi(R"({"command":"ls -l /tmp","method":"POST","path":"/Admin/x","session_id":" "})"),
              answered(R"({"blocked":false})"));

    const auto events = wait_for_posted("cmdi", 2);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].dump(),
              nlohmann::json::parse(std::string(R"({"event_type":"cmdi","commands":[{"command":"curl","arg_count":1}],)"
                                                R"("blocked":true,"matches":[{"rule_id":"no-curl","command":"curl"}],)"
                                                R"("remote_addr":"127.0.0.2","rid":"r1","sid":")") +
                                    std::string(kHashedSession) +
                                    R"(","uid":"u1","uri":"/a?token=","m":"GET","full_commandline":"curl http://x"})")
                  .dump());
    // A blank session id is left out.
    EXPECT_EQ(events[1].dump(),
              nlohmann::json::parse(R"({"event_type":"cmdi","commands":[{"command":"ls","arg_count":2}],"blocked":false,)"
                                    R"("matches":[{"rule_id":"admin-ls","command":"ls"}],"m":"POST",)"
                                    R"("full_commandline":"ls -l /tmp"})")
                  .dump());
}

TEST_F(CmdiExportsTest, APolicyThatOnlyIgnoresLeavesNoInspector) {
    apply_policies(policy(1));
    EXPECT_EQ(apply_policies(kIgnoringPolicy)["enablements"]["cmdi"], false);
    EXPECT_EQ(cmdi(R"({"command":"curl http://x","route_id":"while-ignoring"})"), answered(R"({"blocked":false})"));

    // Events of one sender arrive in order: the next one posted is the one after the policy is back.
    apply_policies(policy(3));
    EXPECT_EQ(cmdi(R"({"command":"curl http://x","route_id":"after"})"), answered(R"({"blocked":true})"));
    const auto events = wait_for_posted("cmdi", 1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].value("rid", ""), "after");
}

TEST_F(CmdiExportsTest, UnreadableCommandDocumentIsAnErrorAnswer) {
    const Answer a = cmdi(R"({"method":"GET"})");
    ASSERT_GT(a.result, 0);
    const auto answer = nlohmann::json::parse(a.text);
    EXPECT_EQ(answer["blocked"], false);
    EXPECT_TRUE(answer["error"].is_string()) << a.text;
}

}  // namespace
}  // namespace zanthagent::testing
