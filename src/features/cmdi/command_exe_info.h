// The command execution a host is about to start, as it describes it.
#pragma once

#include <optional>
#include <string>
#include <tuple>

#include "json/record.h"

namespace zanthagent::features::cmdi {

struct CommandExeInfo {
    std::string command;
    std::optional<std::string> method;
    std::optional<std::string> path;
    // True when the program is started without a shell: the command line is then not parsed as
    // shell syntax.
    bool non_shell_exec = false;
    std::optional<std::string> remote_address;
    std::optional<std::string> route_id;
    std::optional<std::string> session_id;
    std::optional<std::string> user_id;
    std::optional<std::string> full_uri;
};

}  // namespace zanthagent::features::cmdi

namespace zanthagent::json {
template <>
struct Record<features::cmdi::CommandExeInfo> {
    using C = features::cmdi::CommandExeInfo;
    static constexpr std::string_view name = "CommandExeInfo";
    static constexpr auto fields = std::make_tuple(
        required("command", &C::command), optional("method", &C::method), optional("path", &C::path),
        defaulted("non_shell_exec", &C::non_shell_exec), optional("remote_address", &C::remote_address),
        optional("route_id", &C::route_id), optional("session_id", &C::session_id), optional("user_id", &C::user_id),
        optional("full_uri", &C::full_uri));
};
}  // namespace zanthagent::json
