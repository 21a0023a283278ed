// Policy versions: defaults, the query text, the strict reader and the writers.
#include <gtest/gtest.h>

#include "json/read.h"
#include "json/untyped.h"
#include "policies/policy_versions.h"

namespace zanthagent::policies {
namespace {

// Checks how a set of policy version numbers is turned into text and read back. The defaults are
// checked both through the query string and by reading an empty object, so the two routes have to
// agree. Three orders are in play: the query string has its own, the array form and the streamed
// JSON share the member order, and the JSON value sorts its keys. Moving a member therefore
// changes what a positional document means, and the expected texts with it.
TEST(PolicyVersions, DefaultQueryString) {
    EXPECT_EQ(PolicyVersions::default_policy_versions().as_parameter_string(),
              "type=appsensor:v3&type=canaries:v1&type=clickjacking:v1&type=cmdi:v1&type=csp-headers:v1&type=dlp:v1&"
              "type=http-redirect:v1&type=login:v1&type=patches:v1&type=regex:v1&type=secure-headers:v1&"
              "type=jsagentinjection:v1&type=localfileinclusion:v1&type=systemenablements:v1");
    auto read = json::from_slice<PolicyVersions>("{}");
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, PolicyVersions::default_policy_versions());
}

TEST(PolicyVersions, QueryStringCarriesTheValues) {
    PolicyVersions v;
    v.appsensor = 4;
    v.dlp = 7;
    v.systemenablements = 12;
    const std::string q = v.as_parameter_string();
    // The first entry has no leading separator and the last has no trailing one, so both ends are
    // checked along with an entry from the middle.
    EXPECT_TRUE(q.starts_with("type=appsensor:v4&"));
    EXPECT_NE(q.find("&type=dlp:v7&type=http-redirect"), std::string::npos);
    EXPECT_TRUE(q.ends_with("&type=systemenablements:v12"));
}

TEST(PolicyVersions, Reader) {
    // Members left out of an object keep their defaults, so one key changes one number.
    auto partial = json::from_slice<PolicyVersions>(R"({"appsensor": 5})");
    ASSERT_TRUE(partial);
    PolicyVersions expected;
    expected.appsensor = 5;
    EXPECT_EQ(*partial, expected);
    // An array shorter than the member list fills from the front: [2] sets patches, and the other
    // members stay at their defaults.
    auto positional = json::from_slice<PolicyVersions>("[2]");
    ASSERT_TRUE(positional);
    expected = PolicyVersions{};
    expected.patches = 2;
    EXPECT_EQ(*positional, expected);

    // The hyphenated names are the accepted keys, and a null is refused instead of counting as
    // left out. The array row holds fifteen numbers for fourteen members, so the text reader meets
    // a comma where the closing bracket has to be.
    const std::pair<const char*, const char*> refused[] = {
        {R"({"csp_headers":1})",
         "unknown field `csp_headers`, expected one of `patches`, `login`, `appsensor`, `regex`, `csp-headers`, "
         "`http-redirect`, `clickjacking`, `secure-headers`, `canaries`, `dlp`, `cmdi`, `jsagentinjection`, "
         "`localfileinclusion`, `systemenablements`"},
        {R"({"dlp":1,"dlp":2})", "duplicate field `dlp`"},
        {"[1,1,1,1,1,1,1,1,1,1,1,1,1,1,1]", "trailing characters"},
        {R"({"login":-1})", "invalid value: integer `-1`, expected u64"},
        {R"({"login":1.5})", "invalid type: floating point `1.5`, expected u64"},
        {R"({"login":null})", "invalid type: null, expected u64"},
        {R"("v1")", "invalid type: string \"v1\", expected struct PolicyVersions"},
    };
    for (const auto& [input, message] : refused) {
        auto r = json::from_slice<PolicyVersions>(input);
        ASSERT_FALSE(r) << input;
        EXPECT_EQ(r.error().message(), message) << input;
    }
    // The configuration reads it from a merged value too.
    auto long_array = json::from_value<PolicyVersions>(*json::parse("[1,1,1,1,1,1,1,1,1,1,1,1,1,1,1]"));
    // A parsed array knows its whole length, so the same fifteen elements give a length error here
    // instead of trailing characters.
    ASSERT_FALSE(long_array);
    EXPECT_EQ(long_array.error().message(), "invalid length 15, expected fewer elements in array");
}

TEST(PolicyVersions, WritersEmitEveryMember) {
    const PolicyVersions v;
    EXPECT_EQ(json::to_string(v),
              R"({"patches":1,"login":1,"appsensor":3,"regex":1,"csp-headers":1,"http-redirect":1,"clickjacking":1,)"
              R"("secure-headers":1,"canaries":1,"dlp":1,"cmdi":1,"jsagentinjection":1,"localfileinclusion":1,)"
              R"("systemenablements":1})");
    EXPECT_EQ(json::compact(v.to_json_value()),
              R"({"appsensor":3,"canaries":1,"clickjacking":1,"cmdi":1,"csp-headers":1,"dlp":1,"http-redirect":1,)"
              R"("jsagentinjection":1,"localfileinclusion":1,"login":1,"patches":1,"regex":1,"secure-headers":1,)"
              R"("systemenablements":1})");
    // The JSON library keeps signed and unsigned numbers as different kinds, and comparing the
    // printed text could not tell them apart.
    EXPECT_TRUE(v.to_json_value()["appsensor"].is_number_unsigned());
}

}  // namespace
}  // namespace zanthagent::policies
