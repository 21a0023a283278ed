// Host threads judge file opens on one inspector while a policy update flips its discovery
// switch and the background side drains the discovery queue.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "agent/eventsender/event_sender.h"
#include "features/file_access/path_discovery_task.h"
#include "file_access_fixture.h"

namespace zanthagent::features::file_access {
namespace {

TEST(FileAccessConcurrency, ChecksSwitchAndDrainRunTogether) {
    // Far smaller than the number of opens, so the queue can fill up while the hosts run. That is
    // why the discovery checks at the end are upper bounds, while the count of blocked opens is
    // exact.
    auto [tx, rx] = agent::channel::bounded<PathDiscoveryRecord>(64);
    // Has room for well over the 400 events that can arise, so nothing here depends on a full
    // event queue.
    auto [events_tx, events_rx] = agent::channel::bounded<events::EventPtr>(10000);
    auto logger = agent::logging::noop_logger();
    const FileAccessInspector inspector(
        testing::policy(R"({"policy_id":"p","version":1,"enabled":true,"data":{"read_rules":[
            {"action":"block","rule_id":"etc","os_path":"/etc"}]}})"),
        std::move(tx), true, logger);
    FilePathDiscoveryTask task(agent::eventsender::RefactoredEventSender(std::move(events_tx), "k", logger),
                               std::move(rx), logger);

    std::atomic<bool> done = false;
    std::atomic<int> blocked = 0;
    std::vector<std::thread> hosts;
    for (int t = 0; t < 4; ++t) {
        hosts.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                // Each thread has its own 50 directories and visits each of them ten times in its
                // 500 opens.
                auto request = testing::open_request(R"({"file_path":"/etc/d)" + std::to_string(t) + "/" +
                                                     std::to_string(i % 50) +
                                                     R"(/f","dir_classification":"System","mode":"ReadWrite"})");
                auto results = inspector.apply(request);
                // A ReadWrite open gives two outcomes. Only a read rule covers /etc, so the first,
                // for reading, is the blocked one.
                if (results.size() == 2 && results[0].action == FileAccessAction::Block) ++blocked;
            }
        });
    }
    std::thread update([&] {
        for (int i = 0; !done.load(); ++i) inspector.set_send_discovery(i % 2 == 0);
    });
    std::thread background([&] {
        while (!done.load()) task.drain();
    });
    for (auto& h : hosts) h.join();
    // Must follow the joins of the hosts, so that switching and draining go on for as long as
    // files are judged.
    done = true;
    update.join();
    background.join();
    // With the background thread joined, this thread alone drains what is left, so the numbers
    // below are final.
    while (task.drain() > 0) {
    }
    // 4 threads with 500 opens each: a flipped discovery switch or a full queue must never change
    // a verdict.
    EXPECT_EQ(blocked.load(), 2000);
    // 4 x 50 directories at most, each reported at most once per mode.
    EXPECT_LE(task.tracked(), 200u);
    EXPECT_LE(events_rx.size(), 400u);
}

}  // namespace
}  // namespace zanthagent::features::file_access
