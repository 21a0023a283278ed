// The lower-casing and compiling value readers, and the regex policy document read through them.
#include <gtest/gtest.h>

#include "json/read.h"
#include "json/untyped.h"
#include "policies/regex_policy.h"
#include "policies/value_readers.h"

namespace zanthagent::policies {
namespace {

// A record shaped like the policy records that use the readers: a required lower-cased name, an
// optional lower-cased path and an optional compiled pattern.
struct Sample {
    // A plain string has no absent state, so a null here is an error, while a null for either
    // optional below leaves it empty.
    std::string name;
    std::optional<std::string> exact;
    std::optional<zanthagent::regex::Regex> pattern;
};

}  // namespace
}  // namespace zanthagent::policies

// A specialization has to be declared in a namespace that encloses its template, which is why the
// policies namespace is closed above and opened again below. It also has to come before the first
// read of a Sample.
template <>
struct zanthagent::json::Record<zanthagent::policies::Sample> {
    using S = zanthagent::policies::Sample;
    static constexpr std::string_view name = "Sample";
    // The visitor named for a field decides what happens to its text: one lower-cases it, the
    // other compiles it. The key "regex" fills the member called pattern, so the two names differ
    // on purpose in the tests below.
    static constexpr auto fields =
        std::make_tuple(required<policies::StringValueVisitor>("name", &S::name),
                        optional<policies::StringValueVisitor>("exact", &S::exact),
                        optional<policies::RegexVisitor>("regex", &S::pattern));
};

namespace zanthagent::policies {
namespace {

// Reads through a parsed value instead of straight from text, so error messages carry no position.
// If the text does not parse, the failure is recorded and a null is read in its place, which
// avoids dereferencing an absent result.
template <class T>
Result<T, json::Error> read_value(std::string_view text) {
    auto v = json::parse(text);
    EXPECT_TRUE(v) << text;
    return json::from_value<T>(v ? *v : nlohmann::json());
}

// An accepted document gives an empty string, so a row that expects a message fails when its input
// is wrongly accepted.
template <class T>
std::string error_of(std::string_view text) {
    auto r = read_value<T>(text);
    return r ? std::string() : r.error().to_string();
}

TEST(ValueReaders, LowerCasedStrings) {
    auto s = read_value<Sample>(R"({"name":"GET","exact":"/Admin/Login"})");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->name, "get");
    EXPECT_EQ(s->exact, "/admin/login");
    // Lower-casing can change the length: U+0130 is two bytes and becomes "i" plus a combining
    // dot, three bytes. The sigma ends its word, so it takes the final form. The expected literal
    // is split before "b" because a hex escape would otherwise take that letter as another digit.
    EXPECT_EQ(read_value<Sample>(R"({"name":"\u00c4B \u0130 \u039f\u03a3"})")->name,
              "\xc3\xa4" "b i\xcc\x87 \xce\xbf\xcf\x82");  // full mapping, final sigma
    EXPECT_EQ(read_value<Sample>(R"({"name":"plain"})")->name, "plain");
    EXPECT_FALSE(read_value<Sample>(R"({"name":"x","exact":null})")->exact.has_value());

    EXPECT_EQ(error_of<Sample>(R"({"name":5})"), "invalid type: integer `5`, expected a string value");
    EXPECT_EQ(error_of<Sample>(R"({"name":null})"), "invalid type: null, expected a string value");
    EXPECT_EQ(error_of<Sample>(R"({"name":"x","exact":[]})"), "invalid type: sequence, expected a string value");
}

TEST(ValueReaders, CompiledPatterns) {
    auto s = read_value<Sample>(R"({"name":"x","regex":"Admin.*"})");
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->pattern.has_value());
    EXPECT_EQ(s->pattern->pattern_text(), "Admin.*");  // not lower-cased
    EXPECT_TRUE(s->pattern->is_match("ADMIN/x"));
    // An empty pattern is compiled and present; a null is what leaves the member absent.
    EXPECT_TRUE(read_value<Sample>(R"({"name":"x","regex":""})")->pattern.has_value());
    EXPECT_FALSE(read_value<Sample>(R"({"name":"x","regex":null})")->pattern.has_value());

    // The message quotes the pattern as received and adds nothing about what the engine objected
    // to.
    EXPECT_EQ(error_of<Sample>(R"({"name":"x","regex":"[a-z"})"), "failed to create regex from: [a-z");
    EXPECT_EQ(error_of<Sample>(R"({"name":"x","regex":1})"), "invalid type: integer `1`, expected a string value");
    // From text the message carries the position, like every text reader message.
    auto from_text = json::from_slice<Sample>(R"({"name":"x","regex":"("})");
    ASSERT_FALSE(from_text);
    EXPECT_EQ(from_text.error().message(), "failed to create regex from: (");
}

using regex::RegexPolicy;

TEST(RegexPolicy, ObjectAndArrayFormsReadAlike) {
    // The document and its data each have a version of their own, so the array form has a number
    // at both levels.
    auto as_object = read_value<RegexPolicy>(R"({"policy_id":"p1","version":1,"data":{"version":1,"patterns":[]}})");
    auto as_array = read_value<RegexPolicy>(R"(["p1",1,[1,[]]])");
    ASSERT_TRUE(as_object);
    ASSERT_TRUE(as_array);
    EXPECT_EQ(as_object->policy_id, "p1");
    EXPECT_EQ(as_array->policy_id, "p1");
    EXPECT_TRUE(as_object->data.patterns.empty());
    EXPECT_EQ(as_array->data.version, 1u);
}

TEST(RegexPolicy, PatternsAreCompiledInOrder) {
    // The first entry carries an unknown key, which is ignored. The second uses the array form
    // with its six places: id, title, sensor, tags, pattern and safe_pattern.
    auto policy = read_value<RegexPolicy>(R"({"policy_id":"p","version":2,"data":{"version":3,"patterns":[
        {"id":"sqli","pattern":"union\\s+select","priority":9},
        ["xss","XSS","xss",["t1","T2"],"<script",null],
        {"id":"trav","title":"T","sensor":"s","tags":[],"pattern":"\\.\\./","safe_pattern":"[a-z]+"}]}})");
    // The streamed part is evaluated only when the assertion fails, so error() is not called on a
    // policy that was read.
    ASSERT_TRUE(policy) << policy.error().to_string();
    const auto& patterns = policy->data.patterns;
    ASSERT_EQ(patterns.size(), 3u);
    EXPECT_EQ(patterns[0].id, "sqli");
    EXPECT_FALSE(patterns[0].title || patterns[0].sensor || patterns[0].tags || patterns[0].safe_pattern);
    // The pair is a start and an end one past the match: "UNION" starts at byte 2, and "SELECT"
    // covers bytes 9 to 14, which gives 15.
    EXPECT_EQ(patterns[0].pattern.regex.find("1 UNION  SELECT 2"), std::make_pair(std::size_t{2}, std::size_t{15}));
    // Tags are kept as received, "T2" included.
    EXPECT_EQ(patterns[1].tags, (std::vector<std::string>{"t1", "T2"}));
    EXPECT_EQ(patterns[1].pattern.text(), "<script");
    EXPECT_FALSE(patterns[1].safe_pattern.has_value());
    ASSERT_TRUE(patterns[2].safe_pattern.has_value());
    EXPECT_TRUE(patterns[2].safe_pattern->regex.is_match("abc"));
}

TEST(RegexPolicy, Errors) {
    // An entry needs exactly six places in array form, so five and seven are both refused, with
    // different messages. When several members are missing, the first in member order is named: an
    // entry with just a title lacks both id and pattern, and the message gives id. A pattern of
    // the wrong type expects "a valid regex string" here, not the "string value" of the reader
    // used by Sample.
    const std::pair<const char*, const char*> rows[] = {
        {R"(["p1",1])", "invalid length 2, expected struct RegexPolicy with 3 elements"},
        {R"(["p1",1,[1,[["a","t","s",null,"x"]]]])", "invalid length 5, expected struct RegexPattern with 6 elements"},
        {R"(["p1",1,[1,[["a","t","s",null,"x",null,null]]]])", "invalid length 7, expected fewer elements in array"},
        {R"(["p1",1,[1,[{"id":"a","pattern":"("}]]])", "failed to create regex from: ("},
        {R"(["p1",1,[1,[{"id":"a","pattern":"x","safe_pattern":"[x"}]]])", "failed to create regex from: [x"},
        {R"(["p1",1,[1,[{"id":"a","pattern":3}]]])", "invalid type: integer `3`, expected a valid regex string"},
        {R"(["p1",1,[1,[{"id":"a","pattern":null}]]])", "invalid type: null, expected a valid regex string"},
        {R"(["p1",-1,[1,[]]])", "invalid value: integer `-1`, expected u64"},
        {R"(["p1",1.5,[1,[]]])", "invalid type: floating point `1.5`, expected u64"},
        {R"(["p1",1,[1,[{"pattern":"x"}]]])", "missing field `id`"},
        {R"(["p1",1,[1,[{"title":"x"}]]])", "missing field `id`"},
        {R"(["p1",1,[1,[{"id":"a"}]]])", "missing field `pattern`"},
        {R"(["p1",1,[1,{}]])", "invalid type: map, expected a sequence"},
        {R"(["p1",1,[1,[{"id":"a","pattern":"x","tags":"t"}]]])", "invalid type: string \"t\", expected a sequence"},
        {R"(["p1",1,[1,[{"id":"a","pattern":"x"},{"id":"b","pattern":"(("}]]])", "failed to create regex from: (("},
        {"5", "invalid type: integer `5`, expected struct RegexPolicy"},
    };
    for (const auto& [input, message] : rows) EXPECT_EQ(error_of<RegexPolicy>(input), message) << input;
}

}  // namespace
}  // namespace zanthagent::policies
