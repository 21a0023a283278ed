/*
 * Keeps applied policy updates in order until a poll delivers them. push numbers each update under
 * the lock, take_all moves the whole queue into a TakenPolicyUpdates, and that object returns what
 * it holds on destruction unless delivered() emptied it first.
 */
#include "features/new_policies.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace zanthagent::features {

std::shared_ptr<NewPolicies> NewPolicies::create(bool push_enablements) {
    return std::shared_ptr<NewPolicies>(new NewPolicies(push_enablements));
}

bool NewPolicies::push(policies::AppliedPolicies update) {
    if (!enabled_) return false;
    std::lock_guard lock(mu_);
    // Given-back updates do not use up capacity: with 3 given back and 4 queued since, 7 - 3 = 4
    // is below 5 and one more fits.
    if (entries_.size() - given_back_ >= kCapacity) return false;
    entries_.push_back({next_sequence_++, std::move(update)});
    return true;
}

TakenPolicyUpdates NewPolicies::take_all() {
    std::vector<Entry> taken;
    {
        std::lock_guard lock(mu_);
        taken.swap(entries_);
        given_back_ = 0;
    }
    if (taken.empty()) return {};
    // shared_from_this needs an owning shared_ptr, which create provides; the batch then keeps the
    // queue alive while it holds updates.
    return TakenPolicyUpdates(shared_from_this(), std::move(taken));
}

std::size_t NewPolicies::waiting() const {
    std::lock_guard lock(mu_);
    return entries_.size();
}

void NewPolicies::give_back(std::vector<Entry> entries) noexcept {
    // Given-back updates are older than anything queued since, unless two polls failed at once;
    // ordering by sequence keeps the original order in every case.
    try {
        std::lock_guard lock(mu_);
        given_back_ += entries.size();
        entries_.insert(entries_.end(), std::make_move_iterator(entries.begin()),
                        std::make_move_iterator(entries.end()));
        std::stable_sort(entries_.begin(), entries_.end(),
                         [](const Entry& a, const Entry& b) { return a.sequence < b.sequence; });
    } catch (...) {
        // Out of memory while putting them back: they are lost, as they would have been anyway.
    }
}

TakenPolicyUpdates& TakenPolicyUpdates::operator=(TakenPolicyUpdates&& other) noexcept {
    if (this != &other) {
        // The batch held so far goes back first, or the assignment would lose it.
        give_back();
        owner_ = std::move(other.owner_);
        entries_ = std::move(other.entries_);
        other.entries_.clear();
    }
    return *this;
}

TakenPolicyUpdates::~TakenPolicyUpdates() { give_back(); }

void TakenPolicyUpdates::give_back() noexcept {
    // A default-constructed batch has no owner to return to.
    if (owner_ != nullptr && !entries_.empty()) owner_->give_back(std::move(entries_));
    entries_.clear();
}

std::vector<policies::PolicyUpdateResult> TakenPolicyUpdates::results() const {
    std::vector<policies::PolicyUpdateResult> results;
    results.reserve(entries_.size());
    for (const auto& entry : entries_) results.emplace_back(entry.update);
    return results;
}

}  // namespace zanthagent::features
