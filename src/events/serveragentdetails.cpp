/*
 * Both conversions hand the event to shared record helpers, so no serialising code of its own is
 * needed.
 */
#include "events/serveragentdetails.h"

namespace zanthagent::events::serveragentdetails {

Result<std::string, std::string> ServerAgentDetailsEvent::to_json() const { return record_to_json(*this); }

Result<nlohmann::json, std::string> ServerAgentDetailsEvent::to_value() const { return record_to_value(*this); }

}  // namespace zanthagent::events::serveragentdetails
