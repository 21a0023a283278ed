// Agents created and freed through the exports over and over, alone and from several host threads:
// every background thread is joined and nothing is left behind (the sanitizer build's leak check
// sees the memory; the thread count is checked here).
#include <dirent.h>

#include <atomic>
#include <thread>
#include <vector>

#include "boundary_fixture.h"

namespace zanthagent::testing {
namespace {

constexpr std::string_view kRequest = R"({"agent_type":"Node","agent_version":"1","overrides":{"log_level":"ERROR"}})";

std::size_t thread_count() {
    std::size_t n = 0;
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr) return 0;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.') ++n;
    }
    closedir(dir);
    return n;
}

// The fixture's own agent lives throughout; the counts are taken around the rounds.
class AgentLifecycle : public BoundaryTest {};

TEST_F(AgentLifecycle, CreateAndFreeAThousandTimesLeavesNoThread) {
    auto free_agent = Library::fn<FreeFn>("free_agent");
    auto flush = Library::fn<AgentFn>("flush_events");
    const std::size_t threads_before = thread_count();
    for (int i = 0; i < 1000; ++i) {
        void* agent = create(kRequest);
        ASSERT_NE(agent, nullptr) << "round " << i;
        // Every few rounds the agent is flushed before it is freed.
        if (i % 10 == 0) {
            EXPECT_EQ(call([&](uint8_t* b, uint64_t c) { return flush(agent, b, c); }), answered("{}"));
        }
        ASSERT_EQ(free_agent(agent), 0) << "round " << i;
    }
    EXPECT_EQ(thread_count(), threads_before);
}

TEST_F(AgentLifecycle, HostThreadsCreateAndFreeAgentsAtOnce) {
    auto free_agent = Library::fn<FreeFn>("free_agent");
    const std::size_t threads_before = thread_count();
    std::atomic<int> freed{0};
    std::vector<std::thread> hosts;
    for (int t = 0; t < 4; ++t) {
        hosts.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                void* agent = create(kRequest);
                if (agent != nullptr && free_agent(agent) == 0) ++freed;
            }
        });
    }
    for (auto& host : hosts) host.join();
    EXPECT_EQ(freed.load(), 200);
    EXPECT_EQ(thread_count(), threads_before);
}

}  // namespace
}  // namespace zanthagent::testing
