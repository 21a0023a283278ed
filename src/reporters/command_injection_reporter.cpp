#include "reporters/command_injection_reporter.h"

#include <utility>

namespace zanthagent::reporters::command_injection_reporter {

using events::command_injection_event::CommandInjectionEvent;

std::unique_ptr<CommandInjectionEvent> build_cmdi_event(const features::cmdi::CommandExeInfo& info,
                                                        const features::cmdi::CommandInjectionApplyResults& results) {
    if (results.matches.empty()) return nullptr;
    auto event = std::make_unique<CommandInjectionEvent>();
    event->commands.reserve(results.commands.size());
    for (const auto& command : results.commands) event->commands.push_back({command.command, command.arg_count});
    event->blocked = results.blocked;
    event->matches.reserve(results.matches.size());
    for (const auto& match : results.matches) event->matches.push_back({match.rule_id, match.command});
    event->remote_addr = info.remote_address;
    event->rid = info.route_id;
    event->sid = info.session_id;
    event->uid = info.user_id;
    event->uri = info.full_uri;
    event->m = info.method;
    event->full_commandline = results.full_commandline;
    return event;
}

std::optional<std::string> report_cmdi_events(const agent::eventsender::EventSender& sender,
                                              const features::cmdi::CommandExeInfo& info,
                                              const features::cmdi::CommandInjectionApplyResults& results) {
    if (auto event = build_cmdi_event(info, results)) sender.send(std::move(event));
    return std::nullopt;
}

}  // namespace zanthagent::reporters::command_injection_reporter
