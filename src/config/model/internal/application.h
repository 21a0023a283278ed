// One protected application as the running agent sees it, and the non-empty list of them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "agent/logging/logger_delegate.h"
#include "config/model/api/v2/resolved.h"
#include "config/model/internal/agent_type.h"
#include "config/model/internal/session_identifier.h"

namespace zanthagent::config::model::internal {

struct Application {
    bool allow_log_payloads = false;
    bool allow_payloads = false;
    std::string api_key;  // secret
    std::string app_id;
    bool enable_json_body_inspection = false;
    // Key bytes of the keyed hashes that replace session identifiers (secret).
    std::string hmac_key;
    bool log_file_access = false;
    std::uint64_t max_header_size = 0;
    std::optional<std::string> password_hmac_key;  // secret
    bool reverse_proxy = false;
    std::string reverse_proxy_ip_address_header;
    std::vector<SessionIdentifier> session_identifiers;

    bool operator==(const Application&) const = default;

    // The key is the configured one (hex-decoded for a Jvm agent when it is valid hex), or the
    // application id when none is configured. Never fails.
    static Application from_config_app_api(api::v2::ConfigApplicationApiV2 app, AgentType agent_type,
                                           const agent::logging::Logger& logger);
};

struct Applications {
    Application first;
    std::vector<Application> rest;

    bool operator==(const Applications&) const = default;

    std::size_t size() const { return 1 + rest.size(); }
    const Application& operator[](std::size_t i) const { return i == 0 ? first : rest[i - 1]; }
};

}  // namespace zanthagent::config::model::internal
