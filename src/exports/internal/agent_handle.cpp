#include "exports/internal/agent_handle.h"

#include <cstdlib>
#include <new>

namespace zanthagent::exports::internal {

namespace {
using Cell = agent::Agent*;
static_assert(sizeof(Cell) == 8, "the handle cell holds one 8-byte address");
}  // namespace

// Cells come from malloc, so a cell a host made itself (all zero) is released the same way.
AgentHandle make_handle(std::unique_ptr<agent::Agent> agent) {
    void* memory = std::calloc(1, sizeof(Cell));
    if (memory == nullptr) throw std::bad_alloc();
    *static_cast<Cell*>(memory) = agent.release();
    return memory;
}

agent::Agent* agent_at(AgentHandle handle) noexcept {
    if (handle == nullptr) return nullptr;
    return *static_cast<const Cell*>(handle);
}

std::unique_ptr<agent::Agent> release_handle(AgentHandle handle) noexcept {
    std::unique_ptr<agent::Agent> agent(agent_at(handle));
    std::free(const_cast<void*>(handle));
    return agent;
}

}  // namespace zanthagent::exports::internal
