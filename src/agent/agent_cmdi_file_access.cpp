// The agent's command-execution and file-access operations.
#include "agent/agent.h"
#include "features/features.h"
#include "reporters/command_injection_reporter.h"

namespace zanthagent::agent {

// Only judges and sends nothing. To report a match, the caller hands the same info and these
// results to report_cmdi_events.
features::cmdi::CommandInjectionApplyResults Agent::cmdi_inspect(const features::cmdi::CommandExeInfo& info) {
    const auto inspector = features_->cmdi_inspector();
    return inspector ? inspector->apply(info) : features::cmdi::CommandInjectionApplyResults{};
}

std::optional<std::string> Agent::report_cmdi_events(const features::cmdi::CommandExeInfo& info,
                                                     const features::cmdi::CommandInjectionApplyResults& results) {
    return reporters::command_injection_reporter::report_cmdi_events(event_sender(), info, results);
}

bool Agent::file_access_apply(features::file_access::FileAccessRequest request) {
    const auto inspector = features_->file_access_inspector();
    bool blocked = false;
    // The loop does not end at the first Block, so that each result other than Ignore still sends
    // its event. For example, Ignore, Block, Block sends two events and returns true; with no
    // results, nothing is sent and the answer is false.
    for (const auto& result : inspector->apply(request)) {
        if (result.action == features::file_access::FileAccessAction::Ignore) continue;
        blocked = blocked || result.action == features::file_access::FileAccessAction::Block;
        event_sender_->send(result.to_event(request));
    }
    return blocked;
}

}  // namespace zanthagent::agent
