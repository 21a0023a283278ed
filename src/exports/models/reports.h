// Documents of the metrics, route-timing, session-metric and login exports.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "json/record.h"

namespace zanthagent::exports::ffi {

// Timing and session facts of one request, in one C call.
struct MetricsRequest {
    std::uint64_t elapsed_time = 0;  // milliseconds
    std::optional<std::string> remote_address;
    std::optional<std::string> route_id;
    std::optional<std::string> session_id;
    std::optional<std::string> user_agent;
    std::optional<std::string> user_id;
    // Three states: unset means the document did not say, which is not the same as false.
    std::optional<bool> is_authenticated;
};

}  // namespace zanthagent::exports::ffi

namespace zanthagent::exports::internal {

struct RouteTimingReq {
    std::string route_id = "?";  // only when the key is absent; null is refused
    // The key is required, so this 0 is only the value before reading, not a fallback for a
    // document without a timing.
    std::uint64_t timing_ms = 0;
};

// All four are plain strings with required keys: a value the caller lacks cannot be left out, as
// it can in MetricsRequest.
struct SessionMetricReq {
    std::string session_id;
    std::string user_id;
    std::string user_agent;
    std::string ip;
};

// The count is written even at 0, so a run without events or failure answers {"events_created":0};
// `error` is added only when set.
struct LoginFraudApplyRsp {
    std::uint32_t events_created = 0;
    std::optional<std::string> error;
};

}  // namespace zanthagent::exports::internal

namespace zanthagent::json {
template <>
struct Record<exports::ffi::MetricsRequest> {
    using M = exports::ffi::MetricsRequest;
    static constexpr std::string_view name = "MetricsRequest";
    // Only `elapsed_time` must be present: {"elapsed_time":12} is a whole document and leaves the
    // six other members unset.
    static constexpr auto fields = std::make_tuple(
        required("elapsed_time", &M::elapsed_time), optional("remote_address", &M::remote_address),
        optional("route_id", &M::route_id), optional("session_id", &M::session_id),
        optional("user_agent", &M::user_agent), optional("user_id", &M::user_id),
        optional("is_authenticated", &M::is_authenticated));
};

template <>
struct Record<exports::internal::RouteTimingReq> {
    using R = exports::internal::RouteTimingReq;
    static constexpr std::string_view name = "RouteTimingReq";
    // `defaulted` keeps the member's initialiser when the key is missing: {"timing_ms":5} yields
    // the route "?" with 5 ms.
    static constexpr auto fields =
        std::make_tuple(defaulted("route_id", &R::route_id), required("timing_ms", &R::timing_ms));
};

template <>
struct Record<exports::internal::SessionMetricReq> {
    using S = exports::internal::SessionMetricReq;
    static constexpr std::string_view name = "SessionMetricReq";
    static constexpr auto fields =
        std::make_tuple(required("session_id", &S::session_id), required("user_id", &S::user_id),
                        required("user_agent", &S::user_agent), required("ip", &S::ip));
};

template <>
struct Record<exports::internal::LoginFraudApplyRsp> {
    using L = exports::internal::LoginFraudApplyRsp;
    static constexpr std::string_view name = "LoginFraudApplyRsp";
    static constexpr auto fields =
        std::make_tuple(required("events_created", &L::events_created), optional("error", &L::error));
};
}  // namespace zanthagent::json
