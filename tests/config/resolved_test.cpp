// The built-in defaults and the resolved documents read from merged values.
#include <gtest/gtest.h>

#include <string>

#include "config/model/api/v2/defaults.h"
#include "config/model/api/v2/resolved.h"
#include "json/read.h"
#include "json/untyped.h"

namespace zanthagent::config::model::api::v2 {
namespace {

using agent::logging::Level;
using internal::LogDestination;

// Checks that the built-in defaults resolve into typed documents, and which error each malformed
// document gives. Most tests start from merged_agent_defaults, change that JSON by a merge patch
// or by erasing keys, and pass it to read_config_api, read_log_config_api or read_config_app_api.
// In a merge patch a null deletes the key, which is how the cases produce missing fields. The
// opposite direction, serialize, is compared with the input to show that reading and writing
// agree.
nlohmann::json value_of(std::string_view text) {
    auto v = json::parse(text);
    EXPECT_TRUE(v) << text;
    return v ? *v : nlohmann::json();
}

// The agent-level defaults, written as a layer and merged over nothing.
nlohmann::json merged_agent_defaults() {
    auto defaults = default_agent_overrides();
    EXPECT_TRUE(defaults) << defaults.error().to_string();
    nlohmann::json merged = nlohmann::json::object();
    json::merge_patch(merged, serialize(*defaults));
    return merged;
}

// Leaves out hmac_key and password_hmac_key, the two optional keys, so ten of the twelve
// application keys are present. max_header_size is 2^32, one more than 32 bits can hold, and shows
// up any narrowing on the way through.
nlohmann::json full_app() {
    return value_of(R"({"allow_log_payloads": true, "allow_payloads": false, "api_key": "k", "app_id": "a",
                        "enable_json_body_inspection": false, "log_file_access": true,
                        "max_header_size": 4294967296, "reverse_proxy": true,
                        "reverse_proxy_ip_address_header": "X-Real-IP",
                        "session_identifiers": [{"type": "Cookie", "name": "JSESSIONID"}]})");
}

TEST(Defaults, AgentDefaultsMergedAloneResolve) {
    auto merged = merged_agent_defaults();
    // The array form further down has 39 elements, so 29 keys means that ten members have no
    // default, applications among them. Adding a default changes this count.
    EXPECT_EQ(merged.size(), 29u);
    EXPECT_EQ(merged["log_level"], "INFO");
    EXPECT_EQ(merged["log_destination"], "File");
    EXPECT_EQ(merged["log_filename"], "zanth.log");
    EXPECT_EQ(merged["disabled_instrumentation"], nlohmann::json::array());
    EXPECT_EQ(merged["disabled_class_instrumentation"], nlohmann::json::array());
    EXPECT_EQ(merged["api_url"], merged["js_agent_api_url"]);
    for (const char* url : {"api_url", "input_url", "js_agent_url"}) {
        EXPECT_TRUE(merged[url].get<std::string>().starts_with("https://")) << url;
    }

    // applications is missing from the merged value and still no error follows: it reads as an
    // empty list, unlike required keys such as api_url.
    auto config = read_config_api(merged);
    ASSERT_TRUE(config) << config.error().to_string();
    EXPECT_TRUE(config->applications.empty());
    EXPECT_EQ(config->log_level, Level::Info);
    EXPECT_EQ(config->log_file_max_size_mb, 1);
    EXPECT_EQ(config->max_routes, 10000);
    EXPECT_EQ(config->package_tracker_interval_ms, 30000u);
    EXPECT_EQ(config->max_event_batch_size, 100);
    EXPECT_TRUE(config->servlet_partial_pages);
    EXPECT_FALSE(config->cache_dir || config->host_identifier || config->log_dir || config->proxy_port);

    // Written back, the resolved document is the merged value again.
    EXPECT_EQ(serialize(*config), merged);

    // The logging reader takes the same merged document as the full reader, with no separate layer
    // for logging.
    auto logging = read_log_config_api(merged);
    ASSERT_TRUE(logging);
    EXPECT_EQ(logging->log_destination, LogDestination::File);
    EXPECT_TRUE(logging->log_enabled);
    EXPECT_FALSE(logging->log_dir);
}

TEST(Defaults, HigherLayersReplaceButNeverRemove) {
    auto merged = merged_agent_defaults();
    // The lower-case level is accepted and written back in upper case. The null port counts as
    // unset in the layer, so no proxy_port key reaches the merged value.
    auto caller = read_agent_overrides(R"({"log_level": "debug", "disabled_instrumentation": [], "proxy_port": null})");
    ASSERT_TRUE(caller);
    json::merge_patch(merged, serialize(*caller));
    EXPECT_EQ(merged["log_level"], "DEBUG");
    EXPECT_EQ(merged["disabled_instrumentation"], nlohmann::json::array());
    EXPECT_FALSE(merged.contains("proxy_port"));

    // The application defaults lack the keys and the id, so on their own they do not resolve.
    auto app_defaults = default_app_overrides();
    ASSERT_TRUE(app_defaults);
    EXPECT_FALSE(app_defaults->app_id || app_defaults->api_key || app_defaults->hmac_key ||
                 app_defaults->password_hmac_key);
    auto app_layer = serialize(*app_defaults);
    // Twelve application keys less the four checked above as unset leaves eight.
    EXPECT_EQ(app_layer.size(), 8u);
    EXPECT_EQ(app_layer["session_identifiers"], nlohmann::json::array());
    // app_id is missing as well, but only one missing field is reported per read.
    EXPECT_EQ(read_config_app_api(app_layer).error().message(), "missing field `api_key`");
    auto with_ids = app_layer;
    json::merge_patch(with_ids, value_of(R"({"app_id": "a", "api_key": "k"})"));
    auto app = read_config_app_api(with_ids);
    ASSERT_TRUE(app) << app.error().to_string();
    EXPECT_EQ(app->max_header_size, 10240u);
    EXPECT_EQ(app->reverse_proxy_ip_address_header, "X-Forwarded-For");
}

TEST(Resolved, AgentDocumentMessages) {
    auto base = merged_agent_defaults();
    struct Case {
        const char* patch;
        const char* message;
    };
    // An empty message means that the document must be accepted. The u16 rows take both sides of
    // the limit: 65535 passes, while 65536 and -1 are of the right type but out of range. 1.0 is
    // refused for its type although its value is whole. The first two rows differ in one point:
    // with api_url deleted the missing field is reported, with api_url set to 5 the type error is,
    // although enabled is missing in both.
    const Case cases[] = {
        {R"({"api_url": null, "enabled": null})", "missing field `api_url`"},
        {R"({"api_url": 5, "enabled": null})", "invalid type: integer `5`, expected a string"},
        {R"({"log_file_max_size_mb": 65535})", ""},
        {R"({"log_file_max_size_mb": 65536})", "invalid value: integer `65536`, expected u16"},
        {R"({"log_file_max_size_mb": -1})", "invalid value: integer `-1`, expected u16"},
        {R"({"log_file_max_size_mb": 1.0})", "invalid type: floating point `1`, expected u16"},
        {R"({"log_file_max_size_mb": true})", "invalid type: boolean `true`, expected u16"},
        {R"({"log_level": "off"})", "unknown variant `off`, expected one of `ERROR`, `WARN`, `INFO`, `DEBUG`, `TRACE`"},
        {R"({"log_level": 3})", "invalid type: integer `3`, expected string or map"},
        {R"({"log_level": {}})", "invalid value: map, expected map with a single key"},
        {R"({"log_level": {"INFO": 1}})", "invalid type: integer `1`, expected unit"},
        {R"({"log_destination": ["File"]})", "invalid type: sequence, expected string or map"},
        {R"({"disabled_instrumentation": [1]})", "invalid type: integer `1`, expected a string"},
        {R"({"applications": [5]})", "invalid type: integer `5`, expected struct ConfigApplicationApiV2"},
        {R"({"applications": [{"app_id": "a"}]})", "missing field `allow_log_payloads`"},
        // Unknown keys, other cases of known keys included, are passed over.
        {R"({"config_file_dir": {"x": 1}, "Enabled": "no"})", ""},
        {R"({"enabled": null, "Enabled": true})", "missing field `enabled`"},
        // A type error on the first key in byte order wins over later ones and over missing keys.
        {R"({"api_url": null, "max_routes": "x", "demo_mode": "y"})", R"(invalid type: string "y", expected a boolean)"},
    };
    for (const auto& c : cases) {
        // Each case patches its own copy, so a key deleted by one row is back for the next.
        auto v = base;
        json::merge_patch(v, value_of(c.patch));
        auto r = read_config_api(v);
        // Success is turned into the empty string, so a single comparison covers accepted and
        // refused documents.
        EXPECT_EQ(r ? std::string() : r.error().message(), c.message) << c.patch;
        if (!r) {
            // The reader works on values that are already parsed, so there is no place in a text
            // to point to.
            EXPECT_FALSE(r.error().has_position());
        }
    }
    EXPECT_EQ(read_config_api(value_of("5")).error().message(), "invalid type: integer `5`, expected struct ConfigApiV2");
    EXPECT_EQ(read_log_config_api(value_of("5")).error().message(),
              "invalid type: integer `5`, expected struct LogConfigApiV2");
}

TEST(Resolved, ArrayForms) {
    // The number is not the length of the array, which is 1. "u" fills api_url, the absent
    // applications is tolerated as in the object form, and cache_dir at index 2 is the first
    // element whose absence is an error.
    EXPECT_EQ(read_config_api(value_of(R"(["u"])")).error().message(),
              "invalid length 2, expected struct ConfigApiV2 with 39 elements");

    // The defaults in declaration order, as an array of 39.
    auto config = read_config_api(merged_agent_defaults());
    ASSERT_TRUE(config);
    auto object = serialize(*config);
    nlohmann::json arr = nlohmann::json::array();
    // Elements are matched by position alone, so this list has to follow the declaration order. A
    // new or moved member must be entered here at the same place.
    for (const char* key :
         {"api_url", "applications", "cache_dir", "demo_mode", "disabled_instrumentation", "enabled",
          "host_identifier", "input_url", "instrument", "js_agent_api_url", "js_agent_url", "log_destination",
          "log_dir", "log_enabled", "log_filename", "log_level", "log_file_max_size_mb", "max_routes",
          "preload_policy_filename", "preload_policy_file_dir", "proxy_host", "proxy_password", "proxy_port",
          "proxy_username", "push_enablements", "send_events", "update_policy", "iis_url_rewrite",
          "inspect_multipart_posts", "disabled_class_instrumentation", "enable_event_sources",
          "package_tracker_interval_ms", "servlet_filter_diag", "servlet_partial_pages", "tomcat_specific_redirects",
          "enable_policy_polling", "enable_event_manager", "max_event_batch_size", "server_header_off"}) {
        // serialize leaves out applications and unset members. The first gets an empty list; the
        // others get null, which reads back as unset and keeps the later elements in their places.
        arr.push_back(std::string(key) == "applications" ? nlohmann::json::array() : object.value(key, nlohmann::json()));
    }
    auto from_array = read_config_api(arr);
    ASSERT_TRUE(from_array) << from_array.error().to_string();
    EXPECT_EQ(*from_array, *config);

    auto shorter = arr;
    // Without server_header_off the indexes end at 37, so index 38 is the one reported.
    shorter.erase(shorter.end() - 1);
    EXPECT_EQ(read_config_api(shorter).error().message(),
              "invalid length 38, expected struct ConfigApiV2 with 39 elements");
    auto longer = arr;
    // Surplus elements are an error, whereas unknown keys in the object form are passed over.
    longer.push_back(true);
    EXPECT_EQ(read_config_api(longer).error().message(), "invalid length 40, expected fewer elements in array");
}

TEST(Resolved, ApplicationDocumentRoundTrip) {
    auto app = read_config_app_api(full_app());
    ASSERT_TRUE(app) << app.error().to_string();
    EXPECT_EQ(app->max_header_size, 4294967296u);
    EXPECT_FALSE(app->hmac_key);
    auto written = serialize(*app);
    // Ten keys were read and twelve are written: the application document writes its unset keys as
    // null, while the agent document leaves them out.
    EXPECT_EQ(written.size(), 12u);
    EXPECT_TRUE(written["hmac_key"].is_null());
    EXPECT_TRUE(written["password_hmac_key"].is_null());
    EXPECT_EQ(written["session_identifiers"], value_of(R"([{"name": "JSESSIONID", "type": "Cookie"}])"));
    // Reading the written form back also shows that an explicit null is accepted for the optional
    // keys.
    auto back = read_config_app_api(written);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, *app);

    auto no_id = full_app();
    no_id.erase("app_id");
    EXPECT_EQ(read_config_app_api(no_id).error().message(), "missing field `app_id`");

    // The agent document never writes its applications.
    auto config = read_config_api(merged_agent_defaults());
    ASSERT_TRUE(config);
    // The list is filled on purpose, so the missing key below cannot be explained by an empty
    // list.
    config->applications = {*app, *app};
    config->proxy_port = 8080;
    auto agent = serialize(*config);
    EXPECT_FALSE(agent.contains("applications"));
    EXPECT_EQ(agent["proxy_port"], 8080);
}

TEST(Resolved, LoggingSubsetLooksOnlyAtItsSixKeys) {
    auto merged = merged_agent_defaults();
    // A string here would make read_config_api fail, so success shows that the logging reader does
    // not check this key.
    merged["applications"] = "not looked at";
    // A null directory must read as unset and not as a type error.
    merged["log_dir"] = nullptr;
    auto r = read_log_config_api(merged);
    ASSERT_TRUE(r) << r.error().to_string();
    EXPECT_FALSE(r->log_dir);
    EXPECT_EQ(r->log_level, Level::Info);

    // Both keys are gone, and log_enabled is the one named.
    merged.erase("log_enabled");
    merged.erase("log_level");
    EXPECT_EQ(read_log_config_api(merged).error().message(), "missing field `log_enabled`");
    merged = merged_agent_defaults();
    merged["log_file_max_size_mb"] = 10.5;
    EXPECT_EQ(read_log_config_api(merged).error().message(), "invalid type: floating point `10.5`, expected u16");
    merged["log_file_max_size_mb"] = 2;
    // Mixed case is accepted for levels in the resolved document too, not only in the override
    // layers.
    merged["log_level"] = "Trace";
    EXPECT_EQ(read_log_config_api(merged)->log_level, Level::Trace);
}

}  // namespace
}  // namespace zanthagent::config::model::api::v2
