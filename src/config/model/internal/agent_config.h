// The validated configuration every running part of the agent reads: built once per agent from the
// resolved configuration document, then only copied.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "agent/logging/logger_delegate.h"
#include "config/model/api/v2/resolved.h"
#include "config/model/internal/agent_type.h"
#include "config/model/internal/application.h"
#include "config/model/internal/log_config.h"
#include "policies/policy_versions.h"
#include "util/result.h"

namespace zanthagent::config::model::internal {

// A random (version 4) UUID.
struct Uuid {
    std::array<std::uint8_t, 16> bytes{};

    static Uuid new_v4();
    // Lower-case hyphenated form: "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx".
    std::string to_string() const;

    bool operator==(const Uuid&) const = default;
};

enum class SendMode : std::uint8_t { Normal = 0, Demo = 1 };

using TextHashSet = std::unordered_set<std::string>;

// The HTTP proxy of the service clients; copied as given, nothing checks the parts fit together.
struct ProxyConfig {
    std::optional<std::string> proxy_host;
    std::optional<std::string> proxy_password;  // secret
    std::optional<std::uint16_t> proxy_port;
    std::optional<std::string> proxy_username;

    bool operator==(const ProxyConfig&) const = default;
};

struct EndpointConfig {
    std::string api_url;           // agent-management service
    std::string input_url;         // event input service
    std::string js_agent_url;      // JavaScript agent script
    std::string js_agent_api_url;  // service base handed to the JavaScript agent

    bool operator==(const EndpointConfig&) const = default;
};

struct JvmConfig {
    TextHashSet disabled_class_instrumentation;
    bool enable_event_sources = false;
    std::uint32_t package_tracker_interval_ms = 0;
    bool servlet_filter_diag = false;
    bool servlet_partial_pages = false;
    bool tomcat_specific_redirects = false;

    bool operator==(const JvmConfig&) const = default;
};

struct RubyConfig {
    bool enable_policy_polling = false;
    bool enable_event_manager = false;

    bool operator==(const RubyConfig&) const = default;
};

struct PythonConfig {
    bool enable_event_manager = false;

    bool operator==(const PythonConfig&) const = default;
};

struct NodeConfig {
    std::uint16_t max_event_batch_size = 0;

    bool operator==(const NodeConfig&) const = default;
};

struct DotNetConfig {
    bool iis_url_rewrite = false;

    bool operator==(const DotNetConfig&) const = default;
};

struct IisConfig {
    bool inspect_multipart_posts = false;

    bool operator==(const IisConfig&) const = default;
};

struct AgentConfig {
    AgentType agent_type = AgentType::Jvm;
    Uuid agent_uuid;
    std::string agent_version;
    Applications applications;
    std::optional<std::filesystem::path> cache_dir;
    TextHashSet disabled_instrumentation;
    bool enabled = false;
    EndpointConfig endpoint_config;
    std::string host_identifier;
    bool instrument = false;
    LogConfig log_config;
    std::uint16_t max_routes = 0;
    policies::PolicyVersions policy_versions;
    ProxyConfig proxy_config;
    std::optional<std::filesystem::path> preload_policy_file_path;
    bool push_enablements = false;
    bool update_policy = false;
    bool send_events = false;
    SendMode send_mode = SendMode::Normal;
    DotNetConfig dotnet_config;
    IisConfig iis_config;
    JvmConfig jvm_config;
    NodeConfig node_config;
    PythonConfig python_config;
    RubyConfig ruby_config;

    // Validates and converts the resolved document; each build draws a new `agent_uuid`. The error
    // is one line of text. Without a `host_identifier` the identity comes from the container
    // metadata file that `ecs_metadata_file` (ECS_CONTAINER_METADATA_FILE in the build's
    // environment) names, else from the host name.
    static Result<AgentConfig, std::string> try_from_config_api(api::v2::ConfigApiV2 config, AgentType agent_type,
                                                                std::string agent_version,
                                                                const agent::logging::Logger& logger,
                                                                std::optional<std::string_view> ecs_metadata_file);
};

}  // namespace zanthagent::config::model::internal
