// The command-injection policy and the path predicate its rules (and file-access rules) carry.
#include <gtest/gtest.h>

#include "document_rows.h"
#include "policies/cmdi.h"

namespace zanthagent::policies::cmdi {
namespace {

using rules::PathPredicate;
using testing::decoded;
using testing::expect_rows;

// Runs the command-injection decoder on whole JSON documents: tables of rows pair an input with
// the exact error text it must give, and separate tests compare the decoded values. The two
// builders nest, a path going into a rule and the rule into a policy, so a row about an inner part
// still passes through the full decoder. Structs may be given as objects or as positional arrays,
// and both forms are tried. The texts are spliced in without quoting or escaping, so they must
// already be JSON.
std::string with_rule(std::string_view rule) {
    return R"({"policy_id":"c1","version":1,"data":{"command_rules":[)" + std::string(rule) + "]}}";
}
// Supplies a valid action and rule_id, so that the path alone decides whether the document reads.
std::string with_path(std::string_view path) {
    return with_rule(R"({"action":"block","rule_id":"r1","path":)" + std::string(path) + "}");
}

// Only the first missing field is named: "{}" reports policy_id although version is absent too,
// and an empty rule reports action before rule_id. The data member may be left out of an object,
// but in an array its place must be filled, if only with null, so ["c1",1] fails on its length.
TEST(CommandInjectionPolicy, Messages) {
    expect_rows(decode, {
        {R"({"policy_id":"c1","version":1})", ""},
        {R"(["c1",1,null])", ""},
        {R"(["c1",1])", "invalid length 2, expected struct CommandInjectionPolicy with 3 elements"},
        {"{}", "missing field `policy_id`"},
        {R"({"policy_id":"c1"})", "missing field `version`"},
        {R"({"policy_id":null,"version":1})", "invalid type: null, expected a string"},
        {R"({"policy_id":"c1","version":null})", "invalid type: null, expected u64"},
        {R"({"policy_id":"c1","version":-1})", "invalid value: integer `-1`, expected u64"},
        {R"({"policy_id":"c1","version":1.5})", "invalid type: floating point `1.5`, expected u64"},
        {R"({"policy_id":"c1","version":1,"data":{"collect_full_commandline":"yes"}})",
         "invalid type: string \"yes\", expected a boolean"},
        {R"({"policy_id":"c1","version":1,"data":{"command_rules":{}}})", "invalid type: map, expected a sequence"},
        {R"({"policy_id":"c1","version":1,"data":[null,null]})", "invalid length 2, expected struct Data with 3 elements"},
        {with_rule(R"({"action":"block"})"), "missing field `rule_id`"},
        {with_rule("{}"), "missing field `action`"},
        {with_rule(R"({"action":true,"rule_id":"r1"})"), "invalid type: boolean `true`, expected a string"},
        {with_rule(R"(["report","r2"])"), "invalid length 2, expected struct CommandRule with 4 elements"},
        {with_rule(R"("block")"), "invalid type: string \"block\", expected struct CommandRule"},
        // A fault in any rule of either list fails the whole document.
        {R"({"policy_id":"c1","version":1,"data":{"compound_statement_rules":[{"action":"block","rule_id":"a"},
            {"action":"report"}]}})", "missing field `rule_id`"},
        // "command_rules" sorts before "policy_id".
        {R"({"policy_id":5,"version":1,"data":{"command_rules":[{"rule_id":"r"}]}})", "missing field `action`"},
    });
}

TEST(CommandInjectionPolicy, DecodedRules) {
    // Absent data leaves the optional unset, while {} gives a set but empty Data. Comparing the
    // optional with Data{} checks both points, because an unset optional is never equal to a
    // value.
    EXPECT_FALSE(decoded(decode, R"({"policy_id":"c1","version":1})").data.has_value());
    EXPECT_EQ(decoded(decode, R"({"policy_id":"c1","version":1,"data":{}})").data, Data{});

    // The rules mix the object and array forms, and explicit nulls with absent keys; all of these
    // must give the same unset optionals.
    auto policy = decoded(decode, R"({"policy_id":"c1","version":7,"data":{"collect_full_commandline":true,
        "command_rules":[{"action":"BLOCK","rule_id":"r1","command":"curl*","path":null},
                         ["report","r2",null,null],
                         {"action":"block","rule_id":"r3","command":"A.b","path":{"starts_with":"/API"}}],
        "compound_statement_rules":[]}})");
    // Stops the test if data is unset, since the lines below dereference it.
    ASSERT_TRUE(policy.data);
    EXPECT_EQ(policy.version, 7u);
    EXPECT_EQ(policy.data->collect_full_commandline, true);
    EXPECT_EQ(policy.data->command_rules,
              (std::vector<CommandRule>{{"BLOCK", "r1", "curl*", std::nullopt},  // texts as received
                                        {"report", "r2", std::nullopt, std::nullopt},
                                        {"block", "r3", "A.b", PathPredicate{std::nullopt, "/API", std::nullopt}}}));
    EXPECT_EQ(policy.data->compound_statement_rules, std::vector<CommandRule>{});
}

// An unknown key is skipped whatever its value, so "Exact":5 reads while "exact":5 fails. Arrays
// that are too short and too long give different messages: the first names the struct and its
// size, the second only the length found.
TEST(PathPredicate, Messages) {
    expect_rows(decode, {
        {with_path("{}"), ""},
        {with_path("[null,null,null]"), ""},
        {with_path(R"({"regex":"x","Exact":5})"), ""},
        {with_path(R"({"exact":5})"), "invalid type: integer `5`, expected a string"},
        {with_path(R"({"method":1})"), "invalid type: integer `1`, expected a string"},
        {with_path(R"(["/a",null])"), "invalid length 2, expected struct PathPredicate with 3 elements"},
        {with_path("[null,null,null,null]"), "invalid length 4, expected fewer elements in array"},
        {with_path(R"("/admin")"), "invalid type: string \"/admin\", expected struct PathPredicate"},
    });
}

TEST(PathPredicate, KeptAsReceived) {
    // Picks the path out of the single rule of a full policy. The path text must decode to a set
    // predicate, because the optionals are dereferenced unchecked. The result is returned by
    // value, so it outlives the local policy.
    auto read = [](std::string_view path) {
        auto policy = decoded(decode, with_path(path));
        return *policy.data->command_rules->front().path;
    };
    EXPECT_EQ(read("{}"), PathPredicate{});
    // The initialiser order is exact, starts_with, method, the same order the array form uses
    // below.
    EXPECT_EQ(read(R"({"exact":"/Admin","method":"POST"})"), (PathPredicate{"/Admin", std::nullopt, "POST"}));
    // An empty starts_with remains a set, empty string, distinct from an absent one, and "*" is
    // stored as ordinary text.
    EXPECT_EQ(read(R"({"exact":"*","starts_with":""})"), (PathPredicate{"*", "", std::nullopt}));
    EXPECT_EQ(read(R"(["/a",null,"GET"])"), (PathPredicate{"/a", std::nullopt, "GET"}));
    // A key in another case names no field.
    EXPECT_EQ(read(R"({"Exact":"/a"})"), PathPredicate{});
}

TEST(PathPredicate, DebugText) {
    EXPECT_EQ(rules::debug_text(PathPredicate{}), "PathPredicate { exact: None, starts_with: None, method: None }");
    // Set members print as Some with quotes and escapes, so the quote inside /a"b comes out with a
    // backslash before it.
    EXPECT_EQ(rules::debug_text(PathPredicate{"/a\"b", std::nullopt, "get"}),
              R"(PathPredicate { exact: Some("/a\"b"), starts_with: None, method: Some("get") })");
}

}  // namespace
}  // namespace zanthagent::policies::cmdi
