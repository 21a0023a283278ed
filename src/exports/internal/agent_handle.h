// The agent handle: the address of an 8-byte heap cell that holds the agent object's address.
//
// Export calls enter the agent through the handle and leave it when they are done. free_agent
// empties the cell first, which marks the agent closing (a call that comes later finds no agent),
// wakes the calls waiting inside, and frees the agent only once none is inside. The cell itself is
// never freed, so a call made with the handle of a freed agent reads an empty cell, not freed
// memory.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "agent/agent.h"

namespace zanthagent::exports::internal {

// The handle as the exports receive it: a pointer-sized value (a JSON integer in the create-agent
// answer, a Java long through JNI).
using AgentHandle = const void*;

inline AgentHandle handle_from_integer(std::int64_t value) {
    return reinterpret_cast<AgentHandle>(static_cast<std::intptr_t>(value));
}

struct HandleCell;

// An export call inside the agent, from enter_agent until it goes out of scope; empty when the
// handle holds no agent (null, empty, or its agent being freed).
class EnteredAgent {
public:
    EnteredAgent() = default;
    EnteredAgent(const EnteredAgent&) = delete;
    EnteredAgent& operator=(const EnteredAgent&) = delete;
    ~EnteredAgent();

    agent::Agent* operator->() const { return agent_; }
    agent::Agent& operator*() const { return *agent_; }
    bool operator==(std::nullptr_t) const { return agent_ == nullptr; }

    // Waits up to `pause`, or less once free_agent has begun on the agent; true when it has.
    bool wait_unless_closing(std::chrono::milliseconds pause) const;

private:
    friend EnteredAgent enter_agent(AgentHandle handle) noexcept;
    EnteredAgent(HandleCell* cell, agent::Agent* agent) : cell_(cell), agent_(agent) {}

    HandleCell* cell_ = nullptr;
    agent::Agent* agent_ = nullptr;
};

// A new cell holding the agent; the agent belongs to the cell until close_handle.
AgentHandle make_handle(std::unique_ptr<agent::Agent> agent);

// Enters the agent behind the handle: two atomic steps on the cell, no lock.
EnteredAgent enter_agent(AgentHandle handle) noexcept;

// free_agent's part: empties the cell, so calls entering from now on find no agent; wakes the
// calls waiting inside; waits until no call is inside; hands back the agent. Null when the handle
// is null or its cell was already empty (a host's own cell, or a second free_agent).
std::unique_ptr<agent::Agent> close_handle(AgentHandle handle) noexcept;

}  // namespace zanthagent::exports::internal
