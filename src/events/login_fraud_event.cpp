/*
 * Serialises the login event through its field table and cleans it in place: the session is hashed
 * under the key, and both page addresses are sanitised.
 */
#include "events/login_fraud_event.h"

namespace zanthagent::events::login_fraud_event {

Result<std::string, std::string> LoginFraudEvent::to_json() const { return record_to_json(*this); }

Result<nlohmann::json, std::string> LoginFraudEvent::to_value() const { return record_to_value(*this); }

void LoginFraudEvent::sanitize(std::string_view hmac_key) {
    sanitizer::sanitize_session_id(session, hmac_key);
    sanitizer::sanitize_uri_field(document_uri);
    sanitizer::sanitize_uri_field(referrer);
}

}  // namespace zanthagent::events::login_fraud_event
