// The configuration file: reading, its messages, and the indented writer.
#include <gtest/gtest.h>

#include <string>

#include "config/model/api/v1/config_api_v1.h"

namespace zanthagent::config::model::api::v1 {
namespace {

using agent::logging::Level;
using internal::LogDestination;

// Returns "" for accepted text, so an empty message in the table below marks valid input. For an
// error it checks that a position is attached and returns the message without it, which keeps line
// and column numbers out of the table.
std::string read_error(std::string_view text) {
    auto r = read_config_file(text);
    if (r) return "";
    EXPECT_TRUE(r.error().has_position()) << text;
    return r.error().message();
}

// Builds one application in positional form, an array of n nulls in place of an object: n = 2
// gives "applications": [[null,null]].
std::string app_nulls(int n) {
    std::string s = R"({"version": 1, "applications": [[)";
    for (int i = 0; i < n; ++i) s += i ? ",null" : "null";
    return s + "]]}";
}

// Every member set, in declaration order, as the writer lays it out.
constexpr std::string_view kFullFile = R"({
  "version": 1,
  "applications": [
    {
      "allow_payloads": true,
      "api_key": "key",
      "app_id": "app-1",
      "demomode": false,
      "fetch_policies_from_zanth": true,
      "hmac_key": "00ff",
      "host_identifier": "host \"a\"",
      "inspect_json_posts": true,
      "js_agent_api_base_url": "https://js.example/api",
      "js_agent_url": "https://js.example/agent.js",
      "log_dir": "/var/log/zanth",
      "log_file_access": false,
      "log_payloads": true,
      "logging_options": {
        "destination": "StdOut",
        "enabled": true,
        "filename": "agent.log",
        "level": "DEBUG",
        "max_file_size_mb": 5
      },
      "max_csp_header_bytes": 4096,
      "password_hmac_key": "pw",
      "preload_policy_filename": "policies.json",
      "proxy_host": "proxy.local",
      "proxy_password": "secret",
      "proxy_port": 3128,
      "proxy_username": "user",
      "reverse_proxy": true,
      "reverse_proxy_ip_address_header": "X-Real-IP",
      "session_identifiers": [
        {
          "type": "Cookie",
          "name": "JSESSIONID"
        },
        {
          "type": "QueryString",
          "name": "sid"
        }
      ],
      "zanth_api_url": "https://api.example/api/v1",
      "zanth_input_url": "https://input.example/api/v1",
      "iis_url_rewrite": false,
      "inspect_multipart_posts": true,
      "max_routes": 500,
      "enabled_instrumentations": {
        "axis2": true,
        "kernel_exec": false
      },
      "enable_event_manager": true,
      "disable_axis2": false,
      "disable_servlet_filter_instrumentation": true,
      "do_not_instrument": [
        "com.b",
        "com.a",
        "com.b"
      ],
      "enable_event_sources": false,
      "enabled": true,
      "instrument_for_events": false,
      "jvmagent_servlet_filter_diag": true,
      "servlet_partial_pages": false,
      "tomcat_specific_redirects": true,
      "enable_policy_polling": false,
      "enable_intercept_requests": false,
      "event_batch_size_limit": 50,
      "server_header_off": true
    },
    {},
    {
      "app_id": "app-3",
      "logging_options": {},
      "session_identifiers": [],
      "do_not_instrument": []
    }
  ]
})";

// The writer leaves out members that are not set but keeps those that are set and empty, so the
// empty options and lists of the third application have to survive. Any change of member order,
// indentation or escaping breaks the last comparison, and a new member has to stand in kFullFile
// at its place in the declaration order.
TEST(ConfigFile, WrittenTextReadsBackToTheSameTextByteForByte) {
    auto file = read_config_file(kFullFile);
    ASSERT_TRUE(file) << file.error().to_string();
    ASSERT_EQ(file->applications.size(), 3u);
    const auto& app = file->applications[0];
    EXPECT_EQ(app.host_identifier, "host \"a\"");
    EXPECT_EQ(app.logging_options->level, Level::Debug);
    EXPECT_EQ(app.logging_options->destination, LogDestination::StdOut);
    // Order and the repeated entry are kept: the list is neither sorted nor reduced to a set.
    EXPECT_EQ(app.do_not_instrument, (std::vector<std::string>{"com.b", "com.a", "com.b"}));
    // A false in the file is a value of its own, different from a member that is not set; the
    // writer puts out the first and skips the second.
    EXPECT_EQ(app.instrument_for_events, false);
    EXPECT_EQ(file->applications[1], ConfigApplicationApiV1{});
    EXPECT_EQ(serialize(*file), kFullFile);
}

// Reading is more lenient than writing. Absent applications come out as an empty list, an array is
// read by position, unknown names and nulls are dropped, the alias enable_instrumentation turns
// into instrument_for_events, variants get their fixed spelling, and version moves to the front
// whatever its place in the input.
TEST(ConfigFile, WriterNormalises) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"version": 1})", "{\n  \"version\": 1,\n  \"applications\": []\n}"},
        {"[200]", "{\n  \"version\": 200,\n  \"applications\": []\n}"},
        {R"({"applications": [{"enable_instrumentation": false, "unknown": [1], "api_key": null,
             "logging_options": {"level": "warn", "destination": "stdout"},
             "enabled_instrumentations": {"axis2": false, "axis2": true}}], "version": 0, "extra": {}})",
         "{\n"
         "  \"version\": 0,\n"
         "  \"applications\": [\n"
         "    {\n"
         "      \"logging_options\": {\n"
         "        \"destination\": \"StdOut\",\n"
         "        \"level\": \"WARN\"\n"
         "      },\n"
         "      \"enabled_instrumentations\": {\n"
         "        \"axis2\": true\n"
         "      },\n"
         "      \"instrument_for_events\": false\n"
         "    }\n"
         "  ]\n"
         "}"},
    };
    for (const auto& [input, output] : cases) {
        auto file = read_config_file(input);
        ASSERT_TRUE(file) << input << ": " << file.error().to_string();
        EXPECT_EQ(serialize(*file), output) << input;
    }
}

// Names are case-sensitive, and unknown ones such as Version and App_Id are skipped with their
// values. A skipped value still has to be well-formed JSON, so [1,] is refused. Null is accepted
// for app_id and logging_options, but not for version or applications.
TEST(ConfigFile, ReaderMessages) {
    // The numeric bounds are those of the types: a u8 ends at 255, so version 256 fails, and 65536
    // is one past a u16 port. A repeated field is refused once its name is read, even if the first
    // value was null or no colon follows the second, and an alias counts as the same field. An
    // application has 44 members, so 43 nulls are too few, 44 fit, and a 45th is trailing input.
    const std::pair<std::string, const char*> cases[] = {
        {R"({"version": 1, "applications": []})", ""},
        {" \n\t{\"version\": 7}\r\n ", ""},
        {R"({"version": 1, "applications": [{"app_id": null}, {"Version": 2, "App_Id": {"x": [true]}}]})", ""},
        {R"({"version": 1, "applications": [{"logging_options": null}]})", ""},
        {R"({"version": 1, "applications": null})", "invalid type: null, expected a sequence"},
        {R"({"applications": []})", "missing field `version`"},
        {R"({"Version": 1})", "missing field `version`"},
        {R"({"version": 256})", "invalid value: integer `256`, expected u8"},
        {R"({"version": -1})", "invalid value: integer `-1`, expected u8"},
        {R"({"version": "1"})", R"(invalid type: string "1", expected u8)"},
        {R"({"version": null})", "invalid type: null, expected u8"},
        {"[]", "invalid length 0, expected struct ConfigApiV1 with 2 elements"},
        {"[3, [], 1]", "trailing characters"},
        {"5", "invalid type: integer `5`, expected struct ConfigApiV1"},
        {R"({"version": 1, "applications": [null]})", "invalid type: null, expected struct ConfigApplicationApiV1"},
        {R"({"version": 1, "applications": [{"app_id": null, "app_id": "x"}]})", "duplicate field `app_id`"},
        {R"({"version": 1, "version" 2})", "duplicate field `version`"},
        {R"({"version": 1, "applications": [{"instrument_for_events": true, "enable_instrumentation": true}]})",
         "duplicate field `instrument_for_events`"},
        {R"({"version": 1, "applications": [{"enable_instrumentation": true, "instrument_for_events": true}]})",
         "duplicate field `instrument_for_events`"},
        {R"({"version": 1, "applications": [{"proxy_port": 65536}]})", "invalid value: integer `65536`, expected u16"},
        {R"({"version": 1, "applications": [{"proxy_port": 80.0}]})", "invalid type: floating point `80`, expected u16"},
        {R"({"version": 1, "applications": [{"enabled_instrumentations": []}]})", "invalid type: sequence, expected a map"},
        {R"({"version": 1, "applications": [{"enabled_instrumentations": {"a": 1}}]})",
         "invalid type: integer `1`, expected a boolean"},
        {R"({"version": 1, "applications": [{"do_not_instrument": [1]}]})", "invalid type: integer `1`, expected a string"},
        {R"({"version": 1, "applications": [{"logging_options": {"level": "off"}}]})",
         "unknown variant `off`, expected one of `ERROR`, `WARN`, `INFO`, `DEBUG`, `TRACE`"},
        {R"({"version": 1, "applications": [{"logging_options": {"level": true}}]})", "expected value"},
        {R"({"version": 1, "applications": [{"logging_options": nil}]})", "expected ident"},
        {R"({"version": 1, "applications": [{"logging_options": [null, null]}]})",
         "invalid length 2, expected struct LoggingOptions with 5 elements"},
        {R"({"version": 1, "applications": [{"logging_options": 1}]})",
         "invalid type: integer `1`, expected struct LoggingOptions"},
        {R"({"version": 1, "applications": [{"Unknown": [1,]}]})", "trailing comma"},
        {app_nulls(43), "invalid length 43, expected struct ConfigApplicationApiV1 with 44 elements"},
        {app_nulls(44), ""},
        {app_nulls(45), "trailing characters"},
        {R"({"version": 1} {"version": 1})", "trailing characters"},
        {"", "EOF while parsing a value"},
        {"\xef\xbb\xbf{\"version\": 1}", "expected value"},
    };
    // The input is printed with a failure because the rows have no labels.
    for (const auto& [input, message] : cases) EXPECT_EQ(read_error(input), message) << input;
}

TEST(ConfigFile, AliasAndRepeatedMapKeys) {
    auto file = read_config_file(
        R"({"version": 1, "applications": [{"enable_instrumentation": true,
            "enabled_instrumentations": {"axis2": false, "axis2": true}}]})");
    ASSERT_TRUE(file);
    const auto& app = file->applications.at(0);
    EXPECT_EQ(app.instrument_for_events, true);
    // A repeated key in a map is not an error, unlike a repeated field: the later value replaces
    // the earlier one, so axis2 ends up true.
    EXPECT_EQ(app.enabled_instrumentations, (std::map<std::string, bool>{{"axis2", true}}));
    // In positional form the applications may be left out, so [3] is version 3 with an empty list.
    // The version may not, which is why [] is refused in the test above.
    auto positional = read_config_file("[3]");
    ASSERT_TRUE(positional);
    EXPECT_EQ(positional->version, 3);
    EXPECT_TRUE(positional->applications.empty());
}

}  // namespace
}  // namespace zanthagent::config::model::api::v1
