// The policy-applied event ("policy-applied"): a policy set with a `last_id` is now in force.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>

#include "events/event.h"
#include "json/record.h"
#include "policies/policy_config_ids.h"

namespace zanthagent::events::policyapplied {

// There is no default constructor, so an event cannot be made without deciding on both values.
// Sanitising does nothing here, so the event reads the same before and after it.
class PolicyAppliedEvent final : public Event {
public:
    static constexpr std::string_view kEventType = "policy-applied";

    std::string_view event_type = kEventType;
    std::uint64_t last_id = 0;
    std::optional<policies::PolicyConfigIds> config_ids;

    // Takes the identifiers by value and moves them in, so a caller passing a temporary or a moved
    // object avoids a copy.
    PolicyAppliedEvent(std::uint64_t last_id_, std::optional<policies::PolicyConfigIds> config_ids_)
        : last_id(last_id_), config_ids(std::move(config_ids_)) {}

    Result<std::string, std::string> to_json() const override;
    Result<nlohmann::json, std::string> to_value() const override;
    // Carries no session identifier and no URI.
    void sanitize(std::string_view) override {}
};

}  // namespace zanthagent::events::policyapplied

namespace zanthagent::json {

template <>
struct Record<events::policyapplied::PolicyAppliedEvent> {
    using T = events::policyapplied::PolicyAppliedEvent;
    static constexpr std::string_view name = "PolicyAppliedEvent";
    // `last_id` is written even when 0, `config_ids` only when set: (7, nullopt) gives
    // {"event_type":"policy-applied","last_id":7}.
    static constexpr auto fields =
        std::make_tuple(required<events::FixedText>("event_type", &T::event_type), required("last_id", &T::last_id),
                        optional("config_ids", &T::config_ids));
};

}  // namespace zanthagent::json
