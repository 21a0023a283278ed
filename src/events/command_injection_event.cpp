/*
 * Writes the event through its field table, and in place hashes its session identifier and
 * sanitises its request URI, which has to happen before writing.
 */
#include "events/command_injection_event.h"

namespace zanthagent::events::command_injection_event {

Result<std::string, std::string> CommandInjectionEvent::to_json() const { return record_to_json(*this); }

Result<nlohmann::json, std::string> CommandInjectionEvent::to_value() const { return record_to_value(*this); }

void CommandInjectionEvent::sanitize(std::string_view hmac_key) {
    sanitizer::sanitize_session_id(sid, hmac_key);
    sanitizer::sanitize_uri_field(uri);
}

}  // namespace zanthagent::events::command_injection_event
