// Counts every allocation of the process, so that a benchmark can report its own per iteration.
// Include it from one source file of a benchmark program only: it replaces the global operator new.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace zanthagent::bench {
inline std::atomic<std::uint64_t> g_allocations{0};

inline std::uint64_t allocations() { return g_allocations.load(std::memory_order_relaxed); }
}  // namespace zanthagent::bench

// Every allocation goes through malloc and every release through free; GCC still flags the inlined
// standard allocators against these definitions.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    zanthagent::bench::g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
