/*
 * Feeds a Metrics object with timings, requests and session data, then checks the event that
 * snapshot_metrics returns. Each test creates its own object, so no counts carry over between
 * tests. A snapshot also ends the period, so a test takes one for each period it expects. Tests
 * that compare whole documents pass the event through sorted_json first.
 */
#include "features/metrics/metrics.h"

#include <gtest/gtest.h>

#include <limits>

#include <algorithm>

namespace zanthagent::features::metrics {
namespace {

// The event's JSON with every list in a fixed order, so whole documents can be compared.
std::string sorted_json(events::metrics::MetricsEvent event) {
    for (auto& [session, list] : event.sessions) {
        for (auto& metric : list) std::sort(metric.track.begin(), metric.track.end());
        // An absent uid sorts before an empty one, and that before "A"; the expected session list
        // relies on this order.
        std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.uid < b.uid; });
    }
    return event.to_json();
}

TEST(Metrics, RouteTimingsAndRequestTotals) {
    auto metrics = Metrics::new_();
    // The blank route is filed under "?", together with the empty one below: 7 and 2 give a count
    // of 2 and a sum of 9. " /b " is not blank and keeps its spaces.
    for (auto [route, time] : {std::pair{"/a", 5}, {"/a", 3}, {" \t", 7}}) {
        metrics->register_route_timing(route, time);
        metrics->register_request(time);
    }
    metrics->register_route_timing(" /b ", 1);
    metrics->register_route_timing("", 2);
    EXPECT_EQ(sorted_json(metrics->snapshot_metrics()),
              R"({"event_type":"metrics","rct":{" /b ":{"c":1,"mn":1,"mx":1,"t":1},"/a":{"c":2,"mn":3,"mx":5,"t":8},)"
              R"("?":{"c":2,"mn":2,"mx":7,"t":9}},"sessions":{},"total_reqs":{"c":3,"mn":3,"mx":7,"t":15}})");
}

TEST(Metrics, SnapshotStartsANewPeriod) {
    auto metrics = Metrics::new_();
    metrics->register_request(4);
    metrics->register_route_timing("/a", 4);
    EXPECT_TRUE(metrics->snapshot_metrics().has_content());
    auto idle = metrics->snapshot_metrics();
    EXPECT_FALSE(idle.has_content());
    metrics->register_request(9);
    auto next = metrics->snapshot_metrics();
    ASSERT_TRUE(next.total_reqs.has_value());
    EXPECT_EQ(next.total_reqs->c, 1u);
    // The minimum starts afresh too: neither the 4 of the first period nor a zero from the reset
    // may remain.
    EXPECT_EQ(next.total_reqs->mn, 9u);
}

TEST(Metrics, SumWrapsAround) {
    auto metrics = Metrics::new_();
    const auto max = std::numeric_limits<std::uint64_t>::max();
    metrics->register_route_timing("/a", max);
    metrics->register_route_timing("/a", 3);
    auto event = metrics->snapshot_metrics();
    // The sum is taken modulo 2^64, so the largest value plus 3 gives 2. The maximum is
    // unaffected.
    EXPECT_EQ(event.rct.at("/a").t, 2u);
    EXPECT_EQ(event.rct.at("/a").mx, max);
}

// Records are split by session, then by user, then by user agent, and only the last address is
// kept for each. For "A" with "ua1" the second call replaces 10.0.0.1. An absent user and an empty
// one stay separate.
TEST(Metrics, SessionsKeepEveryUserAgentWithItsLastAddress) {
    auto metrics = Metrics::new_();
    metrics->register_session_metric("s1", "A", "ua1", "10.0.0.1");
    metrics->register_session_metric("s1", "A", "ua1", "10.0.0.2");
    metrics->register_session_metric("s1", "A", "ua2", "10.0.0.2");
    metrics->register_session_metric("s1", "B", "ua1", "10.0.0.3");
    metrics->register_session_metric("s1", std::nullopt, "ua1", "10.0.0.4");
    metrics->register_session_metric("s1", "", "ua1", "10.0.0.5");
    EXPECT_EQ(sorted_json(metrics->snapshot_metrics()),
              R"({"event_type":"metrics","rct":{},"sessions":{"s1":[)"
              R"({"uid":null,"track":[["ua1",["10.0.0.4"]]]},)"
              R"({"uid":"","track":[["ua1",["10.0.0.5"]]]},)"
              R"({"uid":"A","track":[["ua1",["10.0.0.2"]],["ua2",["10.0.0.2"]]]},)"
              R"({"uid":"B","track":[["ua1",["10.0.0.3"]]]}]}})");
}

}  // namespace
}  // namespace zanthagent::features::metrics
