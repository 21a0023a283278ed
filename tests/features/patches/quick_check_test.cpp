// The quick check: destinations, client addresses and the suspicious mark of locations that need
// request items; and the suspicious quick check with its event.
#include <gtest/gtest.h>

#include "patches_fixture.h"

namespace zanthagent::features::patches::patches_feature {
namespace {

using namespace testing;

// The status texts here and in blocked are compared whole with the verdict's JSON, so member order
// and spacing count as well as values.
const std::string kSuspicious = R"({"status":"Suspicious"})";
// Builds the verdict expected for a rule of the policy that policy_text writes, with "regex-7"
// from table_matcher. A case with another policy id, or a matcher without an id, needs its own
// text. The rule id is put in without JSON escaping.
std::string blocked(std::string_view rule_id) {
    return R"({"status":"Blocked","patches_policy_id":"pp","rule_id":")" + std::string(rule_id) +
           R"(","regex_pid":"regex-7"})";
}

const std::string kTen = R"({"ips":[{"type":"IPCIDR","values":["10.0.0.0/8","2001:db8::/32"]}]})";
// This location asks for a query item, which quick_check is not given: it gets an address, a
// method and a path. Reaching it therefore yields Suspicious, neither a fit nor a miss.
const std::string kParams = R"({"parameters":{"check_present":{"queries":["id"]}}})";
// Destinations used inside a match group, not as the rule's own. The method is written in lower
// case while the rows send POST, so a fit also shows that case is ignored.
const std::string kAdmin = R"({"destinations":{"check_equals":[{"method":"post","path":"/admin"}]}})";
// The empty match list always fits, so with BlockIf the rule blocks every request its destinations
// let through. The answer in these rows then depends on the destinations alone.
std::string at(std::string_view destinations) { return rule("r1", "BlockIf", "[]", "[]", destinations); }

// The request parts are views, which is sound for the string literals in the table; a temporary
// string put there would dangle before the loop reads it. An absent part (nullopt) and an empty
// one are different inputs.
struct QuickRow {
    std::string name;
    std::string policy;  // empty: none
    std::optional<std::string_view> address, method, path;
    std::string expected;
};

// BlockIf blocks when the matches fit and BlockIfNot when they do not; an empty match list counts
// as fitting, so BlockIf blocks and BlockIfNot passes. Locations are tried in order and the first
// that settles the group ends it. In an `any` list, a fitting address before kParams blocks, but
// kParams first gives Suspicious. In an `all` list, a failing address before kParams gives Ok.
TEST(QuickCheck, AnswersByDestinationsAddressesAndParameters) {
    const std::vector<QuickRow> rows = {
        {"no policy", "", "10.1.1.1", "GET", "/", kOk},
        {"policy without data", R"({"policy_id":"pp","version":1})", "10.1.1.1", "GET", "/", kOk},
        {"rule without destinations is dropped", policy_text("[" + rule("r1", "BlockIfNot", "[]", "[]", "{}") + "]"),
         "10.1.1.1", "GET", "/", kOk},
        {"empty matches, BlockIf", policy_text("[" + rule("r1", "BlockIf", "[]") + "]"), std::nullopt, std::nullopt,
         std::nullopt, blocked("r1")},
        {"empty matches, BlockIfNot", policy_text("[" + rule("r1", "BlockIfNot", "[]") + "]"), "10.1.1.1", "GET", "/",
         kOk},
        {"starts_with * and a path", policy_text("[" + at(R"({"check_starts_with":[{"path":"*"}]})") + "]"), "",
         "GET", "/x", kOk},
        {"starts_with * without path", policy_text("[" + at(R"({"check_starts_with":[{"path":"*"}]})") + "]"), "",
         "GET", std::nullopt, blocked("r1")},
        {"null path entry without path", policy_text("[" + at(R"({"check_equals":[{"path":"null"}]})") + "]"),
         std::nullopt, "GET", std::nullopt, blocked("r1")},
        {"null path entry with path", policy_text("[" + at(R"({"check_equals":[{"path":"null"}]})") + "]"),
         std::nullopt, "GET", "/", kOk},
        {"method and path lower-cased", policy_text("[" + at(R"({"check_equals":[{"method":"GET","path":"/ADMIN"}]})") + "]"),
         std::nullopt, "GeT", "/Admin", blocked("r1")},
        {"path prefix", policy_text("[" + at(R"({"check_starts_with":[{"method":"get","path":"/api/"}]})") + "]"),
         std::nullopt, "GET", "/API/v1", blocked("r1")},
        {"other method", policy_text("[" + at(R"({"check_starts_with":[{"method":"get","path":"/api/"}]})") + "]"),
         std::nullopt, "POST", "/api/v1", kOk},
        {"no method fits only *", policy_text("[" + at(R"({"check_equals":[{"method":"get","path":"/"}]})") + "]"),
         std::nullopt, std::nullopt, "/", kOk},
        {"non-ASCII path", policy_text("[" + at(R"({"check_equals":[{"path":"/straße/ÄRGER"}]})") + "]"),
         std::nullopt, "GET", "/STRAßE/Ärger", blocked("r1")},
        {"IPv4 prefix", policy_text("[" + rule("r1", "BlockIf", "[" + all_of(kTen) + "]") + "]"), "10.1.2.3", "GET",
         "/", blocked("r1")},
        {"IPv6 prefix", policy_text("[" + rule("r1", "BlockIf", "[" + all_of(kTen) + "]") + "]"), "2001:db8::7",
         "GET", "/", blocked("r1")},
        {"address outside", policy_text("[" + rule("r1", "BlockIf", "[" + all_of(kTen) + "]") + "]"), "11.1.2.3",
         "GET", "/", kOk},
        {"address with port", policy_text("[" + rule("r1", "BlockIf", "[" + all_of(kTen) + "]") + "]"),
         "10.1.2.3:8080", "GET", "/", kOk},
        {"IPv4-mapped IPv6", policy_text("[" + rule("r1", "BlockIf", "[" + all_of(kTen) + "]") + "]"),
         "::ffff:10.1.2.3", "GET", "/", kOk},
        {"no address", policy_text("[" + rule("r1", "BlockIf", "[" + all_of(kTen) + "]") + "]"), std::nullopt, "GET",
         "/", kOk},
        {"allow list: BlockIfNot outside", policy_text("[" + rule("r1", "BlockIfNot", "[" + all_of(kTen) + "]") + "]"),
         "192.168.0.1", "GET", "/", blocked("r1")},
        {"allow list: BlockIfNot inside", policy_text("[" + rule("r1", "BlockIfNot", "[" + all_of(kTen) + "]") + "]"),
         "10.9.9.9", "GET", "/", kOk},
        {"location destinations", policy_text("[" + rule("r1", "BlockIf", "[" + all_of(kAdmin) + "]") + "]"),
         std::nullopt, "POST", "/admin", blocked("r1")},
        {"parameters: BlockIf suspicious", policy_text("[" + rule("r1", "BlockIf", "[" + all_of(kParams) + "]") + "]"),
         std::nullopt, "GET", "/", kSuspicious},
        {"parameters: BlockIfNot suspicious",
         policy_text("[" + rule("r1", "BlockIfNot", "[" + all_of(kParams) + "]") + "]"), std::nullopt, "GET", "/",
         kSuspicious},
        {"parameters behind a failing address",
         policy_text("[" + rule("r1", "BlockIf", R"([{"all":[)" + kTen + "," + kParams + R"(],"any":[]}])") + "]"),
         "11.0.0.1", "GET", "/", kOk},
        {"all [fits, parameters]",
         policy_text("[" + rule("r1", "BlockIf", R"([{"all":[)" + kTen + "," + kParams + R"(],"any":[]}])") + "]"),
         "10.0.0.1", "GET", "/", kSuspicious},
        {"any: parameters then a fitting address",
         policy_text("[" + rule("r1", "BlockIf", R"([{"all":[],"any":[)" + kParams + "," + kTen + "]}]") + "]"),
         "10.0.0.1", "GET", "/", kSuspicious},
        {"any: a fitting address first",
         policy_text("[" + rule("r1", "BlockIf", R"([{"all":[],"any":[)" + kTen + "," + kParams + "]}]") + "]"),
         "10.0.0.1", "GET", "/", blocked("r1")},
        {"first blocking rule wins",
         policy_text("[" + rule("r1", "BlockIf", "[" + all_of(kTen) + "]") + "," + rule("r2", "BlockIf", "[]") + "," +
                     rule("r3", "BlockIf", "[]") + "]"),
         "11.0.0.1", "GET", "/", blocked("r2")},
        {"ips with an empty parameter block is dropped",
         policy_text("[" + rule("r1", "BlockIf", "[" + all_of(R"({"ips":[{"type":"IP","values":["10.0.0.1"]}],"parameters":{}})") + "]") + "]"),
         "10.0.0.1", "GET", "/", kOk},
        {"group of empty locations drops the rule",
         policy_text("[" + rule("r1", "BlockIf", R"([{"all":[{}],"any":[{"ips":[]}]}])") + "]"), "10.0.0.1", "GET",
         "/", kOk},
        // Every ignore group fits: the rule is passed over, also with BlockIfNot.
        {"ignored BlockIfNot", policy_text("[" + rule("r1", "BlockIfNot", "[" + all_of(kAdmin) + "]", "[" + all_of(kTen) + "]") + "]"),
         "10.0.0.1", "GET", "/", kOk},
        {"ignored BlockIf", policy_text("[" + rule("r1", "BlockIf", "[]", "[" + all_of(kTen) + "]") + "]"),
         "10.0.0.1", "GET", "/", kOk},
        {"ignore not fitting", policy_text("[" + rule("r1", "BlockIfNot", "[" + all_of(kAdmin) + "]", "[" + all_of(kTen) + "]") + "]"),
         "11.0.0.1", "GET", "/", blocked("r1")},
        {"ignore with parameters is suspicious",
         policy_text("[" + rule("r1", "BlockIf", "[]", "[" + all_of(kParams) + "]") + "]"), "11.0.0.1", "GET", "/",
         kSuspicious},
        {"ignore then next rule", policy_text("[" + rule("r1", "BlockIfNot", "[" + all_of(kAdmin) + "]", "[" + all_of(kTen) + "]") + "," +
                                              rule("r2", "BlockIf", "[]") + "]"),
         "10.0.0.1", "GET", "/", blocked("r2")},
    };
    for (const auto& row : rows) {
        // An empty policy text stands for a Patches that never received a policy. It cannot go
        // through patches_for, which would pass the empty text to the JSON reader and expect a
        // policy back.
        const Patches patches = row.policy.empty() ? Patches(table_matcher(), true) : patches_for(row.policy);
        // The row name is printed on a mismatch, and EXPECT lets the remaining rows run, so one
        // failure does not hide others.
        EXPECT_EQ(answer(patches.quick_check(row.address, row.method, row.path)), row.expected) << row.name;
    }
}

// The matcher is optional and so is its policy id. With either absent, the verdict leaves out
// regex_pid entirely and does not write null, while the rule still blocks.
TEST(QuickCheck, RegexPolicyIdOnlyWhenTheMatcherHasOne) {
    const auto policy = policy_text("[" + rule("r1", "BlockIf", "[]") + "]");
    EXPECT_EQ(answer(patches_for(policy, true, nullptr).quick_check("", "GET", "/")),
              R"({"status":"Blocked","patches_policy_id":"pp","rule_id":"r1"})");
    // Without a policy id, regex_table_matcher ignores the table and returns the initial matcher.
    // This covers a matcher that exists but has no id, as opposed to the null matcher above.
    const auto other = regex_table_matcher(std::nullopt, {});
    EXPECT_EQ(answer(patches_for(policy, true, other).quick_check("", "GET", "/")),
              R"({"status":"Blocked","patches_policy_id":"pp","rule_id":"r1"})");
    // A new matcher keeps the rules.
    const Patches swapped = patches_for(policy, true, nullptr).with_new_pattern_matcher(table_matcher());
    // The rule r1 came with the policy set under the null matcher, while "regex-7" comes from the
    // matcher swapped in later. Seeing both shows that the two are replaced independently.
    EXPECT_EQ(answer(swapped.quick_check("", "GET", "/")), blocked("r1"));
}

// Each call of with_new_policy yields another Patches and leaves its source as it was, which is
// why `some` can serve as the starting point twice. The test separates holding a policy from
// holding usable rules.
TEST(QuickCheck, PolicyStates) {
    const Patches none(table_matcher(), true);
    EXPECT_FALSE(none.has_policy());
    const Patches some = none.with_new_policy(decode_policy(policy_text("[" + rule("r1", "BlockIf", "[]") + "]")));
    EXPECT_TRUE(some.has_rules());
    // The rule's destinations are an empty object, so the rule is dropped. The policy itself
    // remains, hence has_policy is true while has_rules is false.
    const Patches dropped = some.with_new_policy(decode_policy(policy_text("[" + rule("r1", "BlockIf", "[]", "[]", "{}") + "]")));
    EXPECT_TRUE(dropped.has_policy());
    EXPECT_FALSE(dropped.has_rules());
    // A policy without data turns the rules off again.
    const Patches off = some.with_new_policy(decode_policy(R"({"policy_id":"pp","version":2})"));
    EXPECT_FALSE(off.has_policy());
    // The request would be blocked by r1 under `some`, so Ok here shows that the old rule did not
    // outlive the new policy.
    EXPECT_EQ(answer(off.quick_check("", "GET", "/")), kOk);
}

TEST(SuspiciousQuickCheck, AddressFromOverrideOrProxyHeaderAndTheEvent) {
    const Patches patches =
        patches_for(policy_text("[" + rule("r1", "BlockIf", "[" + all_of(kTen) + "]") + "]"));
    // The expected text is the status code, followed by a space and the event's JSON only when the
    // request is blocked. The codes are 0 for Ok, 1 for Suspicious and 2 for Blocked.
    struct Case {
        std::string request;
        std::string code_and_event;
    };
    // A request may also be written as an array of its members by position. Six nulls leave it
    // without an address, so the address rule cannot fit and the code is 0.
    const std::vector<Case> cases = {
        {R"({"client_ip_override":"10.0.0.5","reverse_proxy_header_value":"11.0.0.1","method":"GET","path":"/a",
             "full_uri":"https://h/a?token=s3cret&x","request_bytes_length":42})",
         R"(2 {"event_type":"patches","action":"blocked","uri":"https://h/a?token=&x=","remote_addr":"10.0.0.5","m":"GET","patches_pid":"pp","regex_pid":"regex-7","rule_id":"r1","sz":42})"},
        {R"({"reverse_proxy_header_value":" 10.0.0.6:443 , 11.0.0.1","path":"/a"})",
         R"(2 {"event_type":"patches","action":"blocked","remote_addr":"10.0.0.6","patches_pid":"pp","regex_pid":"regex-7","rule_id":"r1"})"},
        {R"({"client_ip_override":"11.0.0.1","reverse_proxy_header_value":"10.0.0.6"})", "0"},
        {R"({"method":"GET","path":"/a"})", "0"},
        {R"([null,null,null,null,null,null])", "0"},
    };
    for (const auto& c : cases) {
        auto request = json::from_slice<SuspiciousQuickCheckRequest>(c.request);
        // ASSERT stops the test here because the next line takes the value out of the result,
        // which a failed read does not have.
        ASSERT_TRUE(bool(request)) << c.request;
        auto [status, event] = patches.suspicious_quick_check(std::move(request).value());
        std::string got = std::to_string(status.code());
        // An event accompanies a blocked status and no other; callers can rely on the pointer
        // being null otherwise.
        EXPECT_EQ(status.is_blocked(), event != nullptr);
        if (event) {
            // Sanitising must come before the event is written out, since it empties the query
            // values in the uri: "token=s3cret&x" becomes "token=&x=". The other members in these
            // cases appear unchanged.
            event->sanitize("key");
            got += " " + event->to_json().value();
        }
        EXPECT_EQ(got, c.code_and_event) << c.request;
    }
    // The default request has no address or path, yet the rule applies to every destination and
    // asks for a query item, so the result is Suspicious. That status carries no event, as nothing
    // was blocked.
    const Patches suspicious = patches_for(policy_text("[" + rule("r1", "BlockIf", "[" + all_of(kParams) + "]") + "]"));
    auto [status, event] = suspicious.suspicious_quick_check({});
    EXPECT_EQ(status.code(), 1);
    EXPECT_EQ(event, nullptr);
}

}  // namespace
}  // namespace zanthagent::features::patches::patches_feature
