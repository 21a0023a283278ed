// The HTTP redirect policy and the JavaScript agent policy with its compiled exclusions.
#include <gtest/gtest.h>

#include "document_rows.h"
#include "policies/http_redirect.h"
#include "policies/jsagent.h"

namespace zanthagent::policies {
namespace {

using testing::decoded;
using testing::expect_rows;

// Feeds small documents to two policy decoders and checks either the error text or the decoded
// values. In the row tables an empty message marks a document that has to decode. The field tests
// then take accepted documents and look at what each form, object or array, left in the record.
// Two helpers wrap a fragment in the fixed outer members, so that a row shows just the part that
// matters.
std::string redirect_data(std::string_view data) {
    return R"({"policy_id":"h","version":1,"data":)" + std::string(data) + "}";
}
// The fragment lands between the array brackets, so it can hold one entry or several separated by
// commas. The outer enabled member has to be there, since without it the document is refused
// before the entries matter.
std::string js_exclude(std::string_view exclude) {
    return R"({"policy_id":"j","version":1,"enabled":true,"excludes":[)" + std::string(exclude) + "]}";
}

TEST(HTTPRedirectPolicy, Messages) {
    // In object form data_scheme_allowed can be left out but not null. In array form the length in
    // the message is the position where a needed element was missing, not the count received:
    // [true,true] gets past the third position by its default and stops at the whitelist, which
    // gives 3, the same as for [true,true,false].
    expect_rows(http_redirect::decode, {
        {R"({"policy_id":"h","version":1})", ""},
        {redirect_data("null"), ""},
        {redirect_data("[true,true,false,[]]"), ""},
        {R"(["h",1])", "invalid length 2, expected struct HTTPRedirectPolicy with 3 elements"},
        {R"({"version":1})", "missing field `policy_id`"},
        {R"({"policy_id":"h","version":-1})", "invalid value: integer `-1`, expected u64"},
        {redirect_data("{}"), "missing field `enabled`"},
        {redirect_data(R"({"enabled":true})"), "missing field `block`"},
        {redirect_data(R"({"enabled":true,"block":false})"), "missing field `whitelist`"},
        {redirect_data(R"({"enabled":"true","block":false,"whitelist":[]})"),
         "invalid type: string \"true\", expected a boolean"},
        {redirect_data(R"({"enabled":true,"block":false,"whitelist":[],"data_scheme_allowed":null})"),
         "invalid type: null, expected a boolean"},
        {redirect_data(R"({"enabled":true,"block":false,"whitelist":null})"), "invalid type: null, expected a sequence"},
        {redirect_data(R"({"enabled":true,"block":false,"whitelist":[1]})"), "invalid type: integer `1`, expected a string"},
        {redirect_data("[]"), "invalid length 0, expected struct Data with 4 elements"},
        {redirect_data("[true]"), "invalid length 1, expected struct Data with 4 elements"},
        {redirect_data("[true,true]"), "invalid length 3, expected struct Data with 4 elements"},
        {redirect_data("[true,true,false]"), "invalid length 3, expected struct Data with 4 elements"},
        {redirect_data("[true,true,false,[],1]"), "invalid length 5, expected fewer elements in array"},
        {redirect_data(R"("on")"), "invalid type: string \"on\", expected struct Data"},
    });
}

TEST(HTTPRedirectPolicy, DecodedFields) {
    using http_redirect::Data;
    // A document without data leaves the optional empty, which callers can tell apart from data
    // with its flags off.
    EXPECT_FALSE(decoded(http_redirect::decode, R"({"policy_id":"h","version":1})").data.has_value());
    // The third value is data_scheme_allowed, which reads as false when its key is absent.
    EXPECT_EQ(decoded(http_redirect::decode, redirect_data(R"({"enabled":true,"block":false,"whitelist":[]})")).data,
              (Data{true, false, false, {}}));
    EXPECT_EQ(decoded(http_redirect::decode,
                      redirect_data(R"({"enabled":true,"block":true,"data_scheme_allowed":true,"whitelist":["*.Example.com"]})"))
                  .data,
              (Data{true, true, true, {"*.Example.com"}}));  // entries keep their case
    // The array follows the member order, so data_scheme_allowed comes before the whitelist,
    // whatever order the object form used.
    EXPECT_EQ(decoded(http_redirect::decode, redirect_data(R"([true,false,true,["a"]])")).data,
              (Data{true, false, true, {"a"}}));
}

TEST(JsAgentPolicy, Messages) {
    // Members that can be left out of an object still need their place in an array, if only as
    // null: four elements of five are refused, and so are three of an exclusion's four. The
    // wording tells the readers apart, as api_key expects "a string" while the exclusion members
    // expect "a string value".
    expect_rows(jsagent::decode, {
        {R"({"policy_id":"j","version":1,"enabled":true})", ""},
        {js_exclude(R"({"regex":null})"), ""},
        {R"({"policy_id":"j","version":1})", "missing field `enabled`"},
        {R"({"policy_id":"j","version":1,"enabled":"true"})", "invalid type: string \"true\", expected a boolean"},
        {R"({"policy_id":"j","version":-1,"enabled":true})", "invalid value: integer `-1`, expected u64"},
        {R"({"policy_id":"j","version":1,"enabled":true,"api_key":5})", "invalid type: integer `5`, expected a string"},
        {R"(["j",1,true,null])", "invalid length 4, expected struct JsAgentPolicy with 5 elements"},
        {"[]", "invalid length 0, expected struct JsAgentPolicy with 5 elements"},
        {R"({"policy_id":"j","version":1,"enabled":true,"excludes":{}})", "invalid type: map, expected a sequence"},
        {js_exclude("1"), "invalid type: integer `1`, expected struct ExcludePath"},
        {js_exclude(R"(["null",null,"/x"])"), "invalid length 3, expected struct ExcludePath with 4 elements"},
        {js_exclude(R"({"regex":"["})"), "failed to create regex from: ["},
        {js_exclude(R"({"regex":"a(b"})"), "failed to create regex from: a(b"},
        {js_exclude(R"({"regex":5})"), "invalid type: integer `5`, expected a string value"},
        {js_exclude(R"({"exact":true})"), "invalid type: boolean `true`, expected a string value"},
        // One bad pattern fails the whole document, wherever it stands.
        {js_exclude(R"({"regex":"ok"},{"regex":"(("})"), "failed to create regex from: (("},
        {"\"j\"", "invalid type: string \"j\", expected struct JsAgentPolicy"},
    });
}

TEST(JsAgentPolicy, DecodedFields) {
    auto bare = decoded(jsagent::decode, R"({"policy_id":"j","version":1,"enabled":true})");
    EXPECT_TRUE(bare.enabled);
    // The negated "or" requires both optionals to be empty.
    EXPECT_FALSE(bare.api_key || bare.excludes);

    // The three exclusions cover the object form with different members set and the array form,
    // whose positions are method, exact, starts_with and regex.
    auto policy = decoded(jsagent::decode, R"({"policy_id":"J","version":9,"enabled":false,"api_key":"K-1",
        "excludes":[{"method":"GET","exact":"/A"},{"starts_with":"/Static/","regex":"A.*"},[null,null,"/x",null]]})");
    EXPECT_EQ(policy.api_key, "K-1");
    ASSERT_TRUE(policy.excludes);
    ASSERT_EQ(policy.excludes->size(), 3u);
    const auto& e = *policy.excludes;
    // The plain text matchers are stored in lower case, while api_key above keeps its case. Code
    // that compares a request with them has to lower-case its side as well.
    EXPECT_EQ(e[0].method, "get");
    EXPECT_EQ(e[0].exact, "/a");
    EXPECT_FALSE(e[0].starts_with || e[0].regex);
    EXPECT_FALSE(e[1].method || e[1].exact);
    EXPECT_EQ(e[1].starts_with, "/static/");
    // The pattern must not be lower-cased like its neighbours, because case carries meaning in a
    // pattern: \S would turn into \s, its opposite.
    ASSERT_TRUE(e[1].regex);
    EXPECT_EQ(e[1].regex->pattern_text(), "A.*");  // compiled as received
    EXPECT_TRUE(e[1].regex->is_match("admin/x"));  // the engine ignores case
    // The nulls leave their members absent, so the one value in third place ends up in
    // starts_with.
    EXPECT_FALSE(e[2].method || e[2].exact || e[2].regex);
    EXPECT_EQ(e[2].starts_with, "/x");
}

}  // namespace
}  // namespace zanthagent::policies
