// The metrics event ("metrics"): route timings, request totals and session tracks of one period.
// It is written directly by the event sending task, not through the event interface.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "events/event.h"
#include "json/record.h"

namespace zanthagent::events::metrics {

// Count, smallest, largest and sum of the reported times.
struct RouteMetric {
    std::uint64_t c = 0;
    std::uint64_t mn = 0;
    std::uint64_t mx = 0;
    std::uint64_t t = 0;
};

// A user agent with the client addresses reported with it; written as [user agent, [addresses]].
using UserAgentTrack = std::pair<std::string, std::vector<std::string>>;

// One user seen with a session.
struct SessionIdMetric {
    std::optional<std::string> uid;  // written as null when absent
    std::vector<UserAgentTrack> track;
};

struct MetricsEvent {
    static constexpr std::string_view kEventType = "metrics";

    std::string_view event_type = kEventType;
    std::map<std::string, RouteMetric> rct;
    // Session identifier (its keyed hash once rehashed) to the users seen with it.
    std::map<std::string, std::vector<SessionIdMetric>> sessions;
    std::optional<RouteMetric> total_reqs;

    // Replaces every session key by hmac_str of it under the key (no blank test); lists are moved,
    // not copied. Lists whose keys hash alike keep only one of them.
    void rehash_session_keys(std::string_view hmac_key);
    // Whether there is anything to report: a route, a session or a request total.
    bool has_content() const { return !rct.empty() || !sessions.empty() || total_reqs.has_value(); }

    std::string to_json() const;
    nlohmann::json to_value() const;
    // "MetricsEvent { event_type: \"metrics\", rct: {...}, ... }", for the log.
    std::string debug_text() const;
};

// Field kind of a UserAgentTrack.
struct UserAgentTrackKind {
    template <class W>
    static void write(W& w, const UserAgentTrack& track) {
        w.begin_array();
        w.string(track.first);
        json::Decode<std::vector<std::string>>::write(w, track.second);
        w.end_array();
    }
};

}  // namespace zanthagent::events::metrics

namespace zanthagent::json {

template <>
struct Record<events::metrics::RouteMetric> {
    using T = events::metrics::RouteMetric;
    static constexpr std::string_view name = "RouteMetric";
    static constexpr auto fields =
        std::make_tuple(required("c", &T::c), required("mn", &T::mn), required("mx", &T::mx), required("t", &T::t));
};

template <>
struct Record<events::metrics::SessionIdMetric> {
    using T = events::metrics::SessionIdMetric;
    static constexpr std::string_view name = "SessionIdMetric";
    static constexpr auto fields =
        std::make_tuple(null_when_absent(optional("uid", &T::uid)),
                        required<ListOf<events::metrics::UserAgentTrackKind>>("track", &T::track));
};

template <>
struct Record<events::metrics::MetricsEvent> {
    using T = events::metrics::MetricsEvent;
    static constexpr std::string_view name = "MetricsEvent";
    static constexpr auto fields =
        std::make_tuple(required<events::FixedText>("event_type", &T::event_type), required("rct", &T::rct),
                        required("sessions", &T::sessions), optional("total_reqs", &T::total_reqs));
};

}  // namespace zanthagent::json
