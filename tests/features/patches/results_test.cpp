// Verdict and event documents, and the flattening of JSON bodies.
#include <gtest/gtest.h>

#include "features/patches/flatten_json.h"
#include "features/patches/patches_event.h"
#include "patches_fixture.h"

namespace zanthagent::features::patches::patches_feature {
namespace {

using Items = std::vector<std::pair<std::string, std::string>>;

// Only strings become items; numbers, booleans and null are passed over but still count as array
// positions. Each step adds a dot and the member name or index, so a lone string has the empty key
// and an empty member name leaves a trailing dot, as in ".1.".
TEST(FlattenJson, StringsUnderTheirPaths) {
    // The expected items are in key order, not document order: ".ids.0" precedes ".user.name"
    // although the user comes first in the body. Among equal keys the document's order holds. Text
    // that is malformed anywhere, even after a complete object, gives no items at all.
    const std::vector<std::pair<std::string, Items>> rows = {
        {R"({"user":{"name":"x"},"ids":["a",7]})", {{".ids.0", "a"}, {".user.name", "x"}}},
        {R"("lone")", {{"", "lone"}}},
        {R"({"n":5,"t":true,"z":null,"f":1.5})", {}},
        {R"([["a"],{"":"b"}])", {{".0.0", "a"}, {".1.", "b"}}},
        // Leaves that share a key are all kept, in document order: a repeated member name, or two
        // paths that spell the same key.
        {R"({"a":{"b":"inner"},"a.b":"dotted"})", {{".a.b", "inner"}, {".a.b", "dotted"}}},
        {R"({"a.b":"dotted","a":{"b":"inner"}})", {{".a.b", "dotted"}, {".a.b", "inner"}}},
        {R"({"q":"first","z":"z","q":"second"})", {{".q", "first"}, {".q", "second"}, {".z", "z"}}},
        {R"({"o":{"k":"1"},"o":{"k":"2","j":"3"}})", {{".o.j", "3"}, {".o.k", "1"}, {".o.k", "2"}}},
        {"{not json", {}},
        {"", {}},
        {R"({"a":"1"} trailing)", {}},
    };
    for (const auto& [body, expected] : rows) EXPECT_EQ(flatten_json(body), expected) << body;

    // Nesting up to the reader's depth limit is walked without recursion; deeper text is no JSON.
    const auto nested = [](int depth) {
        // Writes `depth` objects one inside the other around the string "v"; a depth of 2 gives
        // {"k":{"k":"v"}}.
        std::string text;
        for (int i = 0; i < depth; ++i) text += R"({"k":)";
        text += R"("v")";
        for (int i = 0; i < depth; ++i) text += "}";
        return text;
    };
    const auto items = flatten_json(nested(120));
    // ASSERT guards the call of front below, which needs a non-empty list.
    ASSERT_EQ(items.size(), 1U);
    // Each of the 120 levels adds ".k", two characters, hence 240.
    EXPECT_EQ(items.front().first.size(), 240U);
    EXPECT_TRUE(flatten_json(nested(5000)).empty());
}

// Absent optional members are left out of the verdict, while an empty rule id is still written. A
// payload entry differs: its missing value appears as null.
TEST(BlockStatusDocument, Forms) {
    EXPECT_EQ(json::to_string(BlockStatus::ok()), R"({"status":"Ok"})");
    EXPECT_EQ(json::to_string(BlockStatus::suspicious()), R"({"status":"Suspicious"})");
    BlockDetails d{"pp", "", std::nullopt, std::nullopt, std::nullopt};
    EXPECT_EQ(json::to_string(BlockStatus::blocked(d)), R"({"status":"Blocked","patches_policy_id":"pp","rule_id":""})");
    d.regex_pid = "rx";
    d.payload = std::vector<PatchesPayload>{{"query", "a", std::nullopt}};
    d.meta = patches_event::PatchesMeta{{{"Accept", "x"}}, 2, {{"X-Key", 3}}};
    EXPECT_EQ(json::to_string(BlockStatus::blocked(d)),
              R"({"status":"Blocked","patches_policy_id":"pp","rule_id":"","regex_pid":"rx","payload":[{"l":"query","name":"a","val":null}],"meta":{"h":[{"n":"Accept","v":"x"}],"num_headers":2,"summary":[{"n":"X-Key","s":3}]}})");
    EXPECT_EQ(BlockStatus::blocked(d).code(), 2);

    // A response with only an error set still carries an apply_response, and its status is Ok, so
    // a failure to get the agent does not block the request.
    exports::internal::PatchesResponse rsp;
    rsp.error = "Failed to get agent: agent pointer was null";
    EXPECT_EQ(json::to_string(rsp),
              R"({"error":"Failed to get agent: agent pointer was null","apply_response":{"status":"Ok"}})");
}

// Sanitising has to cope with an event that has no uri or address. The two writers differ in
// order: to_json starts with event_type, while to_value sorts its members by name.
TEST(PatchesEventDocument, OptionalMembersAndSanitising) {
    BlockDetails d{"pp", "r1", std::nullopt, std::nullopt, std::nullopt};
    auto bare = patches_event::PatchesEvent::from_block(d, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    bare->sanitize("key");
    EXPECT_EQ(bare->to_json().value(), R"({"event_type":"patches","action":"blocked","patches_pid":"pp","rule_id":"r1"})");
    // Batches carry members in key order.
    EXPECT_EQ(bare->to_value().value().dump(),
              R"({"action":"blocked","event_type":"patches","patches_pid":"pp","rule_id":"r1"})");

    auto full = patches_event::PatchesEvent::from_block(d, "/p?q=1&r=2", "1.2.3.4", "GET", 9);
    full->sanitize("key");
    // Parameter names survive and their values are emptied, also in a uri without scheme or host.
    EXPECT_EQ(full->uri, "/p?q=&r=");
    EXPECT_EQ(full->remote_addr, "1.2.3.4");
    EXPECT_EQ(full->sz, 9U);
}

}  // namespace
}  // namespace zanthagent::features::patches::patches_feature
