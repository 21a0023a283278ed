// Response times per route and of all requests, and the user agents and client addresses seen
// with each session, collected between two snapshots.
//
// Registrations come from any number of host threads; they take the current aggregate set once
// and finish on it. A snapshot (background thread) swaps in a fresh set, waits until no
// registration still holds the old one, and turns the old one into a "metrics" event.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "events/metrics.h"

namespace zanthagent::features::metrics {

// Key of the sessions map: an absent user id differs from an empty one.
struct SessionIdUserId {
    std::string session_id;
    std::optional<std::string> user_id;

    bool operator==(const SessionIdUserId&) const = default;
};

struct SessionIdUserIdHash {
    std::size_t operator()(const SessionIdUserId& key) const noexcept;
};

// One collection period.
class MetricsAggregates {
public:
    static constexpr std::size_t kInitialCapacity = 2000;

    MetricsAggregates();

    void register_route_timing(std::string route_id, std::uint64_t time);
    void register_request(std::uint64_t time);
    void register_session_metric(std::string session_id, std::optional<std::string> user_id,
                                 std::string user_agent, std::string address);

    // The period's numbers as the event; the set is left empty.
    events::metrics::MetricsEvent into_event();

private:
    // Maps split into shards so that registrations on different keys rarely meet on one lock.
    static constexpr std::size_t kShards = 16;

    template <class Map>
    struct Shard {
        std::mutex mu;
        Map map;
    };
    using RouteMap = std::unordered_map<std::string, events::metrics::RouteMetric>;
    using SessionMap = std::unordered_map<SessionIdUserId, std::unordered_map<std::string, std::string>,
                                          SessionIdUserIdHash>;

    Shard<RouteMap> routes_[kShards];
    Shard<SessionMap> sessions_[kShards];
    // The requests record: updated as a whole under its own small lock.
    std::mutex requests_mu_;
    events::metrics::RouteMetric requests_;
};

class Metrics {
public:
    static std::shared_ptr<Metrics> new_();

    // A blank route id (empty or only white space) is counted under "?".
    void register_route_timing(std::string route_id, std::uint64_t time) const;
    void register_request(std::uint64_t time) const;
    // Keeps, per (session, user), every user agent with the last address seen with it.
    void register_session_metric(std::string session_id, std::optional<std::string> user_id, std::string user_agent,
                                 std::string address) const;
    // Ends the period: its numbers as one event, and a fresh empty set for the next one.
    events::metrics::MetricsEvent snapshot_metrics() const;

private:
    Metrics();
    std::shared_ptr<MetricsAggregates> current() const;

    mutable std::atomic<std::shared_ptr<MetricsAggregates>> current_;
};

}  // namespace zanthagent::features::metrics
