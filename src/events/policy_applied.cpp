/*
 * Both JSON forms come straight from the field table, with no check or change beforehand.
 */
#include "events/policy_applied.h"

namespace zanthagent::events::policyapplied {

Result<std::string, std::string> PolicyAppliedEvent::to_json() const { return record_to_json(*this); }

Result<nlohmann::json, std::string> PolicyAppliedEvent::to_value() const { return record_to_value(*this); }

}  // namespace zanthagent::events::policyapplied
