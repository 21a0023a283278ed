// Which source gave each property of the resolved configuration its final value, logged once per
// build as pretty JSON. A source matches a property when its layer holds exactly the final value;
// the last match in merge order wins. Secret values are shown as "<REDACTED>".
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "agent/logging/logger_delegate.h"
#include "config/merger/property_merger.h"
#include "config/model/api/v2/resolved.h"
#include "util/result.h"

namespace zanthagent::config::source {

inline constexpr std::string_view kRedacted = "<REDACTED>";

struct PropertySource {
    nlohmann::json value;  // the layer's value, or "<REDACTED>"
    PropertySourceKind source = PropertySourceKind::Defaults;

    // Value: <compact JSON>, Source: <kind>
    std::string to_string() const;
};

class PropertySources {
public:
    // Every property name starts without a source.
    void add_name(const std::string& name) { entries_.try_emplace(name); }
    void add_source(const std::string& name, PropertySource source) { entries_[name] = std::move(source); }
    const std::map<std::string, std::optional<PropertySource>>& entries() const { return entries_; }

    // Each property with its source text, or null when none was found.
    nlohmann::json to_json() const;

private:
    std::map<std::string, std::optional<PropertySource>> entries_;
};

// "api_key", "hmac_key", "password_hmac_key" and "proxy_password".
std::set<std::string, std::less<>> get_secret_properties();

using AgentSources = merger::SourceList<model::api::v2::ConfigApiV2Overrides>;
using AppSources = merger::SourceList<model::api::v2::ConfigApplicationApiV2Overrides>;
using AppSourceMap = std::unordered_map<std::string, AppSources>;

// Only ObjectNotAMap: a configuration written as JSON was not an object.
struct PropertySourceError {
    std::string to_string() const { return "ObjectNotAMap"; }
};

// The agent-level sources and those of each application found in `app_sources` (in the
// configuration's order). `axis2_switch` is ZANTH_AGENT_DISABLE_AXIS2 as the builder read it: the
// two instrumentation names the builder sets from variables are compared without their effect.
Result<std::pair<PropertySources, std::vector<PropertySources>>, PropertySourceError> get_agent_prop_sources(
    model::api::v2::ConfigApiV2 config, const AgentSources& sources, const AppSourceMap& app_sources,
    std::optional<bool> axis2_switch, const agent::logging::Logger& logger);

// Logs "Agent config property sources:" and the report at Info (target zanthagent::config::source).
std::optional<std::string> log_sources(const model::api::v2::ConfigApiV2& config, AgentSources sources,
                                       AppSourceMap app_sources, std::optional<bool> axis2_switch,
                                       const agent::logging::Logger& logger);

}  // namespace zanthagent::config::source
