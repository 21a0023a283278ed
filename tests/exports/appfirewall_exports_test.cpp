// The application-firewall export with a live agent: an appsensor policy and its patterns applied
// through update_policies, then requests through appfirewall_apply whose detections reach the
// loopback service as "as" events.
#include <map>
#include <optional>
#include <sstream>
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

// "dp param pattern" of each event, the parts it has.
std::vector<std::string> outline(const std::vector<nlohmann::json>& events) {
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

class AppFirewallExportsTest : public ServiceExportsTest {
protected:
    void SetUp() override {
        start(service_.http_url(), {{"send_events", true}, {"send_mode", "Demo"}});
        EXPECT_EQ(apply_policies(kPolicies)["enablements"]["appfirewall"], true);
    }

    void apply(std::string_view request) const { EXPECT_EQ(agent_call("appfirewall_apply", request), answered("{}")); }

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

// ---- tables of requests through appfirewall_apply ---------------------------------------------

// One agent per test with the policies given; every case is one appfirewall_apply call whose
// events are told apart by its full URI ("/c/<name>", which the events carry sanitised as "uri").
class AppFirewallTablesTest : public ServiceExportsTest {
protected:
    struct Case {
        std::string name;
        // The request document's members besides "full_uri"; "user_agent" is added unless given
        // (null leaves it out).
        std::string fields;
        // "dp param pattern" per event: those of the error and database sensors, which run during
        // the call, then those of the background inspection, each in their order.
        std::vector<std::string> expected;
    };
    using Events = std::map<std::string, std::vector<nlohmann::json>>;

    void start_with(std::string_view policies, nlohmann::json overrides = nlohmann::json::object()) {
        overrides["send_events"] = true;
        overrides["send_mode"] = "Demo";
        start(service_.http_url(), overrides);
        const auto answer = apply_policies(policies);
        EXPECT_EQ(answer["enablements"]["appfirewall"], true) << answer.dump();
    }

    static std::string uri_of(std::string_view name) { return "/c/" + std::string(name); }
    // The case an event (or a logged event) belongs to, from its sanitised URI.
    static std::string case_of(const nlohmann::json& event) {
        const std::string uri = event.value("uri", "");
        return uri.rfind("/c/", 0) == 0 ? uri.substr(3, uri.find('?') - 3) : uri;
    }

    void apply(const std::string& name, std::string_view fields) const {
        auto doc = nlohmann::json::parse(fields.empty() ? std::string_view("{}") : fields);
        doc["full_uri"] = uri_of(name);
        if (!doc.contains("user_agent")) doc["user_agent"] = "test-agent";
        const std::string text = doc.dump();
        EXPECT_EQ(agent_call("appfirewall_apply", text), answered("{}")) << name;
    }

    // Applies every case, then a last request whose cross-site scripting finding marks the end:
    // the background inspection takes the requests in order, so once that event is posted every
    // earlier one is. The "as" events posted, by case name.
    Events run(const std::vector<Case>& cases) {
        for (const auto& c : cases) apply(c.name, c.fields);
        apply("zz-end", R"({"query_params":[{"name":"q","value":"<script>alert(1)</script>"}]})");
        auto flush = Library::fn<AgentFn>("flush_events");
        EXPECT_EQ(call([&](uint8_t* b, uint64_t c) { return flush(agent_, b, c); }), answered("{}"));
        Events by_case;
        EXPECT_TRUE(eventually([&] {
            by_case.clear();
            for (auto& e : posted_of_type("as")) by_case[case_of(e)].push_back(std::move(e));
            return by_case.count("zz-end") != 0;
        }));
        return by_case;
    }

    // Compares each case's events with what it expects; no event may belong to no case.
    static void expect_outlines(const std::vector<Case>& cases, Events events) {
        for (const auto& c : cases) {
            // The two kinds race to the event queue; each keeps its own order.
            std::vector<nlohmann::json> ordered;
            for (bool at_call : {true, false}) {
                for (const auto& e : events[c.name]) {
                    const std::string dp = e.value("dp", "");
                    if ((dp == "exsql" || dp == "excsrf" || dp == "dbmaxrows") == at_call) ordered.push_back(e);
                }
            }
            EXPECT_EQ(outline(ordered), c.expected) << c.name << ": " << c.fields.substr(0, 300);
            events.erase(c.name);
        }
        events.erase("zz-end");
        for (const auto& [name, rest] : events) ADD_FAILURE() << "events of no case " << name << ": " << rest.size();
    }

    // The full payloads written to the payload log, by case name.
    std::map<std::string, std::vector<std::string>> logged_payloads() {
        log_ += take_log();
        std::map<std::string, std::vector<std::string>> out;
        std::istringstream lines(log_);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("PAYLOAD ", 0) != 0) continue;
            const auto event = nlohmann::json::parse(line.substr(line.find('|') + 1));
            out[case_of(event)].push_back(event.value("payload", ""));
        }
        return out;
    }
};

// Every sensor, ignore rules that name single routes, parameters, sensors and patterns, and
// exclusions of single paths and routes.
constexpr std::string_view kFirewallPolicies = R"({
  "regex":{"policy_id":"rx","version":1,"data":{"version":1,"patterns":[
    {"id":"p-xss","pattern":"<script"},
    {"id":"p-sqli","pattern":"union\\s+select"},
    {"id":"p-fpt","pattern":"\\.\\./"},
    {"id":"p-xxe","pattern":"<!ENTITY"},
    {"id":"p-xxe-sys","pattern":"SYSTEM"},
    {"id":"p-trusted","pattern":"^trusted:"}]}},
  "appsensor":{"policy_id":"as","version":1,"data":{
    "options":{"payloads":{"send_payloads":true,"log_payloads":true}},
    "sensors":{
      "ignore_rules":[
        {"destinations":{"routes":["skip-all"]}},
        {"locations":{"query":["token"],"header":["x-skip-*"]}},
        {"destinations":{"routes":["no-xss"]},"sensors":{"xss":["*"]}},
        {"destinations":{"routes":["no-li"]},"sensors":{"sqli":["zq-sqli-li"]}},
        {"destinations":{"routes":["quiet"]},"sensors":{"resp_codes":["s404"],"ua":true,"req_size":{"ignored":true},
                                                        "errors":{"sql":false,"csrf":true},"database":{"ignored":true}}},
        {"destinations":{"routes":["trusted"]},"safe_patterns":["p-trusted"]}],
      "xss":{"dynamic_patterns":["zq-xss-li","p-xss"]},
      "sqli":{"dynamic_patterns":["zq-sqli-li","p-sqli"]},
      "fpt":{"dynamic_patterns":["p-fpt"],"exclude_url_paths":[{"method":"GET","path":"/files/*"}]},
      "xxe":{"dynamic_patterns":["p-xxe","p-xxe-sys"]},
      "resp_codes":{"series_400_enabled":true,"series_500_enabled":true,
                    "exclude_url_paths":[{"method":"*","path":"/static/*"}]},
      "ua":{"empty_enabled":true,"exclude_routes":["bot*"]},
      "req_size":{"limit":1},
      "resp_size":{"limit":2},
      "errors":{"sql_exception_enabled":true,"csrf_exception_enabled":true,"exclude_routes":["legacy-sql"]},
      "database":{"large_result":{"limit":100}}}}}})";

const nlohmann::json kOpenApplication = {
    {"allow_payloads", true}, {"allow_log_payloads", true}, {"enable_json_body_inspection", true}};

constexpr std::string_view kXss = R"(<script>alert(1)</script>)";
constexpr std::string_view kSqli = R"(1' OR '1'='1)";

// A request member holding one (name, value) pair list.
std::string pairs(std::string_view member, std::vector<std::pair<std::string, std::string>> list) {
    nlohmann::json array = nlohmann::json::array();
    for (auto& [name, value] : list) array.push_back({{"name", name}, {"value", value}});
    return "\"" + std::string(member) + "\":" + array.dump();
}

std::string fields(std::initializer_list<std::string> members) {
    std::string s = "{";
    for (const auto& m : members) s += (s.size() > 1 ? "," : "") + m;
    return s + "}";
}

TEST_F(AppFirewallTablesTest, FindingsOfEverySensorArePostedInTheFixedOrder) {
    start_with(kFirewallPolicies, kOpenApplication);
    const std::string xss(kXss), sqli(kSqli);
    // 15000 bytes of plain values and the 8-byte content type leave 4992 bytes of the XML body to
    // inspect: an entity before the cut is found, one after it is not.
    auto cut_body = [](std::size_t at, std::string_view what) {
        std::string body(8000, 'b');
        body.replace(at, what.size(), what);
        return fields({pairs("query_params", {{"a", std::string(15000, 'a')}}),
                       pairs("headers", {{"Content-Type", "text/xml"}}), "\"request_body\":\"" + body + "\""});
    };
    std::vector<Case> cases = {
        {"sqli", fields({pairs("query_params", {{"q", sqli}, {"page", "2"}})}), {"sqli q zq-sqli-li"}},
        {"xss-everywhere",
         fields({pairs("post_params", {{"comment", xss}}), pairs("headers", {{"X-Note", "<img src=x onerror=alert(1)>"}}),
                 pairs("cookies", {{"pref", "<svg onload=alert(1)>"}}), pairs("path_params", {{"id", xss}})}),
         {"xss comment zq-xss-li", "xss X-Note zq-xss-li", "xss pref zq-xss-li", "xss id zq-xss-li"}},
        {"json-leaf",
         fields({pairs("post_params", {{"prefs", R"({"theme":"dark","b":{"path":"../../etc/passwd"},"a":["ok"]})"}})}),
         {"fpt prefs.b.path p-fpt"}},
        {"json-body",
         fields({pairs("headers", {{"Content-Type", "application/json; charset=utf-8"}}),
                 R"("request_body":"{\"user\":{\"name\":\"x\",\"bio\":\"<script>alert(1)</script>\"}}")"}),
         {"xss user.bio zq-xss-li"}},
        {"fixed-order",
         fields({R"("user_agent":null,"status_code":404,"request_bytes_length":5000,"response_bytes_length":5000)",
                 pairs("query_params", {{"s", sqli}}), pairs("post_params", {{"comment", xss}}),
                 pairs("headers", {{"Content-Type", "text/xml"}, {"X-Path", "../../etc/passwd"}}),
                 R"("request_body":"<!DOCTYPE d [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>")"}),
         {"sqli s zq-sqli-li", "xss comment zq-xss-li", "fpt X-Path p-fpt", "s404", "uaempty", "reqsz", "rspsz",
          "xxe body p-xxe", "xxe body p-xxe-sys"}},
        {"ua-missing", R"({"user_agent":null})", {"uaempty"}},
        {"ua-blank", R"({"user_agent":" \t "})", {"uaempty"}},
        {"request-over", R"({"request_bytes_length":1025})", {"reqsz"}},
        {"request-at-limit", R"({"request_bytes_length":1024,"response_bytes_length":2048})", {}},
        {"response-over", R"({"response_bytes_length":2049})", {"rspsz"}},
        {"xxe-cut", cut_body(100, "<!ENTITY"), {"xxe body p-xxe"}},
        {"xxe-beyond-cut", cut_body(6000, "<!ENTITY"), {}},
        {"exceptions",
         R"({"sql_exceptions":[{"exception_name":"SQLException","exception_payload":"near 'x'"},
             {"exception_name":"SQLSyntaxErrorException"}],"csrf_exception":{"exception_name":"InvalidCsrfTokenException"}})",
         {"exsql SQLException", "exsql SQLSyntaxErrorException", "excsrf InvalidCsrfTokenException"}},
        {"database", R"({"database_result_sizes":[100,101,5000]})", {"dbmaxrows", "dbmaxrows"}},
    };
    const std::pair<std::uint32_t, std::string_view> codes[] = {
        {401, "s401"}, {403, "s403"}, {404, "s404"}, {418, "s4xx"}, {498, "s4xx"}, {499, ""},
        {500, "s500"}, {503, "s5xx"}, {598, "s5xx"}, {599, ""},     {200, ""}};
    for (const auto& [code, dp] : codes) {
        cases.push_back({"code-" + std::to_string(code), R"({"status_code":)" + std::to_string(code) + "}",
                         dp.empty() ? std::vector<std::string>{} : std::vector<std::string>{std::string(dp)}});
    }
    auto events = run(cases);
    expect_outlines(cases, events);

    // What the meta blocks carry: the location and the request's headers, the response code, the
    // size, the database rows.
    ASSERT_EQ(events["xss-everywhere"].size(), 4u);
    EXPECT_EQ(events["xss-everywhere"][1]["meta"],
              nlohmann::json::parse(R"({"l":"header","h":[],"num_headers":1,"summary":[{"n":"X-Note","s":28}]})"));
    EXPECT_EQ(events["xss-everywhere"][3]["meta"]["l"], "uri");
    ASSERT_EQ(events["code-418"].size(), 1u);
    EXPECT_EQ(events["code-418"][0]["meta"]["code"], 418);
    ASSERT_EQ(events["request-over"].size(), 1u);
    EXPECT_EQ(events["request-over"][0]["meta"]["sz"], 1025);
    ASSERT_EQ(events["database"].size(), 2u);
    EXPECT_EQ(events["database"][0]["meta"], nlohmann::json::parse(R"({"rows":101})"));
    EXPECT_EQ(events["database"][1]["meta"], nlohmann::json::parse(R"({"rows":5000})"));
    // The exception's payload is sent; the cut XML body is what was inspected and logged.
    ASSERT_EQ(events["exceptions"].size(), 3u);
    EXPECT_EQ(events["exceptions"][0]["payload"], "near 'x'");
    EXPECT_FALSE(events["exceptions"][1].contains("payload"));
    const auto logged = logged_payloads();
    ASSERT_EQ(logged.count("xxe-cut"), 1u);
    ASSERT_EQ(logged.at("xxe-cut").size(), 1u);
    EXPECT_EQ(logged.at("xxe-cut")[0].size(), 4992u);
}

TEST_F(AppFirewallTablesTest, IgnoreRulesAndExclusionsSuppressExactlyWhatTheyName) {
    start_with(kFirewallPolicies, kOpenApplication);
    const std::string xss(kXss), sqli(kSqli);
    auto route = [](std::string_view id) { return "\"route_id\":\"" + std::string(id) + "\""; };
    const std::string all_sensors = R"("user_agent":null,"status_code":404,"request_bytes_length":5000,)"
                                    R"("sql_exceptions":[{"exception_name":"E"}],"csrf_exception":{"exception_name":"C"},)"
                                    R"("database_result_sizes":[5000])";
    const std::vector<Case> cases = {
        // A request rule skips the whole inspection, the error and database sensors included.
        {"skip-all", fields({route("skip-all"), all_sensors, pairs("query_params", {{"q", sqli}})}), {}},
        // A parameter rule names locations and names: the same name elsewhere is still inspected.
        {"skip-parameter",
         fields({pairs("query_params", {{"token", xss}, {"q", xss}}), pairs("post_params", {{"token", xss}}),
                 pairs("headers", {{"X-Skip-Me", xss}, {"X-Other", xss}})}),
         {"xss q zq-xss-li", "xss token zq-xss-li", "xss X-Other zq-xss-li"}},
        {"no-xss", fields({route("no-xss"), pairs("query_params", {{"a", xss}, {"b", sqli}})}), {"sqli b zq-sqli-li"}},
        {"no-libinjection-sqli",
         fields({route("no-li"), pairs("query_params", {{"s", "1 union select password from users"}})}),
         {"sqli s p-sqli"}},
        {"quiet", fields({route("quiet"), all_sensors}), {"exsql E"}},
        {"quiet-500", fields({route("quiet"), R"("status_code":500)"}), {"s500"}},
        {"trusted", fields({route("trusted"), pairs("query_params", {{"q", "trusted:" + xss}, {"r", xss}})}),
         {"xss r zq-xss-li"}},
        {"untrusted", fields({pairs("query_params", {{"q", "trusted:" + xss}})}), {"xss q zq-xss-li"}},
        {"files-get", fields({R"("method":"GET","path":"/files/a")", pairs("query_params", {{"f", "../../etc/passwd"}})}),
         {}},
        {"files-post", fields({R"("method":"POST","path":"/files/a")", pairs("query_params", {{"f", "../../etc/passwd"}})}),
         {"fpt f p-fpt"}},
        {"static-404", R"({"path":"/static/x.png","status_code":404})", {}},
        {"bot", fields({route("bot-42"), R"("user_agent":null)"}), {}},
        // The errors settings' route exclusion silences both exception kinds, nothing else.
        {"legacy-sql", fields({route("legacy-sql"), all_sensors}), {"dbmaxrows", "s404", "uaempty", "reqsz"}},
    };
    expect_outlines(cases, run(cases));
}

TEST_F(AppFirewallTablesTest, LegacyExclusionsApplyWithoutIgnoreRules) {
    start_with(R"({
      "regex":{"policy_id":"rx","version":1,"data":{"version":1,"patterns":[{"id":"p-fpt","pattern":"\\.\\./"}]}},
      "appsensor":{"policy_id":"as","version":1,"data":{"sensors":{
        "xss":{"dynamic_patterns":["zq-xss-li"],"exclude_headers":true,"exclusions":{"ref":["form"],"nav":["*"],"hdr":["Header"]}},
        "sqli":{"dynamic_patterns":["zq-sqli-li"],"exclude_cookies":true,"exclude_routes":["reports"]},
        "fpt":{"dynamic_patterns":["p-fpt"],"exclude_forms":true}}}}})");
    const std::string xss(kXss), sqli(kSqli);
    const std::vector<Case> cases = {
        {"headers", fields({pairs("headers", {{"X-A", xss}}), pairs("query_params", {{"q", xss}})}), {"xss q zq-xss-li"}},
        // "form" covers query and form values, "*" every location; "Header" is no location name.
        {"by-name",
         fields({pairs("query_params", {{"ref", xss}, {"nav", xss}, {"hdr", xss}}), pairs("post_params", {{"ref", xss}}),
                 pairs("cookies", {{"ref", xss}, {"nav", xss}})}),
         {"xss hdr zq-xss-li", "xss ref zq-xss-li"}},
        {"cookies", fields({pairs("query_params", {{"s", sqli}}), pairs("cookies", {{"c", sqli}})}), {"sqli s zq-sqli-li"}},
        {"reports", fields({R"("route_id":"reports")", pairs("query_params", {{"s", sqli}})}), {}},
        {"forms",
         fields({pairs("query_params", {{"p", "../../x"}}), pairs("post_params", {{"p", "../../x"}}),
                 pairs("headers", {{"h", "../../x"}})}),
         {"fpt h p-fpt"}},
    };
    expect_outlines(cases, run(cases));
}

// A payload in a failure message: its length and both ends.
std::string shown(const std::optional<std::string>& payload) {
    if (!payload) return "nothing";
    if (payload->size() <= 40) return "\"" + *payload + "\"";
    return std::to_string(payload->size()) + " bytes \"" + payload->substr(0, 16) + "..." +
           payload->substr(payload->size() - 16) + "\"";
}

// Payloads sent with the events and full payloads written to the payload log, as the policy's
// lists allow, cut to their limits.
TEST_F(AppFirewallTablesTest, PayloadsAreSentLoggedCutOrWithheldByTheLists) {
    start_with(R"({
      "regex":{"policy_id":"rx","version":1,"data":{"version":1,"patterns":[{"id":"p-xss","pattern":"<script"},
                                                                              {"id":"p-xxe","pattern":"<!ENTITY"}]}},
      "appsensor":{"policy_id":"as","version":1,"data":{
        "options":{"payloads":{"send_payloads":true,"log_payloads":true,
          "send_whitelist":{"q":["query"],"comment":["form"],"password":["*"],"body":["form"]},
          "send_blacklist":{"password":["*"]},
          "log_blacklist":{"comment":["*"]}}},
        "sensors":{"xss":{"dynamic_patterns":["p-xss"]},"xxe":{"dynamic_patterns":["p-xxe"]},
                   "errors":{"sql_exception_enabled":true,"csrf_exception_enabled":false}}}}})",
               kOpenApplication);
    const std::string xss = "a <script>";
    // A match in the middle of a long value is sent with what surrounds it; a value beyond 100000
    // characters is logged cut, and a match beyond the cut is sent with the cut's last characters.
    const std::string window = std::string(3000, 'a') + "<script>" + std::string(1992, 'b');
    const std::string huge = std::string(100, 'a') + "<script>" + std::string(149892, 'b');
    const std::string late = std::string(120000, 'a') + "<script>" + std::string(29992, 'b');
    const std::string exception(3000, 'e');
    struct Expect {
        std::string name;
        std::string fields;
        std::optional<std::string> sent, logged;
    };
    const std::vector<Expect> expected = {
        {"sent", fields({pairs("query_params", {{"q", xss}})}), xss, xss},
        {"name-case", fields({pairs("query_params", {{"Q", xss}})}), xss, xss},
        {"other-location", fields({pairs("post_params", {{"q", xss}})}), std::nullopt, xss},
        {"not-listed", fields({pairs("query_params", {{"x", xss}})}), std::nullopt, xss},
        {"blacklisted", fields({pairs("query_params", {{"password", xss}})}), std::nullopt, xss},
        {"not-logged", fields({pairs("post_params", {{"comment", xss}})}), xss, std::nullopt},
        {"xml-body", fields({pairs("headers", {{"content-type", "application/xml"}}), R"("request_body":"<!ENTITY x>")"}),
         "<!ENTITY x>", "<!ENTITY x>"},
        {"window", fields({pairs("query_params", {{"q", window}})}), window.substr(1980, 2048), window},
        {"huge", fields({pairs("query_params", {{"q", huge}})}), huge.substr(0, 2048), huge.substr(0, 100000)},
        {"late", fields({pairs("query_params", {{"q", late}})}), late.substr(100000 - 1024, 1024), late.substr(0, 100000)},
        {"exception", R"({"sql_exceptions":[{"exception_name":"E","exception_payload":")" + exception + "\"}]}",
         exception.substr(0, 2048), exception},
    };
    std::vector<Case> cases;
    for (const auto& e : expected) cases.push_back({e.name, e.fields, {}});
    auto events = run(cases);
    const auto logged = logged_payloads();
    for (const auto& e : expected) {
        ASSERT_EQ(events[e.name].size(), 1u) << e.name;
        const auto& event = events[e.name][0];
        const auto sent = event.contains("payload") ? std::optional(event["payload"].get<std::string>()) : std::nullopt;
        EXPECT_TRUE(sent == e.sent) << e.name << ": sent " << shown(sent) << ", expected " << shown(e.sent);
        const auto log = logged.find(e.name);
        const auto full = log == logged.end() ? std::nullopt : std::optional(log->second.at(0));
        EXPECT_TRUE(full == e.logged) << e.name << ": logged " << shown(full) << ", expected " << shown(e.logged);
        EXPECT_FALSE(event.contains("full_payload")) << e.name;
    }
}

}  // namespace
}  // namespace zanthagent::testing
