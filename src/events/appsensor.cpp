/*
 * Gives the detection event its payload-log copy, its JSON forms and the hashing of its session
 * identifier.
 */
#include "events/appsensor.h"

namespace zanthagent::events::appsensor {

EventPtr AppSensorEvent::to_loggable() const {
    if (!full_payload) return nullptr;
    auto copy = std::make_unique<AppSensorEvent>(*this);
    // Only the copy changes; full_payload itself is never written, so its text must move into
    // `payload`.
    copy->payload = full_payload;
    return copy;
}

Result<std::string, std::string> AppSensorEvent::to_json() const { return record_to_json(*this); }

Result<nlohmann::json, std::string> AppSensorEvent::to_value() const { return record_to_value(*this); }

void AppSensorEvent::sanitize(std::string_view hmac_key) { sanitizer::sanitize_session_id(sid, hmac_key); }

}  // namespace zanthagent::events::appsensor
