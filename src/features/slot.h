// One swappable feature state: an immutable state behind an atomically replaceable counted
// pointer. Readers take a snapshot that stays valid for as long as they hold it; a writer builds
// a complete new state and publishes it as a whole. An empty slot (null) means "no state".
#pragma once

#include <atomic>
#include <memory>
#include <utility>

namespace zanthagent::features {

template <class T>
class Slot {
public:
    using Snapshot = std::shared_ptr<const T>;

    explicit Slot(Snapshot initial = nullptr) noexcept : state_(std::move(initial)) {}
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

    // The state current at this instant (null for an empty slot); never blocks on a writer for
    // longer than the pointer exchange itself.
    Snapshot load() const noexcept { return state_.load(std::memory_order_acquire); }

    // Publishes `next`; the previous state lives on in the snapshots still held.
    void store(Snapshot next) noexcept { state_.store(std::move(next), std::memory_order_release); }

private:
    std::atomic<std::shared_ptr<const T>> state_;
};

// A new immutable state for a slot.
template <class T, class... Args>
std::shared_ptr<const T> make_state(Args&&... args) {
    return std::make_shared<const T>(std::forward<Args>(args)...);
}

}  // namespace zanthagent::features
