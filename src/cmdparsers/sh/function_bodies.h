// The bodies of shell functions open where the compound-form reader is, for the chunks read
// inside them (where positional parameters are the function's arguments). A body that is a group
// or a subshell ends where it closes; any other compound command ends with the level of the
// reader's stack it opened in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cmdparsers/text_chunks.h"

namespace zanthagent::cmdparsers::sh::forms {

class FunctionBodies {
public:
    enum class Kind : std::uint8_t { Group, Subshell, Rest };

    // A body opens in level `level`, whose groups (Group) or subshells (Subshell) open before it
    // are `mark`; `name` is the function's name in the text.
    void open(std::size_t level, Kind kind, std::uint32_t mark, TextSpan name) {
        open_.push_back({level, kind, mark, name});
    }
    // A group or subshell of level `level` closed, leaving `mark` open: the body it was ends.
    // `levels`: the levels open now.
    void close(std::size_t level, Kind kind, std::uint32_t mark, std::size_t levels) {
        forget(levels);
        if (!open_.empty() && open_.back().level == level && open_.back().kind == kind && open_.back().mark == mark) {
            open_.pop_back();
        }
    }
    // Bodies of levels closed since: a level pushed now takes the place of theirs. Each body is
    // forgotten once, so the work stays linear however many are left open.
    void forget(std::size_t levels) {
        while (!open_.empty() && open_.back().level >= levels) open_.pop_back();
    }
    // The name of the function whose body was opened last and is still open (empty: none).
    TextSpan innermost(std::size_t levels) {
        forget(levels);
        return open_.empty() ? TextSpan{} : open_.back().name;
    }

private:
    struct Body {
        std::size_t level;
        Kind kind;
        std::uint32_t mark;
        TextSpan name;
    };
    std::vector<Body> open_;
};

}  // namespace zanthagent::cmdparsers::sh::forms
