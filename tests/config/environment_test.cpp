// The environment as configuration sources: one snapshot, the four layer readings with their
// messages, and the check of unexpected and application-scoped variables.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "config/environment/environment.h"
#include "recording_logger.h"

namespace zanthagent::config::environment {
namespace {

using agent::logging::Level;
using testing::RecordingLogger;

// Checks how environment variables become configuration. A snapshot is built from literal name and
// value pairs, or captured from the process; load_env then reads one typed layer from it under a
// given prefix. ZanthEnvironment walks the names of a snapshot instead: it logs a warning for an
// unexpected name and returns an error when an application-level name is set while several
// applications are configured. The last two tests pass a recording logger to that check and
// compare what it collected through warnings_of. The process environment itself is changed in the
// capture test alone.
TEST(EnvSnapshot, KeepsRawBytesAndOffersTextOnly) {
    const auto env = EnvSnapshot::of({{"ZANTH_AGENT_HOME", "/opt/\xff"},
                                      {"ZANTH_AGENT_LOG_DIR", "/l"},
                                      {"ZANTH_AGENT_LOG_DIR", "/second"},
                                      {"ZANTH_AGENT_API_KEY", "bad\xfe"},
                                      {"EMPTY", ""}});
    EXPECT_EQ(env.raw("ZANTH_AGENT_HOME"), "/opt/\xff");
    // The byte 0xFF is never valid in UTF-8, so text() puts U+FFFD (bytes EF BF BD) in its place,
    // while raw() above returns the byte unchanged.
    EXPECT_EQ(env.text("ZANTH_AGENT_HOME"), "/opt/\xEF\xBF\xBD");
    EXPECT_EQ(env.raw("ZANTH_AGENT_LOG_DIR"), "/l");  // the first of repeated names
    EXPECT_EQ(env.raw("EMPTY"), "");                  // present although empty
    EXPECT_EQ(env.raw("MISSING"), std::nullopt);
    // Five pairs leave three: ZANTH_AGENT_HOME and ZANTH_AGENT_API_KEY drop out for their invalid
    // bytes, while EMPTY and both ZANTH_AGENT_LOG_DIR entries stay. Repeated names are therefore
    // not merged in this list, although raw() answers with the first.
    ASSERT_EQ(env.text_vars().size(), 3u);  // variables that are not text are left out
    EXPECT_EQ(env.text_vars()[0].first, "ZANTH_AGENT_LOG_DIR");
}

TEST(EnvSnapshot, CaptureDoesNotSeeLaterChanges) {
    ::setenv("ZANTH_SNAPSHOT_TEST", "before", 1);
    // The capture has to sit between the two setenv calls. The final argument 1 makes setenv
    // overwrite, so the second call really changes the variable, and a snapshot that looked values
    // up late would return "after".
    const auto env = EnvSnapshot::capture();
    ::setenv("ZANTH_SNAPSHOT_TEST", "after", 1);
    EXPECT_EQ(env.raw("ZANTH_SNAPSHOT_TEST"), "before");
    ::unsetenv("ZANTH_SNAPSHOT_TEST");
}

TEST(LoadEnv, LayersFromEachDocument) {
    // One snapshot serves all four reads below; the layer type and the prefix decide which
    // variables each read picks up. Both URL variables are set at once to show that neither layer
    // takes the other's value.
    const auto env = EnvSnapshot::of({{"ZANTH_AGENT_API_URL", "https://current"},
                                      {"ZANTH_API_URL", "https://legacy"},
                                      {"ZANTH_AGENT_LOG_FILE_SIZE", "7"},
                                      {"ZANTH_DEMOMODE", " 1 "},
                                      {"ZANTH_AGENT_ALLOW_PAYLOADS", "false"},
                                      {"ZANTH_AGENT_INSPECT_JSON_POSTS", "1"},
                                      {"ZANTH_HMAC_KEY", "legacy-key"},
                                      {"ZANTH_AGENT_PROXY_PASSWORD", ""}});
    auto current = load_env<ConfigApiV2Env>(ENV_VAR_PREFIX, env);
    ASSERT_TRUE(current) << current.error().message();
    EXPECT_EQ(current->api_url, "https://current");
    EXPECT_EQ(current->log_file_max_size_mb, std::nullopt);  // LOG_FILE_SIZE is legacy only
    // A variable set to nothing still counts as set: the result is an empty string, not nullopt.
    EXPECT_EQ(current->proxy_password, "");

    auto legacy = load_env<ConfigApiV2LegacyEnv>(LEGACY_ENV_VAR_PREFIX, env);
    ASSERT_TRUE(legacy) << legacy.error().message();
    EXPECT_EQ(legacy->api_url, "https://legacy");
    EXPECT_EQ(legacy->log_file_max_size_mb, 7);
    // The value was " 1 ", so blanks around a digit do not stop it from being read as true.
    EXPECT_EQ(legacy->demo_mode, true);

    auto app = load_env<ConfigApplicationApiV2Env>(ENV_VAR_PREFIX, env);
    ASSERT_TRUE(app);
    EXPECT_EQ(app->allow_payloads, false);
    // ZANTH_AGENT_INSPECT_JSON_POSTS is set to 1, but this layer does not read that name. The
    // legacy application layer below does, and gets true.
    EXPECT_EQ(app->enable_json_body_inspection, std::nullopt);

    auto app_legacy = load_env<ConfigApplicationApiV2LegacyEnv>(LEGACY_ENV_VAR_PREFIX, env);
    ASSERT_TRUE(app_legacy);
    EXPECT_EQ(app_legacy->enable_json_body_inspection, true);
    EXPECT_EQ(app_legacy->hmac_key, "legacy-key");
}

TEST(LoadEnv, FailureMessages) {
    // Each row pairs the variables with the exact message. Number errors name the variable without
    // its prefix (PROXY_PORT), while the boolean error names the property (send_events). In the
    // duplicate row, a name carrying the prefix twice lands on the same field as the plain one, so
    // the two collide.
    const struct {
        EnvVars vars;
        std::string message;
    } rows[] = {
        {{{"ZANTH_AGENT_PROXY_PORT", "70000"}},
         "number too large to fit in target type while parsing value '70000' provided by PROXY_PORT"},
        {{{"ZANTH_AGENT_MAX_ROUTES", "abc"}}, "invalid digit found in string while parsing value 'abc' provided by MAX_ROUTES"},
        {{{"ZANTH_AGENT_MAX_ROUTES", ""}}, "cannot parse integer from empty string while parsing value '' provided by MAX_ROUTES"},
        {{{"ZANTH_AGENT_API_URL", "a"}, {"ZANTH_AGENT_ZANTH_AGENT_API_URL", "b"}}, "duplicate field `api_url`"},
        {{{"ZANTH_AGENT_SEND_EVENTS", "yes"}},
         "Failed to parse boolean: Value yes for config property send_events is not true/false or 0/1"},
        {{{"ZANTH_AGENT_LOG_LEVEL", "verbose"}},
         "unknown variant `verbose`, expected one of `ERROR`, `WARN`, `INFO`, `DEBUG`, `TRACE`"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.message);
        auto r = load_env<ConfigApiV2Env>(ENV_VAR_PREFIX, EnvSnapshot::of(row.vars));
        // Reading error() needs a failed result, so this has to be fatal; it ends the test at the
        // first row that loads.
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), row.message);
    }
    // The same text 70000 that was too large for PROXY_PORT is accepted here, so the limit comes
    // from the width of the field and not from the parser.
    auto accepted = load_env<ConfigApiV2Env>(ENV_VAR_PREFIX,
                                             EnvSnapshot::of({{"ZANTH_AGENT_PACKAGE_TRACKER_INTERVAL_MS", "70000"}}));
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->package_tracker_interval_ms, 70000u);
}

// Returns the messages in the order they were logged and checks the level and target of each
// record on the way. The checks are EXPECT because the fatal ASSERT forms cannot be used in a
// function that returns a value.
std::vector<std::string> warnings_of(const RecordingLogger& logger) {
    std::vector<std::string> out;
    for (const auto& r : logger.records()) {
        EXPECT_EQ(r.level, Level::Warn);
        EXPECT_EQ(r.target, "zanthagent::config::environment");
        out.push_back(r.message);
    }
    return out;
}

TEST(ZanthEnvironment, WarnsAboutUnexpectedNamesOnly) {
    const auto env = EnvSnapshot::of({
        {"ZANTH_AGENT_API_URL", "x"},          // expected
        {"ZANTH_AGENT_Api_Url", "x"},          // read, but expected names match exactly
        {"zanth_agent_api_url", "secret"},     // not read; the test upper-cases the name
        {"ZANTHX", "x"},
        {"Zanth_Foo", "x"},
        {"MY_ZANTH_X", "x"},                   // does not begin with ZANTH
        {"ECS_CONTAINER_METADATA_FILE", "x"},
        {"ZANTH_AGENT_CONFIG", "x"},           // exempt by name
        {"zanth_agent_config", "x"},
        {"ZANTH_AGENT_INSTALL_DIR", "x"},      // belongs to the language agents
        {"ZANTH_AGENT_HOME", "x"},
        {"ZANTH_AGENT_INSPECT_JSON_POSTS", "x"},
        {"ZANTH_AGENT_ZANTH_AGENT_API_URL", "x"},
    });
    auto logger = std::make_shared<RecordingLogger>();
    // Warnings do not make the check fail: six are logged here and the result is still nullopt.
    // The false argument says that there are not several applications.
    EXPECT_EQ(ZanthEnvironment::with_env(env).check(false, logger), std::nullopt);
    // The order is that of the snapshot. Comparing the whole list also proves that the other names
    // stayed silent. The exemption of ZANTH_AGENT_CONFIG holds for that exact spelling, since its
    // lower-case form is listed.
    const std::vector<std::string> expected = {
        "Unexpected ZANTH environment variable ZANTH_AGENT_Api_Url",
        "Unexpected ZANTH environment variable zanth_agent_api_url",
        "Unexpected ZANTH environment variable ZANTHX",
        "Unexpected ZANTH environment variable Zanth_Foo",
        "Unexpected ZANTH environment variable zanth_agent_config",
        "Unexpected ZANTH environment variable ZANTH_AGENT_ZANTH_AGENT_API_URL",
    };
    EXPECT_EQ(warnings_of(*logger), expected);
}

TEST(ZanthEnvironment, ApplicationScopedVariablesWithSeveralFileApps) {
    const auto env = EnvSnapshot::of(
        {{"ZANTH_AGENT_LOG_LEVEL", "debug"}, {"ZANTHY", "1"}, {"ZANTH_HMAC_KEY", "k"}, {"ZANTHZ", "1"}});
    const auto tables = ZanthEnvironment::with_env(env);
    auto one_app = std::make_shared<RecordingLogger>();
    EXPECT_EQ(tables.check(false, one_app), std::nullopt);
    // With one application the walk reaches the end: ZANTHY and ZANTHZ are reported, and
    // ZANTH_HMAC_KEY between them gives neither a warning nor an error.
    EXPECT_EQ(warnings_of(*one_app).size(), 2u);

    // The first application-level name stops the walk: ZANTHZ after it is not looked at.
    auto several = std::make_shared<RecordingLogger>();
    EXPECT_EQ(tables.check(true, several), std::string(kMultipleAppsError));
    EXPECT_EQ(warnings_of(*several), std::vector<std::string>{"Unexpected ZANTH environment variable ZANTHY"});

    // Each name is alone in its snapshot, so it must cause the error by itself. The loop logs into
    // the same recorder as above, which is why the warnings were compared before it.
    for (const char* name : {"ZANTH_AGENT_APP_ID", "ZANTH_AGENT_API_KEY", "ZANTH_MAX_HTTP_HEADER_SIZE",
                             "ZANTH_AGENT_INSPECT_JSON_POSTS"}) {
        SCOPED_TRACE(name);
        auto r = ZanthEnvironment::with_env(EnvSnapshot::of({{name, "1"}})).check(true, several);
        EXPECT_EQ(r, std::string(kMultipleAppsError));
    }
}

}  // namespace
}  // namespace zanthagent::config::environment
