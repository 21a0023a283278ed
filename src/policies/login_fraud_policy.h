// The login-fraud policy ("login"): which logins that the host reports become login events. With
// no data or no options, no login is reported; a switch that is not given is off.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include <nlohmann/json.hpp>

#include "json/record.h"
#include "util/result.h"

namespace zanthagent::policies::login_fraud_policy {

struct LoginFraudOptions {
    bool login_failed_enabled = false;
    bool login_success_enabled = false;
    // Only enters the enablement hints; not consulted when a login is reported.
    bool session_hijacking_enabled = false;

    bool operator==(const LoginFraudOptions&) const = default;
};

struct LoginFraudData {
    std::optional<LoginFraudOptions> options;

    bool operator==(const LoginFraudData&) const = default;
};

struct LoginFraudPolicy {
    std::string policy_id;
    std::uint64_t version = 0;
    std::optional<LoginFraudData> data;

    bool operator==(const LoginFraudPolicy&) const = default;
};

// Reads the "login" member of a policy set.
Result<LoginFraudPolicy, std::string> decode(const nlohmann::json& value);

}  // namespace zanthagent::policies::login_fraud_policy

template <>
struct zanthagent::json::Record<zanthagent::policies::login_fraud_policy::LoginFraudOptions> {
    using P = zanthagent::policies::login_fraud_policy::LoginFraudOptions;
    static constexpr std::string_view name = "LoginFraudOptions";
    static constexpr auto fields = std::make_tuple(defaulted("login_failed_enabled", &P::login_failed_enabled),
                                                   defaulted("login_success_enabled", &P::login_success_enabled),
                                                   defaulted("session_hijacking_enabled", &P::session_hijacking_enabled));
};

template <>
struct zanthagent::json::Record<zanthagent::policies::login_fraud_policy::LoginFraudData> {
    using P = zanthagent::policies::login_fraud_policy::LoginFraudData;
    static constexpr std::string_view name = "LoginFraudData";
    static constexpr auto fields = std::make_tuple(optional("options", &P::options));
};

template <>
struct zanthagent::json::Record<zanthagent::policies::login_fraud_policy::LoginFraudPolicy> {
    using P = zanthagent::policies::login_fraud_policy::LoginFraudPolicy;
    static constexpr std::string_view name = "LoginFraudPolicy";
    static constexpr auto fields = std::make_tuple(required("policy_id", &P::policy_id),
                                                   required("version", &P::version), optional("data", &P::data));
};
