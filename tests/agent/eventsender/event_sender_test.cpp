/*
 * Tests the sender that puts events into a bounded queue, with a queue of one place so that it
 * fills at once. An event is sanitised during the call and then offered to the queue; if the queue
 * is full or closed, the event is dropped and a log line tells of it. Clones share the queue, the
 * key and the count of dropped events. Time comes from a clock that the test sets by hand, so the
 * limit of one warning a second is checked without waiting.
 */
#include "agent/eventsender/event_sender.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "recording_logger.h"

namespace zanthagent::agent::eventsender {
namespace {

// An event that records the key it was sanitised with.
class Probe final : public events::Event {
public:
    explicit Probe(std::string* seen) : seen_(seen) {}
    // Writes through the caller's pointer during the call. The test can thus check right after
    // send() that sanitising did not wait for a receiver.
    void sanitize(std::string_view key) override { *seen_ = std::string(key); }
    Result<std::string, std::string> to_json() const override { return std::string("{}"); }
    Result<nlohmann::json, std::string> to_value() const override { return nlohmann::json::object(); }

private:
    std::string* seen_;
};

TEST(RefactoredEventSender, SanitisesOnTheCallersThreadThenQueuesFullAndClosedQueuesDropWithTheirLines) {
    auto logger = std::make_shared<testing::RecordingLogger>();
    auto [tx, rx] = channel::bounded<events::EventPtr>(1);
    RefactoredEventSender sender(std::move(tx), "key-1", logger);
    auto copy = sender.clone();

    std::string seen1, seen2, seen3;
    sender.send(std::make_unique<Probe>(&seen1));
    EXPECT_EQ(seen1, "key-1");
    copy.send(std::make_unique<Probe>(&seen2));  // full
    // The key was seen although the event was dropped: sanitising comes before the attempt to
    // queue.
    EXPECT_EQ(seen2, "key-1");
    // Empties the single place first, so the next failure can only come from the closed queue and
    // not from a full one.
    ASSERT_TRUE(rx.try_recv());
    rx.close();
    sender.send(std::make_unique<Probe>(&seen3));  // closed

    auto records = logger->records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].level, logging::Level::Warn);
    EXPECT_EQ(records[0].target, "zanthagent::agent::eventsender");
    EXPECT_EQ(records[0].message, "Event channel full - dropping events");
    EXPECT_EQ(records[1].level, logging::Level::Error);
    EXPECT_EQ(records[1].message, "Encode and Send: Failed to send event, channel disconnected.");
}

TEST(RefactoredEventSender, AFullQueueWarnsOnceASecondWithTheDropsInBetween) {
    auto logger = std::make_shared<testing::RecordingLogger>();
    auto [tx, rx] = channel::bounded<events::EventPtr>(1);
    // The sender's clock reads this value, so time stands still at 100 s until the test moves it.
    std::atomic<std::int64_t> seconds{100};
    RefactoredEventSender sender(std::move(tx), "key", logger, [&] {
        return logging::ThrottledLine::Clock::time_point(std::chrono::seconds(seconds.load()));
    });
    auto copy = sender.clone();
    std::string seen;
    const auto send = [&](const RefactoredEventSender& s) { return s.try_send(std::make_unique<Probe>(&seen)); };
    // Takes the only place. Nothing is received afterwards, so every later send in this test is a
    // drop.
    ASSERT_TRUE(send(sender));
    // Of these 50 drops the first writes the warning and the other 49 are counted in silence.
    for (int i = 0; i < 50; ++i) EXPECT_FALSE(send(i % 2 ? sender : copy));  // copies share the warning
    const auto warnings = [&] {
        std::vector<std::string> out;
        for (const auto& r : logger->records()) {
            EXPECT_EQ(r.level, logging::Level::Warn);
            out.push_back(r.message);
        }
        return out;
    };
    EXPECT_EQ(warnings(), std::vector<std::string>{"Event channel full - dropping events"});
    // One second on, the next drop may warn again and reports the 49 counted so far. The drop
    // after it falls into the same second and starts a new count at 1.
    seconds = 101;
    EXPECT_FALSE(send(sender));
    EXPECT_FALSE(send(sender));
    EXPECT_EQ(warnings(), (std::vector<std::string>{"Event channel full - dropping events",
                                                    "Event channel full - dropping events (49 dropped)"}));
    // The agent's stop writes what is still counted.
    sender.flush_dropped();
    // The first flush wrote the remaining 1 and emptied the shared count, so this one adds no
    // line.
    copy.flush_dropped();
    EXPECT_EQ(warnings(), (std::vector<std::string>{"Event channel full - dropping events",
                                                    "Event channel full - dropping events (49 dropped)",
                                                    "Event channel full - dropping events (1 dropped)"}));
}

}  // namespace
}  // namespace zanthagent::agent::eventsender
