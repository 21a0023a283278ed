/*
 * Encodes a batch as JSON and picks out the events that outlive a failed post, judged only by
 * their "event_type" string. A value that is no object, or whose type is absent or not a string,
 * counts as not kept.
 */
#include "agent/eventsender/event_batch.h"

#include <algorithm>

#include "json/read.h"

namespace zanthagent::agent::eventsender {

std::string encode_batch(const EventBatch& batch) { return json::to_string(batch); }

bool is_inventory_event(const nlohmann::json& value) {
    if (!value.is_object()) return false;
    const auto type = value.find("event_type");
    if (type == value.end() || !type->is_string()) return false;
    const auto& text = type->get_ref<const std::string&>();
    return text == "appserver_routes" || text == "server_agent_packages" || text == "server_agent_details";
}

void keep_inventory_events(std::vector<nlohmann::json>& batch) {
    // remove_if shifts the kept events forward in order; erase then cuts off the leftover tail.
    batch.erase(std::remove_if(batch.begin(), batch.end(), [](const nlohmann::json& v) { return !is_inventory_event(v); }),
                batch.end());
}

}  // namespace zanthagent::agent::eventsender
