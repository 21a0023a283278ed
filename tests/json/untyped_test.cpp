// Untyped values: merge patch, indented and compact text, float descriptions.
#include <gtest/gtest.h>

#include "json/error.h"
#include "json/read.h"
#include "json/untyped.h"

namespace zanthagent::json {
namespace {

// A function that returns a value can't use `ASSERT_TRUE`, so a parse failure is recorded and null
// returned in its place; the test then goes on.
nlohmann::json must_parse(std::string_view text) {
    auto v = parse(text);
    EXPECT_TRUE(v) << v.error().to_string();
    return v ? *v : nlohmann::json();
}

TEST(Untyped, MergePatchFollowsRfc7396) {
    struct Case {
        const char* target;
        const char* patch;
        const char* result;
    };
    // A null in the patch deletes, while a null already in the target stays, as `e` does. Arrays
    // are replaced whole. A target that is no object starts again from an empty one: `[1,2]`
    // patched with `{"a":"b","c":null}` gives `{"a":"b"}`. Nulls inside a newly added object are
    // dropped too, so `{"bb":{"ccc":null}}` leaves `{"bb":{}}`.
    const Case cases[] = {
        {R"({"a":"b"})", R"({"a":"c"})", R"({"a":"c"})"},
        {R"({"a":"b"})", R"({"b":"c"})", R"({"a":"b","b":"c"})"},
        {R"({"a":"b"})", R"({"a":null})", R"({})"},
        {R"({"a":"b","b":"c"})", R"({"a":null})", R"({"b":"c"})"},
        {R"({"a":["b"]})", R"({"a":"c"})", R"({"a":"c"})"},
        {R"({"a":"c"})", R"({"a":["b"]})", R"({"a":["b"]})"},
        {R"({"a":{"b":"c"}})", R"({"a":{"b":"d","c":null}})", R"({"a":{"b":"d"}})"},
        {R"({"a":[{"b":"c"}]})", R"({"a":[1]})", R"({"a":[1]})"},
        {R"(["a","b"])", R"(["c","d"])", R"(["c","d"])"},
        {R"({"a":"b"})", R"(["c"])", R"(["c"])"},
        {R"({"a":"foo"})", "null", "null"},
        {R"({"e":null})", R"({"a":1})", R"({"a":1,"e":null})"},
        {R"([1,2])", R"({"a":"b","c":null})", R"({"a":"b"})"},
        {R"({})", R"({"a":{"bb":{"ccc":null}}})", R"({"a":{"bb":{}}})"},
    };
    for (const auto& c : cases) {
        auto target = must_parse(c.target);
        // Changes `target` in place. The comparison is by text, so each expected result must have
        // its keys sorted and no spaces.
        merge_patch(target, must_parse(c.patch));
        EXPECT_EQ(compact(target), c.result) << c.target << " + " << c.patch;
    }
}

TEST(Untyped, PrettyAndCompactText) {
    // In this raw string `\t` is a JSON escape: it is read as a tab and written back as `\t`.
    auto v = must_parse(R"({"b":[1,{"d":true,"c":null}],"a":{},"e":[],"f":"x\ty","g":-2.5,"h":1.0})");
    // Keys come out sorted, each level is indented by two spaces, and empty containers stay on one
    // line. `1.0` keeps its fraction, so it still reads back as a float.
    EXPECT_EQ(pretty(v),
              "{\n"
              "  \"a\": {},\n"
              "  \"b\": [\n"
              "    1,\n"
              "    {\n"
              "      \"c\": null,\n"
              "      \"d\": true\n"
              "    }\n"
              "  ],\n"
              "  \"e\": [],\n"
              "  \"f\": \"x\\ty\",\n"
              "  \"g\": -2.5,\n"
              "  \"h\": 1.0\n"
              "}");
    EXPECT_EQ(compact(v), R"({"a":{},"b":[1,{"c":null,"d":true}],"e":[],"f":"x\ty","g":-2.5,"h":1.0})");
    EXPECT_EQ(pretty(nlohmann::json::object()), "{}");
    EXPECT_EQ(pretty(nlohmann::json::array()), "[]");
}

// Unlike the JSON text above, a whole number loses its `.0`, and large or small values are written
// out without an exponent. 0.1 needs only the digits that identify the double, and negative zero
// keeps its sign.
TEST(Untyped, FloatDescriptionsArePlainShortestDecimals) {
    const std::pair<double, const char*> cases[] = {
        {1.0, "1"}, {1.5, "1.5"}, {1e3, "1000"}, {-0.25, "-0.25"}, {0.1, "0.1"}, {1e21, "1000000000000000000000"},
        {1e-7, "0.0000001"}, {-0.0, "-0"},
    };
    for (const auto& [v, text] : cases) EXPECT_EQ(format_float_plain(v), text) << v;
}

}  // namespace
}  // namespace zanthagent::json
