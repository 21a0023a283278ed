// The command-injection event of a judged command line: built from the inspector's results and the
// command document whenever a rule matched, and handed to the agent's event sender, which sanitises
// it (session id hashed, query values dropped from the URI) and queues it without blocking.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "agent/eventsender/event_sender.h"
#include "events/command_injection_event.h"
#include "features/cmdi/command_exe_info.h"
#include "features/cmdi/results.h"

namespace zanthagent::reporters::command_injection_reporter {

// The event of results that hold at least one match, else none. The request's path is not carried;
// its method is, as the host gave it. The event never outgrows what the event sender posts: it keeps
// at most 1,000 commands (those a rule matched first when there are more) and the matches, each list
// within 512 KiB of text, and at most 64 KiB of the full command line.
std::unique_ptr<events::command_injection_event::CommandInjectionEvent> build_cmdi_event(
    const features::cmdi::CommandExeInfo& info, const features::cmdi::CommandInjectionApplyResults& results);

// Sends the event of matched results through the agent's event sender, which never blocks and drops
// the event when its queue is full or closed. Never fails: the error text it answers is always absent.
std::optional<std::string> report_cmdi_events(const agent::eventsender::EventSender& sender,
                                              const features::cmdi::CommandExeInfo& info,
                                              const features::cmdi::CommandInjectionApplyResults& results);

}  // namespace zanthagent::reporters::command_injection_reporter
