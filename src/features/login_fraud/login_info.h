// A login the host observed, for login-fraud reporting.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "features/login_fraud/secret_text.h"
#include "json/record.h"

namespace zanthagent::features::login_fraud {

// Describes one login attempt and how it is read from JSON. The Enum and Record specialisations
// below tie the JSON texts and field names to the enumerators and members, so the struct and its
// field list must change together.
enum class EventName { Success, Failure };

struct LoginInfo {
    EventName event_name = EventName::Failure;
    std::optional<std::string> user_agent;
    std::optional<std::string> remote_address;
    std::optional<std::vector<std::string>> header_keys;
    std::optional<std::string> session_id;
    // Sent with the event and also part of the password digest's message.
    std::optional<std::string> user_id;
    // Wiped when the login is dropped; never logged, echoed or sent.
    std::optional<SecretText> password;
    std::optional<bool> user_valid;
    std::optional<std::string> full_uri;
    std::optional<std::string> referrer;
};

}  // namespace zanthagent::features::login_fraud

namespace zanthagent::json {
template <>
struct Enum<features::login_fraud::EventName> {
    using E = features::login_fraud::EventName;
    static constexpr std::array variants = {Variant<E>{"Success", E::Success}, Variant<E>{"Failure", E::Failure}};
};

template <>
struct Record<features::login_fraud::LoginInfo> {
    using L = features::login_fraud::LoginInfo;
    static constexpr std::string_view name = "LoginInfo";
    // Only event_name is required; the others are std::optional members, where absence stays
    // distinct from an empty string or false. The password goes through SecretText's own decoder,
    // which does not quote a value of the wrong type.
    static constexpr auto fields = std::make_tuple(
        required("event_name", &L::event_name), optional("user_agent", &L::user_agent),
        optional("remote_address", &L::remote_address), optional("header_keys", &L::header_keys),
        optional("session_id", &L::session_id), optional("user_id", &L::user_id), optional("password", &L::password),
        optional("user_valid", &L::user_valid), optional("full_uri", &L::full_uri),
        optional("referrer", &L::referrer));
};
}  // namespace zanthagent::json
