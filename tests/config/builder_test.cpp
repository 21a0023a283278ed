// The configuration builder over real files and given environments: precedence of the five
// sources, the two ways to be disabled, errors with their warning tails, and what it logs.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <variant>

#include "config/builder/agent_config_builder.h"
#include "config/model/api/v2/overrides.h"

namespace zanthagent::config::builder {
namespace {

namespace fs = std::filesystem;
using environment::EnvSnapshot;
using environment::EnvVars;

// Each test gets its own temporary directory and one way to run the builder: build() takes an
// environment and optional overrides, and error_of() and config_of() take the resulting variant
// apart. Files have to be written before build() is called, and the log is read back after it.
class BuilderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in the buffer itself, so the template is a mutable
        // string and holds the real path only after the call.
        std::string templ = (fs::temp_directory_path() / "zanth-builder-XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        dir_ = templ;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Creates the parent directories first, because an ofstream does not. The stream is a
    // temporary, so the file is flushed and closed before a build reads it.
    void write_file(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    std::string read_file(const fs::path& path) {
        std::stringstream s;
        s << std::ifstream(path).rdbuf();
        return s.str();
    }

    // Logging to files in the test directory unless the environment says otherwise.
    BuildOutcome build(EnvVars env, std::optional<std::string> overrides = std::nullopt) {
        AgentConfigBuilder b(EnvSnapshot::of(std::move(env)));
        // With these two defaults a build needs no path variables: it looks for zanth_agent.config
        // directly in dir_ and logs to dir_/logs.
        b.default_log_dir = dir_ / "logs";
        b.default_config_file_dir = dir_;
        if (overrides) {
            // ASSERT cannot be used in a function that returns a value, so refused overrides mark
            // the test as failed and the build goes on without them.
            auto layer = model::api::v2::read_agent_overrides(*overrides);
            EXPECT_TRUE(layer) << layer.error().to_string();
            if (layer) b.overrides = std::move(layer).value();
        }
        return std::move(b).build(AgentType::Jvm, "1.2.3");
    }

    // NoConfig and a built configuration both give "no error", so a test that expects a message
    // fails with a readable difference and not with an exception.
    static std::string error_of(const BuildOutcome& o) {
        auto* e = std::get_if<AgentConfigError>(&o);
        return e != nullptr ? e->to_string() : "no error";
    }
    // The reference points into the outcome, which the caller must keep alive while using it. If
    // there is no configuration, the test fails with the error's text and an empty static one is
    // returned, so later comparisons do not follow a null pointer.
    static const AgentConfig& config_of(const BuildOutcome& o) {
        static const AgentConfig kNone;
        auto* c = std::get_if<BuiltConfig>(&o);
        EXPECT_NE(c, nullptr) << error_of(o);
        return c != nullptr ? c->config : kNone;
    }

    fs::path dir_;
};

const char* kOneApp = R"({"version": 1, "applications": [{"app_id": "file-app", "api_key": "file-key",
    "zanth_api_url": "https://file", "allow_payloads": false, "reverse_proxy_ip_address_header": "X-File"}]})";

// From lowest to highest the order is defaults, file, legacy variables, current variables,
// overrides. The file stays in place for all rows, and a field that a higher source leaves out
// keeps its lower value, such as the header X-File in the third row.
TEST_F(BuilderTest, EachSourceOverridesTheLowerOnes) {
    write_file(dir_ / "zanth_agent.config", kOneApp);
    const struct {
        const char* label;
        EnvVars env;
        std::optional<std::string> overrides;
        std::string api_url;
        bool allow_payloads;
        std::string header;
    } rows[] = {
        {"file over defaults", {}, std::nullopt, "https://file", false, "X-File"},
        {"legacy over file", {{"ZANTH_API_URL", "https://legacy"}}, std::nullopt, "https://legacy", false, "X-File"},
        {"current over legacy",
         {{"ZANTH_AGENT_API_URL", "https://current"}, {"ZANTH_API_URL", "https://legacy"},
          {"ZANTH_AGENT_ALLOW_PAYLOADS", "1"}},
         std::nullopt, "https://current", true, "X-File"},
        {"overrides over all",
         {{"ZANTH_AGENT_API_URL", "https://current"}, {"ZANTH_AGENT_ALLOW_PAYLOADS", "1"}},
         R"({"api_url": "https://overrides", "applications": [{"allow_payloads": false, "reverse_proxy_ip_address_header": "X-Over"}]})",
         "https://overrides", false, "X-Over"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        auto outcome = build(row.env, row.overrides);
        const AgentConfig& c = config_of(outcome);
        EXPECT_EQ(c.endpoint_config.api_url, row.api_url);
        // Only the file gives an app_id. It survives the last row, whose overriding application
        // has none, so layers merge field by field and do not replace whole applications.
        EXPECT_EQ(c.applications.first.app_id, "file-app");
        EXPECT_EQ(c.applications.first.allow_payloads, row.allow_payloads);
        EXPECT_EQ(c.applications.first.reverse_proxy_ip_address_header, row.header);
    }
}

TEST_F(BuilderTest, DisabledOutcomes) {
    // A configuration file that cannot be opened: only a build that reads it fails.
    fs::create_directories(dir_ / "unreadable" / "zanth_agent.config");
    const EnvVars unreadable = {{"ZANTH_AGENT_CONFIG", (dir_ / "unreadable" / "zanth_agent.config").string()}};
    // The third value shows that whitespace around the digit is ignored.
    for (const char* value : {"false", "0", " 0\t"}) {
        SCOPED_TRACE(value);
        // Copied for each value, since appending to the shared list would leave the earlier
        // setting in it.
        EnvVars env = unreadable;
        env.emplace_back("ZANTH_AGENT_ENABLED", value);
        EXPECT_TRUE(std::holds_alternative<NoConfig>(build(env)));
    }
    EXPECT_FALSE(fs::exists(dir_ / "logs"));  // nothing was logged

    write_file(dir_ / "two" / "zanth_agent.config",
               R"({"version":1,"applications":[{"app_id":"a","api_key":"k"},{"app_id":"b","enabled":false}]})");
    // One application with enabled false is enough for NoConfig, although the other one does not
    // switch itself off.
    EXPECT_TRUE(std::holds_alternative<NoConfig>(build({{"ZANTH_AGENT_HOME", (dir_ / "two").string()}})));

    // Disabled by a resolved setting: still a configuration.
    auto outcome = build({{"ZANTH_AGENT_APP_ID", "a"}, {"ZANTH_AGENT_API_KEY", "k"}, {"ZANTH_AGENT_ENABLED", " 1 "}},
                         R"({"enabled": false})");
    // The variable's " 1 " lets the build start, then the overrides rank above it and the resolved
    // value is false.
    EXPECT_FALSE(config_of(outcome).enabled);
}

// The expected strings are whole: the error, then the warnings collected before the failure. An
// expectation without a tail therefore also states that there was no warning.
TEST_F(BuilderTest, ErrorsCarryTheirWarnings) {
    const std::string missing = (dir_ / "missing.config").string();
    // A file that is not found is only a warning, and the build goes on with the other sources.
    // This text is for a path from ZANTH_AGENT_CONFIG, the next one for the path made from the
    // default directory.
    const std::string not_found = "\n\tWarning: Config file not found at path \"" + missing + "\"";
    const std::string default_not_found =
        "\n\tWarning: Config file not found at path \"" + (dir_ / "zanth_agent.config").string() + "\"";
    fs::create_directories(dir_ / "unreadable.config");
    write_file(dir_ / "broken.config", R"({"version": 1, "applications": [{"app_id": 5}]})");
    // The rows show how far a build gets. The enabled variable is refused before a file is looked
    // for, so that error has no tail. A file that exists but cannot be used ends the build. After
    // a file that is not found, the logging settings and the application are still read, so their
    // errors carry the warning. Refused numbers are reported without the prefix:
    // ZANTH_EVENT_SIZE_BATCH_LIMIT becomes EVENT_SIZE_BATCH_LIMIT.
    const struct {
        const char* label;
        EnvVars env;
        std::string error;
    } rows[] = {
        {"enabled not a boolean, no file path",
         {{"ZANTH_AGENT_ENABLED", "TRUE"}},
         "Failed to read ZANTH_AGENT_ENABLED env var: Failed to parse boolean: Value TRUE for config property "
         "enabled is not true/false or 0/1"},
        {"missing file, no application id",
         {{"ZANTH_AGENT_CONFIG", missing}},
         "Failed to create an app: missing field `api_key`" + not_found},
        {"not a file",
         {{"ZANTH_AGENT_CONFIG", (dir_ / "unreadable.config").string()}},
         "Failed to open the config file: \"" + (dir_ / "unreadable.config").string() + "\" is not a regular file"},
        {"file not a configuration",
         {{"ZANTH_AGENT_CONFIG", (dir_ / "broken.config").string()}},
         "Failed to parse the config file: invalid type: integer `5`, expected a string at line 1 column 44"},
        {"legacy variable refused while reading the logging settings",
         {{"ZANTH_AGENT_CONFIG", missing}, {"ZANTH_EVENT_SIZE_BATCH_LIMIT", "-1"}},
         "Failed to build log config api: Failed to load legacy env: invalid digit found in string while parsing "
         "value '-1' provided by EVENT_SIZE_BATCH_LIMIT" + not_found},
        {"application variable refused",
         {{"ZANTH_AGENT_APP_ID", "a"}, {"ZANTH_AGENT_MAX_HEADER_SIZE", "x"}},
         "Failed to create an app: Failed to load env: invalid digit found in string while parsing value 'x' "
         "provided by MAX_HEADER_SIZE" + default_not_found},
        {"switch not a boolean",
         {{"ZANTH_AGENT_APP_ID", "a"}, {"ZANTH_AGENT_API_KEY", "k"}, {"ZANTH_CMDI_EXEC_DISABLED", "yes"}},
         "Failed to parse boolean: Value yes for config property ZANTH_CMDI_EXEC_DISABLED is not true/false or 0/1" +
             default_not_found},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(error_of(build(row.env)), row.error);
    }

    // No file path at all, and logging to a file with no directory from any source.
    AgentConfigBuilder b(EnvSnapshot::of({{"ZANTH_AGENT_APP_ID", "a"}}));
    // The fixture's build() is not used, as its default directories would supply both paths. The
    // api_key is absent too, yet the log directory is what gets reported: logging is settled
    // before the application.
    auto outcome = std::move(b).build(AgentType::Node, "1");
    EXPECT_EQ(error_of(outcome),
              "Log destination is 'File' but no log directory is configured\n\tWarning: "
              "Cannot determine path for agent config file: config file path (ZANTH_AGENT_CONFIG) is missing");
    // std::get throws if the outcome holds another alternative, so the kind is asserted first.
    ASSERT_TRUE(std::holds_alternative<AgentConfigError>(outcome));
    EXPECT_TRUE(std::get<AgentConfigError>(outcome).enabled);
    // With logging off the same settings are not checked.
    AgentConfigBuilder quiet(EnvSnapshot::of(
        {{"ZANTH_AGENT_APP_ID", "a"}, {"ZANTH_AGENT_API_KEY", "k"}, {"ZANTH_AGENT_LOG_ENABLED", "false"}}));
    // The api_key is given because this build gets as far as the application. An unknown config
    // file path alone does not fail it.
    EXPECT_TRUE(std::holds_alternative<BuiltConfig>(std::move(quiet).build(AgentType::Node, "1")));
}

TEST_F(BuilderTest, SeveralFileApplications) {
    write_file(dir_ / "zanth_agent.config",
               R"({"version":1,"applications":[{"app_id":"a","api_key":"k"},{"app_id":"b","api_key":"l"}]})");
    // Overrides applications are paired with the file's by position; extra ones are not used.
    auto outcome = build({{"ZANTH_AGENT_LOG_LEVEL", "debug"}},
                         R"({"applications":[{"api_key":"o1"},{"api_key":"o2"},{"app_id":"unused"}]})");
    const AgentConfig& c = config_of(outcome);
    // Two and not three, as the third overrides application has no partner in the file. Asserted
    // because the lines below index the list.
    ASSERT_EQ(c.applications.size(), 2u);
    EXPECT_EQ(c.applications[0].api_key, "o1");
    EXPECT_EQ(c.applications[1].app_id, "b");
    EXPECT_EQ(c.applications[1].api_key, "o2");

    // An app_id variable is application-scoped and refused here, while the log level in the build
    // above is agent-wide and accepted.
    EXPECT_EQ(error_of(build({{"ZANTH_AGENT_APP_ID", "x"}})),
              "Application-scoped environment variables are not supported when multiple apps are defined in a "
              "config file");
}

TEST_F(BuilderTest, HomeDirectoryAndInstrumentationSwitches) {
    const fs::path home = dir_ / "home";
    write_file(home / "zanth_agent.config", kOneApp);
    auto outcome = build({{"ZANTH_AGENT_HOME", home.string()}, {"ZANTH_CMDI_EXEC_DISABLED", "1"}},
                         R"({"disabled_instrumentation": ["axis2", "x"]})");
    const AgentConfig& c = config_of(outcome);
    // The home directory outranks default_log_dir, which the helper sets to dir_/logs.
    EXPECT_EQ(c.log_config.dir, home / "logs");
    EXPECT_EQ(c.cache_dir, home / "cache");
    EXPECT_TRUE(fs::exists(home / "logs" / "zanth.log"));
    // The overrides give axis2 and x, and the switch set to 1 adds kernel_exec.
    EXPECT_EQ(c.disabled_instrumentation, (model::internal::TextHashSet{"axis2", "kernel_exec", "x"}));

    // A switch set to 0 or false takes its name out of the set even when the overrides put it
    // there. Two names and two such switches leave nothing.
    auto removed = build({{"ZANTH_AGENT_HOME", home.string()}, {"ZANTH_CMDI_EXEC_DISABLED", "0"},
                          {"ZANTH_AGENT_DISABLE_AXIS2", "false"}},
                         R"({"disabled_instrumentation": ["axis2", "kernel_exec"]})");
    EXPECT_TRUE(config_of(removed).disabled_instrumentation.empty());

    // The overrides' directory wins over both variables.
    write_file(dir_ / "over" / "zanth_agent.config", R"({"version":1,"applications":[{"app_id":"over","api_key":"k"}]})");
    auto over = build({{"ZANTH_AGENT_HOME", home.string()}, {"ZANTH_AGENT_CONFIG", (home / "zanth_agent.config").string()}},
                      R"({"config_file_dir": ")" + (dir_ / "over").string() + R"("})");
    // The file in home holds file-app, so this id can only come from the overrides' directory.
    EXPECT_EQ(config_of(over).applications.first.app_id, "over");
}

// The container metadata file is the one the build's environment names, like every other
// variable, not the one the process environment names meanwhile.
TEST_F(BuilderTest, ContainerIdentityFromTheBuildsEnvironment) {
    write_file(dir_ / "zanth_agent.config", kOneApp);
    write_file(dir_ / "given.json", R"({"ContainerID":"given-container"})");
    write_file(dir_ / "live.json", R"({"ContainerID":"live-container"})");
    ::setenv("ECS_CONTAINER_METADATA_FILE", (dir_ / "live.json").c_str(), 1);
    // Both builds run while the process variable points at live.json, so either would show
    // live-container if it consulted the process.
    auto given = build({{"ECS_CONTAINER_METADATA_FILE", (dir_ / "given.json").string()}});
    auto unset = build({});
    ::unsetenv("ECS_CONTAINER_METADATA_FILE");
    EXPECT_EQ(config_of(given).host_identifier, "given-container");
    // Only the wrong value is ruled out; what an unset variable falls back to is left open.
    EXPECT_NE(config_of(unset).host_identifier, "live-container");
}

TEST_F(BuilderTest, LogStartsWithInitializedLoggingThenReplaysAndReportsSources) {
    write_file(dir_ / "zanth_agent.config", kOneApp);
    const std::string config_path = (dir_ / "zanth_agent.config").string();
    // The debug level is needed for the DEBUG line searched for below, and ZANTHQ stands for a
    // name that has the ZANTH prefix but is not a known variable.
    auto outcome = build({{"ZANTH_AGENT_CONFIG", config_path}, {"ZANTH_AGENT_LOG_LEVEL", "debug"},
                          {"ZANTH_AGENT_PROXY_PASSWORD", "proxy-secret"}, {"ZANTHQ", "1"}});
    config_of(outcome);
    const std::string log = read_file(dir_ / "logs" / "zanth.log");
    // Text that is absent gives npos, the largest value, so EXPECT_LT fails when its left operand
    // is not in the log.
    const auto at = [&](const std::string& text) { return log.find(text); };
    ASSERT_NE(at("zanthagent::config::builder INFO Initialized logging\n"), std::string::npos) << log;
    // Defaults and variables are loaded before logging can be set up, as they hold its settings.
    // Their messages still follow the opening line, in the order of the steps.
    EXPECT_LT(at("Initialized logging"), at("DEBUG Loaded default agent properties"));
    EXPECT_LT(at("Loaded default agent properties"),
              at("INFO Environment variable ZANTH_AGENT_CONFIG set to \"" + config_path + "\""));
    EXPECT_LT(at("ZANTH_AGENT_CONFIG set to"), at("INFO Config file path set to " + config_path + " by env"));
    EXPECT_NE(at("WARN Unexpected ZANTH environment variable ZANTHQ"), std::string::npos);
    EXPECT_NE(at("INFO Loaded config for app file-app"), std::string::npos);
    EXPECT_NE(at(R"("api_url": "Value: \"https://file\", Source: File")"), std::string::npos) << log;
    EXPECT_NE(at(R"("proxy_password": "Value: \"<REDACTED>\", Source: Environment")"), std::string::npos);
    // The whole log is searched, not just the report, since messages about single variables could
    // show a secret too. The value file-key is the api_key of kOneApp.
    EXPECT_EQ(at("proxy-secret"), std::string::npos);
    EXPECT_EQ(at("file-key"), std::string::npos);
}

TEST_F(BuilderTest, SourceReportWarningsNeverShowASecret) {
    // Two applications of one id: the report compares the first with the sources of the second,
    // so the first one's own keys have no source and are warned about.
    write_file(dir_ / "zanth_agent.config",
               R"({"version":1,"applications":[{"app_id":"dup","api_key":"AK-SECRET-1","hmac_key":"HK-SECRET-1",)"
               R"("password_hmac_key":"PK-SECRET-1"},{"app_id":"dup","api_key":"AK-SECRET-2"}]})");
    config_of(build({}));
    const std::string log = read_file(dir_ / "logs" / "zanth.log");
    for (const std::string secret : {"api_key", "hmac_key", "password_hmac_key"}) {
        // The quote before the name keeps hmac_key from matching inside password_hmac_key.
        EXPECT_NE(log.find("WARN Property '" + secret + R"(' has value '"<REDACTED>"' but no source was found)"),
                  std::string::npos)
            << secret << "\n" << log;
    }
    // The four key values in the file share the word SECRET, so one search covers them.
    EXPECT_EQ(log.find("SECRET"), std::string::npos) << log;
}

// JSON text and std::string can hold a NUL, but system calls read a path only up to the first one.
// The error names the property, not the source it came from.
TEST_F(BuilderTest, NulInAPathOrAnApplicationIdIsRefusedWhateverItsSource) {
    write_file(dir_ / "zanth_agent.config", kOneApp);
    // Read whole, this path would end at the NUL and name another file.
    write_file(dir_ / "other.json", R"({"version":1,"applications":[{"app_id":"other","api_key":"k"}]})");
    write_file(dir_ / "nul.config", R"({"version":1,"applications":[{"app_id":"a","api_key":"k","log_dir":"/tmp\u0000x"}]})");
    write_file(dir_ / "nul-id.config", R"({"version":1,"applications":[{"app_id":"a\u0000b","api_key":"k"}]})");
    const std::string d = dir_.string();
    const struct {
        const char* label;
        EnvVars env;
        std::string overrides;
        std::string property;
    } rows[] = {
        {"configuration file directory", {}, R"({"config_file_dir":")" + d + R"(/other.json\u0000"})", "config_file_dir"},
        {"cache directory", {}, R"({"cache_dir":")" + d + R"(/cache\u0000zz"})", "cache_dir"},
        {"log directory", {}, R"({"log_dir":")" + d + R"(/logs\u0000zz"})", "log_dir"},
        {"log file name", {}, R"({"log_filename":"zanth.log\u0000zz"})", "log_filename"},
        {"preload directory", {}, R"({"preload_policy_file_dir":")" + d + R"(\u0000zz"})", "preload_policy_file_dir"},
        {"preload file name", {}, R"({"preload_policy_file_dir":")" + d + R"(","preload_policy_filename":"p\u0000"})",
         "preload_policy_filename"},
        {"application id", {}, R"({"applications":[{"app_id":"app1\u0000zz"}]})", "app_id"},
        {"from the file", {{"ZANTH_AGENT_CONFIG", d + "/nul.config"}}, "{}", "log_dir"},
        {"application id from the file", {{"ZANTH_AGENT_CONFIG", d + "/nul-id.config"}}, "{}", "app_id"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(error_of(build(row.env, row.overrides)), "Property '" + row.property + "' contains a NUL character");
    }

    // From the caller's default directories (the lowest layer).
    AgentConfigBuilder b(EnvSnapshot::of({}));
    b.default_log_dir = dir_ / "logs";
    b.default_config_file_dir = dir_;
    // The length is explicit because the constructor would otherwise stop at the NUL: 5
    // characters, the NUL and 2 more make 8.
    b.default_cache_dir = std::string("cache\0zz", 8);
    EXPECT_EQ(error_of(std::move(b).build(AgentType::Jvm, "1")), "Property 'cache_dir' contains a NUL character");
    AgentConfigBuilder c(EnvSnapshot::of({}));
    // Ten characters and the NUL make 11. No log directory is set either, so this also shows that
    // the default directory is refused first.
    c.default_config_file_dir = dir_ / std::string("other.json\0", 11);
    EXPECT_EQ(error_of(std::move(c).build(AgentType::Jvm, "1")),
              "Property 'default_config_file_dir' contains a NUL character");
}

TEST_F(BuilderTest, TheConfigurationFileMustBeARegularFileOfAtMost64MiB) {
    const fs::path big = dir_ / "big.config";
    write_file(big, "");
    // 64 << 20 is 67,108,864 bytes, so the file is one byte over the limit. It must exist before
    // it can be resized, hence the empty write above.
    fs::resize_file(big, (std::uintmax_t{64} << 20) + 1);  // sparse: no disk space taken
    const struct {
        std::string path;
        std::string cause;
    } rows[] = {
        {big.string(), " is larger than 64 MiB"},
        {"/dev/null", " is not a regular file"},
        {dir_.string(), " is not a regular file"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        // The kind of file counts, not whether it can be opened: /dev/null is readable and still
        // refused.
        EXPECT_EQ(error_of(build({{"ZANTH_AGENT_CONFIG", row.path}})),
                  "Failed to open the config file: \"" + row.path + "\"" + row.cause);
    }
}

}  // namespace
}  // namespace zanthagent::config::builder
