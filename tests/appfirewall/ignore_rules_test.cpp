// The wildcard text match, the sorting of ignore rules into their four lists, the request
// conditions of one rule, and response-code switches.
#include <gtest/gtest.h>

#include "appfirewall/ignore_rules.h"
#include "json/read.h"

namespace zanthagent::appfirewall::ignore_rules {
namespace {

// Reads a JSON array of rules. A text that does not parse fails the test but still returns an
// empty list, so the caller can go on.
Rules rules(std::string_view text) {
    auto r = json::from_slice<Rules>(text);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message());
    return r.ok() ? std::move(r).value() : Rules{};
}

TEST(PolicyStrMatch, Table) {
    // A trailing star is a prefix match and is tried before a leading one, so "*abc*" means the
    // literal prefix "*abc": it fits "*ABCdef" and not "xabc". A missing value fits the lone "*"
    // but not "abc", and ASCII letters compare without case.
    struct Case {
        std::string_view pattern;
        std::optional<std::string_view> value;
        bool expected;
    } cases[] = {
        {"*", std::nullopt, true},     {"*", "", true},           {"abc", std::nullopt, false},
        {"", "", true},                {"", "a", false},          {"AbC", "aBc", true},
        {"abc", "abcd", false},        {"/api*", "/API/x", true}, {"/api*", "/ap", false},
        {"*.jsp", "/x/A.JSP", true},   {"*.jsp", "jsp", false},   {"*abc*", "*ABCdef", true},
        {"*abc*", "xabc", false},      {"10.0.*", "10.0.3.4", true}, {"10.0.*", "10.1.0.1", false},
        {"\xc3\xa9*", "\xc3\x89", false},  // non-ASCII bytes compare exactly
        {"*\xa9", "\xc3\xa9", true},       // byte-wise: a suffix may start inside a character
    };
    for (const auto& c : cases) {
        EXPECT_EQ(policy_str_match(c.pattern, c.value), c.expected)
            << c.pattern << " / " << (c.value ? *c.value : "(none)");
    }
}

TEST(IgnoreRuleMatcher, SortsRulesIntoTheirLists) {
    IgnoreRuleMatcher m(rules(R"([
      {"ips":["10.0.*"]},
      {"locations":{"query":["q"]}},
      {"sensors":{"xss":["*"]}},
      {"sensors":{}},
      {"safe_patterns":["p-safe"]},
      {"safe_patterns":["p-safe"],"sensors":{"sqli":["*"]},"ips":["1.*"]},
      {"destinations":{"routes":["r1"]},"sensors":{"database":{"ignored":false}}},
      {},
      {"destinations":{"paths":[]},"sensors":{"ua":false}}
    ])"));
    // Nine rules go in and six are kept. The rule with an empty sensors block, the empty rule, and
    // the one with empty paths and ua false name nothing to ignore and land in no list.
    ASSERT_EQ(m.request_rules().size(), 1u);
    EXPECT_EQ(m.request_rules()[0].ips->at(0), "10.0.*");
    // A rule that names locations needs a parameter to be judged, so it is kept apart from the
    // address rule above.
    ASSERT_EQ(m.parameter_rules().size(), 1u);
    EXPECT_EQ(m.safe_pattern_rules().size(), 2u);  // the one with sensors too lands here only
    ASSERT_EQ(m.sensor_rules().size(), 2u);
    // number counts within the sensor rules and not within the policy: the third rule of the text
    // gets 0 and the seventh gets 1.
    EXPECT_EQ(m.sensor_rules()[0].number, 0u);
    EXPECT_TRUE(m.sensor_rules()[0].rule.sensors->xss.has_value());
    EXPECT_EQ(m.sensor_rules()[1].number, 1u);  // a present database block names a sensor
    // An absent rule list is accepted and gives a matcher without sensor rules.
    EXPECT_TRUE(IgnoreRuleMatcher(std::nullopt).sensor_rules().empty());
}

TEST(IgnoreRules, RequestConditions) {
    // Rule numbers in the table below are positions in this list, so a new rule goes at the end.
    const Rules r = rules(R"([
      {"destinations":{"paths":[{"method":"null","path":"/a*"}]}},
      {"destinations":{"paths":[{"method":"*","path":"/a*"}]}},
      {"destinations":{"paths":[{"method":"post","path":"/a"}]}},
      {"destinations":{"routes":["null"]}},
      {"destinations":{"routes":["R1"]}},
      {"destinations":{"routes":[""]}},
      {"locations":{"header":["x-*"]}},
      {"locations":{"body":["p"]}},
      {"ips":["10.0.*"]}
    ])");
    using L = ParamLocation;
    using Opt = std::optional<std::string_view>;
    struct Case {
        std::size_t rule;
        Opt method, path, route;
        // A location rule cannot fit without a location; body covers form values.
        std::optional<L> location;
        Opt name, address;
        bool expected;
    } cases[] = {
        {0, std::nullopt, "/abc", std::nullopt, std::nullopt, std::nullopt, std::nullopt, true},
        {0, "GET", "/abc", std::nullopt, std::nullopt, std::nullopt, std::nullopt, false},
        {1, "GET", "/abc", std::nullopt, std::nullopt, std::nullopt, std::nullopt, true},
        {1, std::nullopt, "/abc", std::nullopt, std::nullopt, std::nullopt, std::nullopt, true},
        {1, "GET", "/b", std::nullopt, std::nullopt, std::nullopt, std::nullopt, false},
        {2, "POST", "/A", std::nullopt, std::nullopt, std::nullopt, std::nullopt, true},
        {3, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, true},
        {3, std::nullopt, std::nullopt, "", std::nullopt, std::nullopt, std::nullopt, true},
        {3, std::nullopt, std::nullopt, "r1", std::nullopt, std::nullopt, std::nullopt, false},
        {4, std::nullopt, std::nullopt, "R1", std::nullopt, std::nullopt, std::nullopt, true},
        {4, std::nullopt, std::nullopt, "r1", std::nullopt, std::nullopt, std::nullopt, false},  // exact
        {5, std::nullopt, std::nullopt, "", std::nullopt, std::nullopt, std::nullopt, true},
        {5, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false},
        {6, std::nullopt, std::nullopt, std::nullopt, L::Header, "X-Token", std::nullopt, true},
        {6, std::nullopt, std::nullopt, std::nullopt, L::Query, "X-Token", std::nullopt, false},
        {6, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "X-Token", std::nullopt, false},
        {7, std::nullopt, std::nullopt, std::nullopt, L::Form, "p", std::nullopt, true},
        {7, std::nullopt, std::nullopt, std::nullopt, L::Uri, "p", std::nullopt, false},
        {8, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "10.0.3.4", true},
        {8, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "10.00.3.4", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(matches_rule_request_conditions(r[c.rule], c.method, c.path, c.route, c.location, c.name, c.address),
                  c.expected)
            << "rule " << c.rule << " method " << c.method.value_or("-") << " path " << c.path.value_or("-")
            << " route " << c.route.value_or("-") << " name " << c.name.value_or("-");
    }
}

TEST(IgnoreRules, ResponseCodeSwitchesNameExactCodes) {
    IgnoreRuleMatcher m(rules(R"([{"sensors":{"resp_codes":["s4xx"]}},{"sensors":{"resp_codes":["*"]},"ips":["9.*"]}])"));
    // The set says which sensor rules already fit the request, so the ips condition of the second
    // rule is not looked at again here.
    RuleSet first(2);
    first.set(0);
    EXPECT_TRUE(m.rules_ignore_response_code(first, DetectionPoint::S4xx));
    // A code with its own detection point is not covered by its series: s4xx leaves 404 reported.
    EXPECT_FALSE(m.rules_ignore_response_code(first, DetectionPoint::S404));
    RuleSet second(2);
    second.set(1);
    EXPECT_TRUE(m.rules_ignore_response_code(second, DetectionPoint::S500));
    // Without a fitting rule nothing is ignored, though both rules name codes.
    EXPECT_FALSE(m.rules_ignore_response_code(RuleSet(2), DetectionPoint::S4xx));
}

TEST(RuleSet, LargeListsSpillToTheHeap) {
    // Valid indexes run from 0 to 99, so the highest bit is the one worth testing.
    RuleSet set(100);
    EXPECT_FALSE(set.any());
    set.set(99);
    EXPECT_TRUE(set.test(99));
    EXPECT_FALSE(set.test(98));
    // One shared index is enough: 99 is set and 1 is not.
    EXPECT_TRUE(set.intersects({1, 99}));
    EXPECT_FALSE(set.intersects({1, 2}));
}

}  // namespace
}  // namespace zanthagent::appfirewall::ignore_rules
