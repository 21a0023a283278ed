// One simple command found in a command line, as the command-injection rules judge it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace zanthagent::cmdparsers {

struct ParsedCommand {
    // The program's name as the shell runs it, without its directory: a view of the command line
    // given to the parser (valid as long as that text), or of the record's own copy when quote
    // removal made a text that is no slice of the line. Empty when the command had no name.
    std::string_view command;
    // Arguments, counted by node kind; redirections and their targets are no arguments. A shell
    // or sudo invocation counts its flag or options and its sub-command.
    std::uint32_t arg_count = 0;

    ParsedCommand() = default;
    ParsedCommand(std::string_view name, std::uint32_t count) : command(name), arg_count(count) {}
    // A record that holds its name itself.
    static ParsedCommand owning(std::string name, std::uint32_t count) {
        ParsedCommand out;
        out.owned_ = std::move(name);
        out.owns_ = true;
        out.command = out.owned_;
        out.arg_count = count;
        return out;
    }

    ParsedCommand(const ParsedCommand& other)
        : command(other.command), arg_count(other.arg_count), owned_(other.owned_), owns_(other.owns_) {
        if (owns_) command = owned_;
    }
    ParsedCommand(ParsedCommand&& other) noexcept
        : command(other.command), arg_count(other.arg_count), owned_(std::move(other.owned_)), owns_(other.owns_) {
        if (owns_) command = owned_;
    }
    ParsedCommand& operator=(ParsedCommand other) noexcept {
        owned_ = std::move(other.owned_);
        owns_ = other.owns_;
        command = owns_ ? std::string_view(owned_) : other.command;
        arg_count = other.arg_count;
        return *this;
    }

    // Whether the name is the record's own copy rather than a view of the command line.
    bool owns_name() const { return owns_; }

    bool operator==(const ParsedCommand& other) const {
        return command == other.command && arg_count == other.arg_count;
    }

private:
    std::string owned_;
    bool owns_ = false;
};

}  // namespace zanthagent::cmdparsers
