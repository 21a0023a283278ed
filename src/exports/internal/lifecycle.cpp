// create_agent, free_agent and flush_events.
#include <utility>

#include "exports/internal/bodies.h"
#include "exports/internal/config_resolution.h"

namespace zanthagent::exports::internal {

namespace {

constexpr std::string_view kTarget = "zanthagent::exports::internal";

// Answers without an agent pointer or a configuration. agent_enabled is passed in because a
// failure does not imply that the agent is switched off.
CreateAgentRsp failed(bool agent_enabled, std::string error) {
    CreateAgentRsp rsp;
    rsp.agent_enabled = agent_enabled;
    rsp.error = std::move(error);
    return rsp;
}

CreateAgentRsp create_from(ResolvedConfig resolved) {
    // A configuration that is present but switched off is still sent back, so the caller can see
    // it. The ConfigDisabled case in create_agent has none to send.
    if (!resolved.config.enabled) {
        CreateAgentRsp rsp;
        rsp.agent_enabled = false;
        rsp.config = agent::to_json_value(resolved.config);
        return rsp;
    }
    resolved.logger->log(agent::logging::Level::Info, kTarget, "Agent is enabled, initializing...");
    auto agent = agent::Agent::new_internal(resolved.config, resolved.logger);
    if (!agent) {
        std::string error = "Failed to initialize the agent: " + agent.error();
        resolved.logger->log(agent::logging::Level::Error, kTarget, error);
        return failed(true, std::move(error));
    }
    CreateAgentRsp rsp;
    rsp.config = agent::to_json_value(resolved.config);
    // The handle leaves as a plain integer, and the agent lives on until that integer comes back
    // through free_agent.
    rsp.agent_ptr = reinterpret_cast<std::intptr_t>(make_handle(std::move(agent).value()));
    return rsp;
}

}  // namespace

CreateAgentRsp create_agent(Input request) {
    if (request.is_null()) return failed(true, "create agent request was null");
    auto req = json::from_slice<CreateAgentReq>(request.text());
    if (!req) return failed(true, "Failed to deserialize the create agent request: " + req.error().to_string());

    auto resolution = resolve_config(*req, request.text());
    if (auto* error = std::get_if<config::error::AgentConfigError>(&resolution)) {
        // Here the enabled flag comes from the error itself. The two failures above report true,
        // as no configuration has been resolved by then.
        return failed(error->enabled, "Failed to build a valid agent configuration: " + error->to_string());
    }
    if (std::holds_alternative<ConfigDisabled>(resolution)) {
        CreateAgentRsp rsp;
        rsp.agent_enabled = false;
        return rsp;
    }
    return create_from(std::get<ResolvedConfig>(std::move(resolution)));
}

// Returns the handle beside the encoded answer, so the agent can still be released when the answer
// does not reach the host.
CreatedAgent create_agent_contained(Input request) noexcept {
    std::optional<std::int64_t> handle;
    Outcome outcome = contain_outcome([&] {
        CreateAgentRsp rsp = create_agent(request);
        // Must come before encode: if encoding throws, the outcome is a fault, yet the handle is
        // already saved and discard_created_agent can free the agent.
        handle = rsp.agent_ptr;
        return encode(rsp);
    });
    return {std::move(outcome), handle};
}

void discard_created_agent(const CreatedAgent& created) noexcept {
    // Does nothing when no agent was made. The result of free_agent is dropped, as there is no
    // answer left to carry it.
    if (created.handle) (void)free_agent(handle_from_integer(*created.handle));
}

// Gives 1 for a null handle, 0 when close_handle yields no agent or the shutdown went well, and 2
// when stopping or joining reports a problem or throws. The agent is destroyed on return in each
// case where close_handle yielded one, including 2.
std::int32_t free_agent(AgentHandle handle) noexcept {
    if (handle == nullptr) return 1;
    // From here no call is inside the agent and none can enter it.
    std::unique_ptr<agent::Agent> agent = close_handle(handle);
    if (!agent) return 0;
    // Stopping and joining are kept from crossing into the host; a fault there counts as a
    // background side that could not be stopped cleanly.
    try {
        // Stop comes before join, and a problem reported by stop returns 2 at once without
        // joining.
        if (agent->stop()) return 2;
        return agent->join() ? 2 : 0;
    } catch (...) {
        return 2;
    }
}

MaybeErrorRsp flush_events(AgentHandle handle) {
    EnteredAgent agent = enter_agent(handle);
    if (agent == nullptr) return {no_agent_error()};
    if (!agent->flush()) return {"Failed to flush events"};
    return {};
}

}  // namespace zanthagent::exports::internal
