/*
 * Collects timings and session details in shared aggregate sets and turns each set into one event.
 * Metrics passes a registration to the current MetricsAggregates, which picks a shard by the hash
 * of the route or session key and updates it under that shard's lock; the request total has its
 * own lock. A snapshot replaces the set first, waits for its last users, and then drains it shard
 * by shard.
 */
#include "features/metrics/metrics.h"

#include <functional>
#include <limits>
#include <thread>
#include <utility>

#include "util/str.h"

namespace zanthagent::features::metrics {

namespace {

using events::metrics::RouteMetric;

// The minimum starts at the largest value so that the first time replaces it: a request of 7 gives
// count 1, minimum 7, maximum 7, sum 7.
constexpr RouteMetric kNoRequests{0, std::numeric_limits<std::uint64_t>::max(), 0, 0};

// Count and sum wrap around modulo 2^64.
void add_time(RouteMetric& record, std::uint64_t time) {
    record.c += 1;
    record.mn = std::min(record.mn, time);
    record.mx = std::max(record.mx, time);
    record.t += time;
}

template <class Key, class Hash>
std::size_t shard_of(const Key& key, std::size_t shards) {
    return Hash{}(key) % shards;
}

}  // namespace

std::size_t SessionIdUserIdHash::operator()(const SessionIdUserId& key) const noexcept {
    std::size_t h = std::hash<std::string>{}(key.session_id);
    if (key.user_id) h ^= std::hash<std::string>{}(*key.user_id) * 31 + 0x9e3779b97f4a7c15ULL;
    return h;
}

MetricsAggregates::MetricsAggregates() : requests_(kNoRequests) {
    // 2000 / 16 reserves room for 125 keys in each shard.
    for (auto& shard : routes_) shard.map.reserve(kInitialCapacity / kShards);
    for (auto& shard : sessions_) shard.map.reserve(kInitialCapacity / kShards);
}

void MetricsAggregates::register_route_timing(std::string route_id, std::uint64_t time) {
    auto& shard = routes_[shard_of<std::string, std::hash<std::string>>(route_id, kShards)];
    std::lock_guard lock(shard.mu);
    // The shard is chosen before route_id is moved here. A new route starts with this time as
    // minimum, maximum and sum; only an existing one goes through add_time.
    auto [it, inserted] = shard.map.try_emplace(std::move(route_id), RouteMetric{1, time, time, time});
    if (!inserted) add_time(it->second, time);
}

void MetricsAggregates::register_request(std::uint64_t time) {
    std::lock_guard lock(requests_mu_);
    add_time(requests_, time);
}

void MetricsAggregates::register_session_metric(std::string session_id, std::optional<std::string> user_id,
                                                std::string user_agent, std::string address) {
    SessionIdUserId key{std::move(session_id), std::move(user_id)};
    auto& shard = sessions_[shard_of<SessionIdUserId, SessionIdUserIdHash>(key, kShards)];
    std::lock_guard lock(shard.mu);
    // A user agent seen again keeps one entry, whose address is overwritten by the latest.
    shard.map[std::move(key)].insert_or_assign(std::move(user_agent), std::move(address));
}

events::metrics::MetricsEvent MetricsAggregates::into_event() {
    events::metrics::MetricsEvent event;
    for (auto& shard : routes_) {
        std::lock_guard lock(shard.mu);
        // Equal ids hash to the same shard, so no route turns up twice across shards.
        for (auto& [route, record] : shard.map) event.rct.emplace(route, record);
        shard.map.clear();
    }
    for (auto& shard : sessions_) {
        std::lock_guard lock(shard.mu);
        for (auto& [key, agents] : shard.map) {
            events::metrics::SessionIdMetric metric;
            metric.uid = key.user_id;
            metric.track.reserve(agents.size());
            for (auto& [agent, address] : agents) metric.track.emplace_back(agent, std::vector{address});
            // Keys that share a session id but differ in user id, such as ("s1", none) and ("s1",
            // "bob"), become two metrics under "s1".
            event.sessions[key.session_id].push_back(std::move(metric));
        }
        shard.map.clear();
    }
    std::lock_guard lock(requests_mu_);
    // Without requests the total stays unset, so the starting minimum never reaches the event.
    if (requests_.c != 0) event.total_reqs = requests_;
    requests_ = kNoRequests;
    return event;
}

Metrics::Metrics() : current_(std::make_shared<MetricsAggregates>()) {}

std::shared_ptr<Metrics> Metrics::new_() { return std::shared_ptr<Metrics>(new Metrics()); }

std::shared_ptr<MetricsAggregates> Metrics::current() const { return current_.load(std::memory_order_acquire); }

void Metrics::register_route_timing(std::string route_id, std::uint64_t time) const {
    if (util::str::is_blank(route_id)) route_id.assign(1, '?');
    // The temporary shared_ptr lives until the call returns, which is what holds back a snapshot's
    // wait.
    current()->register_route_timing(std::move(route_id), time);
}

void Metrics::register_request(std::uint64_t time) const { current()->register_request(time); }

void Metrics::register_session_metric(std::string session_id, std::optional<std::string> user_id,
                                      std::string user_agent, std::string address) const {
    current()->register_session_metric(std::move(session_id), std::move(user_id), std::move(user_agent),
                                       std::move(address));
}

events::metrics::MetricsEvent Metrics::snapshot_metrics() const {
    auto old = current_.exchange(std::make_shared<MetricsAggregates>(), std::memory_order_acq_rel);
    // Registrations that took the old set before the swap finish on it first.
    while (old.use_count() > 1) std::this_thread::yield();
    return old->into_event();
}

}  // namespace zanthagent::features::metrics
