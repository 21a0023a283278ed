// The three security-header policies: content security policy with its path rules, clickjacking
// and secure headers.
#include <gtest/gtest.h>

#include "document_rows.h"
#include "policies/clickjacking.h"
#include "policies/cspheaders.h"
#include "policies/secure_headers.h"

namespace zanthagent::policies {
namespace {

using cspheaders::PathConfig;
using cspheaders::PathConfigMode;
using cspheaders::PredicatePath;
using testing::decoded;
using testing::expect_rows;

// Runs the decoders of three header policies, first for exact error texts and then for decoded
// values. The content security policy stands apart: it has no version, and its path rules pair a
// mode with a predicate that is lower-cased as it is read. The other two share a set of envelope
// rows, run through a template that takes the decoder, and then add rows for their own struct
// names and header shapes. The builders splice ready-made JSON into an otherwise valid policy.
std::string csp_path_config(std::string_view config) {
    return R"({"policy_id":"c","paths_config":[)" + std::string(config) + "]}";
}
// Supplies a valid path so that the mode alone decides the result. The mode is raw JSON, so a name
// needs its own quotes, which also lets rows try numbers, null, maps and arrays.
std::string csp_mode(std::string_view mode) {
    return csp_path_config(R"({"mode":)" + std::string(mode) + R"(,"path":{"exact":"/a"}})");
}

// A mode is either a bare name or a map whose single key is the name and whose value is null.
// Names are matched with their case, so "exclude" is unknown. In a map the name is checked before
// the value: {"Block":true} fails on the variant, {"ReportOnly":true} on the value. An empty map
// and one with two keys give the same message.
TEST(CspHeadersPolicy, Messages) {
    // Header texts and predicate texts fail with different wording, "a string" against "a string
    // value", so the two must not be merged. With faults under two keys the earlier key in sorted
    // order is reported: "headers" comes before "policy_id", which is why the bad policy_id of 5
    // goes unmentioned in its row.
    expect_rows(cspheaders::decode, {
        {R"({"policy_id":"c"})", ""},
        {R"({"policy_id":"c","version":-1})", ""},  // no version field: the key is skipped
        {R"(["c",null,null])", ""},
        {R"({"headers":[]})", "missing field `policy_id`"},
        {R"(["c",null])", "invalid length 2, expected struct CspHeadersPolicy with 3 elements"},
        {R"(["c",null,null,null])", "invalid length 4, expected fewer elements in array"},
        {"true", "invalid type: boolean `true`, expected struct CspHeadersPolicy"},
        {R"({"policy_id":5,"headers":"h"})", "invalid type: string \"h\", expected a sequence"},
        {R"({"policy_id":"c","headers":[{"name":"csp","value":null}]})", "invalid type: null, expected a string"},
        {R"({"policy_id":"c","headers":[{"value":"v"}]})", "missing field `name`"},
        {R"({"policy_id":"c","headers":[["csp","v"]]})", "invalid length 2, expected struct Header with 3 elements"},
        {R"({"policy_id":"c","headers":[5]})", "invalid type: integer `5`, expected struct Header"},
        {csp_path_config(R"({"mode":"Exclude","paths":{}})"), "missing field `path`"},
        {csp_path_config(R"({"mode":"Exclude","path":null})"), "invalid type: null, expected struct PredicatePath"},
        {csp_path_config(R"({"path":{}})"), "missing field `mode`"},
        {csp_path_config(R"(["Exclude"])"), "invalid length 1, expected struct PathConfig with 2 elements"},
        {csp_path_config("null"), "invalid type: null, expected struct PathConfig"},
        {csp_path_config(R"({"mode":"Exclude","path":[{"exact":"/a"}]})"),
         "invalid type: map, expected a string value"},
        {csp_path_config(R"({"mode":"Exclude","path":{"method":5}})"), "invalid type: integer `5`, expected a string value"},
        {csp_path_config(R"({"mode":"Exclude","path":[null,null]})"),
         "invalid length 2, expected struct PredicatePath with 3 elements"},
        {csp_mode(R"({"Exclude":null})"), ""},
        {csp_mode(R"("exclude")"), "unknown variant `exclude`, expected `Exclude` or `ReportOnly`"},
        {csp_mode(R"("reportonly")"), "unknown variant `reportonly`, expected `Exclude` or `ReportOnly`"},
        {csp_mode(R"({"Block":true})"), "unknown variant `Block`, expected `Exclude` or `ReportOnly`"},
        {csp_mode(R"({"ReportOnly":true})"), "invalid type: boolean `true`, expected unit"},
        {csp_mode("{}"), "invalid value: map, expected map with a single key"},
        {csp_mode(R"({"Exclude":null,"ReportOnly":null})"), "invalid value: map, expected map with a single key"},
        {csp_mode("1"), "invalid type: integer `1`, expected string or map"},
        {csp_mode("null"), "invalid type: null, expected string or map"},
        {csp_mode(R"(["Exclude"])"), "invalid type: sequence, expected string or map"},
    });
}

TEST(CspHeadersPolicy, DecodedFields) {
    auto bare = decoded(cspheaders::decode, R"({"policy_id":"c","version":3})");
    // The condition is true if either list is set, so this one check requires both to be unset.
    EXPECT_FALSE(bare.headers || bare.paths_config);

    // A predicate given as an array is ordered method, exact, starts_with, so ["POST",null,"/X"]
    // sets the method and the prefix. The PathPredicate used by command and file rules has a
    // different order, with exact first, so array inputs cannot be moved between the two.
    auto policy = decoded(cspheaders::decode, R"({"policy_id":"C1","headers":[
        {"name":"csp","value":"v"},{"name":"CSP-Report","value":"default-src 'self'","report_uri":"/R?x=1"},
        ["csp","w",null]],
        "paths_config":[{"mode":"ReportOnly","path":{"method":"GET","starts_with":"/Ab"}},
                        [{"Exclude":null},["POST",null,"/X"]],
                        {"mode":"Exclude","path":{"exact":"/\u00c4","method":null}}]})");
    EXPECT_EQ(policy.policy_id, "C1");
    // Headers keep their case and order, and the two named "csp" both remain: nothing is merged by
    // name.
    EXPECT_EQ(policy.headers, (std::vector<cspheaders::Header>{{"csp", "v", std::nullopt},
                                                              {"CSP-Report", "default-src 'self'", "/R?x=1"},
                                                              {"csp", "w", std::nullopt}}));
    EXPECT_EQ(policy.paths_config,
              (std::vector<PathConfig>{{PathConfigMode::ReportOnly, {"get", std::nullopt, "/ab"}},
                                       {PathConfigMode::Exclude, {"post", std::nullopt, "/x"}},
                                       {PathConfigMode::Exclude, {std::nullopt, "/\xc3\xa4", std::nullopt}}}));
}

// The envelope the clickjacking and secure-headers policies share.
template <class Decode>
void expect_envelope_rows(Decode decode) {
    // The version is an unsigned 64-bit number: 18446744073709551615, which is 2^64 - 1, must
    // still read. A negative integer is reported as an invalid value, whereas 1.5 and "1" are
    // invalid types. A null list of headers is accepted.
    expect_rows(decode, {
        {R"({"policy_id":"k"})", "missing field `version`"},
        {"{}", "missing field `policy_id`"},
        {R"({"policy_id":"k","version":-1})", "invalid value: integer `-1`, expected u64"},
        {R"({"policy_id":"k","version":1.5})", "invalid type: floating point `1.5`, expected u64"},
        {R"({"policy_id":"k","version":"1"})", "invalid type: string \"1\", expected u64"},
        {R"({"policy_id":"k","version":18446744073709551615})", ""},
        {R"({"policy_id":"k","version":1,"headers":null})", ""},
        {R"({"policy_id":"k","version":1,"headers":[{"name":"X-Frame-Options","value":5}]})",
         "invalid type: integer `5`, expected a string"},
    });
}

TEST(ClickjackingAndSecureHeaders, Messages) {
    expect_envelope_rows(clickjacking::decode);
    expect_envelope_rows(secure_headers::decode);
    // This policy uses the content security policy's header with three fields, so a two-element
    // array is too short.
    expect_rows(clickjacking::decode, {
        {R"(["k",1])", "invalid length 2, expected struct ClickjackingPolicy with 3 elements"},
        {R"({"policy_id":"k","version":1,"headers":[["csp","v"]]})",
         "invalid length 2, expected struct Header with 3 elements"},
        {"[]", "invalid length 0, expected struct ClickjackingPolicy with 3 elements"},
    });
    // The header here has only two fields, so an array with a report address is too long, while
    // the two-element form reads.
    expect_rows(secure_headers::decode, {
        {R"(["k",1])", "invalid length 2, expected struct SecureHeadersPolicy with 3 elements"},
        {R"({"policy_id":"k","version":1,"headers":[["X-A","v","/r"]]})", "invalid length 3, expected fewer elements in array"},
        {"\"k\"", "invalid type: string \"k\", expected struct SecureHeadersPolicy"},
    });
}

TEST(ClickjackingAndSecureHeaders, DecodedFields) {
    // The variable has the same name as the namespace. That compiles because a name before :: is
    // looked up only among namespaces, types and templates, so clickjacking::decode still finds
    // the function.
    auto clickjacking = decoded(clickjacking::decode,
                                R"({"policy_id":"k","version":2,"headers":[{"name":"csp","value":"frame-ancestors 'none'"}]})");
    EXPECT_EQ(clickjacking.version, 2u);
    EXPECT_EQ(clickjacking.headers,
              (std::vector<cspheaders::Header>{{"csp", "frame-ancestors 'none'", std::nullopt}}));

    // report_uri names no field of the secure-headers header and is skipped.
    auto secure = decoded(secure_headers::decode,
                          R"({"policy_id":"s","version":3,"headers":[{"name":"X-Frame-Options","value":"v","report_uri":"/r"},
                                                                    ["HSTS","max-age=1"]]})");
    EXPECT_EQ(secure.headers,
              (std::vector<secure_headers::Header>{{"X-Frame-Options", "v"}, {"HSTS", "max-age=1"}}));
    // An absent list stays unset and does not become an empty vector.
    EXPECT_FALSE(decoded(secure_headers::decode, R"({"policy_id":"s","version":3})").headers.has_value());
}

}  // namespace
}  // namespace zanthagent::policies
