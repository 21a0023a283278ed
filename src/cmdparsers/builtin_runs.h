// What a builtin of the shell runs, as read from its words: the programs it passes them on to
// (another such builtin, sudo), the command they end in, and the texts of the same shell it runs
// (eval's words, trap's action, a callback, the subscript of a name, an alias's value). The walk
// reads each; a driver's reader of builtins fills it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cmdparsers/text_chunks.h"

namespace zanthagent::cmdparsers {

struct BuiltinRuns {
    // A word run as a program on the way to the command, with its argument count: a builtin that
    // passes the rest of its words on (`exec command rm x`: command), sudo, or a word the shell
    // runs as a program although it reads like an assignment (`exec x=1 rm`: x=1).
    struct Program {
        TextSpan word;
        std::uint32_t count = 0;
        std::string_view name;  // the program where no word names it (xargs runs echo)
    };
    // A text run by the same shell. `value` lies in `buffer` when it was built, else in the text
    // of the command; `source` is the part of the command it was read from. An alias's value runs
    // where its name, `alias` in `buffer`, is run as a command.
    struct Text {
        TextSpan source;
        TextSpan value;
        bool built = false;
        TextSpan alias;
        bool is_alias = false;
        bool at_exit = false;       // run only as the shell exits (trap's EXIT)
        bool also_at_exit = false;  // run as the shell exits, and at other times as well
        // The text is the words of `source` as the shell expands them, joined by blanks (eval's
        // words, trap's action): values put in them may make it read otherwise.
        bool from_words = false;
        // The text is run by a new shell of this name (su -c, watch), not by the same shell.
        std::string_view shell;
    };

    std::vector<Program> programs;
    // Where the command that the last of them runs begins: its words are read as a command of
    // their own, on to where the shell ends the command.
    std::optional<std::uint32_t> command;
    // The command is text the shell reads again after expanding its words (eval's).
    bool command_is_text = false;
    // Further commands, each read on its own from its word to its end: those a program that runs
    // others starts (find's -exec clauses), and the words after an option not known to take a
    // value or not, which may each be the program.
    std::vector<TextSpan> commands;
    // The name the command is run under where the builtin gives it one (exec -a), as its word
    // reads with its quotes removed once: a shell it starts has it for its "$0".
    std::optional<std::string> command_name;
    // Where words begin that may each be the command (after options only running tells, which may
    // take a value or not): read as words, each a program it may run.
    std::optional<std::uint32_t> possible_programs;
    std::vector<Text> texts;
    // Words whose values bash evaluates again, as written (let's words, the operands of "-eq" in a
    // test command, an integer's declaration, a subscript declared, "set -x"): what that runs is
    // read as texts too.
    struct Evaluated {
        TextSpan word;
        Evaluation how = Evaluation::kNone;
    };
    std::vector<Evaluated> evaluated;
    std::string buffer;
    // Where reading the words stopped.
    std::uint32_t read_to = 0;

    // The reader's own room, kept from one command to the next.
    std::vector<TextSpan> words;
    std::string meaning;

    void clear() {
        programs.clear();
        command.reset();
        command_is_text = false;
        commands.clear();
        command_name.reset();
        possible_programs.reset();
        texts.clear();
        evaluated.clear();
        buffer.clear();
        read_to = 0;
        words.clear();
    }
};

// A text that a builtin of a shell runs, as the walk reads it, and the words of the shell's text
// it was read from.
struct TextInWords {
    std::string_view words;
    std::string_view text;
};

}  // namespace zanthagent::cmdparsers
