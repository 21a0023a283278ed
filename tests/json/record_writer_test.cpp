// Field aliases, ordered sets, and the indented text of a written record.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "json/read.h"
#include "json/untyped.h"

namespace zanthagent::json {

namespace {

struct Inner {
    std::optional<bool> on;
};

struct Doc {
    std::optional<std::string> name;
    std::optional<bool> instrument;
    std::optional<std::set<std::string>> tags;
    std::optional<std::string> secret;
    std::vector<Inner> items;
    std::optional<std::vector<std::string>> hidden;
};

}  // namespace

template <>
struct Record<Inner> {
    static constexpr std::string_view name = "Inner";
    static constexpr auto fields = std::make_tuple(optional("on", &Inner::on));
};

template <>
struct Record<Doc> {
    static constexpr std::string_view name = "Doc";
    // `with_alias`, `null_when_absent` and `never_written` wrap a finished entry, so the reading
    // rule inside, here `optional`, stays as it is.
    static constexpr auto fields = std::make_tuple(
        optional("name", &Doc::name), with_alias(optional("instrument", &Doc::instrument), "enable_instrument"),
        optional("tags", &Doc::tags), null_when_absent(optional("secret", &Doc::secret)),
        defaulted("items", &Doc::items), never_written(optional("hidden", &Doc::hidden)));
};

namespace {

// An empty result means that the read succeeded, so a comparison with an expected message fails if
// the text was accepted.
std::string read_error(std::string_view text) {
    auto r = from_slice<Doc>(text);
    return r ? std::string() : r.error().message();
}

TEST(RecordWriter, AliasFillsTheFieldAndCountsAsItsKey) {
    auto r = from_slice<Doc>(R"({"enable_instrument":false})");
    ASSERT_TRUE(r) << r.error().to_string();
    EXPECT_EQ(r->instrument, false);
    // The alias counts for reading alone: the value goes out under the declared key. The absent
    // `secret` is written as null, whereas `name` and `tags` are left out.
    EXPECT_EQ(to_string(*r), R"({"instrument":false,"secret":null,"items":[]})");
    // Either order of the two keys is a duplicate named by the declared key.
    EXPECT_EQ(read_error(R"({"instrument":true,"enable_instrument":true})"), "duplicate field `instrument`");
    // The null counts as an occurrence too, although it would leave the field absent.
    EXPECT_EQ(read_error(R"({"enable_instrument":true,"instrument":null})"), "duplicate field `instrument`");
    // Keys match exactly.
    auto other_case = from_slice<Doc>(R"({"Enable_Instrument":true})");
    ASSERT_TRUE(other_case);
    // The key in other case is treated as unknown and skipped, so the read succeeds and the field
    // stays absent.
    EXPECT_FALSE(other_case->instrument);
}

TEST(RecordWriter, SetsHoldEachTextOnceInByteOrder) {
    // The second `b` is dropped, and `B` (byte 0x42) sorts before `a` (0x61).
    auto r = from_slice<Doc>(R"({"tags":["b","a","b","B"]})");
    ASSERT_TRUE(r);
    EXPECT_EQ(*r->tags, (std::set<std::string>{"B", "a", "b"}));
    EXPECT_EQ(to_string(*r), R"({"tags":["B","a","b"],"secret":null,"items":[]})");
    EXPECT_EQ(read_error(R"({"tags":["a",null]})"), "invalid type: null, expected a string");
    EXPECT_EQ(read_error(R"({"tags":"a"})"), R"(invalid type: string "a", expected a sequence)");
    auto empty = from_slice<Doc>(R"({"tags":[]})");
    ASSERT_TRUE(empty);
    // An empty array gives a set that is present and empty, which is different from an absent one.
    EXPECT_TRUE(empty->tags && empty->tags->empty());
    // The value form sorts by key, so `items` moves ahead of `secret` and `tags`; the order inside
    // the set is unchanged.
    EXPECT_EQ(compact(to_value(*r)), R"({"items":[],"secret":null,"tags":["B","a","b"]})");
}

TEST(RecordWriter, IndentedTextKeepsDeclarationOrder) {
    Doc d;
    d.name = "n";
    d.tags = std::set<std::string>{};
    // One item without `on` and one with it: the first has nothing to write and stays `{}` on its
    // line, as the empty set stays `[]`, while the second is spread over three lines.
    d.items = {Inner{}, Inner{true}};
    EXPECT_EQ(to_string_indented(d),
              "{\n"
              "  \"name\": \"n\",\n"
              "  \"tags\": [],\n"
              "  \"secret\": null,\n"
              "  \"items\": [\n"
              "    {},\n"
              "    {\n"
              "      \"on\": true\n"
              "    }\n"
              "  ]\n"
              "}");
    auto back = from_slice<Doc>(to_string_indented(d));
    ASSERT_TRUE(back);
    // `Doc` has no equality operator, so the round trip is judged by comparing the written texts.
    EXPECT_EQ(to_string_indented(*back), to_string_indented(d));
}

}  // namespace
}  // namespace zanthagent::json
