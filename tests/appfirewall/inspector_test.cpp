// Inspection of queued requests: the fixed order of detections, the budgets, JSON and XML bodies,
// the non-pattern sensors, ignore rules and exclusions, and policy compilation.
#include <gtest/gtest.h>

#include "inspector_fixture.h"
#include "json/read.h"

namespace zanthagent::appfirewall {
namespace {

using testing::Firewall;
using testing::policy;
using testing::sensors;
using testing::summary;
using Summary = std::vector<std::string>;

// Request values come first (query, form, header, path parameters), then the status code, user
// agent, request size and response size, and the XML body last. The cookie value fits p-cmdi but
// no detection is expected for it.
TEST(Inspector, DetectionsComeInTheFixedOrder) {
    Firewall fw(policy(sensors()));
    auto d = fw.inspect(R"({"method":"POST","path":"/p","status_code":404,
      "request_bytes_length":10241,"response_bytes_length":20481,
      "query_params":[{"name":"q","value":"1 union select password from users"},{"name":"plain","value":"hello"}],
      "post_params":[{"name":"comment","value":"<script>alert(1)</script>"}],
      "headers":[{"name":"Content-Type","value":"application/xml"},{"name":"x-data","value":"{\"b\":\"../etc\",\"a\":[\"x\",\"http://e\"]}"}],
      "cookies":[{"name":"c","value":"; cat /etc/passwd"}],
      "path_params":[{"name":"id","value":"x%00"}],
      "request_body":"<!DOCTYPE d [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"})");
    // Within the JSON header value the array under a is walked before b, although b is written
    // first, and the array index becomes part of the name: x-data.a.1. The body is reported once
    // for each xxe pattern that fits, while sqli and xss name just the first fitting pattern.
    EXPECT_EQ(summary(d), (Summary{"sqli q zq-sqli-li", "xss comment zq-xss-li", "retr x-data.a.1 p-retr",
                                   "fpt x-data.b p-fpt", "null id p-null", "s404", "uaempty", "reqsz", "rspsz",
                                   "xxe body p-xxe", "xxe body p-xxe-system"}));
}

TEST(Inspector, DetectionDocument) {
    Firewall fw(policy(sensors()));
    auto d = fw.inspect(R"({"method":"GET","path":"/s","full_uri":"http://h/s?q=secret","remote_address":"1.2.3.4",
      "session_id":"s1","user_id":"u1","route_id":"r1","user_agent":"ua",
      "query_params":[{"name":"q","value":"a <script>x"}],
      "headers":[{"name":"Host","value":"h"},{"name":"X-Custom","value":"abc"}]})");
    ASSERT_EQ(d.size(), 1u);
    // Of the two headers, Host appears with its value and X-Custom only with its length, 3;
    // num_headers counts both. The uri loses the value after q= while full_uri keeps it.
    EXPECT_EQ(json::to_string(d[0]),
              R"({"detection_point":"xss","method":"GET","parameter":"q","uri":"http://h/s?q=","full_uri":"http://h/s?q=secret",)"
              R"("remote_address":"1.2.3.4","route_id":"r1","session_id":"s1","user_id":"u1","pattern":"zq-xss-li",)"
              R"("meta":{"l":"query","h":[{"n":"Host","v":"h"}],"num_headers":2,"summary":[{"n":"X-Custom","s":3}]},)"
              R"("payload":"a <script>x","full_payload":"a <script>x"})");
    // Sizes carry sz, response codes carry code; both without parameter or payload.
    auto sized = fw.inspect(R"({"user_agent":"u","status_code":500,"request_bytes_length":20000})");
    // The code comes before the size, as in the fixed order. A request without method or path
    // simply lacks those keys.
    ASSERT_EQ(sized.size(), 2u);
    EXPECT_EQ(json::to_string(sized[0]), R"({"detection_point":"s500","meta":{"code":500,"h":[],"num_headers":0,"summary":[]}})");
    EXPECT_EQ(json::to_string(sized[1]), R"({"detection_point":"reqsz","meta":{"sz":20000,"h":[],"num_headers":0,"summary":[]}})");
}

TEST(Inspector, ResponseCodes) {
    // 401, 403, 404 and 500 have detection points of their own, and the rest of 400 to 498 and 501
    // to 598 falls into a series. The upper ends are exclusive, so 499 and 599 give nothing.
    struct Case {
        std::uint32_t code;
        std::string_view both, only_400;
    } cases[] = {{401, "s401", "s401"}, {403, "s403", "s403"}, {404, "s404", "s404"}, {400, "s4xx", "s4xx"},
                 {498, "s4xx", "s4xx"}, {499, "", ""},         {500, "s500", ""},       {501, "s5xx", ""},
                 {598, "s5xx", ""},     {599, "", ""},         {302, "", ""}};
    Firewall both(policy(sensors()));
    Firewall only_400(policy(R"({"resp_codes":{"series_400_enabled":true}})"));
    for (const auto& c : cases) {
        const std::string request = R"({"user_agent":"x","status_code":)" + std::to_string(c.code) + "}";
        auto expect = [](std::string_view code) { return code.empty() ? Summary{} : Summary{std::string(code)}; };
        EXPECT_EQ(summary(both.inspect(request)), expect(c.both)) << c.code;
        EXPECT_EQ(summary(only_400.inspect(request)), expect(c.only_400)) << c.code;
    }
}

TEST(Inspector, UserAgentAndSizes) {
    Firewall fw(policy(sensors()));
    // Blank counts as empty: ASCII spaces, the Unicode space U+2003 and a missing user agent give
    // the same detection.
    EXPECT_EQ(summary(fw.inspect(R"({"user_agent":"   "})")), Summary{"uaempty"});
    EXPECT_EQ(summary(fw.inspect(R"({"user_agent":"\u2003"})")), Summary{"uaempty"});
    EXPECT_EQ(summary(fw.inspect(R"({})")), Summary{"uaempty"});
    // Exactly 10 and 20 units of 1024 bytes are within the limits; one byte more exceeds them.
    EXPECT_EQ(summary(fw.inspect(R"({"user_agent":"a","request_bytes_length":10240,"response_bytes_length":20480})")),
              Summary{});
    EXPECT_EQ(summary(fw.inspect(R"({"user_agent":"a","request_bytes_length":10241,"response_bytes_length":20481})")),
              (Summary{"reqsz", "rspsz"}));
}

TEST(Inspector, PlainValuesShareOneBudget) {
    Firewall fw(policy(sensors()));
    const std::string big(25000, 'a');
    // The first value is inspected whole (the counter was 0); later plain values are skipped, but a
    // JSON value has a budget of its own.
    auto d = fw.inspect(R"({"user_agent":"u","query_params":[{"name":"big","value":")" + big +
                        R"( <script>"}],"headers":[{"name":"h","value":"<script>"},{"name":"j","value":"{\"k\":\"<script>\"}"}]})");
    // The plain header h also holds a script tag, but by then the count is past the limit, so it
    // is missing; j.k is found because JSON leaves are counted apart.
    EXPECT_EQ(summary(d), (Summary{"xss big zq-xss-li", "xss j.k zq-xss-li"}));
    // Exactly 20000 bytes counted: the next value is still inspected, an XML body is not.
    const std::string exact(20000, 'a');
    auto e = fw.inspect(R"({"user_agent":"u","query_params":[{"name":"a","value":")" + exact +
                        R"("},{"name":"b","value":"<script>"}],"headers":[{"name":"content-type","value":"text/xml"}],)"
                        R"("request_body":"<!ENTITY"})");
    // A plain value is skipped only once the count is above 20000, whereas the body gets what is
    // left, which is nothing.
    EXPECT_EQ(summary(e), (Summary{"xss b zq-xss-li"}));
}

TEST(Inspector, XmlBodyIsCutToWhatIsLeftOfTheBudget) {
    Firewall fw(policy(sensors()));
    const std::string counted(15000, 'a');
    // Overwrites 8 bytes at the given position, so the body stays 8000 bytes long and only the
    // place of the marker changes.
    auto request = [&](std::size_t at) {
        std::string body(8000, 'b');
        body.replace(at, 8, "<!ENTITY");
        return R"({"user_agent":"u","query_params":[{"name":"a","value":")" + counted +
               R"("}],"headers":[{"name":"Content-Type","value":"Application/XML; charset=utf-8"}],"request_body":")" + body +
               R"("})";
    };
    auto found = fw.inspect(request(100));
    ASSERT_EQ(summary(found), Summary{"xxe body p-xxe"});
    // 15000 bytes of the query value and 30 of the content type were counted before the body.
    EXPECT_EQ(found[0].full_payload->size(), 4970u);
    // Position 6000 lies behind the 4970 bytes that are kept, so the marker is cut away before
    // matching.
    EXPECT_EQ(summary(fw.inspect(request(6000))), Summary{});
    // The cut never splits a character.
    // 15008 bytes counted ("text/xml" included): 4992 are left, and byte 4992 is inside a character.
    std::string body = "<!ENTITY";
    while (body.size() < 4991) body += 'b';
    body += "\xc3\xa9";  // bytes 4991 and 4992
    auto split = fw.inspect(R"({"user_agent":"u","query_params":[{"name":"a","value":")" + counted +
                            R"("}],"headers":[{"name":"content-type","value":"text/xml"}],"request_body":")" + body + R"("})");
    ASSERT_EQ(split.size(), 1u);
    // Keeping 4992 bytes would leave half of the two-byte character, so the cut moves back to
    // 4991.
    EXPECT_EQ(split[0].full_payload->size(), 4991u);
}

TEST(Inspector, JsonValuesAreWalkedLeafByLeaf) {
    // The rule names a leaf by its full path, with form values counted as body.
    Firewall fw(policy(sensors(R"("ignore_rules":[{"locations":{"body":["p.user.name"]}}])")));
    auto d = fw.inspect(R"({"user_agent":"u","post_params":[
      {"name":"p","value":"{\"user\":{\"name\":\"<script>\",\"zip\":\"../x\"},\"a\":[\"<script>\"]}"},
      {"name":"bad","value":"{not json <script>"}]})");
    // Members in byte order of their names; the rule skips one leaf only; malformed JSON is text.
    EXPECT_EQ(summary(d), (Summary{"xss p.a.0 zq-xss-li", "fpt p.user.zip p-fpt", "xss bad zq-xss-li"}));
    // A rule that names the parameter itself covers the leaves below it, so p.k is not reported.
    Firewall whole(policy(sensors(R"("ignore_rules":[{"locations":{"body":["p"]}}])")));
    EXPECT_EQ(summary(whole.inspect(R"({"user_agent":"u","post_params":[{"name":"p","value":"{\"k\":\"<script>\"}"}]})")),
              Summary{});
}

TEST(Inspector, EveryValueOfARepeatedMemberNameIsInspected) {
    Firewall fw(policy(sensors()), true);
    // Ends at the key request_body, so that each row appends its own quoted JSON text.
    const std::string json_body = R"("headers":[{"name":"content-type","value":"application/json"}],"request_body":)";
    // A reader that kept only the last value of a name would lose a finding: in the first row the
    // second a is plain text, in the fourth the second o would replace a whole object. Names of
    // body leaves have no prefix, since the body has no parameter name.
    const std::pair<std::string, Summary> rows[] = {
        {R"({"user_agent":"u","query_params":[{"name":"p","value":"{\"a\":\"<script>\",\"a\":\"x\"}"}]})",
         {"xss p.a zq-xss-li"}},
        {R"({"user_agent":"u",)" + json_body + R"("{\"q\":\"<script>\",\"q\":\"ok\"}"})", {"xss q zq-xss-li"}},
        // Members by name; the values of one name in document order.
        {R"({"user_agent":"u",)" + json_body + R"("{\"b\":\"../\",\"a\":\"x\",\"a\":\"<script>\",\"a\":\"../\"}"})",
         {"xss a zq-xss-li", "fpt a p-fpt", "fpt b p-fpt"}},
        {R"({"user_agent":"u",)" + json_body + R"("{\"o\":{\"k\":\"../\"},\"o\":{\"k\":\"<script>\"}}"})",
         {"fpt o.k p-fpt", "xss o.k zq-xss-li"}},
    };
    for (const auto& [request, expected] : rows) EXPECT_EQ(summary(fw.inspect(request)), expected) << request;
}

TEST(Inspector, PatternQueriesOfOneInspectionAreBoundedByItsBudget) {
    // "p-slow" backtracks past the retry limit on every "aaa...b" value; "<script" is found cheaply.
    Firewall fw(policy(R"({"xss":{"dynamic_patterns":["p-slow","p-xss"]}})"));
    // With one sensor and two patterns a value costs at most two queries, p-slow and then p-xss.
    // The order is the slow values, the JSON leaf j.k, then x, whose script tag shows whether the
    // budget lasted.
    const auto request = [](int slow_values) {
        std::string params;
        // 64 letters a followed by b make the pattern fail only after trying many ways to split
        // the run.
        for (int i = 0; i < slow_values; ++i) params += R"({"name":"s","value":")" + std::string(64, 'a') + R"(b"},)";
        // Also slow leaves of a JSON value: the budget is the inspection's, not the value's.
        return R"({"query_params":[)" + params + R"({"name":"j","value":"{\"k\":\")" + std::string(64, 'a') +
               R"(b\"}"},{"name":"x","value":"<script>"}]})";
    };
    const struct {
        int slow_values;
        Summary detections;
        unsigned limit_hits;
        // Queries not run because the budget was spent, which happens when limit_hits reaches
        // kLimitHitsPerCall.
        unsigned skipped;
    } rows[] = {
        // Each slow value: "p-slow" at the limit, then "p-xss" finds nothing.
        {2, {"xss x p-xss"}, 3, 0},
        // The budget is spent on the JSON leaf: its "p-xss" query and both of "x" are skipped.
        {regex::kLimitHitsPerCall - 1, {}, regex::kLimitHitsPerCall, 3},
        // Spent on a slow value: its "p-xss" query, then two each of the next value, the leaf and "x".
        {regex::kLimitHitsPerCall + 1, {}, regex::kLimitHitsPerCall, 1 + 2 + 2 + 2},
    };
    for (const auto& row : rows) {
        regex::MatchBudget budget;
        // A spent budget makes detections disappear without an error; limit_hits and skipped are
        // what reveals it.
        EXPECT_EQ(summary(fw.inspect(request(row.slow_values), &budget)), row.detections) << row.slow_values;
        EXPECT_EQ(budget.limit_hits(), row.limit_hits) << row.slow_values;
        EXPECT_EQ(budget.skipped(), row.skipped) << row.slow_values;
    }
}

TEST(Inspector, JsonBody) {
    const std::string request = R"({"user_agent":"u","headers":[{"name":"content-type","value":"Application/JSON; charset=utf-8"}],
      "request_body":"[{\"n\":\"<script>\"},{\"n\":\"ok\"}]"})";
    Firewall on(policy(sensors()), true);
    auto d = on.inspect(request);
    // The body is an array, so the leaf name starts with its index: 0.n.
    ASSERT_EQ(summary(d), Summary{"xss 0.n zq-xss-li"});
    EXPECT_EQ(d[0].meta->l, "body");
    EXPECT_EQ(d[0].payload, "<script>");
    // The second constructor argument turns JSON body inspection off, and the same request then
    // gives nothing.
    Firewall off(policy(sensors()), false);
    EXPECT_EQ(summary(off.inspect(request)), Summary{});
    // A JSON body that does not read is one text without a name, so it carries no payloads.
    auto text = on.inspect(R"({"user_agent":"u","headers":[{"name":"content-type","value":"application/json"}],
      "request_body":"<script> not json"})");
    ASSERT_EQ(summary(text), Summary{"xss zq-xss-li"});
    EXPECT_FALSE(text[0].payload);
    EXPECT_FALSE(text[0].full_payload);
    // Other content types, or only the second content-type header naming JSON: no body inspection.
    EXPECT_EQ(summary(on.inspect(R"({"user_agent":"u","headers":[{"name":"content-type","value":"text/plain"},
      {"name":"content-type","value":"application/json"}],"request_body":"[\"<script>\"]"})")),
              Summary{});
}

TEST(Inspector, DeepJsonIsInspectedAsText) {
    Firewall fw(policy(sensors()));
    // 200 open brackets nest deeper than the inspector walks, so the value is matched as one text
    // and reported under q, not under a path of indexes.
    std::string deep(200, '[');
    // Two levels of escaping: the literal gives a backslash and a quote, which the request
    // document decodes to a plain quote.
    deep += "\\\"<script>\\\"";
    deep += std::string(200, ']');
    auto d = fw.inspect(R"({"user_agent":"u","query_params":[{"name":"q","value":")" + deep + R"("}]})");
    EXPECT_EQ(summary(d), Summary{"xss q zq-xss-li"});
}

TEST(Inspector, FixedAndLegacyExclusions) {
    const std::string request = R"({"user_agent":"u","method":"GET","path":"/x","route_id":"r1",
      "query_params":[{"name":"q","value":"http://a"},{"name":"skip","value":"../a"}],
      "post_params":[{"name":"f","value":"../b"},{"name":"r","value":"http://b"}],
      "headers":[{"name":"h","value":"../c"}],
      "cookies":[{"name":"c","value":"../d"}]})";
    // Cookies never see fpt; forms never see retr.
    Firewall legacy(policy(R"({"fpt":{"dynamic_patterns":["p-fpt"],"exclude_forms":true,"exclusions":{"h":["Header"]}},
                               "retr":{"dynamic_patterns":["p-retr"]}})"));
    // exclude_forms drops f and also the query parameter skip, so forms here take in the query.
    // The entry "Header" excludes nothing: h is still reported.
    EXPECT_EQ(summary(legacy.inspect(request)), (Summary{"retr q p-retr", "fpt h p-fpt"}));
    Firewall by_name(policy(R"({"fpt":{"dynamic_patterns":["p-fpt"],"exclusions":{"skip":["form"],"h":["*"]}}})"));
    // skip is a query parameter and is excluded by "form"; h is excluded by "*".
    EXPECT_EQ(summary(by_name.inspect(request)), (Summary{"fpt f p-fpt"}));
    Firewall by_route(policy(R"({"fpt":{"dynamic_patterns":["p-fpt"],"exclude_routes":["r1"]}})"));
    EXPECT_EQ(summary(by_route.inspect(request)), Summary{});
    // With ignore rules the legacy exclusions are off; paths still apply.
    Firewall rules(policy(R"({"ignore_rules":[],"fpt":{"dynamic_patterns":["p-fpt"],"exclude_forms":true,
                              "exclude_routes":["r1"],"exclusions":{"h":["*"]}}})"));
    // Even an empty ignore_rules list switches the form, route and name exclusions off, so skip, f
    // and h come back.
    EXPECT_EQ(summary(rules.inspect(request)), (Summary{"fpt skip p-fpt", "fpt f p-fpt", "fpt h p-fpt"}));
    Firewall paths(policy(R"({"ignore_rules":[],"fpt":{"dynamic_patterns":["p-fpt"],
                              "exclude_url_paths":[{"method":"get","path":"/X"}]}})"));
    // The path exclusion fits although the case differs in both method and path.
    EXPECT_EQ(summary(paths.inspect(request)), Summary{});
}

TEST(Inspector, IgnoreRulesSuppressExactlyWhatTheyName) {
    // Each rule is measured against the same request, which without rules gives seven detections:
    // four from values and three from status, user agent and size.
    const std::string request = R"({"user_agent":"","method":"GET","path":"/x","remote_address":"10.0.0.7","status_code":404,
      "request_bytes_length":99999,
      "query_params":[{"name":"q","value":"<script>"},{"name":"s","value":"1 union select a from b"},
                      {"name":"t","value":"trusted:<script>"}],
      "headers":[{"name":"X-Skip","value":"<script>"}]})";
    // A rule with an address alone silences the whole request, including the non-pattern sensors.
    // Ignoring zq-sqli-li only moves the match on to p-sqli. The safe pattern excuses the value of
    // t, whose text starts with "trusted:", and leaves the other values alone. s4xx does not cover
    // 404, and a path rule for post does not fit a GET.
    struct Case {
        std::string_view rules;
        Summary expected;
    } cases[] = {
        {"", {"xss q zq-xss-li", "sqli s zq-sqli-li", "xss t zq-xss-li", "xss X-Skip zq-xss-li", "s404", "uaempty", "reqsz"}},
        {R"({"ips":["10.0.*"]})", {}},
        {R"({"ips":["10.1.*"]})",
         {"xss q zq-xss-li", "sqli s zq-sqli-li", "xss t zq-xss-li", "xss X-Skip zq-xss-li", "s404", "uaempty", "reqsz"}},
        {R"({"locations":{"header":["x-*"]}})",
         {"xss q zq-xss-li", "sqli s zq-sqli-li", "xss t zq-xss-li", "s404", "uaempty", "reqsz"}},
        {R"({"sensors":{"xss":["*"]}})", {"sqli s zq-sqli-li", "s404", "uaempty", "reqsz"}},
        {R"({"sensors":{"sqli":["zq-sqli-li"]}})",
         {"xss q zq-xss-li", "sqli s p-sqli", "xss t zq-xss-li", "xss X-Skip zq-xss-li", "s404", "uaempty", "reqsz"}},
        {R"({"sensors":{"xss":["*"]},"locations":{"query":["q"]}})",
         {"sqli s zq-sqli-li", "xss t zq-xss-li", "xss X-Skip zq-xss-li", "s404", "uaempty", "reqsz"}},
        {R"({"safe_patterns":["p-trusted"]})",
         {"xss q zq-xss-li", "sqli s zq-sqli-li", "xss X-Skip zq-xss-li", "s404", "uaempty", "reqsz"}},
        {R"({"sensors":{"resp_codes":["s4xx"]}})",
         {"xss q zq-xss-li", "sqli s zq-sqli-li", "xss t zq-xss-li", "xss X-Skip zq-xss-li", "s404", "uaempty", "reqsz"}},
        {R"({"sensors":{"resp_codes":["s404"],"ua":true,"req_size":{"ignored":true}}})",
         {"xss q zq-xss-li", "sqli s zq-sqli-li", "xss t zq-xss-li", "xss X-Skip zq-xss-li"}},
        {R"({"sensors":{"ua":true},"destinations":{"paths":[{"method":"post","path":"/x"}]}})",
         {"xss q zq-xss-li", "sqli s zq-sqli-li", "xss t zq-xss-li", "xss X-Skip zq-xss-li", "s404", "uaempty", "reqsz"}},
    };
    for (const auto& c : cases) {
        Firewall fw(policy(sensors(R"("ignore_rules":[)" + std::string(c.rules) + "]")));
        EXPECT_EQ(summary(fw.inspect(request)), c.expected) << c.rules;
    }
}

TEST(Inspector, NonPatternSensorExclusions) {
    // The three sensors each use another exclusion: a missing route for ua, a path prefix for the
    // size, a route prefix for the codes.
    Firewall fw(policy(R"({"ua":{"empty_enabled":true,"exclude_routes":["NULL"]},
                           "req_size":{"limit":1,"exclude_url_paths":[{"method":"*","path":"/up*"}]},
                           "resp_codes":{"series_400_enabled":true,"exclude_routes":["adm*"]}})"));
    // The route admin silences s404 and the path /upload silences reqsz; the route is present, so
    // "NULL" does not fit and uaempty stays.
    EXPECT_EQ(summary(fw.inspect(R"({"path":"/upload","request_bytes_length":5000,"status_code":404,"route_id":"admin"})")),
              Summary{"uaempty"});
    // Without a route_id the word "NULL" fits, so only the user agent check is silenced.
    EXPECT_EQ(summary(fw.inspect(R"({"path":"/x","request_bytes_length":5000,"status_code":404})")),
              (Summary{"s404", "reqsz"}));
    EXPECT_EQ(summary(fw.inspect(R"({"path":"/x","request_bytes_length":5000,"status_code":404,"route_id":"r"})")),
              (Summary{"s404", "uaempty", "reqsz"}));
}

TEST(Inspector, PolicyCompilation) {
    const std::string request = R"({"user_agent":"","query_params":[{"name":"q","value":"<script>"}],
      "headers":[{"name":"content-type","value":"text/xml"}],"request_body":"<!ENTITY"})";
    // Options without sensors: no policy at all.
    Firewall options_only(policy(""));
    EXPECT_FALSE(options_only.inspector.has_policy());
    EXPECT_EQ(summary(options_only.inspect(request)), Summary{});
    // Only xxe: request values raise nothing, XML bodies are still tested.
    Firewall xxe(policy(R"({"xxe":{"dynamic_patterns":["p-xxe"]}})"));
    // xxe is not one of the pattern sensors for request values, so the list is empty while the
    // policy exists.
    EXPECT_TRUE(xxe.inspector.inner()->pattern_sensors.empty());
    EXPECT_EQ(summary(xxe.inspect(request)), Summary{"xxe body p-xxe"});
    // Sensor order is fixed whatever the order of the keys.
    Firewall ordered(policy(R"({"retr":{},"nullbyte":{},"fpt":{},"cmdi":{},"sqli":{},"xss":{}})"));
    // An empty block such as "xss":{} still creates its sensor; the keys are given in reverse to
    // show that their order has no effect.
    std::vector<DetectionPoint> order;
    for (const auto& s : ordered.inspector.inner()->pattern_sensors) order.push_back(s.detection_point());
    EXPECT_EQ(order, (std::vector{DetectionPoint::Xss, DetectionPoint::Sqli, DetectionPoint::Cmdi, DetectionPoint::Fpt,
                                  DetectionPoint::Null, DetectionPoint::Retr}));
    // Sensors without options: no payloads, no full URI.
    Firewall bare(policy(sensors(), ""));
    auto d = bare.inspect(R"({"user_agent":"u","full_uri":"/a?b=c","query_params":[{"name":"q","value":"<script>"}]})");
    ASSERT_EQ(d.size(), 1u);
    EXPECT_FALSE(d[0].payload);
    EXPECT_FALSE(d[0].full_uri);
    EXPECT_EQ(d[0].uri, "/a?b=");
    // The application's permissions hold whatever the policy says.
    Firewall closed(policy(sensors()), true, false, false);
    auto c = closed.inspect(R"({"user_agent":"u","query_params":[{"name":"q","value":"<script>"}]})");
    ASSERT_EQ(c.size(), 1u);
    // The detection itself is still raised; only the payload fields are withheld, although the
    // policy's options ask for them.
    EXPECT_FALSE(c[0].payload);
    EXPECT_FALSE(c[0].full_payload);
}

TEST(Inspector, NewPatternTableKeepsThePolicy) {
    Firewall fw(policy(sensors()));
    const std::string request = R"({"user_agent":"u","query_params":[{"name":"q","value":"a ../b"}]})";
    EXPECT_EQ(summary(fw.inspect(request)), Summary{"fpt q p-fpt"});
    // The new table gives the known id p-fpt another expression and leaves out the other ids.
    auto table = json::from_slice<policies::regex::RegexPolicy>(
        R"({"policy_id":"rx2","version":2,"data":{"version":2,"patterns":[{"id":"p-fpt","pattern":"b$"}]}})");
    ASSERT_TRUE(table.ok());
    fw.holder.update_patterns(std::move(table).value());
    // Returns a new inspector and leaves fw.inspector as it is; updating the holder alone does not
    // reach an inspector that exists already.
    const auto next = fw.inspector.with_new_pattern_matcher(fw.holder.get_matcher());
    auto doc = json::from_slice<exports::ffi::RequestResponseFfi>(request);
    auto d = next.inspect_req_rsp(*doc);
    // "a ../b" fits the new expression by its final b, as it fitted the old one by ../, so the
    // next request is the one that tells the tables apart.
    ASSERT_EQ(summary(d), Summary{"fpt q p-fpt"});
    EXPECT_EQ(d[0].payload, "a ../b");
    EXPECT_EQ(summary(next.inspect_req_rsp(*json::from_slice<exports::ffi::RequestResponseFfi>(
                  R"({"user_agent":"u","query_params":[{"name":"q","value":"../x"}]})"))),
              Summary{});
    // The old inspector still uses the old table.
    EXPECT_EQ(summary(fw.inspect(R"({"user_agent":"u","query_params":[{"name":"q","value":"../x"}]})")),
              Summary{"fpt q p-fpt"});
}

}  // namespace
}  // namespace zanthagent::appfirewall
