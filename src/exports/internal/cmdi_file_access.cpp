// The command-execution and file-open exports.
#include "exports/internal/bodies.h"

namespace zanthagent::exports::internal {

namespace {
// Both command bodies use these names, so a null document gives "Pointer cmd_info_json was null"
// from either of them.
constexpr DocumentNames kCommandNames{"cmd_info_json", "cmdi::CommandExeInfo"};
}  // namespace

// The agent is checked before the document, so when both are missing the error names the agent.
// Each early return pairs an error with blocked = false, so a caller that looks only at the
// verdict lets the command run.
ffi::CommandInjectionApplyResponseFFI cmdi_apply(AgentHandle handle, Input command) {
    EnteredAgent agent = enter_agent(handle);
    if (agent == nullptr) return {false, no_agent_error()};
    auto info = read_document<features::cmdi::CommandExeInfo>(command, kCommandNames);
    if (!info) return {false, std::move(info).error()};
    auto results = agent->cmdi_inspect(*info);
    // Reported in every case: results without a match send nothing.
    std::optional<std::string> report_error = agent->report_cmdi_events(*info, results);
    // A failed report does not alter the verdict: the answer can say blocked and carry an error at
    // once.
    return {results.blocked, std::move(report_error)};
}

// Hands back the whole inspection result instead of a single verdict and, unlike cmdi_apply, does
// not call report_cmdi_events.
CommandInjectionApplyResponse get_command_injection_with_path_matches(AgentHandle handle, Input command) {
    CommandInjectionApplyResponse rsp;
    EnteredAgent agent = enter_agent(handle);
    if (agent == nullptr) {
        rsp.error = no_agent_error();
        return rsp;
    }
    auto info = read_document<features::cmdi::CommandExeInfo>(command, kCommandNames);
    if (!info) {
        rsp.error = std::move(info).error();
        return rsp;
    }
    // The Java agent reports programs it starts itself: never parsed as shell syntax.
    info->non_shell_exec = true;
    rsp.apply_response = agent->cmdi_inspect(*info);
    return rsp;
}

// The answer's fields run error first, verdict second, the reverse of cmdi_apply. Failures carry
// false as the verdict.
FileAccessApplyResponse file_access_apply(AgentHandle handle, Input file_access) {
    EnteredAgent agent = enter_agent(handle);
    if (agent == nullptr) return {no_agent_error(), false};
    auto request =
        read_document<features::file_access::FileAccessRequest>(file_access, {"file_access_info_json", "FileAccessRequest"});
    if (!request) return {std::move(request).error(), false};
    return {std::nullopt, agent->file_access_apply(std::move(request).value())};
}

}  // namespace zanthagent::exports::internal
