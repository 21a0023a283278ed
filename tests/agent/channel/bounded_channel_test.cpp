#include "agent/channel/bounded_channel.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace zanthagent::agent::channel {
namespace {

TEST(BoundedChannel, KeepsOrderRefusesBeyondCapacityAndHandsBackTheRefusedItem) {
    auto [tx, rx] = bounded<std::unique_ptr<int>>(2);
    EXPECT_EQ(tx.try_send(std::make_unique<int>(1)), SendStatus::Ok);
    EXPECT_EQ(tx.try_send(std::make_unique<int>(2)), SendStatus::Ok);
    auto third = std::make_unique<int>(3);
    EXPECT_EQ(tx.try_send(third), SendStatus::Full);
    ASSERT_TRUE(third);  // still the caller's
    EXPECT_EQ(**rx.try_recv(), 1);
    EXPECT_EQ(tx.try_send(third), SendStatus::Ok);
    EXPECT_EQ(**rx.try_recv(), 2);
    EXPECT_EQ(**rx.try_recv(), 3);
    std::unique_ptr<int> out;
    EXPECT_EQ(rx.try_recv(out), RecvStatus::Empty);
}

TEST(BoundedChannel, ClosesForSendersWhenReceiversGoAndForReceiversWhenSendersGoAndItIsEmpty) {
    {
        auto [tx, rx] = bounded<int>(4);
        auto copy = rx;
        rx.close();
        EXPECT_EQ(tx.try_send(1), SendStatus::Ok);  // one receiver left
        copy.close();
        EXPECT_EQ(tx.try_send(2), SendStatus::Closed);
        EXPECT_TRUE(tx.is_closed());
    }
    {
        auto [tx, rx] = bounded<int>(4);
        EXPECT_EQ(tx.try_send(7), SendStatus::Ok);
        { auto gone = std::move(tx); }
        int out = 0;
        EXPECT_EQ(rx.try_recv(out), RecvStatus::Item);  // waiting items outlive the senders
        EXPECT_EQ(out, 7);
        EXPECT_EQ(rx.try_recv(out), RecvStatus::Closed);
    }
}

TEST(BoundedChannel, ManyProducersNeverBlockOnAFullQueueAndNothingIsCountedTwice) {
    auto [tx, rx] = bounded<int>(100);
    std::atomic<int> ok{0}, full{0};
    std::atomic<bool> stop{false};
    std::thread consumer([&, rx = rx]() mutable {
        int item = 0;
        int taken = 0;
        while (!stop.load() || rx.try_recv(item) == RecvStatus::Item) {
            if (rx.try_recv(item) == RecvStatus::Item) ++taken;
        }
        (void)taken;
    });
    std::vector<std::thread> producers;
    for (int t = 0; t < 8; ++t) {
        producers.emplace_back([&, tx = tx] {
            auto mine = tx;
            for (int i = 0; i < 5000; ++i) {
                switch (mine.try_send(i)) {
                    case SendStatus::Ok: ++ok; break;
                    case SendStatus::Full: ++full; break;
                    case SendStatus::Closed: FAIL();
                }
            }
        });
    }
    for (auto& p : producers) p.join();
    stop = true;
    consumer.join();
    EXPECT_EQ(ok + full, 8 * 5000);
}

}  // namespace
}  // namespace zanthagent::agent::channel
