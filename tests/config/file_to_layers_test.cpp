// The configuration file turned into layers.
#include <gtest/gtest.h>

#include <string>

#include "config/model/api/v1/config_api_v1.h"
#include "config/model/api/v2/overrides.h"
#include "json/untyped.h"

namespace zanthagent::config::model::api::v2 {
namespace {

// Checks how a version 1 configuration file is turned into an agent-level layer and an
// application-level layer. app_of wraps the members of one application in a complete file, reads
// it and hands back the parsed application; agent_layer converts that and writes it as compact
// JSON, so the expected layers can stand as plain strings. When the file cannot be read, app_of
// records a test failure and returns a default application, so the caller still runs and may
// report a second mismatch. The last test reads whole files itself, because it needs none or two
// applications.
v1::ConfigApplicationApiV1 app_of(std::string_view members) {
    std::string text = R"({"version": 1, "applications": [)" + std::string(members) + "]}";
    auto file = v1::read_config_file(text);
    EXPECT_TRUE(file) << text << ": " << (file ? "" : file.error().to_string());
    return file ? file->applications.at(0) : v1::ConfigApplicationApiV1{};
}

// Members that are not set are left out of the written form, so "{}" means that the input set
// nothing at the agent level.
std::string agent_layer(std::string_view members) {
    return json::compact(serialize(ConfigApiV2Overrides::from_file_app(app_of(members))));
}

TEST(FileToLayers, DisabledInstrumentationIsBuiltFromFourMembers) {
    // A name is disabled by a false entry in enabled_instrumentations, by
    // enable_intercept_requests set to false, or by disable_axis2 or
    // disable_servlet_filter_instrumentation set to true. The result is sorted and free of
    // repeats: axis2 disabled in two ways appears once. If nothing is disabled the member is
    // absent, not an empty list; do_not_instrument differs, since an empty list there is kept as
    // [].
    const std::pair<const char*, const char*> cases[] = {
        {R"({"enabled_instrumentations": {"kernel_exec": false, "axis2": true}, "enable_intercept_requests": false})",
         R"({"disabled_instrumentation":["intercept_requests","kernel_exec"]})"},
        {R"({"enabled_instrumentations": {"axis2": false}, "disable_axis2": true})",
         R"({"disabled_instrumentation":["axis2"]})"},
        {R"({"disable_servlet_filter_instrumentation": true})", R"({"disabled_instrumentation":["servlet_filter"]})"},
        {R"({"enabled_instrumentations": {"kernel_exec": true}})", "{}"},
        {R"({"disable_axis2": false, "disable_servlet_filter_instrumentation": false, "enable_intercept_requests": true})",
         "{}"},
        {R"({"do_not_instrument": []})", R"({"disabled_class_instrumentation":[]})"},
        {R"({"do_not_instrument": ["b", "a", "b"]})", R"({"disabled_class_instrumentation":["a","b"]})"},
        {R"({"enable_instrumentation": false})", R"({"instrument":false})"},
        {R"({"logging_options": {"level": "debug"}, "log_dir": "/logs"})", R"({"log_dir":"/logs","log_level":"DEBUG"})"},
        {R"({"logging_options": {"filename": "f.log", "destination": "stdout", "enabled": false,
                                 "max_file_size_mb": 3}})",
         R"({"log_destination":"StdOut","log_enabled":false,"log_file_max_size_mb":3,"log_filename":"f.log"})"},
        // Application-level members stay out of the agent-level layer.
        {R"({"max_csp_header_bytes": 4096, "api_key": "k", "log_payloads": true})", "{}"},
    };
    for (const auto& [members, layer] : cases) EXPECT_EQ(agent_layer(members), layer) << members;
}

TEST(FileToLayers, EveryFileMemberLandsInOneLayer) {
    auto app = app_of(R"({
        "allow_payloads": true, "api_key": "key", "app_id": "id", "demomode": true,
        "fetch_policies_from_zanth": false, "hmac_key": "h", "host_identifier": "host", "inspect_json_posts": true,
        "js_agent_api_base_url": "ja", "js_agent_url": "ju", "log_dir": "ld", "log_file_access": true,
        "log_payloads": false, "logging_options": {"enabled": true}, "max_csp_header_bytes": 4096,
        "password_hmac_key": "p", "preload_policy_filename": "pf", "proxy_host": "ph", "proxy_password": "pp",
        "proxy_port": 1, "proxy_username": "pu", "reverse_proxy": false, "reverse_proxy_ip_address_header": "rh",
        "session_identifiers": [["header", "h"]], "zanth_api_url": "api", "zanth_input_url": "input",
        "iis_url_rewrite": true, "inspect_multipart_posts": false, "max_routes": 2, "enable_event_manager": false,
        "do_not_instrument": ["c"], "enable_event_sources": true, "enabled": false, "instrument_for_events": true,
        "jvmagent_servlet_filter_diag": false, "servlet_partial_pages": true, "tomcat_specific_redirects": false,
        "enable_policy_polling": true, "event_batch_size_limit": 3, "server_header_off": false,
        "enabled_instrumentations": {"x": false}})");
    // The agent-level half. Several members change their name on the way: event_batch_size_limit
    // becomes max_event_batch_size, fetch_policies_from_zanth becomes update_policy, and
    // instrument_for_events ends up as instrument, as enable_instrumentation does in the test
    // above. The writer sorts members by name, so the order in the file does not matter.
    EXPECT_EQ(json::compact(serialize(ConfigApiV2Overrides::from_file_app(app))),
              R"({"api_url":"api","demo_mode":true,"disabled_class_instrumentation":["c"],)"
              R"("disabled_instrumentation":["x"],"enable_event_manager":false,"enable_event_sources":true,)"
              R"("enable_policy_polling":true,"enabled":false,"host_identifier":"host","iis_url_rewrite":true,)"
              R"("input_url":"input","inspect_multipart_posts":false,"instrument":true,"js_agent_api_url":"ja",)"
              R"("js_agent_url":"ju","log_dir":"ld","log_enabled":true,"max_event_batch_size":3,"max_routes":2,)"
              R"("preload_policy_filename":"pf","proxy_host":"ph","proxy_password":"pp","proxy_port":1,)"
              R"("proxy_username":"pu","server_header_off":false,"servlet_filter_diag":false,)"
              R"("servlet_partial_pages":true,"tomcat_specific_redirects":false,"update_policy":false})");
    // The application-level half of the same input. No member name occurs in both expected
    // strings, and since whole strings are compared, a member that leaks into the wrong layer
    // breaks the test. The pair ["header", "h"] comes out as an object with name and type.
    EXPECT_EQ(json::compact(serialize(ConfigApplicationApiV2Overrides::from_file_app(app))),
              R"({"allow_log_payloads":false,"allow_payloads":true,"api_key":"key","app_id":"id",)"
              R"("enable_json_body_inspection":true,"hmac_key":"h","log_file_access":true,"max_header_size":4096,)"
              R"("password_hmac_key":"p","reverse_proxy":false,"reverse_proxy_ip_address_header":"rh",)"
              R"("session_identifiers":[{"name":"h","type":"Header"}]})");
}

TEST(FileToLayers, OnlyTheFirstApplicationFeedsTheAgentLevel) {
    auto empty = v1::read_config_file(R"({"version": 1})");
    ASSERT_TRUE(empty);
    // A file without applications is valid and gives the same layer as a default-constructed one,
    // not an error.
    EXPECT_EQ(ConfigApiV2Overrides::from_config_file(*empty), ConfigApiV2Overrides{});

    // The two applications differ in both members, so a value taken from the wrong one shows.
    // Version 9 is read like version 1.
    auto two = v1::read_config_file(
        R"({"version": 9, "applications": [{"zanth_api_url": "https://one", "app_id": "1"},
                                           {"zanth_api_url": "https://two", "app_id": "2"}]})");
    ASSERT_TRUE(two);
    auto agent = ConfigApiV2Overrides::from_config_file(*two);
    EXPECT_EQ(agent.api_url, "https://one");
    // The second application is reached by passing it to from_file_app directly; its URL never
    // enters the agent-level layer above.
    EXPECT_EQ(ConfigApplicationApiV2Overrides::from_file_app(two->applications[1]).app_id, "2");
}

}  // namespace
}  // namespace zanthagent::config::model::api::v2
