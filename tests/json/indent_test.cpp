// Indenting written JSON text without reordering its members.
#include <gtest/gtest.h>

#include "json/indent.h"
#include "json/read.h"
#include "json/untyped.h"

namespace zanthagent::json {
namespace {

TEST(Indent, SameLayoutAsPrettyButMembersKeepTheirOrder) {
    // The string value holds a comma, a colon, opening brackets and an escaped quote, which must
    // not be taken for structure.
    const char* doc = R"({"a":[1,{"k":"v , : { [ \" \\"}],"e":{},"f":[],"n":-1.5e3,"t":true,"z":null})";
    auto value = parse(doc);
    ASSERT_TRUE(value);
    EXPECT_EQ(indent(compact(*value)), pretty(*value));
    // `z` stays ahead of `a`, where a parsed value would have sorted them.
    EXPECT_EQ(indent(R"({"z":1,"a":{"y":[]}})"), "{\n  \"z\": 1,\n  \"a\": {\n    \"y\": []\n  }\n}");
    EXPECT_EQ(indent("{}"), "{}");
    EXPECT_EQ(indent(" [ ] "), "[]");
    EXPECT_EQ(indent("\"x\""), "\"x\"");
}

}  // namespace
}  // namespace zanthagent::json
