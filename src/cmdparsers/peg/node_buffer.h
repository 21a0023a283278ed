// Room for the nodes of one run and of the tree it hands over. The room grows by reallocation,
// without filling the new part, so a long text's nodes are neither copied nor cleared as it grows.
// Each thread keeps one small room (up to kKeptNodes) that the next run takes, so runs over
// ordinary lines allocate none; larger rooms go back to the allocator.
#pragma once

#include <cstdint>
#include <utility>

namespace zanthagent::cmdparsers::peg {

// One node of a parse tree, stored in pre-order: the children of the node at index i are found
// from i + 1 on, each child's `next` leading to its following sibling, up to the parent's `next`.
struct Node {
    std::uint16_t rule;
    std::uint32_t begin;  // byte offsets, end exclusive
    std::uint32_t end;
    std::uint32_t next;   // index just past this node's subtree
};

class NodeBuffer {
public:
    // The most nodes a thread keeps room for between runs: 64 KiB.
    static constexpr std::uint32_t kKeptNodes = 4096;

    NodeBuffer() = default;
    // Room for at least `capacity` nodes: the thread's kept room when it is large enough.
    explicit NodeBuffer(std::uint32_t capacity);
    ~NodeBuffer() { release(); }
    NodeBuffer(NodeBuffer&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)),
          capacity_(std::exchange(other.capacity_, 0)),
          size_(std::exchange(other.size_, 0)) {}
    NodeBuffer& operator=(NodeBuffer&& other) noexcept {
        if (this != &other) {
            release();
            data_ = std::exchange(other.data_, nullptr);
            capacity_ = std::exchange(other.capacity_, 0);
            size_ = std::exchange(other.size_, 0);
        }
        return *this;
    }
    NodeBuffer(const NodeBuffer&) = delete;
    NodeBuffer& operator=(const NodeBuffer&) = delete;

    Node& operator[](std::uint32_t i) { return data_[i]; }
    const Node& operator[](std::uint32_t i) const { return data_[i]; }
    std::uint32_t capacity() const { return capacity_; }
    // The nodes in use, as the owner of the buffer sets it.
    std::uint32_t size() const { return size_; }
    void set_size(std::uint32_t n) { size_ = n; }
    // Twice the room, the nodes kept. Throws std::bad_alloc when no memory is left.
    [[gnu::noinline]] void grow();

private:
    void release() noexcept;

    Node* data_ = nullptr;
    std::uint32_t capacity_ = 0;
    std::uint32_t size_ = 0;
};

}  // namespace zanthagent::cmdparsers::peg
