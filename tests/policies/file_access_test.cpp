// The file-access policy: its switch, read and write rules with comparable locations and request
// predicates, and the address allow-list.
#include <gtest/gtest.h>

#include "document_rows.h"
#include "policies/file_access.h"

namespace zanthagent::policies::file_access {
namespace {

using testing::decoded;
using testing::expect_rows;
using util::path::OSComparablePathBuf;

// Checks the file-access decoder with documents built around a fixed valid envelope, so that a row
// varies only the data or the read rules. Error texts are compared in full first, and decoded
// values are inspected after that. Most texts must come out as they were received, but an os_path
// is normalised as it is read. The inserted texts must already be JSON, because nothing quotes or
// escapes them.
std::string with_data(std::string_view data) {
    return R"({"policy_id":"f1","version":1,"enabled":true,"data":)" + std::string(data) + "}";
}
std::string with_rule(std::string_view rule) { return with_data(R"({"read_rules":[)" + std::string(rule) + "]}"); }

// The enabled flag may be left out but not given as null. The length in a message is the position
// of the first element that has no fallback, not the element count: in ["f1",1] the flag falls
// back to its default and data is found missing next, so the message says 3, the same as for
// ["f1",1,true]. With ["f1"] the version is already missing, which gives 1.
TEST(FileAccessPolicy, Messages) {
    expect_rows(decode, {
        {R"({"policy_id":"f1","version":1})", ""},
        {R"(["f1",1,true,null])", ""},
        {with_data("{}"), ""},
        {R"({"policy_id":"f1","version":1,"enabled":null})", "invalid type: null, expected a boolean"},
        {R"({"policy_id":"f1","version":1,"enabled":"true"})", "invalid type: string \"true\", expected a boolean"},
        {R"(["f1",1])", "invalid length 3, expected struct FileAccessPolicy with 4 elements"},
        {R"(["f1",1,true])", "invalid length 3, expected struct FileAccessPolicy with 4 elements"},
        {R"(["f1"])", "invalid length 1, expected struct FileAccessPolicy with 4 elements"},
        {R"(["f1",1,false,null,null])", "invalid length 5, expected fewer elements in array"},
        {R"({"version":1})", "missing field `policy_id`"},
        {R"({"enabled":true})", "missing field `policy_id`"},
        {R"({"policy_id":"f1"})", "missing field `version`"},
        {R"({"policy_id":"f1","version":-1})", "invalid value: integer `-1`, expected u64"},
        {with_data("[null,null]"), "invalid length 2, expected struct FileAccessPolicyData with 3 elements"},
        {with_data(R"({"ip_whitelist":["10.0.0.1",null]})"), "invalid type: null, expected a string"},
        {with_data(R"({"ip_whitelist":[10]})"), "invalid type: integer `10`, expected a string"},
        {with_data(R"({"write_rules":{}})"), "invalid type: map, expected a sequence"},
        {with_rule(R"({"rule_id":"r1"})"), "missing field `action`"},
        {with_rule("{}"), "missing field `action`"},
        {with_rule(R"({"action":"report"})"), "missing field `rule_id`"},
        {with_rule(R"({"action":"report","rule_id":"r1","os_path":5})"), "invalid type: integer `5`, expected path string"},
        {with_rule(R"({"action":"report","rule_id":"r1","os_path":null})"), ""},
        {with_rule(R"({"action":"report","rule_id":"r1","path":"/admin"})"),
         "invalid type: string \"/admin\", expected struct PathPredicate"},
        {with_rule(R"(["block","r2","/etc"])"), "invalid length 3, expected struct FileAccessRule with 4 elements"},
        {with_rule("true"), "invalid type: boolean `true`, expected struct FileAccessRule"},
        // "data" sorts before "policy_id" and "version".
        {R"({"policy_id":1,"data":{"read_rules":[{"action":"block"}]}})", "missing field `rule_id`"},
    });
}

TEST(FileAccessPolicy, DecodedFields) {
    // Without its key the flag decodes to false, so a policy has to switch itself on.
    auto bare = decoded(decode, R"({"policy_id":"f1","version":1})");
    EXPECT_FALSE(bare.enabled);
    EXPECT_FALSE(bare.data.has_value());
    // A null by position leaves data unset just as an absent key does, while {} on the next line
    // gives a set, empty struct.
    EXPECT_FALSE(decoded(decode, R"(["f1",1,true,null])").data.has_value());
    EXPECT_EQ(decoded(decode, with_data("{}")).data, FileAccessPolicyData{});

    // The first and third rules carry locations with "." and ".." segments, and the third is an
    // array, so normalising is checked for both forms.
    auto policy = decoded(decode, with_data(R"({"ip_whitelist":["10.0.0.1 ","10.0.0.0/8"],
        "read_rules":[{"action":"block","rule_id":"r1","os_path":"/etc/./x/../passwd"},
                      {"action":"Block","rule_id":"r2","path":{"starts_with":"/API"}},
                      ["r3","block","/var/www/../tmp/./x",null]],
        "write_rules":[]})"));
    EXPECT_TRUE(policy.enabled);
    const auto& data = *policy.data;
    // The space after the first address survives, which shows that entries are neither trimmed nor
    // parsed during decoding.
    EXPECT_EQ(data.ip_whitelist, (std::vector<std::string>{"10.0.0.1 ", "10.0.0.0/8"}));  // as received
    EXPECT_EQ(data.write_rules, std::vector<FileAccessRule>{});
    // Stops here on a wrong count, since the checks below index up to rules[2].
    ASSERT_EQ(data.read_rules->size(), 3u);
    const auto& rules = *data.read_rules;
    EXPECT_EQ(rules[0].action, "block");
    ASSERT_TRUE(rules[0].os_path);
    // The "." segment is dropped and "x/.." cancels out, so /etc/./x/../passwd becomes
    // /etc/passwd. Even original() returns this normalised text, not the text in the document.
    EXPECT_EQ(rules[0].os_path->original(), "/etc/passwd");
    EXPECT_FALSE(rules[0].path.has_value());
    EXPECT_EQ(rules[1].action, "Block");
    EXPECT_FALSE(rules[1].os_path.has_value());
    // The request predicate keeps its capitals, and a rule may carry it without any os_path.
    EXPECT_EQ(rules[1].path, (rules::PathPredicate{std::nullopt, "/API", std::nullopt}));
    // By position: the action comes first, whatever the texts say.
    EXPECT_EQ(rules[2].action, "r3");
    EXPECT_EQ(rules[2].rule_id, "block");
    // In /var/www/../tmp/./x the ".." removes www and the "." disappears, leaving /var/tmp/x. Both
    // sides are OSComparablePathBuf values, so the type's own equality decides.
    EXPECT_EQ(rules[2].os_path, OSComparablePathBuf::from("/var/tmp/x"));

    // An empty os_path is not treated as absent: it gives a set location that normalises to ".".
    auto dot = decoded(decode, with_rule(R"({"action":"report","rule_id":"r","os_path":""})"));
    EXPECT_EQ(dot.data->read_rules->front().os_path->original(), ".");
}

}  // namespace
}  // namespace zanthagent::policies::file_access
