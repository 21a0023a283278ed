// Route discovery: every route the host reports is sent once per agent as an "appserver_routes"
// event; repeats are ignored. Only 64-bit route hashes are remembered, at most 10001 of them.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "agent/logging/logger_delegate.h"
#include "events/debug_text.h"
#include "features/routes/route_id.h"
#include "features/routes/route_info.h"
#include "features/routes/route_info_event.h"

namespace zanthagent::features::routes::routes {

inline constexpr std::string_view kRoutesTarget = "zanthagent::features::routes::routes";

// EventSender: any type with `bool try_send(events::EventPtr) const` (true when queued).
template <class EventSender>
class Routes {
public:
    static constexpr std::size_t kCapacity = 10000;

    static std::shared_ptr<Routes> new_(bool send_routes, EventSender event_sender, agent::logging::Logger logger) {
        return std::shared_ptr<Routes>(new Routes(send_routes, std::move(event_sender), std::move(logger)));
    }

    void apply(std::vector<RouteInfo> routes) const {
        if (logger_ && logger_->enabled(agent::logging::Level::Trace)) {
            logger_->log(agent::logging::Level::Trace, kRoutesTarget,
                         "Received RouteInfo: " + events::debug_text(routes));
        }
        if (!send_routes_) return;
        for (auto& route : routes) {
            auto id = get_route_id(route.method, route.uri);
            const auto hash = deep_hash(route);
            std::lock_guard lock(seen_->mu);
            if (seen_->hashes.size() > kCapacity) return;
            if (!seen_->hashes.insert(hash).second) continue;
            // A dropped event (full queue) leaves the route unreported, so a later report retries it.
            if (!event_sender_.try_send(std::make_unique<RouteInfoEvent>(std::move(route), std::move(id)))) {
                seen_->hashes.erase(hash);
            }
        }
    }

    std::size_t seen_count() const {
        std::lock_guard lock(seen_->mu);
        return seen_->hashes.size();
    }

private:
    struct Seen {
        std::mutex mu;
        std::unordered_set<std::uint64_t> hashes;
    };

    Routes(bool send_routes, EventSender event_sender, agent::logging::Logger logger)
        : send_routes_(send_routes),
          event_sender_(std::move(event_sender)),
          logger_(std::move(logger)),
          seen_(std::make_shared<Seen>()) {
        seen_->hashes.reserve(kCapacity);
    }

    bool send_routes_;
    EventSender event_sender_;
    agent::logging::Logger logger_;
    std::shared_ptr<Seen> seen_;
};

}  // namespace zanthagent::features::routes::routes
