#include "cmdparsers/peg/node_buffer.h"

#include <cstdlib>
#include <new>

namespace zanthagent::cmdparsers::peg {
namespace {

// The room a thread keeps for its next run. Plain data, usable until the thread ends: a buffer
// released after the thread's objects were destroyed (a tree destroyed late at exit) is freed.
struct KeptRoom {
    Node* data;
    std::uint32_t capacity;
    bool closed;
};
thread_local KeptRoom thread_room{nullptr, 0, false};

// Frees the kept room when the thread ends.
struct KeptRoomOwner {
    KeptRoomOwner() = default;
    KeptRoomOwner(const KeptRoomOwner&) = delete;
    KeptRoomOwner& operator=(const KeptRoomOwner&) = delete;
    ~KeptRoomOwner() {
        std::free(thread_room.data);
        thread_room = {nullptr, 0, true};
    }
};

KeptRoom& kept_room() {
    [[maybe_unused]] thread_local KeptRoomOwner owner;
    return thread_room;
}

}  // namespace

NodeBuffer::NodeBuffer(std::uint32_t capacity) {
    auto& kept = kept_room();
    if (kept.data != nullptr && kept.capacity >= capacity) {
        data_ = std::exchange(kept.data, nullptr);
        capacity_ = std::exchange(kept.capacity, 0);
        return;
    }
    data_ = static_cast<Node*>(std::malloc(sizeof(Node) * capacity));
    if (data_ == nullptr) throw std::bad_alloc();
    capacity_ = capacity;
}

void NodeBuffer::grow() {
    if (capacity_ >= (1U << 30)) throw std::bad_alloc();
    const std::uint32_t wanted = capacity_ == 0 ? 64 : capacity_ * 2;
    // Nodes are plain values: reallocation keeps them, and a large room is moved, not copied.
    auto* data = static_cast<Node*>(std::realloc(data_, sizeof(Node) * wanted));
    if (data == nullptr) throw std::bad_alloc();
    data_ = data;
    capacity_ = wanted;
}

void NodeBuffer::release() noexcept {
    if (data_ == nullptr) return;
    auto& kept = kept_room();
    if (!kept.closed && capacity_ <= kKeptNodes && capacity_ > kept.capacity) {
        std::free(kept.data);
        kept.data = data_;
        kept.capacity = capacity_;
    } else {
        std::free(data_);
    }
    data_ = nullptr;
    capacity_ = 0;
    size_ = 0;
}

}  // namespace zanthagent::cmdparsers::peg
