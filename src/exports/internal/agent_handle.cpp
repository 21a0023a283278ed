#include "exports/internal/agent_handle.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <type_traits>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace zanthagent::exports::internal {

// The 8-byte cell the handle points at comes first; what follows is the library's own, read only
// once the cell was seen holding an agent (a host may hand in an empty 8-byte cell of its own).
struct HandleCell {
    std::atomic<agent::Agent*> agent{nullptr};
    // Export calls inside the agent.
    std::atomic<std::uint32_t> inside{0};
    // Calls waiting inside are woken through these when the cell is emptied; requests never wait.
    std::mutex closing_mutex;
    std::condition_variable closing;
    // Emptied cells stay linked here: kept for late calls, and never reported as leaked.
    HandleCell* next_closed = nullptr;
};

namespace {

static_assert(sizeof(std::atomic<agent::Agent*>) == 8, "the handle cell holds one 8-byte address");
static_assert(std::is_standard_layout_v<HandleCell> && offsetof(HandleCell, agent) == 0,
              "the handle is the address of the cell");

std::atomic<HandleCell*> g_closed_cells{nullptr};

const std::atomic<agent::Agent*>& cell_at(AgentHandle handle) {
    return *static_cast<const std::atomic<agent::Agent*>*>(handle);
}

// Only for a handle whose cell held an agent: cells of the library's own making.
HandleCell& own_cell(AgentHandle handle) { return *static_cast<HandleCell*>(const_cast<void*>(handle)); }

void leave(HandleCell& cell) noexcept {
    // The last call out of an agent being freed lets free_agent go on.
    if (cell.inside.fetch_sub(1) == 1 && cell.agent.load() == nullptr) cell.inside.notify_all();
}

}  // namespace

EnteredAgent::~EnteredAgent() {
    if (cell_ != nullptr) leave(*cell_);
}

bool EnteredAgent::wait_unless_closing(std::chrono::milliseconds pause) const {
    std::unique_lock lock(cell_->closing_mutex);
    return cell_->closing.wait_for(lock, pause, [this] { return cell_->agent.load() == nullptr; });
}

AgentHandle make_handle(std::unique_ptr<agent::Agent> agent) {
    auto* cell = new HandleCell;
    cell->agent.store(agent.release());
    return cell;
}

EnteredAgent enter_agent(AgentHandle handle) noexcept {
    if (handle == nullptr || cell_at(handle).load(std::memory_order_relaxed) == nullptr) return {};
    HandleCell& cell = own_cell(handle);
    // Counted in before the cell is read again: free_agent empties the cell before it counts, so
    // either it sees this call inside, or this call sees the cell empty.
    cell.inside.fetch_add(1);
    agent::Agent* agent = cell.agent.load();
    if (agent == nullptr) {
        leave(cell);
        return {};
    }
    return EnteredAgent(&cell, agent);
}

std::unique_ptr<agent::Agent> close_handle(AgentHandle handle) noexcept {
    if (handle == nullptr || cell_at(handle).load(std::memory_order_relaxed) == nullptr) return nullptr;
    HandleCell& cell = own_cell(handle);
    std::unique_ptr<agent::Agent> agent(cell.agent.exchange(nullptr));
    if (!agent) return nullptr;
#if defined(__SANITIZE_ADDRESS__)
    // The list lives in this library's data: a host that unloads the library drops the only
    // reference to the cells it keeps on purpose.
    __lsan_ignore_object(&cell);
#endif
    cell.next_closed = g_closed_cells.load();
    while (!g_closed_cells.compare_exchange_weak(cell.next_closed, &cell)) {
    }
    {
        // A waiting call tests the cell under this lock: it is either woken below or sees it empty.
        std::lock_guard lock(cell.closing_mutex);
    }
    cell.closing.notify_all();
    for (std::uint32_t n = cell.inside.load(); n != 0; n = cell.inside.load()) cell.inside.wait(n);
    return agent;
}

}  // namespace zanthagent::exports::internal
