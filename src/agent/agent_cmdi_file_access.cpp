// The agent's command-execution and file-access operations.
#include "agent/agent.h"
#include "reporters/command_injection_reporter.h"

namespace zanthagent::agent {

features::cmdi::CommandInjectionApplyResults Agent::cmdi_inspect(const features::cmdi::CommandExeInfo&) { return {}; }

std::optional<std::string> Agent::report_cmdi_events(const features::cmdi::CommandExeInfo& info,
                                                     const features::cmdi::CommandInjectionApplyResults& results) {
    return reporters::command_injection_reporter::report_cmdi_events(event_sender(), info, results);
}

bool Agent::file_access_apply(features::file_access::FileAccessRequest) { return false; }

}  // namespace zanthagent::agent
