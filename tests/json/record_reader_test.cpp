// Reading records through one field table from both reader families: request bytes (text) and
// held values (already parsed, objects sorted by key, no positions).
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "json/read.h"
#include "json/untyped.h"

namespace zanthagent::json {

namespace {

// Two variants here and three in `Color`, because the error for an unknown variant is worded
// differently: "`A` or `B`" for two, "one of ..." for three.
enum class Action { BlockIf, BlockIfNot };
enum class Color { Red, Green, Blue };

struct NameValueMatch {
    std::string name;
    std::string value;
};

// Both members have the same C++ type; what differs is their entry in the field table, required
// for one and optional for the other.
struct Nullable {
    std::optional<std::string> always;
    std::optional<std::string> sometimes;
};

// Some initialisers differ from the type's zero value (`"unset"`, `true`, 7), so a test can tell a
// kept default from a cleared field.
struct Sample {
    std::string text = "unset";
    std::optional<std::string> label;
    bool flag = true;
    std::uint16_t u16 = 7;
    std::uint32_t u32 = 0;
    std::uint64_t u64 = 0;
    // Same C++ type as `u64`, but its table entry names `Usize`, which makes errors say "expected
    // usize".
    std::uint64_t size = 0;
    std::vector<std::string> list;
    std::map<std::string, std::uint32_t> counts;
    std::optional<NameValueMatch> nested;
    Action action = Action::BlockIf;
    Color color = Color::Red;
    nlohmann::json extra;
};

}  // namespace

// The specialisations stand outside the unnamed namespace because C++ wants them in a namespace
// that encloses the primary template. They also have to come before the first use that would
// instantiate the template, hence the closing and reopening around them.
template <>
struct Record<NameValueMatch> {
    static constexpr std::string_view name = "NameValueMatch";
    // The order of the entries is part of the format: it gives the positions in the array form and
    // the order in which members are written.
    static constexpr auto fields =
        std::make_tuple(required("name", &NameValueMatch::name), required("value", &NameValueMatch::value));
};

template <>
struct Record<Nullable> {
    static constexpr std::string_view name = "Nullable";
    // A required entry on an optional member means that the key must be there but may hold null.
    static constexpr auto fields =
        std::make_tuple(required("always", &Nullable::always), optional("sometimes", &Nullable::sometimes));
};

template <>
struct Enum<Action> {
    // The order here is the order in which an error message lists the variants.
    static constexpr std::array variants = {Variant<Action>{"BlockIf", Action::BlockIf},
                                            Variant<Action>{"BlockIfNot", Action::BlockIfNot}};
};

template <>
struct Enum<Color> {
    static constexpr std::array variants = {Variant<Color>{"Red", Color::Red}, Variant<Color>{"Green", Color::Green},
                                            Variant<Color>{"Blue", Color::Blue}};
};

template <>
struct Record<Sample> {
    static constexpr std::string_view name = "Sample";
    // The 13 entries are the "13 elements" of the length error, so adding a field changes that
    // message and shifts later positions in the array form.
    static constexpr auto fields = std::make_tuple(
        defaulted("text", &Sample::text), optional("label", &Sample::label), defaulted("flag", &Sample::flag),
        defaulted("u16", &Sample::u16), defaulted("u32", &Sample::u32), defaulted("u64", &Sample::u64),
        defaulted<Usize>("size", &Sample::size), defaulted("list", &Sample::list),
        defaulted("counts", &Sample::counts), optional("nested", &Sample::nested),
        defaulted("action", &Sample::action), defaulted("color", &Sample::color), defaulted("extra", &Sample::extra));
};

namespace {

struct Outcome {
    bool ok;
    std::string message;  // error message without position
};

// An error from text must carry a position. That is checked here and left out of the result, so
// that its message can be compared with the one from a held value.
template <class T>
Outcome via_text(std::string_view input) {
    auto r = from_slice<T>(input);
    if (r) return {true, {}};
    EXPECT_TRUE(r.error().has_position()) << input;
    return {false, r.error().message()};
}

// Parses first and reads the record from the resulting value, so repeated keys have collapsed and
// members are sorted before the record reader sees them.
template <class T>
Outcome via_value(std::string_view input) {
    auto parsed = parse(input);
    // This message matches no expected text, so a row with broken JSON fails its check and doesn't
    // pass by accident.
    if (!parsed) return {false, "unparsable test input: " + parsed.error().to_string()};
    auto r = from_value<T>(*parsed);
    if (r) return {true, {}};
    EXPECT_FALSE(r.error().has_position()) << input;
    return {false, r.error().message()};
}

// One row: the input and what each reader family answers ("" = reads fine).
struct Row {
    const char* input;
    const char* from_value;
    const char* from_text;
};

// Takes the readers as plain function pointers, so that one loop serves several record types.
void check_rows(const std::vector<Row>& rows, Outcome (*value_reader)(std::string_view),
                Outcome (*text_reader)(std::string_view)) {
    for (const auto& row : rows) {
        auto v = value_reader(row.input);
        auto t = text_reader(row.input);
        EXPECT_EQ(v.message, row.from_value) << "held value: " << row.input;
        EXPECT_EQ(t.message, row.from_text) << "text: " << row.input;
        // Checked apart from the message, so that a failure with an empty message can't pass for a
        // successful read.
        EXPECT_EQ(v.ok, std::string(row.from_value).empty()) << row.input;
        EXPECT_EQ(t.ok, std::string(row.from_text).empty()) << row.input;
    }
}

// Number errors come in two kinds. An integer outside the range is an "invalid value", as
// 4294967296 is for u32, one above the maximum. A number with a fraction or exponent is an
// "invalid type", even 10.0. 18446744073709551616 is 2^64, too large for any integer type here, so
// it is read as floating point and reported as 18446744073709552000.
TEST(RecordReader, MessageShapesThroughBothReaders) {
    // Keys are matched by exact case: `"Text":5` counts as unknown and is skipped, otherwise the 5
    // would fail as a string. An unknown member's value may have any shape.
    const std::vector<Row> sample_rows = {
        {R"({})", "", ""},
        {R"({"unknown":{"deep":[1,2,{"x":null}]},"Text":5})", "", ""},
        {R"({"u32":4294967295,"u16":65535,"u64":18446744073709551615})", "", ""},
        {R"({"u32":4294967296})", "invalid value: integer `4294967296`, expected u32",
         "invalid value: integer `4294967296`, expected u32"},
        {R"({"u16":65536})", "invalid value: integer `65536`, expected u16", "invalid value: integer `65536`, expected u16"},
        {R"({"size":-1})", "invalid value: integer `-1`, expected usize", "invalid value: integer `-1`, expected usize"},
        {R"({"u64":10.0})", "invalid type: floating point `10`, expected u64",
         "invalid type: floating point `10`, expected u64"},
        {R"({"u64":1.5})", "invalid type: floating point `1.5`, expected u64",
         "invalid type: floating point `1.5`, expected u64"},
        {R"({"u64":1e3})", "invalid type: floating point `1000`, expected u64",
         "invalid type: floating point `1000`, expected u64"},
        {R"({"u64":18446744073709551616})", "invalid type: floating point `18446744073709552000`, expected u64",
         "invalid type: floating point `18446744073709552000`, expected u64"},
        {R"({"u64":"10"})", R"(invalid type: string "10", expected u64)", R"(invalid type: string "10", expected u64)"},
        {R"({"u64":"a\"b\\c\nd"})", R"(invalid type: string "a\"b\\c\nd", expected u64)",
         R"(invalid type: string "a\"b\\c\nd", expected u64)"},
        {R"({"u64":true})", "invalid type: boolean `true`, expected u64", "invalid type: boolean `true`, expected u64"},
        {R"({"u64":[]})", "invalid type: sequence, expected u64", "invalid type: sequence, expected u64"},
        {R"({"u64":{}})", "invalid type: map, expected u64", "invalid type: map, expected u64"},
        {R"({"text":null})", "invalid type: null, expected a string", "invalid type: null, expected a string"},
        {R"({"label":null})", "", ""},
        {R"({"flag":"true"})", R"(invalid type: string "true", expected a boolean)",
         R"(invalid type: string "true", expected a boolean)"},
        {R"({"flag":null})", "invalid type: null, expected a boolean", "invalid type: null, expected a boolean"},
        {R"({"list":"x"})", R"(invalid type: string "x", expected a sequence)",
         R"(invalid type: string "x", expected a sequence)"},
        {R"({"list":["a",1]})", "invalid type: integer `1`, expected a string",
         "invalid type: integer `1`, expected a string"},
        {R"({"counts":[1]})", "invalid type: sequence, expected a map", "invalid type: sequence, expected a map"},
        {R"({"counts":{"a":-2}})", "invalid value: integer `-2`, expected u32",
         "invalid value: integer `-2`, expected u32"},
        {R"({"nested":{"Name":"x","value":"y"}})", "missing field `name`", "missing field `name`"},
        {R"({"nested":[]})", "invalid length 0, expected struct NameValueMatch with 2 elements",
         "invalid length 0, expected struct NameValueMatch with 2 elements"},
        {R"({"nested":["a","b","c"]})", "invalid length 3, expected fewer elements in array", "trailing characters"},
        {R"({"nested":5})", "invalid type: integer `5`, expected struct NameValueMatch",
         "invalid type: integer `5`, expected struct NameValueMatch"},
        {R"(5)", "invalid type: integer `5`, expected struct Sample", "invalid type: integer `5`, expected struct Sample"},
        {R"("x")", R"(invalid type: string "x", expected struct Sample)",
         R"(invalid type: string "x", expected struct Sample)"},
        {R"({"action":"BlockIfNot"})", "", ""},
        {R"({"action":{"BlockIfNot":null}})", "", ""},
        {R"({"action":"Block"})", "unknown variant `Block`, expected `BlockIf` or `BlockIfNot`",
         "unknown variant `Block`, expected `BlockIf` or `BlockIfNot`"},
        {R"({"color":"red"})", "unknown variant `red`, expected one of `Red`, `Green`, `Blue`",
         "unknown variant `red`, expected one of `Red`, `Green`, `Blue`"},
        {R"({"action":{"BlockIf":true}})", "invalid type: boolean `true`, expected unit",
         "invalid type: boolean `true`, expected unit"},
        // Enumerations read from text name every other shape "expected value".
        {R"({"action":{}})", "invalid value: map, expected map with a single key", "expected value"},
        {R"({"action":{"BlockIf":null,"BlockIfNot":null}})", "invalid value: map, expected map with a single key",
         "expected value"},
        {R"({"action":1})", "invalid type: integer `1`, expected string or map", "expected value"},
        // The held value meets members in key order, the text reader in text order.
        {R"({"u64":"x","counts":5})", "invalid type: integer `5`, expected a map",
         R"(invalid type: string "x", expected u64)"},
        // A repeated key: the held value kept the last one; the text reader refuses a known field.
        {R"({"u16":1,"u16":"x"})", R"(invalid type: string "x", expected u16)", "duplicate field `u16`"},
        {R"({"u16":"x","u16":1})", "", R"(invalid type: string "x", expected u16)"},
        {R"({"zz":1,"zz":2})", "", ""},
    };
    // The columns differ where the readers work differently. For `["a","b","c"]` the held value
    // knows its length of 3, while the text reader has its two fields and then meets more text,
    // "trailing characters". For `{"u16":"x","u16":1}` the held value kept the 1 and reads fine,
    // while the text reader fails at the first `"x"`.
    check_rows(sample_rows, via_value<Sample>, via_text<Sample>);

    const std::vector<Row> nvm_rows = {
        {R"(["a","b"])", "", ""},
        {R"(["a"])", "invalid length 1, expected struct NameValueMatch with 2 elements",
         "invalid length 1, expected struct NameValueMatch with 2 elements"},
        {R"(["a",null])", "invalid type: null, expected a string", "invalid type: null, expected a string"},
        {R"({"value":"v"})", "missing field `name`", "missing field `name`"},
        // The first failing member wins over a missing field.
        {R"({"value":1})", "invalid type: integer `1`, expected a string",
         "invalid type: integer `1`, expected a string"},
    };
    // The array form works for a record at the top level just as it does for the nested one above.
    check_rows(nvm_rows, via_value<NameValueMatch>, via_text<NameValueMatch>);
}

TEST(RecordReader, ArrayFormSkipsDefaultsButNotOptionals) {
    // Elements are taken in table order: 1, 2 and 3 go to `u16`, `u32` and `u64`, and 4 goes to
    // `size`. The null stands for an absent `label` and keeps the later elements in place.
    auto all = from_slice<Sample>(R"(["t",null,false,1,2,3,4,["x"],{"k":5},["n","v"],"BlockIfNot","Blue",{"a":1}])");
    ASSERT_TRUE(all) << all.error().to_string();
    EXPECT_EQ(all->text, "t");
    EXPECT_FALSE(all->label);
    EXPECT_FALSE(all->flag);
    EXPECT_EQ(all->size, 4u);
    EXPECT_EQ(all->counts.at("k"), 5u);
    ASSERT_TRUE(all->nested);
    EXPECT_EQ(all->nested->value, "v");
    EXPECT_EQ(all->action, Action::BlockIfNot);
    EXPECT_EQ(all->color, Color::Blue);
    EXPECT_EQ(all->extra, nlohmann::json({{"a", 1}}));

    // Defaulted fields before the end are taken silently; the optional `label` still needs its
    // element, so the count names its position although fewer elements were given.
    auto short_array = from_slice<Sample>(R"(["t"])");
    ASSERT_FALSE(short_array);
    EXPECT_EQ(short_array.error().message(), "invalid length 1, expected struct Sample with 13 elements");
}

TEST(RecordReader, ObjectFormFillsDefaultsAndKeepsValues) {
    auto r = from_slice<Sample>(R"({"label":"l","u16":3,"list":["a","b"],"extra":{"b":[1,-2,0.5],"a":null}})");
    ASSERT_TRUE(r) << r.error().to_string();
    // A key that is missing leaves the member's own initialiser in force, here and for `flag`.
    EXPECT_EQ(r->text, "unset");
    EXPECT_EQ(r->label, "l");
    EXPECT_TRUE(r->flag);
    EXPECT_EQ(r->u16, 3);
    EXPECT_EQ(r->list, (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(r->nested);
    EXPECT_TRUE(r->extra["b"][0].is_number_unsigned());
    // In nlohmann's library `is_number_integer` is true of unsigned numbers too, so the check on
    // the line above is the stricter one. Together they show that 1, -2 and 0.5 keep their kinds.
    EXPECT_TRUE(r->extra["b"][1].is_number_integer());
    EXPECT_TRUE(r->extra["b"][2].is_number_float());
}

TEST(RecordReader, WriterUsesDeclarationOrderAndLeavesOutAbsentOptionals) {
    NameValueMatch m{"a\"b", "\x01\n"};
    EXPECT_EQ(to_string(m), R"({"name":"a\"b","value":"\u0001\n"})");
    Sample s;
    // A default `nlohmann::json` is null; an empty object makes the expected text end in `{}`.
    s.extra = nlohmann::json::object();
    // 11 of the 13 fields appear: `label` and `nested` are absent optionals, so their keys are
    // left out, while empty containers are still written.
    EXPECT_EQ(to_string(s),
              R"({"text":"unset","flag":true,"u16":7,"u32":0,"u64":0,"size":0,"list":[],"counts":{},)"
              R"("action":"BlockIf","color":"Red","extra":{}})");
    s.label = "x";
    s.nested = NameValueMatch{"n", "v"};
    auto back = from_slice<Sample>(to_string(s));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->label, "x");
    EXPECT_EQ(back->nested->name, "n");
}

TEST(RecordReader, RequiredOptionalMemberTakesNullAndIsAlwaysWritten) {
    auto r = from_slice<Nullable>(R"({"always":null})");
    ASSERT_TRUE(r) << r.error().to_string();
    EXPECT_FALSE(r->always);
    // The absent required member is written as null, because text without its key could not be
    // read back. `sometimes` is left out.
    EXPECT_EQ(to_string(*r), R"({"always":null})");
    r->always = "a";
    r->sometimes = "b";
    EXPECT_EQ(to_string(*r), R"({"always":"a","sometimes":"b"})");
    // A missing key isn't the same as null: the same member that took null above is now an error.
    auto missing = from_slice<Nullable>("{}");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "missing field `always`");
}

}  // namespace
}  // namespace zanthagent::json

namespace zanthagent::json {
namespace {
TEST(RecordWriter, ValueFormSortsKeysAndMatchesTheText) {
    Sample s;
    s.label = "x";
    s.counts = {{"b", 2}, {"a", 1}};
    // In this initialiser the outer braces make an object, since its elements are pairs that start
    // with a string; `{1, 2}` doesn't, and becomes an array.
    s.extra = {{"z", 1}, {"y", {1, 2}}};
    auto v = to_value(s);
    EXPECT_EQ(v, parse(to_string(s)).value());
    // `action` is eleventh in the field table but comes first by name, so the value form doesn't
    // keep the declaration order that the text has.
    EXPECT_EQ(v.begin().key(), "action");
    EXPECT_EQ(compact(to_value(NameValueMatch{"n", "v"})), R"({"name":"n","value":"v"})");
}
}  // namespace
}  // namespace zanthagent::json
