// Programs whose job is to start the program named in their words (env, nice, timeout, xargs, find
// -exec…), or to hand a text to a shell (su -c, watch): for each, which options take a value, which
// operands come before the program, and where the program or the shell text is. The reader of
// builtins' words reads a runner's words by this table (runner_reader.cpp), on through runners,
// builtins that pass their words on, and sudo, to the command at the end.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace zanthagent::cmdparsers::sh::runners {

// Where a runner's program, or the text it hands a shell, is.
enum class Kind : std::uint8_t {
    kProgram,      // the first word after its options and operands (a text option's value instead)
    kShell,        // the value of its text option, wherever it stands; with its user option, the
                   // program after the options (runuser -u USER -- PROGRAM)
    kTextOperand,  // after its operands, an optional text option, then the text (sg GROUP [-c] TEXT)
    kJoined,       // its words after the options, joined by blanks, run by sh -c (watch)
    kXargs,        // the program after the options, echo where there is none
    kFind,         // the program of each -exec, -execdir, -ok and -okdir, up to ";" or "+"
    kApplet,       // the first word after the options is the program (busybox)
};

struct Runner {
    std::string_view name = {};
    Kind kind = Kind::kProgram;
    // Short options as getopt reads them: a letter, ':' after one whose value is the rest of the
    // word or the next word, "::" after one whose value is only the rest of the word.
    std::string_view short_options = {};
    // Long options ("--name"), separated by blanks, with ':' or "::" as for short ones; any long
    // option takes its value after "=" as well.
    std::string_view long_options = {};
    std::uint8_t operands = 0;  // operands before the program
    char text_option = 0;       // the option whose value is a text run by a shell
    std::string_view text_long = {};
    char user_option = 0;        // kShell: the option after which the program follows the options
    bool assignments = false;    // NAME=value words come before the program
    bool dash_option = false;    // "-" alone is an option (a login shell, an emptied environment)
    bool long_attached = false;  // a long option not in the table takes no value but after "="
};

// Every runner, by name.
std::span<const Runner> table();

// The runner `name` is, if any. A name no runner has is told apart by its length and first byte
// most of the time.
const Runner* find(std::string_view name);

// What a word before the program is to a runner.
struct OptionWord {
    enum class Is : std::uint8_t {
        kOperand,     // no option: an operand or the program
        kOption,      // an option (or a cluster of them)
        kLast,        // "--": the next word is an operand or the program
    } is = Is::kOperand;
    bool value_next = false;    // the next word is the option's value
    bool maybe_value = false;   // an option not in the table: the next word may be its value
    bool text = false;          // the text option: its value is the text (the next word, or `value`)
    bool user = false;          // the user option (kShell)
    std::string_view value;     // the text option's value given in the word itself
};
OptionWord option_word(const Runner& runner, std::string_view word);

// Whether a find expression's word starts a clause that runs a program.
bool runs_clause(std::string_view word);

}  // namespace zanthagent::cmdparsers::sh::runners
