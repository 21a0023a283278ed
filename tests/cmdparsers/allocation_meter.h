// The heap bytes a test program holds, and the most it held since the last reset. Include it from
// one source file of a test program only: it replaces the global operator new and delete, so every
// allocation of the program is counted.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace zanthagent::testing::allocation_meter {

inline std::atomic<std::size_t> g_live{0};
inline std::atomic<std::size_t> g_peak{0};

// The most bytes held at once since now.
inline void reset_peak() { g_peak.store(g_live.load()); }
inline std::size_t peak() { return g_peak.load(); }
inline std::size_t live() { return g_live.load(); }

// Each block carries its size in front of it.
inline constexpr std::size_t kHeader = alignof(std::max_align_t);

inline void* allocate(std::size_t size) {
    auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (block == nullptr) throw std::bad_alloc();
    *reinterpret_cast<std::size_t*>(block) = size;
    const auto live = g_live.fetch_add(size) + size;
    auto peak = g_peak.load();
    while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
    }
    return block + kHeader;
}

inline void release(void* p) {
    if (p == nullptr) return;
    auto* block = static_cast<unsigned char*>(p) - kHeader;
    g_live.fetch_sub(*reinterpret_cast<std::size_t*>(block));
    std::free(block);
}

}  // namespace zanthagent::testing::allocation_meter

// GCC flags the inlined standard allocators against these definitions.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) { return zanthagent::testing::allocation_meter::allocate(size); }
void* operator new[](std::size_t size) { return zanthagent::testing::allocation_meter::allocate(size); }
void operator delete(void* p) noexcept { zanthagent::testing::allocation_meter::release(p); }
void operator delete[](void* p) noexcept { zanthagent::testing::allocation_meter::release(p); }
void operator delete(void* p, std::size_t) noexcept { zanthagent::testing::allocation_meter::release(p); }
void operator delete[](void* p, std::size_t) noexcept { zanthagent::testing::allocation_meter::release(p); }
#pragma GCC diagnostic pop
