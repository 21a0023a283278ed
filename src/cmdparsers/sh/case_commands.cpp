/*
 * Keeps a stack of open case commands, each tied to the nesting level of its text, and moves the
 * one open at the current level from subject through "in" to patterns and items. Words drive it
 * through word(), other bytes through own(), whose count tells the caller which bytes belong to
 * the case command.
 */
#include "cmdparsers/sh/case_commands.h"

#include "cmdparsers/sh/scanner.h"

namespace zanthagent::cmdparsers::sh::scan {

bool CaseCommands::word(std::string_view word, std::size_t level, bool command_start, bool may_open) {
    Case* open = in(level);
    // The subject is taken before any keyword is tested, so in "case esac in" that esac closes
    // nothing.
    if (open && open->part == Case::kSubject) {
        open->part = Case::kIn;
    } else if (open && open->part == Case::kIn && word == "in") {
        open->part = Case::kPattern;
    } else if (open && word == "esac" &&
               (open->part == Case::kPattern || (command_start && open->part == Case::kItem))) {
        open_.pop_back();
    } else if (command_start && may_open && word == "case") {
        open_.push_back({Case::kSubject, level, 0});
    }
    return command_follows(word);
}

std::size_t CaseCommands::own(Case& open, std::string_view text, std::size_t at, bool& command_start) {
    const char c = text[at];
    const char next = at + 1 < text.size() ? text[at + 1] : '\0';
    if (open.part == Case::kPattern && c == '(') {
        // An extended pattern's own, or the one that may open a pattern.
        if (at > 0 && std::string_view("?*+@!").find(text[at - 1]) != std::string_view::npos) ++open.globs;
        return 1;
    }
    if (open.part == Case::kPattern && c == ')') {
        // In "@(a|b))" the first ")" brings globs back to 0 and the second ends the pattern.
        if (open.globs > 0) {
            --open.globs;
        } else {
            open.part = Case::kItem;
            command_start = true;
        }
        return 1;
    }
    if (open.part == Case::kItem && c == ';' && (next == ';' || next == '&')) {
        open.part = Case::kPattern;
        return next == ';' && at + 2 < text.size() && text[at + 2] == '&' ? 3 : 2;
    }
    return 0;
}

}  // namespace zanthagent::cmdparsers::sh::scan
