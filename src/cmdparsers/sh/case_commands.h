// Case commands followed without their grammar, for the trackers that read a text's quotes and
// nesting: a pattern's ")" closes nothing ("$(case x in *) …;; esac)"), nor does one of an
// extended pattern ("@(a|b)").
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace zanthagent::cmdparsers::sh::scan {

class CaseCommands {
public:
    // A word begins in the shell text `level` deep (the size of the caller's stack of open
    // texts). `command_start`: a reserved word there means what it says; `may_open`: a "case"
    // there opens a command. Returns whether a command may begin after the word.
    bool word(std::string_view word, std::size_t level, bool command_start, bool may_open);

    // The byte at `at`, in the shell text `level` deep and no word's first: how many bytes from
    // there belong to the case command open in that text (a pattern's parenthesis, ";;", ";&",
    // ";;&"), or 0. Sets `command_start` where a pattern's ")" ends it.
    std::size_t own(std::string_view text, std::size_t at, std::size_t level, bool& command_start) {
        Case* open = in(level);
        return open ? own(*open, text, at, command_start) : 0;
    }

    void clear() { open_.clear(); }

    // The texts deeper than `level` are closed: so are the case commands open in them.
    void close(std::size_t level) {
        while (!open_.empty() && open_.back().level > level) open_.pop_back();
    }

private:
    struct Case {
        enum Part : char { kSubject, kIn, kPattern, kItem } part = kSubject;
        std::size_t level = 0;
        std::size_t globs = 0;  // extended patterns' parentheses open in a pattern
    };
    std::vector<Case> open_;
    static std::size_t own(Case& open, std::string_view text, std::size_t at, bool& command_start);
    Case* in(std::size_t level) { return !open_.empty() && open_.back().level == level ? &open_.back() : nullptr; }
};

}  // namespace zanthagent::cmdparsers::sh::scan
