// One simple command found in a command line, as the command-injection rules judge it.
#pragma once

#include <cstdint>
#include <memory>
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
    // A record that holds its name itself. Such names are rare, so the copy lives apart and an
    // ordinary record stays small.
    static ParsedCommand owning(std::string name, std::uint32_t count) {
        ParsedCommand out;
        out.owned_ = std::make_unique<std::string>(std::move(name));
        out.command = *out.owned_;
        out.arg_count = count;
        return out;
    }

    ParsedCommand(const ParsedCommand& other) : command(other.command), arg_count(other.arg_count) {
        if (other.owned_) {
            owned_ = std::make_unique<std::string>(*other.owned_);
            command = *owned_;
        }
    }
    // The owned text stays where it is, so the view stays valid.
    ParsedCommand(ParsedCommand&& other) noexcept = default;
    ParsedCommand& operator=(ParsedCommand other) noexcept {
        command = other.command;
        arg_count = other.arg_count;
        owned_ = std::move(other.owned_);
        return *this;
    }

    // Whether the name is the record's own copy rather than a view of the command line.
    bool owns_name() const { return owned_ != nullptr; }

    bool operator==(const ParsedCommand& other) const {
        return command == other.command && arg_count == other.arg_count;
    }

private:
    std::unique_ptr<std::string> owned_;
};

}  // namespace zanthagent::cmdparsers
