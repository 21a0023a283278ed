#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "features/metrics/metrics.h"

namespace zanthagent::features::metrics {
namespace {

// Every registration made while snapshots are taken is counted in exactly one period.
TEST(MetricsThreads, NoRegistrationIsLostOrCountedTwice) {
    constexpr int kThreads = 8;
    constexpr int kPerThread = 2000;
    auto metrics = Metrics::new_();
    std::atomic<bool> done{false};
    std::uint64_t routes = 0, requests = 0, sum = 0, sessions = 0;
    auto collect = [&](const events::metrics::MetricsEvent& event) {
        for (const auto& [route, record] : event.rct) routes += record.c;
        if (event.total_reqs) {
            requests += event.total_reqs->c;
            sum += event.total_reqs->t;
        }
        for (const auto& [session, list] : event.sessions) sessions += list.size();
    };
    std::thread snapshots([&] {
        while (!done.load()) collect(metrics->snapshot_metrics());
    });
    std::vector<std::thread> hosts;
    for (int t = 0; t < kThreads; ++t) {
        hosts.emplace_back([&, t] {
            // Built by appending: g++ 12 at -O3 warns of a false overflow in "s" + std::to_string(t).
            std::string session = "s";
            session += std::to_string(t);
            for (int i = 0; i < kPerThread; ++i) {
                metrics->register_route_timing("/r" + std::to_string(i % 7), 1);
                metrics->register_request(2);
                if (i % 100 == 0) metrics->register_session_metric(session, std::to_string(i), "ua", "ip");
            }
        });
    }
    for (auto& host : hosts) host.join();
    done.store(true);
    snapshots.join();
    collect(metrics->snapshot_metrics());
    EXPECT_EQ(routes, std::uint64_t{kThreads} * kPerThread);
    EXPECT_EQ(requests, std::uint64_t{kThreads} * kPerThread);
    EXPECT_EQ(sum, 2 * std::uint64_t{kThreads} * kPerThread);
    // A session key registered once lands in exactly one period.
    EXPECT_EQ(sessions, std::uint64_t{kThreads} * (kPerThread / 100));
}

}  // namespace
}  // namespace zanthagent::features::metrics
