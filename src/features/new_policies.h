// The hand-off of applied policy updates to a polling host (`push_enablements`): every applied set
// with the error texts of its application waits here, at most five at a time, until a poll takes
// them. An update that finds the queue full is dropped without a message.
//
// A poll takes the waiting updates as a TakenPolicyUpdates; unless its answer is then delivered to
// the host, the updates go back and the next poll answers them again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "policies/sum_policy_sets.h"

namespace zanthagent::features {

class TakenPolicyUpdates;

class NewPolicies : public std::enable_shared_from_this<NewPolicies> {
public:
    static constexpr std::size_t kCapacity = 5;

    // Without `push_enablements` nothing is ever kept.
    static std::shared_ptr<NewPolicies> create(bool push_enablements);

    bool enabled() const { return enabled_; }

    // Queues one applied update without waiting; false when it was dropped (off, or full).
    bool push(policies::AppliedPolicies update);

    // Takes every waiting update, oldest first.
    TakenPolicyUpdates take_all();

    // The number of updates waiting (given-back ones included).
    std::size_t waiting() const;

private:
    friend class TakenPolicyUpdates;
    struct Entry {
        std::uint64_t sequence;
        policies::AppliedPolicies update;
    };

    explicit NewPolicies(bool enabled) : enabled_(enabled) {}
    // Puts back updates whose answer did not reach the host, in their original order.
    void give_back(std::vector<Entry> entries) noexcept;

    const bool enabled_;
    mutable std::mutex mu_;
    std::uint64_t next_sequence_ = 0;
    // Queued updates (at most kCapacity) and given-back ones, ordered by sequence.
    std::vector<Entry> entries_;
    std::size_t given_back_ = 0;
};

// Updates taken by one poll. They return to the hand-off when this is dropped, unless the poll's
// answer was delivered first.
class TakenPolicyUpdates {
public:
    TakenPolicyUpdates() = default;
    TakenPolicyUpdates(TakenPolicyUpdates&& other) noexcept = default;
    TakenPolicyUpdates& operator=(TakenPolicyUpdates&& other) noexcept;
    ~TakenPolicyUpdates();

    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }
    // Copies of the taken updates, oldest first.
    std::vector<policies::PolicyUpdateResult> results() const;

    // The answer reached the host: the updates are gone for good.
    void delivered() noexcept { entries_.clear(); }

private:
    friend class NewPolicies;
    TakenPolicyUpdates(std::shared_ptr<NewPolicies> owner, std::vector<NewPolicies::Entry> entries)
        : owner_(std::move(owner)), entries_(std::move(entries)) {}
    void give_back() noexcept;

    std::shared_ptr<NewPolicies> owner_;
    std::vector<NewPolicies::Entry> entries_;
};

}  // namespace zanthagent::features
