// Configuration layers: reading from text, the normalised writer, and the create-agent request's
// optional "overrides" member.
#include <gtest/gtest.h>

#include <string>

#include "config/model/api/v2/overrides.h"
#include "json/read.h"
#include "json/untyped.h"

namespace zanthagent::config::model::api::v2 {
namespace {

using agent::logging::Level;
using internal::LogDestination;

// Checks the JSON form of the configuration layers in both directions. read_error and written both
// start from read_agent_overrides: the first gives back the failure message, or an empty string on
// success, and the second writes the layer out again in its normal form. nulls builds positional
// arrays, because a layer can be read from an array as well as from an object. The last part gives
// a small Request type a field description and reads it with the general JSON reader, to show how
// an optional layer behaves inside a larger message.
std::string read_error(std::string_view text) {
    auto r = read_agent_overrides(text);
    if (r) return "";
    EXPECT_TRUE(r.error().has_position()) << text;
    return r.error().message();
}

// A failed read comes back as text that cannot equal any expected JSON, so the comparison fails
// and shows the reason.
std::string written(std::string_view text) {
    auto r = read_agent_overrides(text);
    if (!r) return "read failed: " + r.error().to_string();
    return json::compact(serialize(*r));
}

// For example nulls(3) gives [null,null,null] and nulls(0) gives [].
std::string nulls(int n) {
    std::string s = "[";
    for (int i = 0; i < n; ++i) s += i ? ",null" : "null";
    return s + "]";
}

TEST(Layers, WriterKeepsOnlySetMembersInNormalForm) {
    // Normal form means upper-case log levels, File or StdOut as destination, and sorted lists
    // without repeats. Null members, unknown members and the applications list are not written.
    // Member names match by case, so API_URL counts as unknown, and an unknown name may occur
    // twice without an error. An enumeration is read from a string or from an object with one null
    // member. The two large numbers are the highest values of their 16-bit and 32-bit fields.
    const std::pair<const char*, const char*> cases[] = {
        {"{}", "{}"},
        {R"({"api_url": null, "log_level": null})", "{}"},
        {R"({"applications": [{"app_id": "a"}]})", "{}"},
        {R"({"log_level": "debug"})", R"({"log_level":"DEBUG"})"},
        {R"({"log_level": {"Trace": null}})", R"({"log_level":"TRACE"})"},
        {R"({"log_destination": "stdout"})", R"({"log_destination":"StdOut"})"},
        {R"({"log_destination": {"file": null}})", R"({"log_destination":"File"})"},
        {R"({"disabled_instrumentation": ["servlet_filter", "axis2", "servlet_filter"]})",
         R"({"disabled_instrumentation":["axis2","servlet_filter"]})"},
        {R"({"disabled_instrumentation": []})", R"({"disabled_instrumentation":[]})"},
        {R"({"API_URL": "x", "unknown": {"nested": [1, {"a": null}]}, "unknown": 2})", "{}"},
        {R"({"api_url": ""})", R"({"api_url":""})"},
        {R"({"proxy_port": 65535, "package_tracker_interval_ms": 4294967295})",
         R"({"package_tracker_interval_ms":4294967295,"proxy_port":65535})"},
        {R"({"config_file_dir": "/etc", "enabled": false})", R"({"config_file_dir":"/etc","enabled":false})"},
    };
    for (const auto& [input, output] : cases) EXPECT_EQ(written(input), output) << input;
}

TEST(Layers, ReaderMessages) {
    // A repeated known member is an error even when its first value was null. Numbers must be
    // whole and in range: 80.0 is refused for its type, 65536 for its size. In the positional
    // form, 39 elements are too few, while with 41 the layer is complete after the fortieth and
    // the rest counts as trailing characters. The last input is an ordinary string literal because
    // a raw one could not hold the byte 0xFF as an escape.
    const std::pair<std::string, const char*> cases[] = {
        {R"({"enabled": false, "enabled": true})", "duplicate field `enabled`"},
        {R"({"api_url": null, "api_url": "x"})", "duplicate field `api_url`"},
        {R"({"log_level": "OFF"})", "unknown variant `OFF`, expected one of `ERROR`, `WARN`, `INFO`, `DEBUG`, `TRACE`"},
        {R"({"log_level": "verbose"})",
         "unknown variant `verbose`, expected one of `ERROR`, `WARN`, `INFO`, `DEBUG`, `TRACE`"},
        {R"({"log_level": 5})", "expected value"},
        {R"({"log_destination": "STDOUT"})", "unknown variant `STDOUT`, expected `File` or `StdOut`"},
        {R"({"proxy_port": 65536})", "invalid value: integer `65536`, expected u16"},
        {R"({"proxy_port": -1})", "invalid value: integer `-1`, expected u16"},
        {R"({"proxy_port": 80.0})", "invalid type: floating point `80`, expected u16"},
        {R"({"proxy_port": "8080"})", R"(invalid type: string "8080", expected u16)"},
        {R"({"package_tracker_interval_ms": 4294967296})", "invalid value: integer `4294967296`, expected u32"},
        {R"({"enabled": "true"})", R"(invalid type: string "true", expected a boolean)"},
        {R"({"disabled_instrumentation": ["a", null]})", "invalid type: null, expected a string"},
        {R"({"applications": [null]})", "invalid type: null, expected struct ConfigApplicationApiV2Overrides"},
        {R"({"applications": {}})", "invalid type: map, expected a sequence"},
        {R"({"applications": [{"max_header_size": 70000}]})", "invalid value: integer `70000`, expected u16"},
        {R"({"applications": [{"session_identifiers": [{"type": "cookies", "name": "s"}]}]})",
         "unknown variant `cookies`, expected one of `Cookie`, `Header`, `QueryString`"},
        {R"({"applications": [{"session_identifiers": [{"type": "cookie"}]}]})", "missing field `name`"},
        {"[]", "invalid length 0, expected struct ConfigApiV2Overrides with 40 elements"},
        {nulls(39), "invalid length 39, expected struct ConfigApiV2Overrides with 40 elements"},
        {nulls(41), "trailing characters"},
        {"null", "invalid type: null, expected struct ConfigApiV2Overrides"},
        {R"("x")", R"(invalid type: string "x", expected struct ConfigApiV2Overrides)"},
        {"{\"api_url\": \"\xff\"}", "invalid unicode code point"},
    };
    for (const auto& [input, message] : cases) EXPECT_EQ(read_error(input), message) << input;
}

TEST(Layers, ReadsMembersAndApplicationsInBothForms) {
    // Forty nulls, one for each field, are the exact length that the positional form needs, and
    // they leave every field unset.
    auto all_null = read_agent_overrides(nulls(40));
    ASSERT_TRUE(all_null);
    EXPECT_EQ(*all_null, ConfigApiV2Overrides{});

    // The applications use three forms: an empty object, an object with one member, and an array
    // of twelve positions in which app_id is the fourth and session_identifiers the last. The
    // identifiers are mixed as well, first a pair with the type in front, then an object.
    auto r = read_agent_overrides(
        R"({"log_level": "Info", "log_destination": "file", "proxy_port": 8080,
            "applications": [{}, {"app_id": "a2"},
                             [null, null, null, "a3", null, null, null, null, null, null, null,
                              [["header", "X-Session"], {"name": "sid", "type": {"QueryString": null}}]]]})");
    ASSERT_TRUE(r) << r.error().to_string();
    EXPECT_EQ(r->log_level, Level::Info);
    EXPECT_EQ(r->log_destination, LogDestination::File);
    EXPECT_EQ(r->proxy_port, 8080);
    // Fatal, as is the size check after it, because the lines below dereference the list and index
    // into it.
    ASSERT_TRUE(r->applications);
    ASSERT_EQ(r->applications->size(), 3u);
    EXPECT_EQ((*r->applications)[0], ConfigApplicationApiV2Overrides{});
    EXPECT_EQ((*r->applications)[1].app_id, "a2");
    const auto& third = (*r->applications)[2];
    EXPECT_EQ(third.app_id, "a3");
    ASSERT_TRUE(third.session_identifiers);
    EXPECT_EQ(*third.session_identifiers,
              (std::vector<internal::SessionIdentifier>{{internal::SessionIdType::Header, "X-Session"},
                                                        {internal::SessionIdType::QueryString, "sid"}}));
    // Whichever form was read, the writer produces objects, and the unset positions disappear.
    EXPECT_EQ(json::compact(serialize(third)),
              R"({"app_id":"a3","session_identifiers":[{"name":"X-Session","type":"Header"},)"
              R"({"name":"sid","type":"QueryString"}]})");

    auto empty_apps = read_agent_overrides(R"({"applications": []})");
    ASSERT_TRUE(empty_apps);
    // An empty list is kept as a value of its own and is not the same as a missing member.
    EXPECT_TRUE(empty_apps->applications && empty_apps->applications->empty());

    // An application layer has twelve positions, so arrays of none and of eleven are both too
    // short.
    EXPECT_FALSE(read_app_overrides("[]"));
    EXPECT_EQ(read_app_overrides(nulls(11)).error().message(),
              "invalid length 11, expected struct ConfigApplicationApiV2Overrides with 12 elements");
}

// The create-agent request carries the caller's layer in its optional "overrides" member: null or
// no member gives no caller layer.
struct Request {
    std::optional<ConfigApiV2Overrides> overrides;
};

}  // namespace
}  // namespace zanthagent::config::model::api::v2

namespace zanthagent::json {
// The specialization has to stand in the namespace of the Record template and before the first
// from_slice<Request> that uses it, which is why the test namespace is closed above and opened
// again below.
template <>
struct Record<config::model::api::v2::Request> {
    using R = config::model::api::v2::Request;
    static constexpr std::string_view name = "Request";
    // Ties the JSON name to the C++ member. Being optional, it may be missing from the input
    // without an error, as the "{}" case below shows.
    static constexpr auto fields =
        std::make_tuple(optional("overrides", &R::overrides));
};
}  // namespace zanthagent::json

namespace zanthagent::config::model::api::v2 {
namespace {

TEST(Layers, OptionalOverridesMember) {
    // The third text has extra blanks around the colon and before null, which must not change the
    // result.
    for (const char* text : {"{}", R"({"overrides": null})", R"({"overrides" :  null })"}) {
        auto r = json::from_slice<Request>(text);
        ASSERT_TRUE(r) << text;
        EXPECT_FALSE(r->overrides) << text;
    }
    auto given = json::from_slice<Request>(R"({"overrides": {"log_level": "warn"}})");
    // Tests the read and the member together, since the next line dereferences both.
    ASSERT_TRUE(given && given->overrides);
    EXPECT_EQ(given->overrides->log_level, Level::Warn);

    // A wrong character inside the word null gives "expected ident", while input that stops in the
    // middle of it gives the EOF message. The last two rows show that errors from the nested layer
    // come through with their own text.
    const std::pair<const char*, const char*> failures[] = {
        {R"({"overrides": nul})", "expected ident"},
        {R"({"overrides": nu)", "EOF while parsing a value"},
        {R"({"overrides": 5})", "invalid type: integer `5`, expected struct ConfigApiV2Overrides"},
        {R"({"overrides": {"proxy_port": true}})", "invalid type: boolean `true`, expected u16"},
    };
    for (const auto& [text, message] : failures) {
        auto r = json::from_slice<Request>(text);
        ASSERT_FALSE(r) << text;
        EXPECT_EQ(r.error().message(), message) << text;
    }
}

}  // namespace
}  // namespace zanthagent::config::model::api::v2
