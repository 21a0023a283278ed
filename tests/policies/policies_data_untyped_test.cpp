// The policy set: its reader's messages, the merge by last_id, the fold of queued updates, the
// writers and the debug text; the configuration ids taken from a set.
#include <gtest/gtest.h>

#include "../support/recording_logger.h"
#include "json/untyped.h"
#include "policies/policies_data_untyped.h"
#include "policies/sum_policy_sets.h"
#include "policy_set_text.h"

namespace zanthagent::policies {
namespace {

using agent::logging::Level;

// A failed parse is recorded with its text and gives a null value, so the calling test carries on
// instead of dereferencing an error.
nlohmann::json value_of(std::string_view text) {
    auto v = json::parse(text);
    EXPECT_TRUE(v) << text;
    return v ? std::move(v).value() : nlohmann::json();
}

// Builds the array form of a set with one JSON text in all fifteen positions. The comma goes
// before each element but the first, so fifteen("null") is 76 characters long and its closing
// bracket is character 76.
std::string fifteen(const char* element) {
    std::string out = "[";
    for (int i = 0; i < 15; ++i) out += std::string(i ? "," : "") + element;
    return out + "]";
}

// The messages carry line and column, so the inputs are sensitive to each character: a space added
// to a row shifts its expected column.
TEST(PolicySetReader, Messages) {
    // Its length is 71, two brackets, fourteen times four letters and thirteen commas, and the
    // error is reported at the closing bracket.
    const std::string fourteen_nulls = "[null,null,null,null,null,null,null,null,null,null,null,null,null,null]";
    // substr(0, 75) cuts the closing bracket off the fifteen nulls. A comma then sits at column
    // 76, and whatever follows at 77 is reported: a sixteenth value as trailing characters, a
    // bracket as a trailing comma. In the nesting rows the outer object counts as a level, so 126
    // arrays make 127 levels and pass. With 127 arrays the innermost is level 128, found at column
    // 13 + 127 = 140.
    const std::pair<std::string, std::string> rows[] = {
        {"{}", ""},
        {fifteen("null"), ""},
        {R"({"csp_headers":{"a":1},"secure_headers":1,"http_redirect":[],"Appsensor":{},"configId":3})", ""},
        {R"({"last_id":null,"appsensor":null})", ""},
        {"[]", "invalid length 0, expected struct PoliciesDataUntyped with 15 elements at line 1 column 2"},
        {fourteen_nulls, "invalid length 14, expected struct PoliciesDataUntyped with 15 elements at line 1 column " +
                             std::to_string(fourteen_nulls.size())},
        {fifteen("null").substr(0, 75) + ",null]", "trailing characters at line 1 column 77"},
        {fifteen("null").substr(0, 75) + ",]", "trailing comma at line 1 column 77"},
        {R"({"appsensor":null,"appsensor":{}})", "duplicate field `appsensor` at line 1 column 29"},
        {R"({"last_id":-1})", "invalid value: integer `-1`, expected u64 at line 1 column 13"},
        {R"({"last_id":"5"})", "invalid type: string \"5\", expected u64 at line 1 column 14"},
        {R"({"last_id":1.5})", "invalid type: floating point `1.5`, expected u64 at line 1 column 14"},
        {R"({"last_id":18446744073709551616})",
         "invalid type: floating point `18446744073709552000`, expected u64 at line 1 column 31"},
        {R"({"other":[1,}})", "expected value at line 1 column 13"},
        {"null", "invalid type: null, expected struct PoliciesDataUntyped at line 1 column 4"},
        {"", "EOF while parsing a value at line 1 column 0"},
        {"{} x", "trailing characters at line 1 column 4"},
        {R"({"appsensor":)" + std::string(126, '[') + std::string(126, ']') + "}", ""},
        {R"({"appsensor":)" + std::string(127, '[') + std::string(127, ']') + "}",
         "recursion limit exceeded at line 1 column 140"},
    };
    // A success is mapped to the empty string so that accepted and refused rows share one
    // comparison. The printed input is cut to 80 characters because the nesting rows are several
    // times longer.
    for (const auto& [input, message] : rows) {
        auto r = parse_policies_response(input);
        EXPECT_EQ(r ? std::string() : r.error().to_string(), message) << input.substr(0, 80);
    }
}

// The reader accepts a member of any JSON type, with null counting as absent. Repeated keys are
// refused among the set's own members, as the table above shows, but tolerated inside a member's
// value.
TEST(PolicySetReader, MembersKeepAnyValueExceptNull) {
    auto set = set_of(R"({"last_id":18446744073709551615,"appsensor":5,"patches":"p","regex":[1],"cmdi":null,
                          "dlp":{"b":1,"a":2,"a":3},"csp-headers":true})");
    // This is the largest 64-bit value. It would not survive a detour through a double, which
    // rounds it to 2^64.
    EXPECT_EQ(set.last_id, 18446744073709551615u);
    EXPECT_EQ(set.appsensor, nlohmann::json(5u));
    EXPECT_EQ(set.patches, nlohmann::json("p"));
    EXPECT_EQ(set.regex, value_of("[1]"));
    // The null member must leave no trace, so cmdi is also missing from the written text below.
    EXPECT_FALSE(set.cmdi.has_value());
    // The JSON key has a hyphen where the field has an underscore.
    EXPECT_EQ(set.csp_headers, nlohmann::json(true));
    // Objects keep their keys sorted; a repeated key keeps its last value.
    EXPECT_EQ(set.to_json_text(), R"({"last_id":18446744073709551615,"appsensor":5,"csp-headers":true,"patches":"p",)"
                                  R"("regex":[1],"dlp":{"a":3,"b":1}})");
}

// Position alone decides the member: the first is last_id, the second appsensor and the fifteenth
// canaries. Inserting a member in the middle of the order would shift the meaning of the array
// form.
TEST(PolicySetReader, ArrayFormIsPositional) {
    auto set = set_of(R"([7,{"a":1},null,null,null,null,null,null,null,null,null,null,null,null,"c"])");
    EXPECT_EQ(set.last_id, 7u);
    EXPECT_EQ(set.appsensor, value_of(R"({"a":1})"));
    EXPECT_EQ(set.canaries, nlohmann::json("c"));
}

// The text writer follows the fixed member order, last_id first, whatever the order of the input.
// The value writer yields an object whose keys are sorted. Code that compares the two outputs as
// strings must allow for this.
TEST(PolicySetWriters, DeclarationOrderAsTextSortedAsValue) {
    EXPECT_EQ(PoliciesDataUntyped{}.to_json_text(), "{}");
    EXPECT_EQ(set_of(R"({"last_id":7})").to_json_text(), R"({"last_id":7})");
    auto set = set_of(R"({"canaries":1,"appsensor":2,"last_id":3,"http-redirect":4})");
    EXPECT_EQ(set.to_json_text(), R"({"last_id":3,"appsensor":2,"http-redirect":4,"canaries":1})");
    EXPECT_EQ(json::compact(set.to_json_value()), R"({"appsensor":2,"canaries":1,"http-redirect":4,"last_id":3})");
    EXPECT_EQ(json::compact(PoliciesDataUntyped{}.to_json_value()), "{}");
    // Text written by a set reads back as an equal set.
    EXPECT_EQ(set_of(set.to_json_text()), set);
}

// One set wins as a whole by last_id, and the loser only supplies members the winner lacks. The
// loser's last_id is not one of them: merging a set without an id with a newer one of id 0 leaves
// the result without an id.
TEST(PolicySetMerge, WinnerByLastId) {
    struct Row {
        const char* older;
        const char* newer;
        const char* merged;
    };
    const Row rows[] = {
        // equal last_id: the older set wins, the newer only fills what it lacks
        {R"({"last_id":5,"appsensor":"A","patches":"P"})", R"({"last_id":5,"appsensor":"B","regex":"R"})",
         R"({"last_id":5,"appsensor":"A","patches":"P","regex":"R"})"},
        // larger last_id: the newer set's members replace, the older keeps the rest
        {R"({"last_id":5,"appsensor":"A","patches":"P"})", R"({"last_id":6,"appsensor":"B"})",
         R"({"last_id":6,"appsensor":"B","patches":"P"})"},
        // smaller last_id
        {R"({"last_id":5,"appsensor":"A"})", R"({"last_id":4,"appsensor":"B","cmdi":"C"})",
         R"({"last_id":5,"appsensor":"A","cmdi":"C"})"},
        // newer without last_id never replaces
        {R"({"last_id":5,"appsensor":"A"})", R"({"appsensor":"B","login":"L"})",
         R"({"last_id":5,"appsensor":"A","login":"L"})"},
        {R"({"appsensor":"A"})", R"({"appsensor":"B"})", R"({"appsensor":"A"})"},
        // older without last_id counts as 0: a newer 0 does not win, a newer 1 does
        {R"({"appsensor":"A","dlp":"D"})", R"({"last_id":0,"appsensor":"B"})", R"({"appsensor":"A","dlp":"D"})"},
        {R"({"appsensor":"A","dlp":"D"})", R"({"last_id":1,"appsensor":"B"})",
         R"({"last_id":1,"appsensor":"B","dlp":"D"})"},
        {"{}", "{}", "{}"},
    };
    for (const auto& row : rows) {
        // The argument order matters: with equal ids the first argument wins, so swapping the two
        // changes the result of the first row.
        auto merged = PoliciesDataUntyped::add(set_of(row.older), set_of(row.newer));
        EXPECT_EQ(merged.to_json_text(), row.merged) << row.older << " + " << row.newer;
    }
}

// Pins both forms of the debug text, which the log tests of the policy code also compare against.
TEST(PolicySetDebugText, SingleLineAndPretty) {
    // Keys come out sorted, so "a" precedes "b" in the output although the input has them
    // reversed. The string is unescaped on reading and escaped again in the debug text.
    auto set = set_of(R"({"last_id":5,"regex":{"b":[true,null,"q\"\n"],"a":-1.5},"dlp":{}})");
    EXPECT_EQ(set.debug_string(),
              "PoliciesDataUntyped { last_id: Some(5), appsensor: None, csp_headers: None, clickjacking: None, "
              "secure_headers: None, patches: None, regex: Some(Object({\"a\": Number(-1.5), \"b\": Array([Bool(true), "
              "Null, String(\"q\\\"\\n\")])})), http_redirect: None, cmdi: None, jsagentinjection: None, login: None, "
              "localfileinclusion: None, systemenablements: None, dlp: Some(Object({})), canaries: None }");
    const std::string pretty = set.debug_string_pretty();
    // In the pretty form each level adds four spaces and each item ends with a comma, the last one
    // included.
    EXPECT_TRUE(pretty.starts_with("PoliciesDataUntyped {\n    last_id: Some(\n        5,\n    ),\n    appsensor: None,\n"))
        << pretty;
    // Searched for rather than compared from the start, because a run of other members comes
    // before it.
    EXPECT_NE(pretty.find("    regex: Some(\n        Object(\n            {\n                \"a\": Number(-1.5),\n"
                          "                \"b\": Array(\n                    [\n                        Bool(true),\n"),
              std::string::npos)
        << pretty;
    // An empty object stays on one line as {} instead of being opened up.
    EXPECT_NE(pretty.find("    dlp: Some(\n        Object(\n            {},\n        ),\n    ),\n"), std::string::npos)
        << pretty;
    // The text ends at the closing brace, without a newline.
    EXPECT_TRUE(pretty.ends_with("    canaries: None,\n}")) << pretty;
}

// A queue entry is either an error text or an applied set with its own list of errors. The fold
// merges the sets in queue order and collects the errors of both kinds.
TEST(SumPolicySets, FoldsOldestFirstAndJoinsErrors) {
    auto logger = std::make_shared<testing::RecordingLogger>();
    std::vector<PolicyUpdateResult> queue;
    // An entry that has an error and no set comes first, so the fold has to cope with having
    // nothing to merge yet.
    queue.emplace_back(std::string("E1"));
    queue.emplace_back(AppliedPolicies{set_of(R"({"last_id":1,"appsensor":"A1","patches":"P"})"), {"E2"}});
    queue.emplace_back(AppliedPolicies{set_of(R"({"last_id":2,"appsensor":"A2"})"), {}});
    auto [set, errors] = sum_policy_sets(std::move(queue), logger);
    ASSERT_TRUE(set.has_value());
    // The second set has the larger last_id, so A2 replaces A1, while P survives from the first.
    EXPECT_EQ(set->to_json_text(), R"({"last_id":2,"appsensor":"A2","patches":"P"})");
    // E2 arrived together with a set that was applied, and it is kept all the same, in queue
    // order.
    EXPECT_EQ(errors, (std::vector<std::string>{"E1", "E2"}));
    auto records = logger->records();
    // Three queued updates give three records: None for the one without a set, then a Some text
    // for each of the others.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].message, "None");
    EXPECT_EQ(records[0].target, "zanthagent::agent");
    EXPECT_EQ(records[0].level, Level::Debug);
    EXPECT_TRUE(records[1].message.starts_with("Some(PoliciesDataUntyped { last_id: Some(1), appsensor: Some(String(\"A1\"))"));
    EXPECT_TRUE(records[2].message.starts_with("Some(PoliciesDataUntyped { last_id: Some(2),"));

    // This logger is set to Info, so the Debug records of the fold must not reach it.
    auto quiet = std::make_shared<testing::RecordingLogger>(Level::Info);
    auto [none, only_errors] = sum_policy_sets({std::string("a"), std::string("b")}, quiet);
    // With nothing but errors the result is no set at all, not an empty one, and callers can tell
    // the two apart.
    EXPECT_FALSE(none.has_value());
    EXPECT_EQ(only_errors, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(quiet->records().empty());
}

// The object form skips unknown keys but needs message exactly once. The array form takes one
// element.
TEST(PolicyUpdateError, Reader) {
    auto ok = parse_policy_update_error(R"({"other":1,"message":"bad last_id"})");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->message, "bad last_id");
    EXPECT_EQ(parse_policy_update_error(R"(["m"])")->message, "m");
    // Columns point at the spot where the fault shows: for a repeated key, the end of its second
    // name (24), and for a surplus element, its first character (6).
    const std::pair<const char*, const char*> rows[] = {
        {"{}", "missing field `message` at line 1 column 2"},
        {R"({"message":1})", "invalid type: integer `1`, expected a string at line 1 column 12"},
        {R"({"message":"a","message":"b"})", "duplicate field `message` at line 1 column 24"},
        {"[]", "invalid length 0, expected struct PolicyUpdateErrorMessage with 1 element at line 1 column 2"},
        {R"(["a","b"])", "trailing characters at line 1 column 6"},
        {"3", "invalid type: integer `3`, expected struct PolicyUpdateErrorMessage at line 1 column 1"},
    };
    for (const auto& [input, message] : rows) {
        auto r = parse_policy_update_error(input);
        EXPECT_EQ(r ? std::string() : r.error().to_string(), message) << input;
    }
}

// An id counts only when configId sits directly in the member's object, is spelled exactly so, and
// is a non-negative integer.
TEST(PolicyConfigIds, TakenFromTopLevelUnsignedConfigId) {
    EXPECT_EQ(json::to_string(PoliciesDataUntyped{}.get_config_ids()), "{}");
    // Most members here must yield nothing. The ids -3, 3.5, 3.0 and 1e2 fail because a negative
    // or floating-point literal is not unsigned, even where its value is whole. A string, null, an
    // id nested under data, other capitalisation and an object inside an array fail too.
    auto set = set_of(R"({"patches":{"configId":40},"appsensor":{"configId":12,"data":{}},
        "regex":{"configId":-3},"cmdi":{"configId":3.5},"login":{"configId":3.0},"dlp":{"configId":1e2},
        "canaries":{"configId":"3"},"clickjacking":{"data":{"configId":9}},"secure-headers":{"configid":1,"ConfigId":2},
        "csp-headers":[{"configId":1}],"http-redirect":{"configId":0},
        "localfileinclusion":{"configId":18446744073709551615},"systemenablements":{"configId":1,"configId":7},
        "jsagentinjection":{"configId":null}})");
    auto ids = set.get_config_ids();
    EXPECT_EQ(ids.appsensor, 12u);
    EXPECT_EQ(ids.patches, 40u);
    // Zero is a valid id and is kept apart from a missing one.
    EXPECT_EQ(ids.http_redirect, 0u);
    EXPECT_EQ(ids.localfileinclusion, 18446744073709551615u);
    // The key appears twice in this member, with 1 and then 7, and the last value wins.
    EXPECT_EQ(ids.systemenablements, 7u);
    // Members without an id are left out of the text, so exactly the five found above appear, in
    // the set's member order.
    EXPECT_EQ(json::to_string(ids), R"({"appsensor":12,"patches":40,"http-redirect":0,)"
                                    R"("localfileinclusion":18446744073709551615,"systemenablements":7})");
    // Neither dlp nor canaries yielded an id above, so they get a valid one here to show that
    // these fields are filled as well.
    PolicyConfigIds last_two;
    last_two.dlp = 1;
    last_two.canaries = 2;
    EXPECT_EQ(set_of(R"({"dlp":{"configId":1},"canaries":{"configId":2}})").get_config_ids(), last_two);
}

}  // namespace
}  // namespace zanthagent::policies
