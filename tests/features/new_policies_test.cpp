// The hand-off of applied updates to a polling host: bounded, oldest first, and updates whose
// answer was not delivered wait for the next poll.
#include <gtest/gtest.h>

#include "features/new_policies.h"

namespace zanthagent::features {
namespace {

policies::AppliedPolicies applied(std::uint64_t last_id, std::vector<std::string> errors = {}) {
    policies::PoliciesDataUntyped set;
    set.last_id = last_id;
    return {std::move(set), std::move(errors)};
}

std::vector<std::uint64_t> last_ids(const TakenPolicyUpdates& taken) {
    std::vector<std::uint64_t> ids;
    for (const auto& result : taken.results()) ids.push_back(*std::get<policies::AppliedPolicies>(result).policies.last_id);
    return ids;
}

TEST(NewPolicies, WithoutPushEnablementsKeepsNothing) {
    auto queue = NewPolicies::create(false);
    EXPECT_FALSE(queue->push(applied(1)));
    EXPECT_TRUE(queue->take_all().empty());
}

TEST(NewPolicies, HoldsFiveAndDropsTheRest) {
    auto queue = NewPolicies::create(true);
    for (std::uint64_t id = 1; id <= 5; ++id) EXPECT_TRUE(queue->push(applied(id)));
    EXPECT_FALSE(queue->push(applied(6)));
    auto taken = queue->take_all();
    EXPECT_EQ(last_ids(taken), (std::vector<std::uint64_t>{1, 2, 3, 4, 5}));
    taken.delivered();
    EXPECT_TRUE(queue->take_all().empty());
    EXPECT_TRUE(queue->push(applied(7)));
}

TEST(NewPolicies, UndeliveredUpdatesComeBackFirst) {
    auto queue = NewPolicies::create(true);
    queue->push(applied(1, {"e1"}));
    queue->push(applied(2));
    {
        auto lost = queue->take_all();
        EXPECT_EQ(lost.size(), 2u);
        // Updates applied meanwhile still find room for five.
        for (std::uint64_t id = 3; id <= 8; ++id) queue->push(applied(id));
    }  // not delivered
    EXPECT_EQ(queue->waiting(), 7u);
    auto taken = queue->take_all();
    EXPECT_EQ(last_ids(taken), (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(std::get<policies::AppliedPolicies>(taken.results()[0]).errors, std::vector<std::string>{"e1"});

    // Two polls that both fail give their updates back in the original order.
    auto first = queue->take_all();  // empty: `taken` still holds them
    EXPECT_TRUE(first.empty());
    TakenPolicyUpdates moved = std::move(taken);
    queue->push(applied(9));
    auto second = queue->take_all();
    second = TakenPolicyUpdates();  // gives 9 back
    moved = TakenPolicyUpdates();   // gives 1..7 back
    EXPECT_EQ(last_ids(queue->take_all()), (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6, 7, 9}));
}

}  // namespace
}  // namespace zanthagent::features
