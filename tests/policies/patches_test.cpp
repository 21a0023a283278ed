// The virtual-patch policy: rules, actions, destinations, match groups, match locations and their
// parameter checks, payload settings, and the client-address lists inside match locations.
#include <gtest/gtest.h>

#include "document_rows.h"
#include "policies/patches.h"

namespace zanthagent::policies::patches {
namespace {

using testing::decoded;
using testing::expect_rows;

// This envelope holds all three members the policy reads, so a message for a wrapped row comes
// from the fragment passed in. The fragment is pasted as raw JSON without quoting, so a string
// argument must bring its own quotes.
std::string with_data(std::string_view data) { return R"({"policy_id":"p1","version":2,"data":)" + std::string(data) + "}"; }
// The fragment lands inside the rules array, so one value passed here becomes the first and sole
// rule.
std::string with_rule(std::string_view rule) { return with_data(R"({"rules":[)" + std::string(rule) + "]}"); }
// The other four members are present and acceptable, which leaves the action as the one part of
// the rule that can fail.
std::string with_action(std::string_view action) {
    return with_rule(R"({"id":"r","action":)" + std::string(action) + R"(,"destinations":{},"ignore":[],"matches":[]})");
}
// The fragment is one element of check_equals, not the list itself. Passing [] therefore tests an
// empty array read as a PathMatch, not an empty list of matches.
std::string with_path_match(std::string_view m) {
    return with_rule(R"({"id":"r","action":"BlockIf","destinations":{"check_equals":[)" + std::string(m) +
                     R"(]},"ignore":[],"matches":[]})");
}
// The fragment is one element of matches, so {} here is a group without members, while an empty
// matches list is what with_action uses.
std::string with_group(std::string_view group) {
    return with_rule(R"({"id":"r","action":"BlockIf","destinations":{},"ignore":[],"matches":[)" + std::string(group) + "]}");
}
// Puts the location in the group's all list and leaves any empty but present, since a group
// without either key is refused.
std::string with_location(std::string_view location) { return with_group(R"({"all":[)" + std::string(location) + R"(],"any":[]})"); }
// The text becomes the parameters member of a location in object form, so the location's other
// conditions are absent.
std::string with_parameters(std::string_view p) { return with_location(R"({"parameters":)" + std::string(p) + "}"); }
// The text is the whole ips list, brackets included, so a row can also pass null, an object or a
// bare string in its place.
std::string with_ips(std::string_view ips) { return with_location(R"({"ips":)" + std::string(ips) + "}"); }

// Dereferences data and rules and takes front() three times without checking, so it suits policies
// built through with_location or the helpers on top of it. The result refers into the policy: the
// policy must be a named object that outlives it, as a reference into a temporary dangles.
const MatchLocation& first_location(const PatchesPolicy& policy) {
    return policy.data->rules->front().matches.front().all.front();
}

// Each row pairs an input with its exact error text, and an empty text marks input that must
// decode. The object form may omit data, but the array form needs all three positions: ["p1",2]
// fails with length 2, while ["p1",2,null] decodes.
TEST(PatchesPolicy, RuleMessages) {
    // For a PathMatch both [] and ["GET"] report length 1. A missing method is filled in with its
    // default, so path, at index 1, is the first element found lacking. An action may be a bare
    // name or a map with one key whose value is null. Hence {"BlockIfNot":null} passes, {} lacks
    // the key and true is refused as a value.
    expect_rows(decode, {
        {R"({"policy_id":"p1","version":2})", ""},
        {R"(["p1",2,null])", ""},
        {with_data(R"({"rules":null,"payloads":null})"), ""},
        {R"(["p1",2])", "invalid length 2, expected struct PatchesPolicy with 3 elements"},
        {R"({"version":2})", "missing field `policy_id`"},
        {R"({"policy_id":"p1"})", "missing field `version`"},
        {R"({"policy_id":"p1","version":-1})", "invalid value: integer `-1`, expected u64"},
        {"[]", "invalid length 0, expected struct PatchesPolicy with 3 elements"},
        {with_data(R"({"payloads":{}})"), "missing field `send_payloads`"},
        {with_data(R"({"payloads":{"send_blacklist":["a"]}})"), "missing field `send_payloads`"},
        {with_data(R"({"payloads":{"send_payloads":null}})"), "invalid type: null, expected a boolean"},
        {with_data(R"({"payloads":{"send_payloads":true,"send_blacklist":[1]}})"), "invalid type: integer `1`, expected a string"},
        {with_data(R"({"rules":{}})"), "invalid type: map, expected a sequence"},
        {with_rule(R"({"id":"r","action":"BlockIf","destinations":{},"matches":[]})"), "missing field `ignore`"},
        {with_rule(R"({"action":"BlockIf","destinations":{},"ignore":[]})"), "missing field `id`"},
        {with_rule(R"({"id":5})"), "invalid type: integer `5`, expected a string"},
        {with_rule(R"({"id":"r","action":"BlockIf","destinations":null,"ignore":[],"matches":[]})"),
         "invalid type: null, expected struct Destinations"},
        {with_rule(R"({"id":"r","action":"BlockIf","destinations":{},"ignore":null,"matches":[]})"),
         "invalid type: null, expected a sequence"},
        {with_rule(R"(["r","BlockIf",{},[]])"), "invalid length 4, expected struct Rule with 5 elements"},
        {with_rule(R"(["r","BlockIf",{},[],[]])"), ""},
        {with_rule("null"), "invalid type: null, expected struct Rule"},
        {with_action(R"("BlockIf")"), ""},
        {with_action(R"({"BlockIfNot":null})"), ""},
        {with_action(R"("blockif")"), "unknown variant `blockif`, expected `BlockIf` or `BlockIfNot`"},
        {with_action(R"("Block")"), "unknown variant `Block`, expected `BlockIf` or `BlockIfNot`"},
        {with_action(R"({"BlockIf":true})"), "invalid type: boolean `true`, expected unit"},
        {with_action("{}"), "invalid value: map, expected map with a single key"},
        {with_action("1"), "invalid type: integer `1`, expected string or map"},
        {with_action("null"), "invalid type: null, expected string or map"},
        {with_path_match(R"({"method":null,"path":"/a"})"), "invalid type: null, expected a string value"},
        {with_path_match(R"({"method":"POST"})"), "missing field `path`"},
        {with_path_match("[]"), "invalid length 1, expected struct PathMatch with 2 elements"},
        {with_path_match(R"(["GET"])"), "invalid length 1, expected struct PathMatch with 2 elements"},
        {with_path_match(R"({"path":5})"), "invalid type: integer `5`, expected a string value"},
        {with_group("{}"), "missing field `all`"},
        {with_group(R"({"all":[]})"), "missing field `any`"},
        {with_group(R"({"all":[],"any":null})"), "invalid type: null, expected a sequence"},
        {with_group("[[]]"), "invalid length 1, expected struct Matches with 2 elements"},
    });
}

// A location may leave out all its conditions as an object, yet as an array it needs all four
// positions, null standing for an absent one. The same contrast holds for Parameters with six
// positions and Locations with five.
TEST(PatchesPolicy, MatchLocationMessages) {
    // The misspelled check_presnt passes with a value of 5 because unknown keys are skipped
    // without looking at their type. An object in the first array position yields the ips message,
    // which pins ips as the first condition. The largest accepted size limit here is 2^64 - 1. For
    // check_equals an empty entry {} complains about name and not value, so the order in which
    // missing fields are reported is fixed as well.
    expect_rows(decode, {
        {with_location("{}"), ""},
        {with_location("[null,null,null,null]"), ""},
        {with_location("[]"), "invalid length 0, expected struct MatchLocation with 4 elements"},
        {with_location(R"([{"check_equals":{}},null,null,null])"),
         "invalid type: map, expected a sequence of strings formatted as ips - '0.0.0.0' or cidrs - '0.0.0.0/0'. "
         "IPv6 is supported"},
        {with_location(R"({"request_size_limit":-5})"), "invalid value: integer `-5`, expected usize"},
        {with_location(R"({"request_size_limit":1.5})"), "invalid type: floating point `1.5`, expected usize"},
        {with_location(R"({"request_size_limit":18446744073709551615})"), ""},
        {with_location(R"({"destinations":5})"), "invalid type: integer `5`, expected struct Destinations"},
        {with_parameters(R"({"check_presnt":5})"), ""},
        {with_parameters("[null,null,null,null,null]"), "invalid length 5, expected struct Parameters with 6 elements"},
        {with_parameters(R"({"check_equals":{"headers":[{"value":"x"}]}})"), "missing field `name`"},
        {with_parameters(R"({"check_equals":{"headers":[{}]}})"), "missing field `name`"},
        {with_parameters(R"({"check_includes":{"headers":[{"name":"x"}]}})"), "missing field `value`"},
        {with_parameters(R"({"check_regex":{"queries":[{"name":"x"}]}})"), "missing field `value`"},
        {with_parameters(R"({"check_starts_with":{"bodies":[{"name":5,"value":"x"}]}})"),
         "invalid type: integer `5`, expected a string value"},
        {with_parameters(R"({"check_regex":{"queries":[{"name":"q","value":1}]}})"),
         "invalid type: integer `1`, expected a string value"},
        {with_parameters(R"({"check_regex":{"queries":[{"name":"q","value":null}]}})"),
         "invalid type: null, expected a string value"},
        {with_parameters(R"({"check_present":{"cookies":"x"}})"), "invalid type: string \"x\", expected a sequence"},
        {with_parameters(R"({"check_absent":{"cookies":[null]}})"), "invalid type: null, expected a string value"},
        {with_parameters(R"({"check_present":{"headers":[1]}})"), "invalid type: integer `1`, expected a string value"},
        {with_parameters(R"({"check_equals":{"headers":[null]}})"), "invalid type: null, expected struct NameValueMatch"},
        {with_parameters(R"({"check_regex":{"parameters":[null]}})"), "invalid type: null, expected struct NameRegexMatch"},
        {with_parameters(R"({"check_equals":{"headers":[["a"]]}})"),
         "invalid length 1, expected struct NameValueMatch with 2 elements"},
        {with_parameters(R"({"check_equals":[null,null,null,null]})"),
         "invalid length 4, expected struct Locations with 5 elements"},
        {with_parameters(R"({"check_equals":{"headers":[["a","b","c"]]}})"), "invalid length 3, expected fewer elements in array"},
    });
}

TEST(PatchesPolicy, IpListMessages) {
    // Kept apart because two rows end in the same long text, one for an object and one for a
    // string given in place of the list.
    const std::string sequence_text =
        "a sequence of strings formatted as ips - '0.0.0.0' or cidrs - '0.0.0.0/0'. IPv6 is supported";
    // In array form the first element is the tag and lengths count what follows it: ["IP"] has
    // length 0 and ["IP",[],[]] has length 2. The surplus is noticed after the values are read, so
    // ["IP",[1],[]] reports the integer instead. Addresses are not trimmed, a prefix of 33 exceeds
    // the 32 bits of IPv4, and the quoted address in a message has its quotes and backslashes
    // escaped.
    expect_rows(decode, {
        {with_ips("[]"), ""},
        {with_ips("null"), ""},
        {with_ips(R"([{"comment":"x","values":["10.0.0.1"],"type":"IP"}])"), ""},
        {with_ips(R"([["IPCIDR",["192.168.0.0/16"]]])"), ""},
        {with_ips("{}"), "invalid type: map, " "expected " + sequence_text},
        {with_ips(R"("10.0.0.1")"), "invalid type: string \"10.0.0.1\", expected " + sequence_text},
        {with_ips(R"([{"type":"ip","values":[]}])"), "unknown variant `ip`, expected `IP` or `IPCIDR`"},
        {with_ips(R"([{"values":[]}])"), "missing field `type`"},
        {with_ips(R"([{"type":"IP"}])"), "missing field `values`"},
        {with_ips(R"([{"type":"IP","values":null}])"), "invalid type: null, expected a sequence"},
        {with_ips(R"([{"type":"IP","values":[1]}])"), "invalid type: integer `1`, expected a string"},
        {with_ips(R"([{"type":null,"values":[]}])"), "invalid type: null, expected variant identifier"},
        {with_ips(R"(["10.0.0.1"])"), "invalid type: string \"10.0.0.1\", expected internally tagged enum"},
        {with_ips("[[]]"), "missing field `type`"},
        {with_ips(R"([["IP"]])"), "invalid length 0, expected struct variant IpContainer::IP with 1 element"},
        {with_ips(R"([["IPCIDR"]])"), "invalid length 0, expected struct variant IpContainer::IPCIDR with 1 element"},
        {with_ips(R"([["IP",[],[]]])"), "invalid length 2, expected 1 element in sequence"},
        {with_ips(R"([["IP",[1],[]]])"), "invalid type: integer `1`, expected a string"},
        {with_ips(R"([["ip",[]]])"), "unknown variant `ip`, expected `IP` or `IPCIDR`"},
        {with_ips(R"([{"type":"IP","values":["10.0.0.0/8"]}])"), "Failed to create ip address from \"10.0.0.0/8\""},
        {with_ips(R"([{"type":"IPCIDR","values":["10.0.0.1"]}])"), "Failed to create CIDR from \"10.0.0.1\""},
        {with_ips(R"([{"type":"IPCIDR","values":["10.0.0.0/33"]}])"), "Failed to create CIDR from \"10.0.0.0/33\""},
        {with_ips(R"([{"type":"IP","values":[" 10.0.0.1"]}])"), "Failed to create ip address from \" 10.0.0.1\""},
        {with_ips(R"([{"type":"IP","values":["a\"b\\"]}])"), R"(Failed to create ip address from "a\"b\\")"},
        // The first failing container, in list order, ends the reading.
        {with_ips(R"([{"type":"IP","values":["10.0.0.1","x"]},{"type":"x"}])"), "Failed to create ip address from \"x\""},
    });
}

// Checks the decoded values, where the tables above check messages: which strings are lowercased,
// what absent members become, and that object and array forms agree.
TEST(PatchesPolicy, DecodedRules) {
    // The second rule spells the first one by position: id, action, destinations, ignore, matches.
    // Its last element holds one group with an empty all list and an any list of one location made
    // of four nulls, matching "any":[{}] in the first rule.
    auto policy = decoded(decode, with_data(R"({"payloads":{"send_payloads":true,"send_blacklist":["Password"]},"rules":[
        {"id":"R1","action":{"BlockIfNot":null},"destinations":{"check_equals":[{"path":"/Admin/Login"}],
         "check_starts_with":[{"method":"POST","path":"/API"}]},"ignore":[],"matches":[{"all":[],"any":[{}]}]},
        ["R1",{"BlockIfNot":null},[[{"path":"/Admin/Login"}],[["POST","/API"]]],[],[[[],[[null,null,null,null]]]]],
        {"id":"r3","action":"BlockIf","destinations":{},"ignore":[{"all":[{}],"any":[]}],"matches":[]}]})"));
    // Has to be an ASSERT, since the lines after it dereference data.
    ASSERT_TRUE(policy.data);
    EXPECT_EQ(policy.data->payloads, (PayloadsData{true, std::vector<std::string>{"Password"}}));  // as received
    const auto& rules = *policy.data->rules;
    // Stops the test before rules[0] to rules[2] are indexed on a shorter list.
    ASSERT_EQ(rules.size(), 3u);
    // The id keeps its capital letter, unlike the paths and methods below.
    EXPECT_EQ(rules[0].id, "R1");
    EXPECT_EQ(rules[0].action, Action::BlockIfNot);
    // A match without a method gets "*", and the path is lowercased: /Admin/Login becomes
    // /admin/login.
    EXPECT_EQ(rules[0].destinations.check_equals, (std::vector<PathMatch>{{"*", "/admin/login"}}));
    // The method is lowercased along with the path, so POST is held as post. Code that compares
    // against these fields needs lowercase request values.
    EXPECT_EQ(rules[0].destinations.check_starts_with, (std::vector<PathMatch>{{"post", "/api"}}));
    // The braces read as one group whose all list is empty and whose any list has one default
    // location, the result of decoding {}.
    EXPECT_EQ(rules[0].matches, (std::vector<Matches>{{{}, {MatchLocation{}}}}));
    EXPECT_EQ(rules[1], rules[0]);  // the array form reads like the object form
    // An empty object decodes to the same value as default-constructed Destinations.
    EXPECT_EQ(rules[2].destinations, Destinations{});
    EXPECT_EQ(rules[2].ignore.size(), 1u);

    auto bare = decoded(decode, with_data(R"({"rules":null,"payloads":null})"));
    // Here data is present but both of its members are null, and null leaves the optionals empty
    // as if the keys were missing.
    EXPECT_FALSE(bare.data->rules || bare.data->payloads);
    // Without a data key the policy still decodes, so callers must test data before using it.
    EXPECT_FALSE(decoded(decode, R"({"policy_id":"p1","version":2})").data.has_value());
}

// Covers lowercasing per section, null against absent lists, and the slots attached to regex
// references.
TEST(PatchesPolicy, DecodedParameters) {
    // check_absent uses the array form with its five positions, and the fourth is cookies. In
    // check_regex the second entry is a name and value pair given as an array next to one given as
    // an object.
    auto policy = decoded(decode, with_parameters(R"({
        "check_present":{"headers":null,"queries":["ID","User-Agent"]},
        "check_equals":{"headers":[{"name":"X-Api-Key","value":"ABC"}]},
        "check_regex":{"parameters":[{"name":"X-Api-Key","value":"ABC"},["Q","zq-sqli-li"]]},
        "check_absent":[null,null,null,["\u03a3\u03a3"],null]})"));
    const Parameters& p = *first_location(policy).parameters;
    // A null list stays an empty optional and does not turn into an empty vector.
    EXPECT_FALSE(p.check_present->headers.has_value());
    // Names in check_present are lowercased, so ID is held as id.
    EXPECT_EQ(p.check_present->queries, (std::vector<std::string>{"id", "user-agent"}));
    // Lowercasing depends on position in the word: of two capital sigmas the first becomes U+03C3
    // (cf 83) and the last U+03C2 (cf 82). Mapping each character on its own would give U+03C3
    // twice.
    EXPECT_EQ(p.check_absent->cookies, std::vector<std::string>{"\xcf\x83\xcf\x82"});  // final sigma
    // For check_equals the value is lowercased as well as the name, in contrast to check_regex
    // below, where the same ABC is left alone.
    EXPECT_EQ(p.check_equals->headers, (std::vector<NameValueMatch>{{"x-api-key", "abc"}}));
    const auto& regex = *p.check_regex->parameters;
    // Guards the indexing of both entries that follows.
    ASSERT_EQ(regex.size(), 2u);
    EXPECT_EQ(regex[0].name, "x-api-key");
    EXPECT_EQ(regex[0].value.id, "ABC");  // a pattern id keeps its case
    EXPECT_EQ(regex[1].name, "q");
    EXPECT_EQ(regex[1].value.id, "zq-sqli-li");
    // Sections the input does not mention stay empty.
    EXPECT_FALSE(p.check_starts_with || p.check_includes);

    // Each pattern reference gets its own empty slot, which copies of it share.
    ASSERT_TRUE(regex[0].value.slot && regex[1].value.slot);
    // Compares the slots by identity: two references must not end up with one compiled pattern
    // between them.
    EXPECT_NE(regex[0].value.slot, regex[1].value.slot);
    const NameRegexMatch copy = regex[0];
    // The copy points to the same slot, so a pattern compiled through one copy is there for the
    // others.
    EXPECT_EQ(copy.value.slot, regex[0].value.slot);
    // Counts how often the factory runs, which is the actual proof of sharing.
    int made = 0;
    // The pattern is supplied by this factory and has nothing to do with the id ABC held next to
    // the slot.
    auto make = [&] { ++made; return zanthagent::regex::Regex::new_("a+"); };
    // First use fills the empty slot: the factory runs, made becomes 1, and the result matches aa.
    EXPECT_TRUE(regex[0].value.slot->get_or_init(make)->is_match("aa"));
    EXPECT_TRUE(copy.value.slot->get_or_init(make).has_value());
    // The call through the copy found the slot filled and did not run the factory again, otherwise
    // this would be 2.
    EXPECT_EQ(made, 1);
}

// Decodes the three location conditions other than parameters, all set at once.
TEST(PatchesPolicy, DecodedLocationConditions) {
    auto policy = decoded(decode, with_location(R"({"request_size_limit":0,
        "destinations":{"check_equals":[{"path":"*"}]},"ips":[{"type":"IP","values":["10.1.2.3"]}]})"));
    const MatchLocation& location = first_location(policy);
    // A limit of 0 is kept as a real value and must not be mistaken for an absent limit.
    EXPECT_EQ(location.request_size_limit, 0u);
    // The two stars have different sources: the first is the default for the missing method, the
    // second is the path as given.
    EXPECT_EQ(location.destinations->check_equals, (std::vector<PathMatch>{{"*", "*"}}));
    ASSERT_TRUE(location.ips);
    // The list is checked by behaviour: the listed address matches, and its neighbour on the next
    // line does not.
    EXPECT_TRUE(location.ips->has_match(*IpAddr::parse("10.1.2.3")));
    EXPECT_FALSE(location.ips->has_match(*IpAddr::parse("10.1.2.4")));
    // A null list leaves ips empty, which differs from a present list without entries.
    EXPECT_FALSE(decoded(decode, with_ips("null")).data->rules->front().matches.front().all.front().ips.has_value());
}

}  // namespace
}  // namespace zanthagent::policies::patches
