// The command-injection event ("cmdi"): a judged command line that matched at least one rule.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "events/event.h"
#include "json/record.h"

namespace zanthagent::events::command_injection_event {

// One parsed command and the number of its arguments.
struct CommandAndArgCount {
    std::string command;
    std::uint32_t arg_count = 0;
};

// One matched rule and the command it matched, when the rule names one.
struct CommandInjectionMatchEvent {
    std::string rule_id;
    std::optional<std::string> command;
};

class CommandInjectionEvent final : public Event {
public:
    static constexpr std::string_view kEventType = "cmdi";

    std::string_view event_type = kEventType;
    std::vector<CommandAndArgCount> commands;
    bool blocked = false;
    std::vector<CommandInjectionMatchEvent> matches;
    std::optional<std::string> remote_addr;
    std::optional<std::string> rid;
    std::optional<std::string> sid;
    std::optional<std::string> uid;
    std::optional<std::string> uri;  // the full request URI until sanitised
    std::optional<std::string> m;
    std::optional<std::string> full_commandline;

    Result<std::string, std::string> to_json() const override;
    Result<nlohmann::json, std::string> to_value() const override;
    // Hashes `sid` and sanitises `uri`; nothing else changes.
    void sanitize(std::string_view hmac_key) override;
};

}  // namespace zanthagent::events::command_injection_event

namespace zanthagent::json {

template <>
struct Record<events::command_injection_event::CommandAndArgCount> {
    using T = events::command_injection_event::CommandAndArgCount;
    static constexpr std::string_view name = "CommandAndArgCount";
    static constexpr auto fields = std::make_tuple(required("command", &T::command), required("arg_count", &T::arg_count));
};

template <>
struct Record<events::command_injection_event::CommandInjectionMatchEvent> {
    using T = events::command_injection_event::CommandInjectionMatchEvent;
    static constexpr std::string_view name = "CommandInjectionMatchEvent";
    static constexpr auto fields = std::make_tuple(required("rule_id", &T::rule_id), optional("command", &T::command));
};

template <>
struct Record<events::command_injection_event::CommandInjectionEvent> {
    using T = events::command_injection_event::CommandInjectionEvent;
    static constexpr std::string_view name = "CommandInjectionEvent";
    static constexpr auto fields = std::make_tuple(
        required<events::FixedText>("event_type", &T::event_type), required("commands", &T::commands),
        required("blocked", &T::blocked), required("matches", &T::matches), optional("remote_addr", &T::remote_addr),
        optional("rid", &T::rid), optional("sid", &T::sid), optional("uid", &T::uid), optional("uri", &T::uri),
        optional("m", &T::m), optional("full_commandline", &T::full_commandline));
};

}  // namespace zanthagent::json
