// The application-firewall export with a live agent: an appsensor policy and its patterns applied
// through update_policies, then requests through appfirewall_apply whose detections reach the
// loopback service as "as" events.
#include <string>
#include <string_view>
#include <vector>

#include "service_fixture.h"

namespace zanthagent::testing {
namespace {

constexpr std::string_view kPolicies = R"({
  "regex":{"policy_id":"rx","version":1,"data":{"version":1,"patterns":[
    {"id":"p-xss","pattern":"<script"},
    {"id":"p-sqli","pattern":"union\\s+select"}]}},
  "appsensor":{"policy_id":"as","version":1,"data":{"sensors":{
    "xss":{"dynamic_patterns":["p-xss"]},
    "sqli":{"dynamic_patterns":["p-sqli"]},
    "errors":{"sql_exception_enabled":true,"csrf_exception_enabled":false},
    "database":{"large_result":{"limit":100}}}}}})";

// HMAC-SHA256 of "sess-1" under the test configuration's key "app-1", first 16 bytes in hex.
constexpr std::string_view kHashedSession = "44eaa8d31f5f923b23dfc01e82b1bdf3";

class AppFirewallExportsTest : public ServiceExportsTest {
protected:
    void SetUp() override {
        start(service_.http_url(), {{"send_events", true}, {"send_mode", "Demo"}});
        EXPECT_EQ(apply_policies(kPolicies)["enablements"]["appfirewall"], true);
    }

    void apply(std::string_view request) const { EXPECT_EQ(agent_call("appfirewall_apply", request), answered("{}")); }

    // "dp param pattern" of each event, the parts it has.
    static std::vector<std::string> outline(const std::vector<nlohmann::json>& events) {
        std::vector<std::string> out;
        for (const auto& e : events) {
            std::string s = e.value("dp", "?");
            for (const char* key : {"param", "pattern"}) {
                if (e.contains(key)) s += " " + e.at(key).get<std::string>();
            }
            out.push_back(s);
        }
        return out;
    }
};

TEST_F(AppFirewallExportsTest, InjectionsInQueryParametersArePostedInOrder) {
    apply(R"({"method":"GET","path":"/search","full_uri":"/search?q=x","session_id":"sess-1","remote_address":"127.0.0.2",
              "query_params":[{"name":"q","value":"1 union select password from users"},{"name":"page","value":"2"}]})");
    apply(R"({"method":"GET","path":"/plain","query_params":[{"name":"q","value":"hello"}]})");
    apply(R"({"method":"POST","path":"/comment","query_params":[{"name":"comment","value":"a <script>x"}]})");

    const auto events = wait_for_posted("as", 2);
    EXPECT_EQ(outline(events), (std::vector<std::string>{"sqli q p-sqli", "xss comment p-xss"}));
    ASSERT_FALSE(events.empty());
    // Payloads are not allowed by the test configuration and the policy does not collect the full
    // URI; the session id is hashed, the query values stripped.
    EXPECT_EQ(events[0], nlohmann::json::parse(R"({"event_type":"as","dp":"sqli","m":"GET","param":"q",)"
                                               R"("uri":"/search?q=","remote_addr":"127.0.0.2","cnt":1,"sid":")" +
                                               std::string(kHashedSession) +
                                               R"(","pattern":"p-sqli","meta":{"h":[],"l":"query","num_headers":0,"summary":[]}})"))
        << events[0].dump();
}

TEST_F(AppFirewallExportsTest, ErrorAndDatabaseSensorDetectionsAreSentFromTheCall) {
    apply(R"({"method":"POST","path":"/login","sql_exceptions":[{"exception_name":"SQLException"}],
              "database_result_sizes":[100,5000]})");
    const auto events = wait_for_posted("as", 2);
    EXPECT_EQ(outline(events), (std::vector<std::string>{"exsql SQLException", "dbmaxrows"}));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].at("meta"), nlohmann::json::parse(R"({"rows":5000})"));
}

}  // namespace
}  // namespace zanthagent::testing
