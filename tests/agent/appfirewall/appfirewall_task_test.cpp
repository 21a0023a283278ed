#include "agent/appfirewall/appfirewall_task.h"

#include <gtest/gtest.h>

#include "events/serveragentdetails.h"
#include "service_task_fixture.h"

namespace zanthagent::agent::appfirewall {
namespace {

namespace zt = zanthagent::testing;
using namespace std::chrono_literals;
using logging::Level;

// An event that names the record it came from.
events::EventPtr event_for(const InspectionRecord& record, int n) {
    auto event = std::make_unique<events::serveragentdetails::ServerAgentDetailsEvent>();
    // Path and number together show both the source and the order, as in "/a#0" and "/a#1".
    event->event_type = record.path.value_or("?") + "#" + std::to_string(n);
    return event;
}

class AppFirewallTaskTest : public zt::ServiceTaskTest {
protected:
    AppFirewallTaskTest() {
        // Structured bindings can only introduce new names, so the channel ends are moved into the
        // members afterwards.
        auto [tx, rx] = channel::bounded<InspectionRecord>(10);
        records_tx_ = std::move(tx);
        records_rx_ = std::move(rx);
        auto [etx, erx] = channel::bounded<events::EventPtr>(10);
        events_tx_ = std::move(etx);
        events_rx_ = std::move(erx);
    }

    // Can be called once per test, because it moves the record receiver into the task. The
    // inspector reads detections_ at the time of each inspection, so a test may change it between
    // passes.
    std::unique_ptr<AppFirewallTask> make(std::optional<std::uint64_t> poll_ms = std::nullopt) {
        return std::make_unique<AppFirewallTask>(
            std::move(records_rx_), eventsender::RefactoredEventSender(events_tx_, "key", logger_),
            [this](const InspectionRecord& record) {
                inspected_.push_back(record.path.value_or(""));
                std::vector<events::EventPtr> out;
                for (int n = 0; n < detections_; ++n) out.push_back(event_for(record, n));
                return out;
            },
            poll_ms, logger_);
    }

    void offer(std::string path) {
        InspectionRecord record;
        record.path = std::move(path);
        ASSERT_EQ(records_tx_.try_send(std::move(record)), channel::SendStatus::Ok);
    }

    // Empties the queue, so each call returns just the events sent since the call before.
    std::vector<std::string> queued_events() {
        std::vector<std::string> out;
        while (auto event = events_rx_.try_recv()) out.push_back((*event)->to_value().value().at("event_type"));
        return out;
    }

    channel::Sender<InspectionRecord> records_tx_;
    channel::Receiver<InspectionRecord> records_rx_;
    channel::Sender<events::EventPtr> events_tx_;
    channel::Receiver<events::EventPtr> events_rx_;
    std::vector<std::string> inspected_;
    int detections_ = 0;
};

TEST_F(AppFirewallTaskTest, OneRecordPerPassItsDetectionsInOrder) {
    auto task = make();
    offer("/a");
    offer("/b");
    detections_ = 3;
    ASSERT_TRUE(pass(*task));
    EXPECT_EQ(inspected_, std::vector<std::string>{"/a"});
    EXPECT_EQ(queued_events(), (std::vector<std::string>{"/a#0", "/a#1", "/a#2"}));
    detections_ = 0;
    ASSERT_TRUE(pass(*task));
    EXPECT_EQ(inspected_, (std::vector<std::string>{"/a", "/b"}));
    EXPECT_TRUE(queued_events().empty());
    EXPECT_EQ(logged(Level::Trace, "zanthagent::agent::appfirewall").size(), 2u);
}

TEST_F(AppFirewallTaskTest, AnEmptyQueueWaitsThePollInterval) {
    // An interval of 1 ms keeps the wait short; the pass must still succeed without having
    // inspected anything.
    auto task = make(1);
    ASSERT_TRUE(pass(*task));
    EXPECT_TRUE(inspected_.empty());
}

TEST_F(AppFirewallTaskTest, AClosedQueueEndsTheTask) {
    auto task = make();
    { auto gone = std::move(records_tx_); }
    // The sender was moved into a local that ended with its block, which closed the queue before
    // this pass.
    auto outcome = pass(*task);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().message, "Send channel closed: receiving on a closed channel");
    EXPECT_EQ(logged(Level::Error, "zanthagent::agent::appfirewall"),
              std::vector<std::string>{"Send channel closed: receiving on a closed channel"});
}

}  // namespace
}  // namespace zanthagent::agent::appfirewall
