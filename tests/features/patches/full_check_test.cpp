// The full check: parameter checks over query, cookies, body and headers, JSON bodies, payloads
// with their cuts and masks, the header summary, and both request documents.
#include <gtest/gtest.h>

#include "features/patches/parameter_checks.h"
#include "patches_fixture.h"

namespace zanthagent::features::patches::patches_feature {
namespace {

using namespace testing;

// Builds one-rule policies as JSON text, runs requests against them and compares the whole answer
// as a string, so a changed field order or an extra field fails too. policy_with wraps a
// parameters object into a rule and a policy, full parses a request and checks it, blocked_with
// spells out the answer expected of rule r1, and expect_rows runs tables of such cases. Later
// tests fill request structs directly where values are long or a match budget has to be passed in.
// These settings turn payload sending on and mask one name.
const std::string kSend = R"({"send_payloads":true,"send_blacklist":["Password"]})";
// Ends with two closing braces, one for meta and one for the answer object around it. It therefore
// has to be the last piece of an expected answer, and it fits only requests without headers.
const std::string kNoHeaders = R"("meta":{"h":[],"num_headers":0,"summary":[]}})";

// The parameters object becomes the single block of a single match group, so the group fits
// exactly when that block does. The id is fixed at r1 because blocked_with expects it.
std::string params_rule(std::string_view action, std::string_view parameters) {
    return rule("r1", action, "[" + all_of(R"({"parameters":)" + std::string(parameters) + "}") + "]");
}
// The action is BlockIf, so a check that fits means a blocked request. payloads is raw JSON for
// the policy's payload settings; the text null there leaves payload sending off.
std::string policy_with(std::string_view parameters, std::string_view payloads = kSend) {
    return policy_text("[" + params_rule("BlockIf", parameters) + "]", payloads);
}
// payload is raw JSON with its own brackets and quotes, so a row can tell an empty list from a
// missing field and a null value from a string. Rows whose request has headers write out their
// answer in full, because the meta part differs.
std::string blocked_with(std::string_view payload) {
    return R"({"status":"Blocked","patches_policy_id":"pp","rule_id":"r1","regex_pid":"regex-7","payload":)" +
           std::string(payload) + "," + kNoHeaders;
}

// Goes through the JSON parser instead of filling the struct, so rows can leave fields out: {} is
// a request without any items. A document that does not parse is reported with its text.
std::string full(const Patches& patches, std::string_view request) {
    auto doc = json::from_slice<exports::ffi::PatchesRequestFfi>(request);
    EXPECT_TRUE(bool(doc)) << request;
    return answer(patches.full_check(*doc));
}

// policy and request are JSON texts, expected is the exact answer text, with kOk for a request
// that passes. name only labels a failure.
struct Row {
    std::string name;
    std::string policy;
    std::string request;
    std::string expected;
};

// Compiles a new state for each row, so rows cannot influence one another and may be reordered. A
// mismatch does not stop the loop: one run reports all failing rows.
void expect_rows(const std::vector<Row>& rows) {
    for (const auto& row : rows) EXPECT_EQ(full(patches_for(row.policy), row.request), row.expected) << row.name;
}

// Names and compared values ignore case, while the answer keeps the request's own spelling: ID and
// abc fit the item Id with ABC, and Id and ABC are reported. The search goes on past items that do
// not fit: of the two role cookies, user does not start with adm, so the second one, Admin, is
// reported.
TEST(FullCheck, ParameterChecks) {
    // Mixed case and a charset after the type must still count as JSON. Rows append this as the
    // last field of the request, hence the closing brace they add behind it.
    const std::string json = R"("content_type":"Application/JSON; charset=utf-8")";
    // An absence check over all kinds fits as soon as one kind lacks the name: with token in the
    // query, the cookies come next and are reported, with null because there is no value. It
    // reports the policy's name in lower case, so PASSWORD comes back as password, and the
    // blacklist entry Password masks even that missing value. JSON body keys are paths with a
    // leading dot, so .a.b fits where a.b does not. A JSON body that does not parse gives no
    // items, and the form fields are not used in its place.
    expect_rows({
        {"equals, value lower-cased", policy_with(R"({"check_equals":{"queries":[{"name":"ID","value":"abc"}]}})"),
         R"({"query_params":[{"name":"x","value":"1"},{"name":"Id","value":"ABC"}]})",
         blocked_with(R"([{"l":"query","name":"Id","val":"ABC"}])")},
        {"equals, other value", policy_with(R"({"check_equals":{"queries":[{"name":"id","value":"abc"}]}})"),
         R"({"query_params":[{"name":"id","value":"abcd"}]})", kOk},
        {"starts_with", policy_with(R"({"check_starts_with":{"cookies":[{"name":"*","value":"adm"}]}})"),
         R"({"cookies":[{"name":"role","value":"user"},{"name":"Role","value":"Admin"}]})",
         blocked_with(R"([{"l":"cookie","name":"Role","val":"Admin"}])")},
        {"includes", policy_with(R"({"check_includes":{"parameters":[{"name":"q","value":"<script"}]}})"),
         R"({"post_params":[{"name":"q","value":"a<SCRIPT>"}]})", blocked_with(R"([{"l":"body","name":"q","val":"a<SCRIPT>"}])")},
        {"includes an empty value", policy_with(R"({"check_includes":{"headers":[{"name":"x-a","value":""}]}})"),
         R"({"headers":[{"name":"X-A","value":"v"}]})",
         R"({"status":"Blocked","patches_policy_id":"pp","rule_id":"r1","regex_pid":"regex-7","payload":[{"l":"header","name":"X-A","val":"v"}],"meta":{"h":[],"num_headers":1,"summary":[{"n":"X-A","s":1}]}})"},
        {"present * takes the first item of the first kind with items",
         policy_with(R"({"check_present":{"parameters":["*"]}})"),
         R"({"headers":[{"name":"Accept","value":"*/*"}],"cookies":[{"name":"c","value":"1"}]})",
         R"({"status":"Blocked","patches_policy_id":"pp","rule_id":"r1","regex_pid":"regex-7","payload":[{"l":"cookie","name":"c","val":"1"}],"meta":{"h":[{"n":"Accept","v":"*/*"}],"num_headers":1,"summary":[]}})"},
        {"present, no such name", policy_with(R"({"check_present":{"queries":["debug"]}})"),
         R"({"cookies":[{"name":"debug","value":"1"}]})", kOk},
        {"absent from the query", policy_with(R"({"check_absent":{"queries":["token"]}})"), R"({})",
         blocked_with(R"([{"l":"query","name":"token","val":null}])")},
        {"absent, present in the query", policy_with(R"({"check_absent":{"queries":["token"]}})"),
         R"({"query_params":[{"name":"Token","value":"t"}]})", kOk},
        {"absent from any one kind", policy_with(R"({"check_absent":{"parameters":["token"]}})"),
         R"({"query_params":[{"name":"token","value":"t"}]})", blocked_with(R"([{"l":"cookie","name":"token","val":null}])")},
        {"absent *, no items anywhere but the query", policy_with(R"({"check_absent":{"queries":["*"]}})"),
         R"({"query_params":[{"name":"a","value":"1"}]})", kOk},
        {"regex window of a short value", policy_with(R"({"check_regex":{"queries":[{"name":"n","value":"digits"}]}})"),
         R"({"query_params":[{"name":"n","value":"ab12"}]})", blocked_with(R"([{"l":"query","name":"n","val":"ab12"}])")},
        {"regex keeps the value's case", policy_with(R"({"check_regex":{"queries":[{"name":"n","value":"evil"}]}})"),
         R"({"query_params":[{"name":"n","value":"EV1L"}]})", blocked_with(R"([{"l":"query","name":"n","val":"EV1L"}])")},
        {"built-in test without position", policy_with(R"({"check_regex":{"bodies":[{"name":"*","value":"zq-xss-li"}]}})"),
         R"({"post_params":[{"name":"p","value":"<script>alert(1)</script>"}]})",
         blocked_with(R"([{"l":"body","name":"p","val":"<script>alert(1)</script>"}])")},
        {"unknown pattern id", policy_with(R"({"check_regex":{"queries":[{"name":"n","value":"Digits"}]}})"),
         R"({"query_params":[{"name":"n","value":"12"}]})", kOk},
        {"checks in fixed order: present before equals",
         policy_with(R"({"check_equals":{"queries":[{"name":"a","value":"1"}]},"check_present":{"queries":["b"]}})"),
         R"({"query_params":[{"name":"a","value":"1"},{"name":"b","value":"2"}]})",
         blocked_with(R"([{"l":"query","name":"b","val":"2"}])")},
        {"blacklisted name, also without value",
         policy_text("[" + rule("r1", "BlockIf", "[" + all_of(R"({"parameters":{"check_present":{"queries":["password"]}}})") + "," +
                                                      all_of(R"({"parameters":{"check_absent":{"cookies":["PASSWORD"]}}})") + "]") + "]",
                     kSend),
         R"({"query_params":[{"name":"passWord","value":"hunter2"}]})",
         blocked_with(R"([{"l":"query","name":"passWord","val":"BLACKLISTED"},{"l":"cookie","name":"password","val":"BLACKLISTED"}])")},
        {"payload sending off", policy_with(R"({"check_present":{"queries":["a"]}})", "null"),
         R"({"query_params":[{"name":"a","value":"1"}]})",
         R"({"status":"Blocked","patches_policy_id":"pp","rule_id":"r1","regex_pid":"regex-7",)" + kNoHeaders},
        {"BlockIf without parameter blocks sends an empty list", policy_text("[" + rule("r1", "BlockIf", "[]") + "]", kSend),
         "{}", blocked_with("[]")},
        {"BlockIfNot blocks without payloads",
         policy_text("[" + params_rule("BlockIfNot", R"({"check_present":{"headers":["x-token"]}})") + "]", kSend),
         R"({"headers":[{"name":"User-Agent","value":"ua"},{"name":"Cookie","value":"abc"},{"name":"X-Other","value":"12"}]})",
         R"({"status":"Blocked","patches_policy_id":"pp","rule_id":"r1","regex_pid":"regex-7","meta":{"h":[{"n":"User-Agent","v":"ua"}],"num_headers":3,"summary":[{"n":"Cookie","s":3},{"n":"X-Other","s":2}]}})"},
        {"BlockIfNot passes a request that has it",
         policy_text("[" + params_rule("BlockIfNot", R"({"check_present":{"headers":["x-token"]}})") + "]", kSend),
         R"({"headers":[{"name":"X-Token","value":"t"}]})", kOk},
        {"JSON body item", policy_with(R"({"check_equals":{"bodies":[{"name":".a.b","value":"x"}]}})"),
         R"({"request_body":"{\"a\":{\"b\":\"X\"}}",)" + json + "}", blocked_with(R"([{"l":"body","name":".a.b","val":"X"}])")},
        {"JSON body key without the leading dot", policy_with(R"({"check_equals":{"bodies":[{"name":"a.b","value":"x"}]}})"),
         R"({"request_body":"{\"a\":{\"b\":\"X\"}}",)" + json + "}", kOk},
        {"every value of a repeated JSON member is checked",
         policy_with(R"({"check_regex":{"bodies":[{"name":".q","value":"evil"}]}})"),
         R"({"request_body":"{\"q\":\"evil\",\"q\":\"ok\"}",)" + json + "}",
         blocked_with(R"([{"l":"body","name":".q","val":"evil"}])")},
        {"a dotted member name and a nested member spelling the same key are both checked",
         policy_with(R"({"check_includes":{"bodies":[{"name":".a.b","value":"evil"}]}})"),
         R"({"request_body":"{\"a.b\":\"evil\",\"a\":{\"b\":\"x\"}}",)" + json + "}",
         blocked_with(R"([{"l":"body","name":".a.b","val":"evil"}])")},
        {"numbers are not body items", policy_with(R"({"check_present":{"bodies":["*"]}})"),
         R"({"request_body":"{\"n\":5}",)" + json + "}", kOk},
        {"invalid JSON body hides the form", policy_with(R"({"check_present":{"bodies":["*"]}})"),
         R"({"request_body":"{bad","post_params":[{"name":"f","value":"1"}],)" + json + "}", kOk},
        {"content type too short is no JSON", policy_with(R"({"check_present":{"bodies":["*"]}})"),
         R"({"request_body":"{\"a\":\"b\"}","post_params":[{"name":"f","value":"1"}],"content_type":"application/jso"})",
         blocked_with(R"([{"l":"body","name":"f","val":"1"}])")},
        {"JSON content type without body uses the form", policy_with(R"({"check_present":{"bodies":["*"]}})"),
         R"({"post_params":[{"name":"f","value":"1"}],)" + json + "}", blocked_with(R"([{"l":"body","name":"f","val":"1"}])")},
    });
}

// Each block in a group's all list has to fit, and an empty any list asks for nothing. The
// payloads in an answer are those gathered for the rule that blocked, including what its ignore
// groups found.
TEST(FullCheck, RulesGroupsAndIgnore) {
    // This block looks only at the query and the next one only at the cookies, so each payload
    // entry shows which block produced it.
    const std::string present_a = R"({"parameters":{"check_present":{"queries":["a"]}}})";
    const std::string present_b = R"({"parameters":{"check_present":{"cookies":["b"]}}})";
    const std::string ten = R"({"ips":[{"type":"IP","values":["10.0.0.1","::1"]}]})";
    expect_rows({
        {"two parameter blocks of one group both report",
         policy_text("[" + rule("r1", "BlockIf", R"([{"all":[)" + present_a + "," + present_b + R"(],"any":[]}])") + "]", kSend),
         R"({"query_params":[{"name":"a","value":"1"}],"cookies":[{"name":"b","value":"2"}]})",
         blocked_with(R"([{"l":"query","name":"a","val":"1"},{"l":"cookie","name":"b","val":"2"}])")},
        {"payloads of a rule that did not block are dropped",
         policy_text("[" + rule("r1", "BlockIf", R"([{"all":[)" + present_a + "," + ten + R"(],"any":[]}])") + "," +
                     rule("r2", "BlockIf", "[" + all_of(present_b) + "]") + "]", kSend),
         R"({"query_params":[{"name":"a","value":"1"}],"cookies":[{"name":"b","value":"2"}],"remote_address":"10.0.0.9"})",
         R"({"status":"Blocked","patches_policy_id":"pp","rule_id":"r2","regex_pid":"regex-7","payload":[{"l":"cookie","name":"b","val":"2"}],)" + kNoHeaders},
        {"address and parameters together",
         policy_text("[" + rule("r1", "BlockIf", R"([{"all":[)" + ten + "," + present_a + R"(],"any":[]}])") + "]", kSend),
         R"({"remote_address":"::1","query_params":[{"name":"a","value":"1"}]})",
         blocked_with(R"([{"l":"query","name":"a","val":"1"}])")},
        {"address outside", policy_text("[" + rule("r1", "BlockIf", R"([{"all":[)" + ten + "," + present_a + R"(],"any":[]}])") + "]", kSend),
         R"({"remote_address":"10.0.0.2","query_params":[{"name":"a","value":"1"}]})", kOk},
        // Every ignore group fits: passed over, whatever the action.
        {"ignored BlockIfNot", policy_text("[" + rule("r1", "BlockIfNot", "[" + all_of(present_a) + "]", "[" + all_of(ten) + "]") + "]", kSend),
         R"({"remote_address":"10.0.0.1"})", kOk},
        {"ignore that does not fit", policy_text("[" + rule("r1", "BlockIfNot", "[" + all_of(present_a) + "]", "[" + all_of(ten) + "]") + "]", kSend),
         R"({"remote_address":"10.0.0.9"})",
         R"({"status":"Blocked","patches_policy_id":"pp","rule_id":"r1","regex_pid":"regex-7",)" + kNoHeaders},
        {"ignore payloads count", policy_text("[" + rule("r1", "BlockIf", "[]", R"([{"all":[)" + present_a + "," + ten + R"(],"any":[]}])") + "]", kSend),
         R"({"remote_address":"10.0.0.9","query_params":[{"name":"a","value":"1"}]})",
         blocked_with(R"([{"l":"query","name":"a","val":"1"}])")},
        {"destinations of the rule", policy_text("[" + rule("r1", "BlockIf", "[]", "[]", R"({"check_equals":[{"method":"post","path":"/login"}]})") + "]", kSend),
         R"({"method":"GET","path":"/login"})", kOk},
    });
}

// payload_window takes the start and end of a match in bytes and returns at most 2048 characters
// around it. Half of the room that the match leaves, rounded down, goes before it. At the end of
// the value the window is clipped and not moved back to stay full: a match from 2990 to 3000 gets
// (2048 - 10) / 2 = 1019 characters before it, so the window runs from 1971 to 3000 and holds
// 1029.
TEST(FullCheck, PayloadCutsAndWindows) {
    // Pins kMaxPayloadChars to 2048. With single-byte characters, size() counts characters as
    // well.
    EXPECT_EQ(first_chars(std::string(5000, 'a'), kMaxPayloadChars).size(), 2048U);
    // The two characters kept take four bytes, so a cut that counted bytes would return only the
    // first of them.
    EXPECT_EQ(first_chars("äöü", 2), "äö");
    const std::string short_value = "x123";
    // A value shorter than the window comes back whole, including the text before the match.
    EXPECT_EQ(payload_window(short_value, 1, 4), short_value);

    // 3000 characters, a 48-character match at character 2000: 1000 characters before it.
    std::string long_value = std::string(1000, 'a') + std::string(1000, 'b') + std::string(48, 'M') + std::string(952, 'c');
    // The match leaves 2048 - 48 = 2000 characters, half of them before it. The window starts at
    // 1000 and would reach to 3048, but the value ends at 3000.
    auto w = payload_window(long_value, 2000, 2048);
    EXPECT_EQ(w.size(), 2000U);  // from character 1000 to the end
    EXPECT_EQ(w.find('M'), 1000U);
    // Near the end the window is shorter; a match at the start takes the first 2048.
    EXPECT_EQ(payload_window(long_value, 2990, 3000).size(), 1029U);
    // There is no text before this match, so the start stays at 0 and the window keeps its full
    // length by taking more text behind it.
    EXPECT_EQ(payload_window(long_value, 0, 3), std::string_view(long_value).substr(0, 2048));
    // A match longer than the window starts it at the beginning.
    EXPECT_EQ(payload_window(long_value, 100, 2900), std::string_view(long_value).substr(0, 2048));
    // Offsets in bytes, window in characters.
    std::string wide;
    // Each character takes two bytes in UTF-8, so character n starts at byte 2n.
    for (int i = 0; i < 6000; ++i) wide += "é";
    // The match is the single character 2500, and (2048 - 1) / 2 = 1023 characters go before it.
    // The window starts at character 1477, which is byte 2954; mixing the two units would give
    // another start or split a character.
    auto ww = payload_window(wide, 2 * 2500, 2 * 2501);
    EXPECT_EQ(ww.size(), 2 * 2048U);
    // The result is a view into wide, so the difference of the pointers is the start of the window
    // in bytes. For the same reason wide has to outlive the view.
    EXPECT_EQ(ww.data() - wide.data(), 2 * (2500 - 1023));

    // The same cut seen through a full check, where the offsets come from the regex match and not
    // from the test.
    const auto patches = patches_for(policy_with(R"({"check_regex":{"queries":[{"name":"n","value":"evil"}]}})"));
    const std::string value = std::string(3000, 'x') + "evil" + std::string(3000, 'y');
    exports::ffi::PatchesRequestFfi request;
    request.query_params.push_back({"n", value});
    const auto status = patches.full_check(request);
    // Stops the test here if nothing was blocked, because the next line dereferences both the
    // details and the payload.
    ASSERT_TRUE(status.details && status.details->payload.has_value());
    // val is optional because an absence check reports no value; a regex match has one. The
    // reference points into status, which has to stay alive while it is used.
    const auto& val = *status.details->payload->front().val;
    EXPECT_EQ(val.size(), 2048U);
    // (2048 - 4) / 2 = 1022 characters go before the match, so the window starts at 3000 - 1022 =
    // 1978 of the value.
    EXPECT_EQ(val.substr(1022, 4), "evil");
}

// The Java document maps a name to a list of values, where the C document repeats pairs of name
// and value. The fitting value stands second, so a check that looked only at the first value of a
// name would miss it. The headers are counted by value too: one name with two values gives two
// entries and num_headers 2.
TEST(FullCheck, JavaDocumentTreatsEveryValueAsAnItem) {
    const auto patches = patches_for(policy_with(R"({"check_equals":{"queries":[{"name":"a","value":"evil"}]}})"));
    auto doc = json::from_slice<exports::jni::RequestResponseJni>(
        R"({"query_params":{"a":["fine","EVIL"]},"headers":{"Accept":["x","y"]},"remote_addr":"10.0.0.1"})");
    ASSERT_TRUE(bool(doc));
    EXPECT_EQ(answer(patches.full_check(*doc)),
              R"({"status":"Blocked","patches_policy_id":"pp","rule_id":"r1","regex_pid":"regex-7","payload":[{"l":"query","name":"a","val":"EVIL"}],"meta":{"h":[{"n":"Accept","v":"x"},{"n":"Accept","v":"y"}],"num_headers":2,"summary":[]}})");
    // The status is a temporary that lives until the end of this statement, so blocked_event can
    // still read its details. The address in the event comes from the document, which is why that
    // is passed as well.
    auto event = blocked_event(*patches.full_check(*doc).details, *doc);
    EXPECT_EQ(event->to_json().value(),
              R"({"event_type":"patches","action":"blocked","remote_addr":"10.0.0.1","patches_pid":"pp","regex_pid":"regex-7","payload":[{"l":"query","name":"a","val":"EVIL"}],"rule_id":"r1","meta":{"h":[{"n":"Accept","v":"x"},{"n":"Accept","v":"y"}],"num_headers":2,"summary":[]}})");
}

// The policy asks for payloads in both calls; only the second argument of patches_for, the agent's
// own setting, differs. It does not affect the verdict: both calls have details, and only the
// payload in them is missing when the setting is off.
TEST(FullCheck, PayloadsNeedTheAgentSettingToo) {
    const auto policy = policy_with(R"({"check_present":{"queries":["a"]}})");
    exports::ffi::PatchesRequestFfi request;
    request.query_params.push_back({"a", "1"});
    EXPECT_FALSE(patches_for(policy, false).full_check(request).details->payload.has_value());
    EXPECT_TRUE(patches_for(policy, true).full_check(request).details->payload.has_value());
}

// Fields such as the method, the uri and the byte length are not part of the status, so the event
// has to take them from the request document.
TEST(FullCheck, EventFromTheCDocument) {
    const auto patches = patches_for(policy_with(R"({"check_present":{"queries":["a"]}})"));
    // The uri and the query item carry the same value, which lets the expected event show that
    // sanitize treats the two differently.
    auto doc = json::from_slice<exports::ffi::PatchesRequestFfi>(
        R"({"method":"POST","path":"/p","full_uri":"/p?a=secret","remote_address":"::1","request_bytes_length":7,"query_params":[{"name":"a","value":"secret"}]})");
    ASSERT_TRUE(bool(doc));
    const auto status = patches.full_check(*doc);
    ASSERT_TRUE(status.is_blocked());
    auto event = blocked_event(*status.details, *doc);
    // Has to run before the event is turned into text. Afterwards the uri no longer shows the
    // query value, while the payload still does.
    event->sanitize("key");
    EXPECT_EQ(event->to_json().value(),
              R"({"event_type":"patches","action":"blocked","uri":"/p?a=","remote_addr":"::1","m":"POST","patches_pid":"pp","regex_pid":"regex-7","payload":[{"l":"query","name":"a","val":"secret"}],"rule_id":"r1","sz":7,"meta":{"h":[],"num_headers":0,"summary":[]}})");
}

// The rules of one call share its budget. Each slow value costs one limit hit, even though all of
// them have the same text. Once the hits reach kLimitHitsPerCall, further pattern queries are
// counted as skipped and treated as not matching, also those of later rules.
TEST(FullCheck, PatternQueriesOfOneCheckAreBoundedByItsBudget) {
    // "slow" backtracks past the retry limit on every "s" value below; "evil" costs nothing. Rule r1
    // tests the "s" values, rule r2 the "q" value.
    const auto matcher = regex_table_matcher("regex-7", {{"slow", "(a|aa)+$"}, {"evil", "ev[i1]l"}});
    // Each rule looks at query items of one name only, so r1 never spends a query on the q value,
    // nor r2 on the s values. That keeps the expected counts simple.
    const auto regex_rule = [](std::string_view id, std::string_view name, std::string_view pattern) {
        return rule(id, "BlockIf",
                    "[" + all_of(R"({"parameters":{"check_regex":{"queries":[{"name":")" + std::string(name) +
                                 R"(","value":")" + std::string(pattern) + R"("}]}}})") + "]");
    };
    // Compiled once and shared by the rows, so a spent budget that stuck to the state would make a
    // later row fail.
    const Patches patches = patches_for(
        policy_text("[" + regex_rule("r1", "s", "slow") + "," + regex_rule("r2", "q", "evil") + "]", kSend), true,
        matcher);
    const auto request = [](int slow_values) {
        exports::ffi::PatchesRequestFfi doc;
        // The b at the end makes $ fail after each way of splitting the run of a, so the engine
        // keeps trying other splits until the retry limit stops it.
        std::string slow(3000, 'a');
        slow.push_back('b');
        for (int i = 0; i < slow_values; ++i) doc.query_params.push_back({"s", slow});
        doc.query_params.push_back({"q", "evil"});
        return doc;
    };
    // With 100 slow values the hits stop at the limit. The 100 - kLimitHitsPerCall values left
    // over are skipped, and the query of r2 adds one more.
    const struct {
        int slow_values;
        bool blocked;  // by r2, when its query still runs
        unsigned limit_hits;
        unsigned skipped;
    } rows[] = {
        {1, true, 1, 0},
        {regex::kLimitHitsPerCall - 1, true, regex::kLimitHitsPerCall - 1, 0},
        // The budget is spent by the last slow value: r2's query is skipped as not matching.
        {regex::kLimitHitsPerCall, false, regex::kLimitHitsPerCall, 1},
        {100, false, regex::kLimitHitsPerCall, 100 - regex::kLimitHitsPerCall + 1},
    };
    for (const auto& row : rows) {
        // New for each row, because hits and skips add up over the life of a budget.
        regex::MatchBudget budget;
        const BlockStatus status = patches.full_check(request(row.slow_values), &budget);
        EXPECT_EQ(status.is_blocked(), row.blocked) << row.slow_values;
        EXPECT_EQ(budget.limit_hits(), row.limit_hits) << row.slow_values;
        EXPECT_EQ(budget.skipped(), row.skipped) << row.slow_values;
        // The budget counts as run out from the hit that reaches the limit, so one hit fewer must
        // still report false.
        EXPECT_EQ(budget.ran_out(), row.limit_hits == regex::kLimitHitsPerCall) << row.slow_values;
    }
}

// A check or pattern query that a call asks again is answered as a new query would be: once the
// budget ran out it is refused, and counted as skipped, even though it matched earlier in the call.
TEST(FullCheck, RepeatedQueriesAreRefusedOnceTheBudgetRanOut) {
    const auto matcher = regex_table_matcher("regex-7", {{"slow", "(a|aa)+$"}, {"evil", "ev[i1]l"}});
    // list decides where the check looks: queries for that kind alone, parameters for all kinds.
    // It returns the bare block, so that a caller can put it into a group next to another one.
    const auto regex_location = [](std::string_view list, std::string_view name, std::string_view pattern) {
        return R"({"parameters":{"check_regex":{")" + std::string(list) + R"(":[{"name":")" + std::string(name) +
               R"(","value":")" + std::string(pattern) + R"("}]}}})";
    };
    // The requests below carry no address, so this block cannot fit and r1 cannot block, whatever
    // its pattern check says.
    const std::string elsewhere = R"({"ips":[{"type":"IP","values":["10.9.9.9"]}]})";
    const std::string q_check = regex_location("queries", "q", "evil");
    // r1 runs the "q" check, then fails on the address; r2 spends the budget on the "s" values; r3
    // asks again: the very same check, or another check that tries the same pattern on every item.
    const auto patches_asking_again = [&](bool same_check) {
        // The wildcard makes this a different check, so an answer remembered for the whole check
        // does not help; only one remembered for the pattern and the value could.
        const std::string again = same_check ? q_check : regex_location("parameters", "*", "evil");
        // The q check stands before the address in r1, so the pattern is asked, and matches, while
        // the budget is still unused.
        return patches_for(
            policy_text("[" + rule("r1", "BlockIf", R"([{"all":[)" + q_check + "," + elsewhere + R"(],"any":[]}])") +
                            "," + rule("r2", "BlockIf", "[" + all_of(regex_location("queries", "s", "slow")) + "]") +
                            "," + rule("r3", "BlockIf", "[" + all_of(again) + "]") + "]",
                        kSend),
            true, matcher);
    };
    const auto request = [](unsigned slow_values) {
        exports::ffi::PatchesRequestFfi doc;
        for (unsigned i = 0; i < slow_values; ++i) doc.query_params.push_back({"s", std::string(3000, 'a') + "b"});
        doc.query_params.push_back({"q", "evil"});
        return doc;
    };
    const unsigned limit = regex::kLimitHitsPerCall;
    // With limit - 1 slow values the repeated query is still answered and r3 blocks. One more slow
    // value spends the budget, and the earlier match must then not be used again.
    const struct {
        bool same_check;
        unsigned slow_values;
        bool blocked;  // by r3
        unsigned skipped;
    } rows[] = {
        {true, limit - 1, true, 0},
        {false, limit - 1, true, 0},
        {true, limit, false, 1},
        // The other check also asks "evil" of every "s" value, each refused.
        {false, limit, false, limit + 1},
    };
    for (const auto& row : rows) {
        const Patches patches = patches_asking_again(row.same_check);
        regex::MatchBudget budget;
        const BlockStatus status = patches.full_check(request(row.slow_values), &budget);
        // to_string turns the bool into 1 or 0, so the label shows the kind of repetition and then
        // the number of slow values.
        const std::string name = std::to_string(row.same_check) + "/" + std::to_string(row.slow_values);
        EXPECT_EQ(status.is_blocked(), row.blocked) << name;
        // The rows that do not block have no details to look at. In the others only r3 can be the
        // rule: r1 fails on the address, and the pattern of r2 does not match.
        if (status.details) {
            EXPECT_EQ(status.details->rule_id, "r3") << name;
        }
        // The rows stay within the limit, so each slow value accounts for one hit. Asking evil of
        // those long values must not add any.
        EXPECT_EQ(budget.limit_hits(), row.slow_values) << name;
        EXPECT_EQ(budget.skipped(), row.skipped) << name;
    }
}

// The pattern ids are looked up in the matcher that the state holds: a new matcher that knows an
// id makes its checks fit, one that does not makes them fail, with the same rules.
TEST(FullCheck, PatternIdsFollowTheMatcher) {
    // fresh is a pattern id here. The request value contains the same word, so a pass with a
    // matcher that lacks the id also shows that the id is not used as search text.
    const auto policy = policy_with(R"({"check_regex":{"queries":[{"name":"n","value":"fresh"}]}})");
    exports::ffi::PatchesRequestFfi request;
    request.query_params.push_back({"n", "a fresh value"});
    const Patches without = patches_for(policy);
    EXPECT_EQ(answer(without.full_check(request)), kOk);
    // Returns a new state and leaves the old one as it was. The pattern set's id has to change
    // along with the patterns, so the answer must say regex-8.
    const Patches with = without.with_new_pattern_matcher(regex_table_matcher("regex-8", {{"fresh", "fr[e]sh"}}));
    EXPECT_EQ(answer(with.full_check(request)),
              R"({"status":"Blocked","patches_policy_id":"pp","rule_id":"r1","regex_pid":"regex-8","payload":[{"l":"query","name":"n","val":"a fresh value"}],)" + kNoHeaders);
    EXPECT_EQ(answer(with.with_new_pattern_matcher(table_matcher()).full_check(request)), kOk);
    // Without any matcher a pattern check does not fit, and the request passes.
    EXPECT_EQ(answer(with.with_new_pattern_matcher(nullptr).full_check(request)), kOk);
    // The earlier states keep their own matcher.
    EXPECT_EQ(answer(without.full_check(request)), kOk);
    // Two more states were derived from this one in the meantime, and it must still find its
    // pattern.
    EXPECT_TRUE(with.full_check(request).is_blocked());
}

}  // namespace
}  // namespace zanthagent::features::patches::patches_feature
