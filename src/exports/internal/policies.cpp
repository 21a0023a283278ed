// update_policies, poll_new_policies and request_policies.
#include <chrono>

#include "exports/internal/bodies.h"
#include "policies/policies_data_untyped.h"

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
std::optional<PollPoliciesRsp> answer_poll(agent::PolledPolicies& polled, features::TakenPolicyUpdates& taken) {
    taken = std::move(polled.taken);
    PollPoliciesRsp rsp;
    if (auto* errors = std::get_if<std::vector<std::string>>(&polled.result)) {
        rsp.errors = std::move(*errors);
        return rsp;
    }
    auto* updates = std::get_if<agent::PolicyUpdates>(&polled.result);
    if (updates == nullptr) return std::nullopt;
    rsp.new_policies_and_enablements = std::move(updates->updates);
    if (!updates->errors.empty()) rsp.errors = std::move(updates->errors);
    return rsp;
}

// One poll, or (`wait`) polls every 100 ms until there is something to answer; an agent being
// freed has nothing more to answer.
PollPoliciesRsp poll(AgentHandle handle, bool wait, features::TakenPolicyUpdates& taken) {
    EnteredAgent agent = enter_agent(handle);
    if (agent == nullptr) return poll_without_agent();
    // An agent that keeps no updates would never have one to answer: it answers "{}" at once
    // instead of blocking its caller for ever.
    if (wait && !agent->keeps_policy_updates()) return {};
    for (;;) {
        auto polled = agent->poll_new_policies();
        if (auto rsp = answer_poll(polled, taken)) return std::move(*rsp);
        if (!wait || agent.wait_unless_closing(std::chrono::milliseconds(100))) return {};
    }
}

PollAnswer poll_contained(AgentHandle handle, bool wait) noexcept {
    PollAnswer answer;
    answer.outcome = contain_outcome([&] { return encode(poll(handle, wait, answer.taken)); });
    return answer;
}

}  // namespace

UpdatePoliciesRsp update_policies(AgentHandle handle, Input policies) {
    EnteredAgent agent = enter_agent(handle);
    if (agent == nullptr) return update_failed(no_agent_error());
    auto set = read_document<policies::PoliciesDataUntyped>(policies, {"policy_bytes", "PoliciesDataUntyped"});
    if (!set) return update_failed(std::move(set).error());
    agent->update_policies(std::move(set).value());
    UpdatePoliciesRsp rsp;
    rsp.enablements = agent->enablement_hints();
    return rsp;
}

PollAnswer poll_new_policies(AgentHandle handle) noexcept { return poll_contained(handle, false); }

PollAnswer request_policies(AgentHandle handle) noexcept { return poll_contained(handle, true); }

std::int32_t deliver_poll(PollAnswer answer, std::uint8_t* buf, std::uint64_t capacity) noexcept {
    const std::int32_t result = copy_out(answer.outcome, buf, capacity);
    if (result >= 0) answer.delivered();
    return result;
}

}  // namespace zanthagent::exports::internal
