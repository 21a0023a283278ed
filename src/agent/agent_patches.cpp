// The agent's virtual-patch operations: the full check and the quick checks on the feature set's
// current rules; a blocked full or suspicious check sends its patches event.
#include "agent/agent.h"

#include <utility>

#include "features/features.h"
#include "features/patches/patches.h"
#include "regex/match_budget.h"

namespace zanthagent::agent {

namespace {

std::optional<std::string_view> view(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return std::string_view(*text);
}

// One check with its own budget of pattern queries; a check that spent it is warned about.
template <class Request>
Agent::BlockStatus full_check(const features::Features& features, const eventsender::EventSender& sender,
                              const logging::ThrottledLine& ran_out, const Request& request) {
    const auto patches = features.patches();
    regex::MatchBudget budget;
    Agent::BlockStatus status = patches->full_check(request, &budget);
    if (budget.ran_out()) ran_out.note();
    if (status.details) sender.send(features::patches::patches_feature::blocked_event(*status.details, request));
    return status;
}

}  // namespace

Agent::BlockStatus Agent::patches_full_check(const exports::ffi::PatchesRequestFfi& request) {
    return full_check(*features_, *event_sender_, *patches_ran_out_, request);
}

Agent::BlockStatus Agent::patches_full_check(const exports::jni::RequestResponseJni& request) {
    return full_check(*features_, *event_sender_, *patches_ran_out_, request);
}

Agent::BlockStatus Agent::patches_quick_check(const std::optional<std::string>& remote_address,
                                              const std::optional<std::string>& method,
                                              const std::optional<std::string>& path) {
    return features_->patches()->quick_check(view(remote_address), view(method), view(path));
}

Agent::BlockStatus Agent::suspicious_quick_check(features::patches::patches_feature::SuspiciousQuickCheckRequest request) {
    auto [status, event] = features_->patches()->suspicious_quick_check(std::move(request));
    if (event) event_sender_->send(std::move(event));
    return status;
}

}  // namespace zanthagent::agent
