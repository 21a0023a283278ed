// The create-agent request and its answer.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include <nlohmann/json.hpp>

#include "config/model/api/v2/overrides.h"
#include "config/model/internal/agent_type.h"
#include "json/record.h"

namespace zanthagent::exports::internal {

using config::model::internal::AgentType;

struct CreateAgentReq {
    AgentType agent_type = AgentType::Jvm;
    std::string agent_version;
    std::optional<std::string> default_cache_dir;
    std::optional<std::string> default_config_file_dir;
    std::optional<std::string> default_log_dir;
    std::optional<std::string> default_preload_policy_file_dir;
    // The caller's agent-level configuration layer, read from the request's own bytes (so its
    // errors carry their place in the whole request); null or no member gives none.
    std::optional<config::model::api::v2::ConfigApiV2Overrides> overrides;
};

// Every member is always written, null when absent, in ascending key order; `config` is the
// configuration's JSON value tree, whose objects list their keys in ascending order too.
struct CreateAgentRsp {
    bool agent_enabled = true;
    std::optional<std::int64_t> agent_ptr;
    std::optional<nlohmann::json> config;
    std::optional<std::string> error;
};

}  // namespace zanthagent::exports::internal

namespace zanthagent::json {
template <>
struct Record<exports::internal::CreateAgentReq> {
    using C = exports::internal::CreateAgentReq;
    static constexpr std::string_view name = "CreateAgentReq";
    static constexpr auto fields = std::make_tuple(
        required("agent_type", &C::agent_type), required("agent_version", &C::agent_version),
        optional("default_cache_dir", &C::default_cache_dir),
        optional("default_config_file_dir", &C::default_config_file_dir),
        optional("default_log_dir", &C::default_log_dir),
        optional("default_preload_policy_file_dir", &C::default_preload_policy_file_dir),
        optional("overrides", &C::overrides));
};

template <>
struct Record<exports::internal::CreateAgentRsp> {
    using C = exports::internal::CreateAgentRsp;
    static constexpr std::string_view name = "CreateAgentRsp";
    static constexpr auto fields =
        std::make_tuple(required("agent_enabled", &C::agent_enabled), required("agent_ptr", &C::agent_ptr),
                        required("config", &C::config), required("error", &C::error));
};
}  // namespace zanthagent::json
