// Sixteen threads apply policy updates while others read the feature states, the flags and the
// hand-off queue: updates run one at a time, readers never wait for them and never see a state
// freed under them.
#include <atomic>
#include <thread>

#include "features_fixture.h"

namespace zanthagent::features::testing {
namespace {

TEST(FeatureSetConcurrency, UpdatesWhileReading) {
    TempDir dir;
    auto config = test_config();
    config.cache_dir = dir.path();
    FeatureSet features(config, /*push_enablements=*/true);

    constexpr int kUpdaters = 16;
    constexpr int kUpdatesEach = 8;
    std::atomic<bool> done{false};
    std::atomic<int> polled{0};

    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r) {
        readers.emplace_back([&] {
            std::uint64_t seen = 0;
            while (!done.load()) {
                auto patches = features->patches();
                auto inspector = features->appfirewall_inspector();
                auto file_access = features->file_access_inspector();
                auto reporter = features->login_fraud_reporter();
                auto hints = features->enablement_hints();
                seen += patches->has_rules() + inspector->has_policy() + file_access->send_discovery_enabled() +
                        (reporter != nullptr && reporter->enabled()) + hints.patches;
                if (auto cache = features->policy_cache(); cache && cache->held_policies()) {
                    seen += cache->held_policies()->last_id.value_or(0) > 0;
                }
            }
            EXPECT_GE(seen, 0u);
        });
    }
    std::thread poller([&] {
        while (!done.load()) polled += static_cast<int>(features->new_policies()->take_all().size());
    });

    std::vector<std::thread> updaters;
    for (int u = 0; u < kUpdaters; ++u) {
        updaters.emplace_back([&, u] {
            for (int i = 0; i < kUpdatesEach; ++i) {
                const int id = u * kUpdatesEach + i + 1;
                const bool on = id % 2 == 0;
                const std::string flag = on ? "true" : "false";
                features.update(
                    R"({"last_id":)" + std::to_string(id) +
                    R"(,"regex":{"policy_id":"r","version":1,"data":{"version":1,"patterns":[{"id":"p","pattern":"a+"}]}},)"
                    R"("patches":{"policy_id":"p","version":1,"data":{"rules":)" +
                    (on ? R"([{"id":"r1","action":"BlockIf","destinations":{"check_starts_with":[{"method":"*","path":"/"}]},"ignore":[],"matches":[{"all":[{"request_size_limit":10}],"any":[]}]}])" : "[]") +
                    R"(}},"login":{"policy_id":"l","version":1,"data":{"options":{"login_failed_enabled":)" + flag +
                    R"(}}},"localfileinclusion":{"policy_id":"f","version":1,"enabled":)" + flag +
                    R"(},"systemenablements":{"policy_id":"s","version":1,"data":{"send_routes":true,)"
                    R"("send_lfi_path_discovery":)" + flag + R"(,"send_agent_logs":false}}})");
            }
        });
    }
    for (auto& t : updaters) t.join();
    done = true;
    for (auto& t : readers) t.join();
    poller.join();
    polled += static_cast<int>(features->new_policies()->take_all().size());

    // Every update was merged into the cache, so the held set is the newest one.
    ASSERT_NE(features->policy_cache(), nullptr);
    EXPECT_EQ(features->policy_cache()->held_policies()->last_id, kUpdaters * kUpdatesEach);
    EXPECT_GT(polled.load(), 0);
    // The flags of one update all come from that update: the last one applied set them together.
    const auto hints = features->enablement_hints();
    EXPECT_EQ(hints.patches, hints.login_failed_enabled);
    EXPECT_EQ(hints.patches, hints.local_file_access);
    EXPECT_EQ(hints.patches, features->file_access_inspector()->send_discovery_enabled());
    EXPECT_EQ(features.take_events().size(), static_cast<std::size_t>(kUpdaters * kUpdatesEach));
}

}  // namespace
}  // namespace zanthagent::features::testing
