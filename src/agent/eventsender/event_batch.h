// The envelope of an events post, and the rule for what a failed post keeps.
#pragma once

#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/record.h"

namespace zanthagent::agent::eventsender {

// {"hostname", "uuid", "events"}, written compactly in that order; each event
// value lists its object members in ascending key order.
struct EventBatch {
    std::string hostname;
    std::string uuid;  // hyphenated lower case
    std::vector<nlohmann::json> events;
};

std::string encode_batch(const EventBatch& batch);

// Whether a value is a state event ("appserver_routes",
// "server_agent_packages", "server_agent_details"), which an undelivered post
// keeps for the next one.
bool is_inventory_event(const nlohmann::json& value);
// Keeps only the state events, in their order.
void keep_inventory_events(std::vector<nlohmann::json>& batch);

}  // namespace zanthagent::agent::eventsender

namespace zanthagent::json {
template <>
struct Record<agent::eventsender::EventBatch> {
    using T = agent::eventsender::EventBatch;
    static constexpr std::string_view name = "EventBatch";
    static constexpr auto fields =
        std::make_tuple(required("hostname", &T::hostname), required("uuid", &T::uuid), required("events", &T::events));
};
}  // namespace zanthagent::json
