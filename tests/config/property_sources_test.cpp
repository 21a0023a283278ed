// The property-source report: the last source in merge order whose value equals the final one,
// secrets redacted, the instrumentation switches left out of the comparison.
#include <gtest/gtest.h>

#include <memory>

#include "config/merger/property_merger.h"
#include "config/source/property_sources.h"
#include "recording_logger.h"

namespace zanthagent::config::source {
namespace {

using agent::logging::Level;
using model::api::v2::ConfigApiV2;
using model::api::v2::ConfigApiV2Overrides;
using model::api::v2::ConfigApplicationApiV2;
using model::api::v2::ConfigApplicationApiV2Overrides;
using testing::RecordingLogger;

// Checks how each final config value is traced back to the layer that supplied it. agent_layer
// builds one override layer, and a merger takes the defaults in its constructor and the further
// layers through merge_source in rising priority. The sources it gathers then go to
// get_agent_prop_sources or log_sources with a final config. That config is filled in by hand, not
// read from the merger, so a test can hold values that no layer set. A RecordingLogger keeps the
// messages for checks on level, wording and secrets.
ConfigApiV2Overrides agent_layer(std::optional<std::string> api_url, std::optional<std::string> proxy_password = {}) {
    ConfigApiV2Overrides o;
    o.api_url = std::move(api_url);
    o.proxy_password = std::move(proxy_password);
    return o;
}

// "none" stands for a property that is listed without a source. A name that is not listed at all
// makes at() throw, so the two cases cannot be confused.
std::string source_of(const PropertySources& sources, const std::string& name) {
    const auto& e = sources.entries().at(name);
    return e ? e->to_string() : "none";
}

TEST(PropertySources, LastMatchingSourceWinsAndSecretsAreRedacted) {
    merger::AgentMerger merger(agent_layer("https://a"));
    merger.merge_source(PropertySourceKind::File, agent_layer("https://a", "file-secret"));
    merger.merge_source(PropertySourceKind::LegacyEnvironment, agent_layer("https://b"));
    merger.merge_source(PropertySourceKind::Environment, agent_layer("https://a", "env-secret"));
    // The highest layer sets nothing. It must neither clear the merged value nor be credited as
    // its source.
    merger.merge_source(PropertySourceKind::Overrides, agent_layer(std::nullopt));
    EXPECT_EQ(merger.value.at("api_url"), "https://a");  // Overrides left it alone

    ConfigApiV2 config;
    config.api_url = "https://a";
    config.proxy_password = "env-secret";
    // No layer holds this value, so the entry must stay in the report without a source and cause a
    // warning.
    config.host_identifier = "from-nowhere";
    auto logger = std::make_shared<RecordingLogger>();
    auto found = get_agent_prop_sources(config, merger.sources, {}, std::nullopt, logger);
    ASSERT_TRUE(found);
    const auto& agent = found->first;
    EXPECT_EQ(source_of(agent, "api_url"), R"(Value: "https://a", Source: Environment)");
    EXPECT_EQ(source_of(agent, "proxy_password"), R"(Value: "<REDACTED>", Source: Environment)");
    EXPECT_EQ(source_of(agent, "host_identifier"), "none");
    EXPECT_FALSE(agent.entries().contains("proxy_host"));  // unset optional members are not properties

    bool warned = false;
    for (const auto& r : logger->records()) {
        // Both passwords, file-secret and env-secret, contain this word, so one search per record
        // covers the losing layer's secret as well as the winning one.
        EXPECT_EQ(r.message.find("secret"), std::string::npos) << r.message;
        // The value appears in its JSON form, hence the double quotes inside the single ones.
        if (r.message == "Property 'host_identifier' has value '\"from-nowhere\"' but no source was found") {
            EXPECT_EQ(r.level, Level::Warn);
            warned = true;
        }
    }
    EXPECT_TRUE(warned);
}

TEST(PropertySources, InstrumentationSwitchesAreComparedWithoutTheirEffect) {
    ConfigApiV2Overrides defaults;
    // An empty set is a value and not the same as an unset member: it can match and be reported as
    // [] from Defaults.
    defaults.disabled_instrumentation = model::api::v2::TextSet{};
    ConfigApiV2Overrides file;
    file.disabled_instrumentation = model::api::v2::TextSet{"axis2", "x"};
    merger::AgentMerger merger(defaults);
    merger.merge_source(PropertySourceKind::File, file);

    ConfigApiV2 config;
    // kernel_exec is in no layer. With the switch argument true it is left out before comparing,
    // so {axis2, kernel_exec, x} becomes ["axis2","x"] and equals the File layer.
    config.disabled_instrumentation = {"axis2", "kernel_exec", "x"};
    auto logger = std::make_shared<RecordingLogger>(Level::Info);
    // The file holds axis2 itself, so it stays in the compared value.
    auto found = get_agent_prop_sources(config, merger.sources, {}, true, logger);
    ASSERT_TRUE(found);
    EXPECT_EQ(source_of(found->first, "disabled_instrumentation"), R"(Value: ["axis2","x"], Source: File)");

    // Now no layer names axis2 either, so both names drop out and the empty rest matches the
    // defaults.
    config.disabled_instrumentation = {"axis2", "kernel_exec"};
    ConfigApiV2Overrides plain;
    plain.disabled_instrumentation = model::api::v2::TextSet{};
    merger::AgentMerger without_file(plain);
    auto switched = get_agent_prop_sources(config, without_file.sources, {}, true, logger);
    ASSERT_TRUE(switched);
    EXPECT_EQ(source_of(switched->first, "disabled_instrumentation"), "Value: [], Source: Defaults");
}

TEST(PropertySources, ReportListsApplicationsAndNamesMissingOnes) {
    ConfigApplicationApiV2Overrides defaults;
    defaults.reverse_proxy_ip_address_header = "X-Forwarded-For";
    // hmac_key stays unset in both layers and in the final application, which is why the report
    // shows it as null.
    ConfigApplicationApiV2Overrides env;
    env.app_id = "app-1";
    env.api_key = "the-api-key";
    merger::AppMerger app_merger(defaults);
    app_merger.merge_source(PropertySourceKind::Environment, env);

    ConfigApiV2 config;
    ConfigApplicationApiV2 app;
    app.app_id = "app-1";
    app.api_key = "the-api-key";
    app.reverse_proxy_ip_address_header = "X-Forwarded-For";
    config.applications = {app, app};
    // The second application differs only in its id, and sources are passed for app-1 alone, so
    // app-2 has to end in the warning. The call still returns nullopt.
    config.applications[1].app_id = "app-2";

    merger::AgentMerger agent_merger(ConfigApiV2Overrides{});
    auto logger = std::make_shared<RecordingLogger>(Level::Info);
    EXPECT_EQ(log_sources(config, agent_merger.sources, {{"app-1", app_merger.sources}}, std::nullopt, logger),
              std::nullopt);
    std::string report;
    std::vector<std::string> warnings;
    for (const auto& r : logger->records()) {
        // Later Info records overwrite earlier ones, so the report must be the last message at
        // that level.
        if (r.level == Level::Info) report = r.message;
        if (r.level == Level::Warn) warnings.push_back(r.message);
    }
    // rfind from position 0 can match only at the start, which makes this a prefix check.
    EXPECT_EQ(report.rfind("Agent config property sources:\n\n{\n", 0), 0u) << report;
    // Each entry is itself a JSON string, so the quotes around the value are escaped once more.
    // The indentation is part of the expected text.
    EXPECT_NE(report.find(R"(      "api_key": "Value: \"<REDACTED>\", Source: Environment",)"), std::string::npos)
        << report;
    EXPECT_NE(report.find(R"(      "hmac_key": null,)"), std::string::npos) << report;
    EXPECT_NE(report.find(R"("reverse_proxy_ip_address_header": "Value: \"X-Forwarded-For\", Source: Defaults")"),
              std::string::npos);
    EXPECT_EQ(report.find("the-api-key"), std::string::npos);
    EXPECT_EQ(report.back(), '\n');
    EXPECT_NE(std::find(warnings.begin(), warnings.end(), "Property sources not found for app 'app-2'"),
              warnings.end());
}

}  // namespace
}  // namespace zanthagent::config::source
