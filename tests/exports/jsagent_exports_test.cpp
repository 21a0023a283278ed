// The script-tag export with a live agent: "jsagentinjection" policies applied through
// update_policies, then get_js_agent_script_tag through the C entry point.
#include <optional>
#include <string>
#include <string_view>

#include "service_fixture.h"

namespace zanthagent::testing {
namespace {

// Compared as a whole string, so attribute order and spacing count. The two URLs come from SetUp
// and "k1" from the applied policy; "app-1" is set by neither, so it rests on the fixture's own
// configuration.
constexpr std::string_view kTag =
    R"(<script src="https://cdn.example/agent.js" zanthappid="app-1" zanthapikey="k1" )"
    R"(zanthbaseurl="https://api.example/v1"></script>)";

class JsAgentExportsTest : public ServiceExportsTest {
protected:
    void SetUp() override {
        start(service_.http_url(),
              {{"js_agent_url", "https://cdn.example/agent.js"}, {"js_agent_api_url", "https://api.example/v1"}});
    }

    // The tag answered for a request, none when the answer is an empty object.
    std::optional<std::string> tag(std::string_view request) const {
        const Answer a = agent_call("get_js_agent_script_tag", request);
        EXPECT_GT(a.result, 0) << a;
        // ASSERT macros need a function returning void, so the check above only records the
        // failure and this return keeps the parser away from a failed call's text.
        if (a.result <= 0) return std::nullopt;
        const auto answer = nlohmann::json::parse(a.text);
        EXPECT_FALSE(answer.contains("error")) << a.text;
        if (!answer.contains("script_tag")) {
            // No tag must mean exactly an empty object, so any other field in such an answer fails
            // the test.
            EXPECT_EQ(a.text, "{}");
            return std::nullopt;
        }
        return answer["script_tag"].get<std::string>();
    }

    // The JSON library quotes both values. dump throws on invalid UTF-8, so the "/ÜBER" row needs
    // this source kept in UTF-8.
    static std::string request(std::string_view method, std::string_view path) {
        return nlohmann::json{{"method", method}, {"path", path}}.dump();
    }
};

TEST_F(JsAgentExportsTest, ExclusionsDecideWhichPagesGetTheTag) {
    EXPECT_EQ(tag(request("GET", "/")), std::nullopt) << "no policy yet";

    // An entry excludes a page when both its method and its path condition hold, and one such
    // entry is enough. POST /Login meets the first; GET /login misses its method and meets no
    // other, so it keeps the tag.
    const auto applied = apply_policies(R"({"jsagentinjection":{"policy_id":"js","version":1,"enabled":true,
      "api_key":"k1","excludes":[
        {"method":"POST","exact":"/Login"},
        {"starts_with":"/admin"},
        {"starts_with":"*"},
        {"regex":"/api/.*"},
        {"method":"*","exact":"/Über"},
        {"method":"PUT"}]}})");
    EXPECT_EQ(applied["enablements"]["jsagentinjection"], true);

    // The rows only ask, so their order is free. "/administer" is excluded because a prefix need
    // not end at a path segment, and "/API/X" because the pattern ignores case too.
    const struct {
        std::string_view method;
        std::string_view path;
        bool tagged;
    } rows[] = {
        {"GET", "/", true},
        {"POST", "/Login", false},
        {"post", "/LOGIN", false},
        {"GET", "/login", true},
        {"GET", "/ADMIN/users", false},
        {"GET", "/administer", false},
        {"GET", "*x", false},
        {"GET", "/b", true},  // "*" is no wildcard in a prefix
        {"GET", "/api/x", false},
        {"GET", "/API/X", false},
        {"GET", "/v1/api/x", true},  // the pattern must match the whole path
        {"GET", "/ÜBER", false},     // capitals beyond ASCII meet the entry's Unicode lower case
        {"PUT", "/", true},          // a method alone excludes nothing
    };
    for (const auto& row : rows) {
        const auto got = tag(request(row.method, row.path));
        if (row.tagged) {
            EXPECT_EQ(got, std::optional<std::string>(kTag)) << row.method << " " << row.path;
        } else {
            EXPECT_EQ(got, std::nullopt) << row.method << " " << row.path;
        }
    }
    // The positional form of the request.
    EXPECT_EQ(tag(R"(["GET","/"])"), std::optional<std::string>(kTag));
}

TEST_F(JsAgentExportsTest, PoliciesThatGiveNoTag) {
    // The rows run in order on one agent, each replacing the policy before it. The third and
    // fourth hold the same policy and differ in the request: "*" as an exact path covers every
    // page, but only for GET, so POST still gets the tag.
    const struct {
        std::string_view policy;
        bool enablement;
        std::string_view method;
        std::optional<std::string_view> tag;
    } rows[] = {
        {R"({"policy_id":"js","version":1,"enabled":true})", true, "GET", std::nullopt},
        {R"({"policy_id":"js","version":2,"enabled":false,"api_key":"k1"})", false, "GET", std::nullopt},
        {R"({"policy_id":"js","version":3,"enabled":true,"api_key":"k1","excludes":[{"method":"get","exact":"*"}]})",
         true, "GET", std::nullopt},
        {R"({"policy_id":"js","version":3,"enabled":true,"api_key":"k1","excludes":[{"method":"get","exact":"*"}]})",
         true, "POST", kTag},
        {R"(["js",4,true,"k1",[]])", true, "GET", kTag},
    };
    for (const auto& row : rows) {
        const auto applied = apply_policies(R"({"jsagentinjection":)" + std::string(row.policy) + "}");
        // The enablement follows the policy's enabled flag, not whether a tag can be built: the
        // first row has no api_key and reports true, yet gives no tag.
        EXPECT_EQ(applied["enablements"]["jsagentinjection"], row.enablement) << row.policy;
        const auto got = tag(request(row.method, "/page"));
        EXPECT_EQ(got, row.tag ? std::optional<std::string>(*row.tag) : std::nullopt) << row.policy;
    }
}

TEST_F(JsAgentExportsTest, APolicyThatFailsToDecodeKeepsTheTag) {
    apply_policies(R"({"jsagentinjection":{"policy_id":"js","version":1,"enabled":true,"api_key":"k1"}})");
    // The second policy carries the key "k2", so a tag that still shows "k1" proves the first
    // policy stayed whole. Its pattern "(" is an unclosed group.
    const Answer a = agent_call("update_policies",
                                R"({"jsagentinjection":{"policy_id":"js","version":2,"enabled":true,"api_key":"k2",
                                    "excludes":[{"regex":"("}]}})");
    ASSERT_GT(a.result, 0) << a;
    EXPECT_TRUE(logged("Failed to decode jsagentinjection policy: failed to create regex from: ("));
    EXPECT_EQ(tag(request("GET", "/")), std::optional<std::string>(kTag));
}

// Whatever the configuration or the policy holds, the tag stays one element with four attributes.
class JsAgentEscapingTest : public ServiceExportsTest {};

TEST_F(JsAgentEscapingTest, ValuesCannotLeaveTheirAttributes) {
    start(service_.http_url(), {{"js_agent_url", R"(https://cdn.example/a.js?x=1&y="2")"},
                                {"js_agent_api_url", "https://api.example/'v1'"},
                                {"app_id", "app<1>"}});
    // The backslash belongs to JSON. The key itself has a bare quote followed by ">", which would
    // end the attribute and the element if copied as it is.
    apply_policies(R"({"jsagentinjection":{"policy_id":"js","version":1,"enabled":true,
                       "api_key":"k\"><script>alert(1)</script>"}})");
    const Answer a = agent_call("get_js_agent_script_tag", R"({"method":"GET","path":"/"})");
    ASSERT_GT(a.result, 0) << a;
    // Parsing removes the JSON escapes first, so what is compared is the HTML escaping alone:
    // y="2" becomes y=&quot;2&quot; and 'v1' becomes &#39;v1&#39;.
    EXPECT_EQ(nlohmann::json::parse(a.text)["script_tag"],
              R"(<script src="https://cdn.example/a.js?x=1&amp;y=&quot;2&quot;" zanthappid="app&lt;1&gt;" )"
              R"(zanthapikey="k&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;" )"
              R"(zanthbaseurl="https://api.example/&#39;v1&#39;"></script>)");
}

}  // namespace
}  // namespace zanthagent::testing
