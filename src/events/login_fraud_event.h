// The login event ("login"): a successful or failed login that the login policy asks to report.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "events/event.h"
#include "json/record.h"

namespace zanthagent::events::login_fraud_event {

// Plain data that its creator fills member by member; there is no constructor to enforce anything.
// `session`, `document_uri` and `referrer` hold whatever was stored until sanitize rewrites them,
// so that call has to precede writing.
class LoginFraudEvent final : public Event {
public:
    static constexpr std::string_view kEventType = "login";

    // A view of a constant with static storage, so it stays valid when the event moves to another
    // thread.
    std::string_view event_type = kEventType;
    std::string event_name;  // "login-success" or "login-failure"
    std::optional<std::string> user_agent;
    std::optional<std::string> remote_addr;
    std::optional<std::vector<std::string>> header_keys;
    std::optional<std::string> session;
    std::optional<std::string> user_id;
    // Three states: empty leaves the member out of the JSON, while false is a real value and is
    // written.
    std::optional<bool> user_valid;
    std::optional<std::string> document_uri;
    std::optional<std::string> referrer;
    std::optional<std::string> password_id;

    Result<std::string, std::string> to_json() const override;
    Result<nlohmann::json, std::string> to_value() const override;
    // Hashes `session`; sanitises `document_uri` and `referrer`.
    void sanitize(std::string_view hmac_key) override;
};

}  // namespace zanthagent::events::login_fraud_event

namespace zanthagent::json {

template <>
struct Record<events::login_fraud_event::LoginFraudEvent> {
    using T = events::login_fraud_event::LoginFraudEvent;
    static constexpr std::string_view name = "LoginFraudEvent";
    // The order here is the member order of to_json; to_value sorts its keys instead. A new field
    // of the class is not written until it is listed here.
    static constexpr auto fields = std::make_tuple(
        required<events::FixedText>("event_type", &T::event_type), required("event_name", &T::event_name),
        optional("user_agent", &T::user_agent), optional("remote_addr", &T::remote_addr),
        optional("header_keys", &T::header_keys), optional("session", &T::session), optional("user_id", &T::user_id),
        optional("user_valid", &T::user_valid), optional("document_uri", &T::document_uri),
        optional("referrer", &T::referrer), optional("password_id", &T::password_id));
};

}  // namespace zanthagent::json
