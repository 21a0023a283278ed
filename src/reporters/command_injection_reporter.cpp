#include "reporters/command_injection_reporter.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace zanthagent::reporters::command_injection_reporter {

using events::command_injection_event::CommandInjectionEvent;

namespace {

// Whatever the command line, the event stays well below the event sender's limit for one event
// (2 MiB by its size estimate), so that the service always hears of a judged command line: at most
// kMaxCommands commands, the matches and the commands each within kListBudget bytes of the estimate,
// and the command line cut to kMaxCommandLine bytes. A name longer than kMaxName (longer than any
// path) is cut too.
constexpr std::size_t kMaxCommands = 1000;
constexpr std::size_t kMaxCommandLine = 64 * 1024;
constexpr std::size_t kMaxName = 4096;
constexpr std::size_t kListBudget = 512 * 1024;
// The estimate of an entry's keys, quotes, separators and number.
constexpr std::size_t kEntryOverhead = 48;

// The longest prefix of `text` of at most `limit` bytes that ends on a character boundary.
std::string_view cut(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text;
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

// Estimated bytes left for one list of the event.
class Budget {
public:
    bool take(std::size_t cost) {
        if (cost > left_) return false;
        left_ -= cost;
        return true;
    }

private:
    std::size_t left_ = kListBudget;
};

void fill_matches(CommandInjectionEvent& event, const features::cmdi::CommandInjectionApplyResults& results) {
    Budget budget;
    event.matches.reserve(std::min(results.matches.size(), kMaxCommands));
    for (const auto& match : results.matches) {
        std::optional<std::string> command;
        if (match.command) command = std::string(cut(*match.command, kMaxName));
        if (!budget.take(match.rule_id.size() + (command ? command->size() : 0) + kEntryOverhead)) break;
        event.matches.push_back({match.rule_id, std::move(command)});
    }
}

void fill_commands(CommandInjectionEvent& event, const features::cmdi::CommandInjectionApplyResults& results) {
    Budget budget;
    const auto add = [&](const features::cmdi::CommandInfo& command) {
        const auto name = cut(command.command, kMaxName);
        if (event.commands.size() >= kMaxCommands || !budget.take(name.size() + kEntryOverhead)) return false;
        event.commands.push_back({std::string(name), command.arg_count});
        return true;
    };
    event.commands.reserve(std::min(results.commands.size(), kMaxCommands));
    if (results.commands.size() <= kMaxCommands) {
        for (const auto& command : results.commands) {
            if (!add(command)) break;
        }
        if (event.commands.size() == results.commands.size()) return;
        event.commands.clear();
        budget = Budget{};
    }
    // Too many to keep: the commands a rule matched first, then the others, in line order each.
    std::unordered_set<std::string_view> matched;
    for (const auto& match : results.matches) {
        if (match.command) matched.insert(*match.command);
    }
    for (const bool first_pass : {true, false}) {
        for (const auto& command : results.commands) {
            if (matched.contains(command.command) != first_pass) continue;
            if (!add(command)) return;
        }
    }
}

}  // namespace

std::unique_ptr<CommandInjectionEvent> build_cmdi_event(const features::cmdi::CommandExeInfo& info,
                                                        const features::cmdi::CommandInjectionApplyResults& results) {
    if (results.matches.empty()) return nullptr;
    auto event = std::make_unique<CommandInjectionEvent>();
    fill_matches(*event, results);
    fill_commands(*event, results);
    event->blocked = results.blocked;
    event->remote_addr = info.remote_address;
    event->rid = info.route_id;
    event->sid = info.session_id;
    event->uid = info.user_id;
    event->uri = info.full_uri;
    event->m = info.method;
    if (results.full_commandline) event->full_commandline = std::string(cut(*results.full_commandline, kMaxCommandLine));
    return event;
}

std::optional<std::string> report_cmdi_events(const agent::eventsender::EventSender& sender,
                                              const features::cmdi::CommandExeInfo& info,
                                              const features::cmdi::CommandInjectionApplyResults& results) {
    if (auto event = build_cmdi_event(info, results)) sender.send(std::move(event));
    return std::nullopt;
}

}  // namespace zanthagent::reporters::command_injection_reporter
