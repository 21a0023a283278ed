/*
 * Works out which configuration layer supplied each final property value and logs the result as a
 * report. Each layer is serialised to JSON and compared, property by property, with the serialised
 * final configuration; this runs once for the agent and once for each application that has
 * recorded sources. Before the agent comparison, names that the builder added to
 * disabled_instrumentation are taken out of a copy, since no layer would hold them. The results
 * then become JSON, with the applications nested under the agent's report.
 */
#include "config/source/property_sources.h"

#include <algorithm>

#include "json/untyped.h"
#include "policies/debug_text.h"
#include "util/str.h"

namespace zanthagent::config::source {

namespace {

using agent::logging::Level;
using model::api::v2::ConfigApiV2;

constexpr std::string_view kTarget = "zanthagent::config::source";

std::string debug_rendering(const nlohmann::json& v) {
    std::string out;
    policies::DebugWriter(out, false).value(v);
    return out;
}

bool is_secret(std::string_view name) {
    // Built on the first call and reused, since this runs for each property. The name is trimmed
    // before the lookup, so surrounding white space does not hide a secret; letter case still
    // counts.
    static const auto kSecrets = get_secret_properties();
    return kSecrets.contains(util::str::trim_unicode_whitespace(name));
}

// Fills the sources of every property of `final_value` from the layers, in merge order.
template <class Layer>
Result<PropertySources, PropertySourceError> find_sources(const nlohmann::json& final_value,
                                                          const merger::SourceList<Layer>& sources,
                                                          const agent::logging::Logger& logger) {
    if (!final_value.is_object()) return Err{PropertySourceError{}};
    PropertySources out;
    // Registering the names first makes a property without a match appear in the report as null
    // instead of being left out.
    for (const auto& [name, _] : final_value.items()) out.add_name(name);

    std::vector<nlohmann::json> layers;
    layers.reserve(sources.size());
    // Each layer is serialised once here, not once per property. layers[i] must stay parallel to
    // sources[i], because the loop below takes the kind from one and the value from the other.
    for (const auto& [kind, layer] : sources) layers.push_back(model::api::v2::serialize(layer));

    for (const auto& [name, final] : final_value.items()) {
        if (logger->enabled(Level::Trace)) logger->log(Level::Trace, kTarget, "Determining source for property '" + name + "'");
        const bool secret = is_secret(name);
        for (std::size_t i = 0; i < sources.size(); ++i) {
            const PropertySourceKind kind = sources[i].first;
            if (logger->enabled(Level::Trace)) {
                logger->log(Level::Trace, kTarget, "Checking source '" + std::string(to_string(kind)) + "'");
            }
            auto it = layers[i].find(name);
            if (it == layers[i].end()) continue;
            if (!secret && logger->enabled(Level::Trace)) {
                logger->log(Level::Trace, kTarget, "Source value: " + debug_rendering(*it));
                logger->log(Level::Trace, kTarget, "Actual config value: " + debug_rendering(final));
            }
            // The whole JSON value must be equal. A list or object combined from several layers
            // equals none of them and so ends up without a source.
            if (*it != final) continue;
            if (logger->enabled(Level::Trace)) {
                logger->log(Level::Trace, kTarget,
                            "Property '" + name + "' has potential source '" + std::string(to_string(kind)) + "'");
            }
            // There is no break after a match: add_source overwrites, so with equal values in
            // Defaults and then File, File is reported. Reordering `sources` would change the
            // answer.
            out.add_source(name, PropertySource{secret ? nlohmann::json(kRedacted) : *it, kind});
        }
    }
    for (const auto& [name, source] : out.entries()) {
        if (source) continue;
        const nlohmann::json& final = final_value.at(name);
        // A null final value means the property is unset, so having no source is expected and
        // gives no warning.
        if (final.is_null()) continue;
        // A secret is shown as the report shows it, never its value.
        const std::string shown = is_secret(name) ? json::compact(nlohmann::json(kRedacted)) : json::compact(final);
        logger->log(Level::Warn, kTarget, "Property '" + name + "' has value '" + shown + "' but no source was found");
    }
    return out;
}

}  // namespace

std::string PropertySource::to_string() const {
    return "Value: " + json::compact(value) + ", Source: " + std::string(source::to_string(source));
}

nlohmann::json PropertySources::to_json() const {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [name, source] : entries_) {
        out[name] = source ? nlohmann::json(source->to_string()) : nlohmann::json(nullptr);
    }
    return out;
}

std::set<std::string, std::less<>> get_secret_properties() {
    // The proxy password is a credential like the keys, so it is never shown either.
    return {"api_key", "hmac_key", "password_hmac_key", "proxy_password"};
}

Result<std::pair<PropertySources, std::vector<PropertySources>>, PropertySourceError> get_agent_prop_sources(
    ConfigApiV2 config, const AgentSources& sources, const AppSourceMap& app_sources,
    std::optional<bool> axis2_switch, const agent::logging::Logger& logger) {
    // `config` is a by-value copy, so the caller's configuration keeps the name. The erasures must
    // come before the serialisation below, or the set would differ from the layers' sets.
    config.disabled_instrumentation.erase("kernel_exec");
    // Neither an empty switch nor false enters this branch.
    if (axis2_switch == true) {
        auto file = std::find_if(sources.begin(), sources.end(),
                                 [](const auto& s) { return s.first == PropertySourceKind::File; });
        const bool file_holds_axis2 = file != sources.end() && file->second.disabled_instrumentation &&
                                      file->second.disabled_instrumentation->contains("axis2");
        // If the file lists "axis2" itself, the name belongs to the file's value and must stay.
        // For example, a file with {"a"} and the switch on gives a final {"a", "axis2"}; erasing
        // "axis2" makes it equal to the file's set again.
        if (!file_holds_axis2) config.disabled_instrumentation.erase("axis2");
    }
    if (logger->enabled(Level::Debug)) logger->log(Level::Debug, kTarget, "Determining global property sources");
    auto agent = find_sources(model::api::v2::serialize(config), sources, logger);
    if (!agent) return Err{agent.error()};

    std::vector<PropertySources> apps;
    for (const auto& app : config.applications) {
        if (logger->enabled(Level::Debug)) {
            logger->log(Level::Debug, kTarget, "Determining property sources for app " + app.app_id);
        }
        auto it = app_sources.find(app.app_id);
        if (it == app_sources.end()) {
            logger->log(Level::Warn, kTarget, "Property sources not found for app '" + app.app_id + "'");
            // A skipped application leaves no placeholder, so the result can be shorter than
            // config.applications and must not be matched to it by index.
            continue;
        }
        auto found = find_sources(model::api::v2::serialize(app), it->second, logger);
        if (!found) return Err{found.error()};
        apps.push_back(std::move(found).value());
    }
    return std::make_pair(std::move(agent).value(), std::move(apps));
}

// Returns nothing on success and the error text on failure; after a failure no report is logged.
std::optional<std::string> log_sources(const ConfigApiV2& config, AgentSources sources, AppSourceMap app_sources,
                                       std::optional<bool> axis2_switch, const agent::logging::Logger& logger) {
    auto found = get_agent_prop_sources(config, sources, app_sources, axis2_switch, logger);
    if (!found) return found.error().to_string();
    nlohmann::json report = found->first.to_json();
    nlohmann::json apps = nlohmann::json::array();
    for (const auto& app : found->second) apps.push_back(app.to_json());
    // Replaces any agent-level entry called "applications" with the array of per-application
    // reports.
    report["applications"] = std::move(apps);
    logger->log(Level::Info, kTarget, "Agent config property sources:\n\n" + json::pretty(report) + "\n");
    return std::nullopt;
}

}  // namespace zanthagent::config::source
