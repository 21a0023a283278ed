// One blocking events post, for the self-test export.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zanthagent::agent::eventsender {

struct SendEventsSyncRequest {
    std::string uuid;
    std::string hostname;
    std::string agent_header;  // the "ZanthAgent" value
    std::string api_key;
    std::string events_url;  // the events endpoint, built by the caller
    std::vector<nlohmann::json> events;
};

// The time limit of the whole exchange, as for the background posts.
inline constexpr std::chrono::seconds kSyncEventsLimit{150};

// Posts the events in one batch on a private event loop of the calling
// thread. Nothing when the service answered 200, else the failure text.
std::optional<std::string> send_events_sync(SendEventsSyncRequest request);

}  // namespace zanthagent::agent::eventsender
