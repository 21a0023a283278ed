// update_policies, poll_new_policies and request_policies.
#include <chrono>
#include <thread>

#include "agent/stand_ins.h"
#include "exports/internal/bodies.h"

namespace zanthagent::exports::internal {

namespace {

UpdatePoliciesRsp update_failed(std::string error) {
    UpdatePoliciesRsp rsp;
    rsp.errors = std::vector<std::string>{std::move(error)};
    return rsp;
}

// The no-agent answer of the polls: "Failed to get agent " and the reason in double quotes.
PollPoliciesRsp poll_without_agent() {
    std::string text = "Failed to get agent ";
    json::append_debug_quoted(text, kAgentPointerWasNull);
    PollPoliciesRsp rsp;
    rsp.errors = std::vector<std::string>{std::move(text)};
    return rsp;
}

// The answer for one poll result; none when nothing was waiting.
std::optional<PollPoliciesRsp> answer_poll(agent::PolledPolicies polled) {
    PollPoliciesRsp rsp;
    if (auto* errors = std::get_if<std::vector<std::string>>(&polled)) {
        rsp.errors = std::move(*errors);
        return rsp;
    }
    auto* updates = std::get_if<agent::PolicyUpdates>(&polled);
    if (updates == nullptr) return std::nullopt;
    rsp.new_policies_and_enablements = std::move(updates->updates);
    if (!updates->errors.empty()) rsp.errors = std::move(updates->errors);
    return rsp;
}

}  // namespace

UpdatePoliciesRsp update_policies(AgentHandle handle, Input policies) {
    agent::Agent* agent = agent_at(handle);
    if (agent == nullptr) return update_failed(no_agent_error());
    auto set = read_document<agent::PolicySet>(policies, {"policy_bytes", "PoliciesDataUntyped"});
    if (!set) return update_failed(std::move(set).error());
    agent->update_policies(std::move(set).value());
    UpdatePoliciesRsp rsp;
    rsp.enablements = agent->enablement_hints();
    return rsp;
}

PollPoliciesRsp poll_new_policies(AgentHandle handle) {
    agent::Agent* agent = agent_at(handle);
    if (agent == nullptr) return poll_without_agent();
    auto rsp = answer_poll(agent->poll_new_policies());
    return rsp ? std::move(*rsp) : PollPoliciesRsp{};
}

PollPoliciesRsp request_policies(AgentHandle handle) {
    agent::Agent* agent = agent_at(handle);
    if (agent == nullptr) return poll_without_agent();
    // An agent that keeps no updates would never have one to answer: it answers "{}" at once
    // instead of blocking its caller for ever.
    if (!agent->keeps_policy_updates()) return {};
    for (;;) {
        if (auto rsp = answer_poll(agent->poll_new_policies())) return std::move(*rsp);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

}  // namespace zanthagent::exports::internal
