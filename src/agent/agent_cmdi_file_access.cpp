// The agent's command-execution and file-access operations.
#include "agent/agent.h"

namespace zanthagent::agent {

features::cmdi::CommandInjectionApplyResults Agent::cmdi_inspect(const features::cmdi::CommandExeInfo&) { return {}; }

std::optional<std::string> Agent::report_cmdi_events(const features::cmdi::CommandExeInfo&,
                                                     const features::cmdi::CommandInjectionApplyResults&) {
    return std::nullopt;
}

bool Agent::file_access_apply(features::file_access::FileAccessRequest) { return false; }

}  // namespace zanthagent::agent
