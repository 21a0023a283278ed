// Stand-ins for types whose own modules are not part of the library yet. The agent and the export
// bodies reach them only through these names, so each is replaced here, once, by the type named
// in its comment.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/model/internal/agent_config.h"
#include "exports/models/create_agent.h"
#include "json/record.h"

namespace zanthagent::agent {

using exports::internal::AgentType;

// The resolved configuration an agent is made from.
using config::model::internal::AgentConfig;

// The kind of language agent as the agent reports it: "JVMAgent", ".NetAgent", ...
std::string_view agent_type_display(AgentType type);
// "application " and the only application's id, or "applications " and all ids joined by ", ".
std::string applications_text(const AgentConfig& config);
// The configuration as a JSON value tree (objects in ascending key order).
nlohmann::json to_json_value(const AgentConfig& config);

// A policy set as the service or the host hands it over: members held untyped (to be
// policies::PoliciesDataUntyped).
struct PolicySet {
    std::optional<std::uint64_t> last_id;
    std::optional<nlohmann::json> appsensor;
    std::optional<nlohmann::json> csp_headers;
    std::optional<nlohmann::json> clickjacking;
    std::optional<nlohmann::json> secure_headers;
    std::optional<nlohmann::json> patches;
    std::optional<nlohmann::json> regex;
    std::optional<nlohmann::json> http_redirect;
    std::optional<nlohmann::json> cmdi;
    std::optional<nlohmann::json> jsagentinjection;
    std::optional<nlohmann::json> login;
    std::optional<nlohmann::json> localfileinclusion;
    std::optional<nlohmann::json> systemenablements;
    std::optional<nlohmann::json> dlp;
    std::optional<nlohmann::json> canaries;
};

}  // namespace zanthagent::agent

namespace zanthagent::json {
template <>
struct Record<agent::PolicySet> {
    using P = agent::PolicySet;
    static constexpr std::string_view name = "PoliciesDataUntyped";
    static constexpr auto fields = std::make_tuple(
        optional("last_id", &P::last_id), optional("appsensor", &P::appsensor),
        optional("csp-headers", &P::csp_headers), optional("clickjacking", &P::clickjacking),
        optional("secure-headers", &P::secure_headers), optional("patches", &P::patches),
        optional("regex", &P::regex), optional("http-redirect", &P::http_redirect), optional("cmdi", &P::cmdi),
        optional("jsagentinjection", &P::jsagentinjection), optional("login", &P::login),
        optional("localfileinclusion", &P::localfileinclusion), optional("systemenablements", &P::systemenablements),
        optional("dlp", &P::dlp), optional("canaries", &P::canaries));
};
}  // namespace zanthagent::json
