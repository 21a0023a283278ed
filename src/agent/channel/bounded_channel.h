// A bounded multi-producer, multi-consumer queue with sending and receiving ends.
//
// Host threads offer into it and must never wait: `try_send` either takes the item, reports the
// queue full, or reports that no receiver is left. The background thread drains it with
// `try_recv`. The queue closes for senders when every receiver is gone and for receivers (once
// empty) when every sender is gone. The internal lock is held only to move one item.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace zanthagent::agent::channel {

enum class SendStatus { Ok, Full, Closed };
enum class RecvStatus { Item, Empty, Closed };

namespace detail {
template <class T>
struct State {
    explicit State(std::size_t cap) : capacity(cap) {}
    std::mutex mutex;
    std::deque<T> items;
    const std::size_t capacity;
    std::size_t senders = 0;
    std::size_t receivers = 0;
};
}  // namespace detail

template <class T>
class Sender;
template <class T>
class Receiver;
template <class T>
std::pair<Sender<T>, Receiver<T>> bounded(std::size_t capacity);

template <class T>
class Sender {
public:
    Sender() = default;
    Sender(const Sender& other) : state_(other.state_) { attach(); }
    Sender(Sender&& other) noexcept = default;
    Sender& operator=(const Sender& other) {
        if (this != &other) {
            detach();
            state_ = other.state_;
            attach();
        }
        return *this;
    }
    Sender& operator=(Sender&& other) noexcept {
        if (this != &other) {
            detach();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ~Sender() { detach(); }

    // Offers without waiting. The item is consumed only when the status is Ok; otherwise it is
    // left with the caller.
    SendStatus try_send(T& item) {
        if (!state_) return SendStatus::Closed;
        std::lock_guard lock(state_->mutex);
        if (state_->receivers == 0) return SendStatus::Closed;
        if (state_->items.size() >= state_->capacity) return SendStatus::Full;
        state_->items.push_back(std::move(item));
        return SendStatus::Ok;
    }
    SendStatus try_send(T&& item) { return try_send(item); }

    // Whether no receiver is left.
    bool is_closed() const {
        if (!state_) return true;
        std::lock_guard lock(state_->mutex);
        return state_->receivers == 0;
    }
    std::size_t capacity() const { return state_ ? state_->capacity : 0; }

private:
    friend std::pair<Sender<T>, Receiver<T>> bounded<T>(std::size_t);
    explicit Sender(std::shared_ptr<detail::State<T>> state) : state_(std::move(state)) { attach(); }
    void attach() {
        if (!state_) return;
        std::lock_guard lock(state_->mutex);
        ++state_->senders;
    }
    void detach() {
        if (!state_) return;
        std::lock_guard lock(state_->mutex);
        --state_->senders;
    }
    std::shared_ptr<detail::State<T>> state_;
};

template <class T>
class Receiver {
public:
    Receiver() = default;
    Receiver(const Receiver& other) : state_(other.state_) { attach(); }
    Receiver(Receiver&& other) noexcept = default;
    Receiver& operator=(const Receiver& other) {
        if (this != &other) {
            detach();
            state_ = other.state_;
            attach();
        }
        return *this;
    }
    Receiver& operator=(Receiver&& other) noexcept {
        if (this != &other) {
            detach();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ~Receiver() { detach(); }

    // Takes the oldest item, without waiting. Closed only once the queue is empty and no sender
    // is left.
    RecvStatus try_recv(T& out) {
        if (!state_) return RecvStatus::Closed;
        std::lock_guard lock(state_->mutex);
        if (state_->items.empty()) return state_->senders == 0 ? RecvStatus::Closed : RecvStatus::Empty;
        out = std::move(state_->items.front());
        state_->items.pop_front();
        return RecvStatus::Item;
    }
    std::optional<T> try_recv() {
        T item{};
        if (try_recv(item) == RecvStatus::Item) return std::optional<T>(std::move(item));
        return std::nullopt;
    }

    std::size_t size() const {
        if (!state_) return 0;
        std::lock_guard lock(state_->mutex);
        return state_->items.size();
    }
    // Whether every sender is gone (items may still wait).
    bool senders_gone() const {
        if (!state_) return true;
        std::lock_guard lock(state_->mutex);
        return state_->senders == 0;
    }
    // Lets go of this end at once; with no receiver left, senders see the queue closed and the
    // waiting items are released.
    void close() {
        detach();
        state_.reset();
    }

private:
    friend std::pair<Sender<T>, Receiver<T>> bounded<T>(std::size_t);
    explicit Receiver(std::shared_ptr<detail::State<T>> state) : state_(std::move(state)) { attach(); }
    void attach() {
        if (!state_) return;
        std::lock_guard lock(state_->mutex);
        ++state_->receivers;
    }
    void detach() {
        if (!state_) return;
        std::deque<T> released;
        {
            std::lock_guard lock(state_->mutex);
            if (--state_->receivers == 0) released.swap(state_->items);
        }
        // Items are destroyed outside the lock: their destructors may take other locks.
    }
    std::shared_ptr<detail::State<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> bounded(std::size_t capacity) {
    auto state = std::make_shared<detail::State<T>>(capacity);
    return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace zanthagent::agent::channel
