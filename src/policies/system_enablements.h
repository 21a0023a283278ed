// The system-enablements policy ("systemenablements"): whether discovered routes and discovered
// file paths are sent, and a request for a diagnostics package addressed to particular agents.
// All texts are kept as received; `last_requested` is parsed by the feature set, not here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/record.h"
#include "util/result.h"

namespace zanthagent::policies::system_enablements {

// A diagnostics request: acted on only by the agents whose uuid (hyphenated, lower case) is listed.
struct DiagnosticsPolicy {
    // RFC 3339 date-time with offset, as received.
    std::optional<std::string> last_requested;
    std::optional<std::string> app_log_path;
    std::vector<std::string> agent_uuids;

    bool operator==(const DiagnosticsPolicy&) const = default;
};

struct SystemEnablementsPolicyData {
    bool send_routes = false;
    bool send_lfi_path_discovery = false;
    // Required in the document; no feature acts on it.
    bool send_agent_logs = false;
    std::optional<DiagnosticsPolicy> diagnostics;

    bool operator==(const SystemEnablementsPolicyData&) const = default;
};

struct SystemEnablementsPolicy {
    std::string policy_id;
    std::uint64_t version = 0;
    SystemEnablementsPolicyData data;

    bool operator==(const SystemEnablementsPolicy&) const = default;
};

// Reads the "systemenablements" member of a policy set.
Result<SystemEnablementsPolicy, std::string> decode(const nlohmann::json& value);

}  // namespace zanthagent::policies::system_enablements

template <>
struct zanthagent::json::Record<zanthagent::policies::system_enablements::DiagnosticsPolicy> {
    using P = zanthagent::policies::system_enablements::DiagnosticsPolicy;
    static constexpr std::string_view name = "DiagnosticsPolicy";
    static constexpr auto fields = std::make_tuple(optional("last_requested", &P::last_requested),
                                                   optional("app_log_path", &P::app_log_path),
                                                   required("agent_uuids", &P::agent_uuids));
};

template <>
struct zanthagent::json::Record<zanthagent::policies::system_enablements::SystemEnablementsPolicyData> {
    using P = zanthagent::policies::system_enablements::SystemEnablementsPolicyData;
    static constexpr std::string_view name = "SystemEnablementsPolicyData";
    static constexpr auto fields = std::make_tuple(required("send_routes", &P::send_routes),
                                                   required("send_lfi_path_discovery", &P::send_lfi_path_discovery),
                                                   required("send_agent_logs", &P::send_agent_logs),
                                                   optional("diagnostics", &P::diagnostics));
};

template <>
struct zanthagent::json::Record<zanthagent::policies::system_enablements::SystemEnablementsPolicy> {
    using P = zanthagent::policies::system_enablements::SystemEnablementsPolicy;
    static constexpr std::string_view name = "SystemEnablementsPolicy";
    static constexpr auto fields = std::make_tuple(required("policy_id", &P::policy_id),
                                                   required("version", &P::version), required("data", &P::data));
};
