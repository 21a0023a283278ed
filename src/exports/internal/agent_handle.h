// The agent handle: the address of an 8-byte heap cell that holds the agent object's address.
#pragma once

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

// A new cell holding the agent; the agent belongs to the cell until release_handle.
AgentHandle make_handle(std::unique_ptr<agent::Agent> agent);

// The agent behind a handle; null when the handle is null or its cell holds no address.
agent::Agent* agent_at(AgentHandle handle) noexcept;

// Releases the cell and hands back the agent it held (null for an empty cell).
std::unique_ptr<agent::Agent> release_handle(AgentHandle handle) noexcept;

}  // namespace zanthagent::exports::internal
