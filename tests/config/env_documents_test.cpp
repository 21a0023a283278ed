// Environment documents: reading variables, their messages, the expected-name listing, and the
// conversions into layers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/env_source.h"
#include "config/model/api/v2/env_documents.h"
#include "config/model/api/v2/overrides.h"
#include "json/untyped.h"

namespace zanthagent::config::model::api::v2 {
namespace {

using agent::logging::Level;
using internal::LogDestination;
using Vars = std::vector<EnvVar>;

// Returns "" when the document can be read, so an empty expected message means the variables are
// accepted.
std::string agent_env_error(const Vars& vars) {
    auto r = read_agent_env(ENV_PREFIX, vars);
    return r ? "" : r.error().message();
}

TEST(EnvDocuments, NamesPrefixesAndKeys) {
    {
        // Three of these eight variables are read. The prefix is matched with its case and needs a
        // name after it, and a second prefix is dropped as well, so
        // ZANTH_AGENT_ZANTH_AGENT_LOG_DIR sets log_dir. LOG_FILE_SIZE is not a member of the
        // current document, and ZANTH_DEMOMODE has only the shorter legacy prefix.
        auto r = read_agent_env(ENV_PREFIX, Vars{{"PATH", "/bin"}, {"ZANTH_AGENT_", "x"}, {"zanth_agent_log_dir", "a"},
                                                 {"ZANTH_AGENT_ZANTH_AGENT_LOG_DIR", "/logs"},
                                                 {"ZANTH_AGENT_API_URL", ""}, {"ZANTH_AGENT_LOG_FILE_SIZE", "5"},
                                                 {"ZANTH_AGENT_CACHE_DIR", " /c "}, {"ZANTH_DEMOMODE", "true"}});
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_EQ(r->log_dir, "/logs");
        // An empty variable counts as set, not as absent, and the blanks around the cache
        // directory are kept.
        EXPECT_EQ(r->api_url, "");
        EXPECT_EQ(r->cache_dir, " /c ");
        auto expected = ConfigApiV2Env{};
        expected.log_dir = "/logs";
        expected.api_url = "";
        expected.cache_dir = " /c ";
        EXPECT_EQ(*r, expected);
    }
    {
        // Only ZANTH_ is cut off here, so AGENT_ stays part of the name and
        // ZANTH_AGENT_LOG_FILE_SIZE sets agent_log_file_size. ZANTH_AGENT_DEMO_MODE becomes
        // agent_demo_mode, which is not a legacy member, and is passed over.
        auto r = read_agent_legacy_env(LEGACY_ENV_PREFIX, Vars{{"ZANTH_AGENT_LOG_FILE_SIZE", "5"},
                                                              {"ZANTH_DEMOMODE", "true"},
                                                              {"ZANTH_AGENT_DEMO_MODE", "false"}});
        ASSERT_TRUE(r);
        EXPECT_EQ(r->agent_log_file_size, 5);
        // Switches stay text at this stage. They are parsed when the document is converted to a
        // layer, and bad values are reported there.
        EXPECT_EQ(r->demomode, "true");
    }
    {
        auto r = read_app_legacy_env(LEGACY_ENV_PREFIX, Vars{{"ZANTH_AGENT_INSPECT_JSON_POSTS", "1"},
                                                            {"ZANTH_MAX_HTTP_HEADER_SIZE", "+300"}});
        ASSERT_TRUE(r);
        EXPECT_EQ(r->agent_inspect_json_posts, "1");
        EXPECT_EQ(r->max_http_header_size, 300);
        // The same variable without the longer prefix is inspect_json_posts, a name the current
        // document does not have, so nothing is set.
        auto current = read_app_env(ENV_PREFIX, Vars{{"ZANTH_AGENT_INSPECT_JSON_POSTS", "1"}});
        ASSERT_TRUE(current);
        EXPECT_EQ(*current, ConfigApplicationApiV2Env{});
    }
    auto none = read_agent_env(ENV_PREFIX, Vars{{"HOME", "/root"}});
    ASSERT_TRUE(none);
    EXPECT_EQ(*none, ConfigApiV2Env{});
}

TEST(EnvDocuments, ValuesAndMessages) {
    struct Case {
        Vars vars;
        const char* message;
    };
    // Numbers take a leading plus but no blanks, and "+" alone counts as empty. The limits follow
    // the member's type: 65536 is one past 16 bits and 4294967296 one past 32. Messages repeat the
    // name as the environment spells it, as MAX_ROUTES and max_routes show. Two variables that
    // lead to one member are a duplicate. In the last row "yes" passes, because switches are still
    // text here.
    const Case cases[] = {
        {{{"ZANTH_AGENT_MAX_ROUTES", "ten"}}, "invalid digit found in string while parsing value 'ten' provided by MAX_ROUTES"},
        {{{"ZANTH_AGENT_max_routes", "x"}}, "invalid digit found in string while parsing value 'x' provided by max_routes"},
        {{{"ZANTH_AGENT_PROXY_PORT", "+"}}, "cannot parse integer from empty string while parsing value '+' provided by PROXY_PORT"},
        {{{"ZANTH_AGENT_PROXY_PORT", ""}}, "cannot parse integer from empty string while parsing value '' provided by PROXY_PORT"},
        {{{"ZANTH_AGENT_PROXY_PORT", " 80"}}, "invalid digit found in string while parsing value ' 80' provided by PROXY_PORT"},
        {{{"ZANTH_AGENT_PROXY_PORT", "80 "}}, "invalid digit found in string while parsing value '80 ' provided by PROXY_PORT"},
        {{{"ZANTH_AGENT_PROXY_PORT", "-1"}}, "invalid digit found in string while parsing value '-1' provided by PROXY_PORT"},
        {{{"ZANTH_AGENT_PROXY_PORT", "65536"}},
         "number too large to fit in target type while parsing value '65536' provided by PROXY_PORT"},
        {{{"ZANTH_AGENT_PROXY_PORT", "70000"}},
         "number too large to fit in target type while parsing value '70000' provided by PROXY_PORT"},
        {{{"ZANTH_AGENT_PACKAGE_TRACKER_INTERVAL_MS", "4294967296"}},
         "number too large to fit in target type while parsing value '4294967296' provided by PACKAGE_TRACKER_INTERVAL_MS"},
        {{{"ZANTH_AGENT_LOG_LEVEL", "verbose"}},
         "unknown variant `verbose`, expected one of `ERROR`, `WARN`, `INFO`, `DEBUG`, `TRACE`"},
        {{{"ZANTH_AGENT_LOG_LEVEL", "Off"}}, "unknown variant `Off`, expected one of `ERROR`, `WARN`, `INFO`, `DEBUG`, `TRACE`"},
        {{{"ZANTH_AGENT_LOG_DESTINATION", "STDOUT"}}, "unknown variant `STDOUT`, expected `File` or `StdOut`"},
        {{{"ZANTH_AGENT_LOG_DESTINATION", " file"}}, "unknown variant ` file`, expected `File` or `StdOut`"},
        {{{"ZANTH_AGENT_log_dir", "a"}, {"ZANTH_AGENT_Log_Dir", "b"}}, "duplicate field `log_dir`"},
        {{{"ZANTH_AGENT_API_URL", "a"}, {"ZANTH_AGENT_ZANTH_AGENT_API_URL", "b"}}, "duplicate field `api_url`"},
        // The first failure ends the reading.
        {{{"ZANTH_AGENT_MAX_ROUTES", "x"}, {"ZANTH_AGENT_LOG_LEVEL", "y"}},
         "invalid digit found in string while parsing value 'x' provided by MAX_ROUTES"},
        {{{"ZANTH_AGENT_DEMO_MODE", "yes"}, {"ZANTH_AGENT_PROXY_PORT", "+8080"},
          {"ZANTH_AGENT_PACKAGE_TRACKER_INTERVAL_MS", "70000"}, {"ZANTH_AGENT_LOG_LEVEL", "debug"}},
         ""},
    };
    for (const auto& c : cases) EXPECT_EQ(agent_env_error(c.vars), c.message) << c.vars.front().first;

    auto r = read_agent_env(ENV_PREFIX, Vars{{"ZANTH_AGENT_PROXY_PORT", "+8080"}, {"ZANTH_AGENT_LOG_LEVEL", "Debug"},
                                             {"ZANTH_AGENT_LOG_DESTINATION", "stdout"},
                                             {"ZANTH_AGENT_PACKAGE_TRACKER_INTERVAL_MS", "70000"}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->proxy_port, 8080);
    EXPECT_EQ(r->log_level, Level::Debug);
    EXPECT_EQ(r->log_destination, LogDestination::StdOut);
    // The table above refuses 70000 for proxy_port, so this member is shown to be wider than 16
    // bits.
    EXPECT_EQ(r->package_tracker_interval_ms, 70000u);
}

// The listing is written from an empty document. Unset members appear as null and are not left
// out, so its keys can serve as the list of names to feed back in.
TEST(EnvDocuments, ListingNamesEveryCurrentMember) {
    auto agent = write_agent_env_document(ConfigApiV2Env{});
    // A fixed count: adding or removing a member has to change this number, or the 11 below for
    // applications.
    ASSERT_EQ(agent.size(), 36u);
    for (const auto& [key, value] : agent.items()) EXPECT_TRUE(value.is_null()) << key;
    EXPECT_TRUE(agent.contains("cache_dir"));
    EXPECT_FALSE(agent.contains("log_file_size"));
    auto app = write_app_env_document(ConfigApplicationApiV2Env{});
    ASSERT_EQ(app.size(), 11u);
    EXPECT_TRUE(app.contains("reverse_proxy_ip_address_header"));

    // Every listed name reads back into its own member.
    Vars all;
    for (const auto& [key, value] : agent.items()) {
        std::string name = "ZANTH_AGENT_";
        for (char c : key) name += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        // "7" does for text, for numbers and, at this stage, for switches. The two variant members
        // accept only their own words and get one each.
        std::string text = key == "log_level" ? "warn" : key == "log_destination" ? "file" : "7";
        all.emplace_back(name, text);
    }
    auto filled = read_agent_env(ENV_PREFIX, all);
    ASSERT_TRUE(filled) << filled.error().message();
    auto written = write_agent_env_document(*filled);
    // A name that is not recognised is skipped without an error, so this null check is what would
    // find it.
    for (const auto& [key, value] : written.items()) EXPECT_FALSE(value.is_null()) << key;
    // Variants are written in their fixed spelling whatever the case of the input. Numbers and
    // text stay apart: 7 for max_routes, "7" for api_url.
    EXPECT_EQ(written["log_level"], "WARN");
    EXPECT_EQ(written["log_destination"], "File");
    EXPECT_EQ(written["max_routes"], 7);
    EXPECT_EQ(written["api_url"], "7");
}

// The written layer, or the conversion's error text.
template <class Layer>
std::string layer_of(const Result<Layer, error::AgentConfigError>& r) {
    // Members that are not set are not written, so a layer with nothing in it reads {}.
    return r ? json::compact(serialize(*r)) : r.error().to_string();
}

// Runs both stages, reading and conversion, and returns the error text of the stage that fails, or
// the layer as compact JSON.
std::string agent_layer(const Vars& vars) {
    auto doc = read_agent_env(ENV_PREFIX, vars);
    if (!doc) return doc.error().message();
    return layer_of(ConfigApiV2Overrides::try_from_env(*doc));
}

TEST(EnvToLayers, BooleansAndTheirMessages) {
    // The words true and false must match exactly, while a digit may have whitespace around it: "
    // 1\t" is true, " true" is refused. The message repeats the value unchanged, which explains
    // the double space after "Value" for an empty one.
    const std::pair<Vars, const char*> cases[] = {
        {{}, "{}"},
        {{{"ZANTH_AGENT_DEMO_MODE", "true"}}, R"({"demo_mode":true})"},
        {{{"ZANTH_AGENT_DEMO_MODE", "1"}}, R"({"demo_mode":true})"},
        {{{"ZANTH_AGENT_DEMO_MODE", " 1\t"}}, R"({"demo_mode":true})"},
        {{{"ZANTH_AGENT_DEMO_MODE", "0"}}, R"({"demo_mode":false})"},
        {{{"ZANTH_AGENT_DEMO_MODE", "TRUE"}},
         "Failed to parse boolean: Value TRUE for config property demo_mode is not true/false or 0/1"},
        {{{"ZANTH_AGENT_DEMO_MODE", " true"}},
         "Failed to parse boolean: Value  true for config property demo_mode is not true/false or 0/1"},
        {{{"ZANTH_AGENT_LOG_ENABLED", ""}},
         "Failed to parse boolean: Value  for config property log_enabled is not true/false or 0/1"},
        // Parsed in a fixed order, not the document's: the first refused one is named.
        {{{"ZANTH_AGENT_SEND_EVENTS", "x"}, {"ZANTH_AGENT_ENABLE_EVENT_MANAGER", "y"}},
         "Failed to parse boolean: Value y for config property enable_event_manager is not true/false or 0/1"},
        {{{"ZANTH_AGENT_INSTRUMENT", "no"}, {"ZANTH_AGENT_DEMO_MODE", "maybe"}},
         "Failed to parse boolean: Value maybe for config property demo_mode is not true/false or 0/1"},
        {{{"ZANTH_AGENT_CACHE_DIR", "/c"}, {"ZANTH_AGENT_LOG_LEVEL", "trace"}, {"ZANTH_AGENT_MAX_ROUTES", "5"}},
         R"({"cache_dir":"/c","log_level":"TRACE","max_routes":5})"},
    };
    // The first row has no variables, so vars[0] must not be evaluated for it.
    for (const auto& [vars, result] : cases) EXPECT_EQ(agent_layer(vars), result) << (vars.empty() ? "" : vars[0].first);

    // Sets the member on the struct directly and so skips the reading stage. The conversion's own
    // error has enabled true and no warnings.
    auto bad = ConfigApiV2Overrides::try_from_env([] {
        ConfigApiV2Env e;
        e.server_header_off = "off";
        return e;
    }());
    ASSERT_FALSE(bad);
    EXPECT_TRUE(bad.error().enabled);
    EXPECT_TRUE(bad.error().warnings.empty());
}

TEST(EnvToLayers, EveryCurrentMemberCarriesOver) {
    // Lower-case names after the prefix read like capitals.
    const auto listing = write_agent_env_document(ConfigApiV2Env{});
    Vars all;
    for (const auto& [key, value] : listing.items()) {
        std::string name = "ZANTH_AGENT_" + key;
        // "1" suits three kinds of member: the result has "1" for api_url, 1 for max_routes and
        // true for demo_mode.
        std::string text = key == "log_level" ? "error" : key == "log_destination" ? "stdout" : "1";
        all.emplace_back(name, text);
    }
    EXPECT_EQ(agent_layer(all),
              R"({"api_url":"1","cache_dir":"1","demo_mode":true,"enable_event_manager":true,)"
              R"("enable_event_sources":true,"enable_policy_polling":true,"enabled":true,"host_identifier":"1",)"
              R"("iis_url_rewrite":true,"input_url":"1","inspect_multipart_posts":true,"instrument":true,)"
              R"("js_agent_api_url":"1","js_agent_url":"1","log_destination":"StdOut","log_dir":"1",)"
              R"("log_enabled":true,"log_file_max_size_mb":1,"log_filename":"1","log_level":"ERROR",)"
              R"("max_event_batch_size":1,"max_routes":1,"package_tracker_interval_ms":1,)"
              R"("preload_policy_file_dir":"1","preload_policy_filename":"1","proxy_host":"1",)"
              R"("proxy_password":"1","proxy_port":1,"proxy_username":"1","push_enablements":true,)"
              R"("send_events":true,"server_header_off":true,"servlet_filter_diag":true,)"
              R"("servlet_partial_pages":true,"tomcat_specific_redirects":true,"update_policy":true})");

    const auto app_listing = write_app_env_document(ConfigApplicationApiV2Env{});
    Vars app_vars;
    for (const auto& [key, value] : app_listing.items()) {
        // "0" plays the same part: false for switches, 0 for max_header_size, which is not
        // refused, and plain text for the others.
        app_vars.emplace_back("ZANTH_AGENT_" + key, "0");
    }
    auto app = read_app_env(ENV_PREFIX, app_vars);
    ASSERT_TRUE(app);
    EXPECT_EQ(layer_of(ConfigApplicationApiV2Overrides::try_from_env(*app)),
              R"({"allow_log_payloads":false,"allow_payloads":false,"api_key":"0","app_id":"0",)"
              R"("enable_json_body_inspection":false,"hmac_key":"0","log_file_access":false,"max_header_size":0,)"
              R"("password_hmac_key":"0","reverse_proxy":false,"reverse_proxy_ip_address_header":"0"})");
}

TEST(EnvToLayers, LegacyMembersMoveToCurrentNames) {
    auto agent = read_agent_legacy_env(LEGACY_ENV_PREFIX,
                                       Vars{{"ZANTH_DEMOMODE", "1"}, {"ZANTH_AGENT_LOG_FILE_SIZE", "5"},
                                            {"ZANTH_API_URL", "https://legacy"}, {"ZANTH_EVENT_SIZE_BATCH_LIMIT", "9"},
                                            {"ZANTH_JVMAGENT_SERVLET_FILTER_DIAG", "false"}});
    ASSERT_TRUE(agent);
    // Members change their names on the way: agent_log_file_size becomes log_file_max_size_mb and
    // event_size_batch_limit becomes max_event_batch_size, so the legacy layer uses the same names
    // as the current one.
    EXPECT_EQ(layer_of(ConfigApiV2Overrides::try_from_legacy_env(*agent)),
              R"({"api_url":"https://legacy","demo_mode":true,"log_file_max_size_mb":5,"max_event_batch_size":9,)"
              R"("servlet_filter_diag":false})");

    auto bad = read_agent_legacy_env(LEGACY_ENV_PREFIX, Vars{{"ZANTH_DEMOMODE", "yes"}});
    ASSERT_TRUE(bad);
    // Reading accepted "yes", so the failure belongs to the conversion. It names the current
    // member demo_mode, not the legacy variable DEMOMODE.
    EXPECT_EQ(layer_of(ConfigApiV2Overrides::try_from_legacy_env(*bad)),
              "Failed to parse boolean: Value yes for config property demo_mode is not true/false or 0/1");

    auto app = read_app_legacy_env(LEGACY_ENV_PREFIX,
                                   Vars{{"ZANTH_AGENT_INSPECT_JSON_POSTS", "1"}, {"ZANTH_HMAC_KEY", "h"},
                                        {"ZANTH_PASSWORD_HMAC_KEY", "p"}, {"ZANTH_MAX_HTTP_HEADER_SIZE", "100"}});
    ASSERT_TRUE(app);
    EXPECT_EQ(layer_of(ConfigApplicationApiV2Overrides::try_from_legacy_env(*app)),
              R"({"enable_json_body_inspection":true,"hmac_key":"h","max_header_size":100,"password_hmac_key":"p"})");
}

TEST(EnvSource, FixedAndProcessSources) {
    auto fixed = environment::fixed_env({{"ZANTH_AGENT_APP_ID", "a"}});
    EXPECT_EQ(fixed(), (environment::EnvVars{{"ZANTH_AGENT_APP_ID", "a"}}));

    // The value has an equals sign of its own, so an entry has to be split at the first one.
    ASSERT_EQ(setenv("ZANTH_AGENT_SOURCE_TEST", "v=1", 1), 0);
    // The byte 0xff is not valid UTF-8. Such a variable is left out of the result and does not
    // make the reading fail.
    ASSERT_EQ(setenv("ZANTH_AGENT_SOURCE_BAD", "\xff", 1), 0);
    // process_env() gives a source, and the second call reads it. The result is held in vars
    // before both variables are unset, so a failed check below does not leave them set for other
    // tests.
    auto vars = environment::process_env()();
    unsetenv("ZANTH_AGENT_SOURCE_TEST");
    unsetenv("ZANTH_AGENT_SOURCE_BAD");
    EXPECT_NE(std::find(vars.begin(), vars.end(), EnvVar{"ZANTH_AGENT_SOURCE_TEST", "v=1"}), vars.end());
    for (const auto& [name, value] : vars) EXPECT_NE(name, "ZANTH_AGENT_SOURCE_BAD");
}

}  // namespace
}  // namespace zanthagent::config::model::api::v2
