// Sixteen host threads hand policy sets to one agent through update_policies while other threads
// poll it and read its hints: every update is applied and queued whole, no poll answers an update
// twice, and every answer is a complete document.
#include <atomic>
#include <thread>

#include "boundary_fixture.h"

namespace zanthagent::testing {
namespace {

using PolicyExportsConcurrency = BoundaryTest;

TEST_F(PolicyExportsConcurrency, SixteenUpdatersWhileOthersRead) {
    void *agent = create(
        R"({"agent_type":"Jvm","agent_version":"1","overrides":{"push_enablements":true,"log_level":"WARN"}})");
    ASSERT_NE(agent, nullptr);
    auto update = Library::fn<AgentDocFn>("update_policies");
    auto poll = Library::fn<AgentFn>("poll_new_policies");

    constexpr int kUpdaters = 16;
    constexpr int kUpdatesEach = 25;
    std::atomic<bool> done{false};
    std::atomic<int> answered_sets{0};
    std::atomic<int> bad_answers{0};

    auto poll_once = [&] {
        Answer a = call([&](uint8_t *b, uint64_t c) { return poll(agent, b, c); });
        auto rsp = nlohmann::json::parse(a.text, nullptr, false);
        if (a.result <= 0 || rsp.is_discarded()) {
            ++bad_answers;
            return;
        }
        if (rsp.contains("new_policies_and_enablements")) {
            if (rsp["new_policies_and_enablements"]["enablements"].size() != 13) ++bad_answers;
            ++answered_sets;
        }
    };
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&] {
            while (!done.load()) poll_once();
        });
    }

    std::vector<std::thread> updaters;
    for (int u = 0; u < kUpdaters; ++u) {
        updaters.emplace_back([&, u] {
            for (int i = 0; i < kUpdatesEach; ++i) {
                const bool on = (u + i) % 2 == 0;
                const std::string set =
                    R"({"login":{"policy_id":"l","version":1,"data":{"options":{"login_failed_enabled":)" +
                    std::string(on ? "true" : "false") +
                    R"(}}},"regex":{"policy_id":"r","version":1,"data":{"version":1,"patterns":[{"id":"p",)"
                    R"("pattern":"a+"}]}},"localfileinclusion":{"policy_id":"f","version":1,"enabled":true}})";
                Answer a = call([&](uint8_t *b, uint64_t c) { return update(agent, bytes(set), set.size(), b, c); });
                auto rsp = nlohmann::json::parse(a.text, nullptr, false);
                if (rsp.is_discarded() || !rsp["enablements"]["local_file_access"].get<bool>()) ++bad_answers;
            }
        });
    }
    for (auto &t : updaters) t.join();
    done = true;
    for (auto &t : readers) t.join();
    poll_once();

    EXPECT_EQ(bad_answers.load(), 0);
    // Each poll folds what it took into one set; at least one set was answered, and none twice
    // (the queue is empty now).
    EXPECT_GT(answered_sets.load(), 0);
    EXPECT_EQ(call([&](uint8_t *b, uint64_t c) { return poll(agent, b, c); }), answered("{}"));
    EXPECT_EQ(Library::fn<FreeFn>("free_agent")(agent), 0);
}

}  // namespace
}  // namespace zanthagent::testing
