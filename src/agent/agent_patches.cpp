// The agent's virtual-patch operations: the full check and the quick checks.
#include "agent/agent.h"

namespace zanthagent::agent {

Agent::BlockStatus Agent::patches_full_check(const exports::ffi::PatchesRequestFfi&) { return {}; }

Agent::BlockStatus Agent::patches_full_check(const exports::jni::RequestResponseJni&) { return {}; }

Agent::BlockStatus Agent::patches_quick_check(const std::optional<std::string>&, const std::optional<std::string>&,
                                              const std::optional<std::string>&) {
    return {};
}

Agent::BlockStatus Agent::suspicious_quick_check(features::patches::patches_feature::SuspiciousQuickCheckRequest) {
    return {};
}

}  // namespace zanthagent::agent
