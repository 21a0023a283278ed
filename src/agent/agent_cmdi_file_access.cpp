// The agent's command-execution and file-access operations.
#include "agent/agent.h"
#include "features/features.h"

namespace zanthagent::agent {

features::cmdi::CommandInjectionApplyResults Agent::cmdi_inspect(const features::cmdi::CommandExeInfo&) { return {}; }

std::optional<std::string> Agent::report_cmdi_events(const features::cmdi::CommandExeInfo&,
                                                     const features::cmdi::CommandInjectionApplyResults&) {
    return std::nullopt;
}

bool Agent::file_access_apply(features::file_access::FileAccessRequest request) {
    const auto inspector = features_->file_access_inspector();
    bool blocked = false;
    for (const auto& result : inspector->apply(request)) {
        if (result.action == features::file_access::FileAccessAction::Ignore) continue;
        blocked = blocked || result.action == features::file_access::FileAccessAction::Block;
        event_sender_->send(result.to_event(request));
    }
    return blocked;
}

}  // namespace zanthagent::agent
