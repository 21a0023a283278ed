// Random shell lines for the shell check: simple commands, lists, pipelines, compound commands,
// functions, command and process substitutions, shells given scripts (-c, here-documents,
// here-strings, text printed into a pipe, files the line fills: <(…), /dev/stdin), sudo, every
// form of assignment and redirections, the shell's own builtins that run a command (exec, command,
// builtin), a text (eval, trap, mapfile's callback, compgen -C, aliases, array subscripts that
// builtins evaluate) or a file (source, .), with program names written in the many ways a shell
// reads or expands to the same name, or given through variables' values (loops, functions'
// arguments forwarded through other functions, arrays appended to and keyed, references, case
// attributes, IFS, exported values, every expansion operator), after words that expand to nothing,
// shells named by variables ($0, $BASH, $SHELL, CONFIG_SHELL), and scripts quoted at every level.
//
// Everything is drawn from an allow-list (allowed_line): the stand-in programs, the builtins
// above and echo, printf, true, false, ":", break, let, declare, read, test, and the shell's
// keywords and quoting, with relative redirection targets. No line holds a "/" other than
// /dev/stdin's, or a builtin that changes the shell's directory, its limits or other processes
// (cd, kill, ulimit, hash, enable, export, ...): run in the check's scratch directory, a line can
// only start the stand-ins.
//
// Deterministic per seed on every platform: its own generator of numbers, no std distributions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zanthagent::features::cmdi::shell_check {

// SplitMix64.
class Prng {
public:
    explicit Prng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // In [0, n); n > 0.
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
    bool percent(unsigned p) { return below(100) < p; }
    template <typename T>
    const T& pick(const std::vector<T>& items) {
        return items[below(items.size())];
    }

private:
    std::uint64_t state_;
};

// The programs the stand-in directory holds. The shells and sudo run what they are given.
const std::vector<std::string>& stand_in_names();

// False for a line that names a builtin or holds text outside the allow-list (a "/" that is not
// /dev/stdin's, `source FILE`, `command -p PROGRAM`, ...): such a line is never run. The generator
// makes only allowed lines; the shrinker checks each candidate (allow_list.cpp).
bool allowed_line(std::string_view line);

class LineGenerator {
public:
    // Without `runners`, no line holds a program that runs the program named in its arguments (the
    // other lines as they are with them left out).
    explicit LineGenerator(std::uint64_t seed, bool runners = true) : rng_(seed), runners_(runners) {}

    // The next line, as a whole script for `bash -c`.
    std::string next();

private:
    enum class Dialect { Bash, Posix };
    // Substitutions, scripts given to shells and builtins, and compound commands nest this deep.
    static constexpr int kMaxDepth = 2;
    // A piece of script, the here-document bodies that must follow the next line break, and lines
    // that must come after those (a command that uses an alias the piece defines).
    struct Piece {
        std::string text;
        std::string bodies;
        std::string tail;
    };

    std::string script(int depth, Dialect dialect);
    Piece and_or(int depth, Dialect dialect);
    Piece pipeline(int depth, Dialect dialect);
    Piece command(int depth, Dialect dialect);
    Piece simple(int depth, Dialect dialect);
    Piece shell_c(int depth, Dialect dialect);
    Piece shell_input(int depth, Dialect dialect);
    Piece data_input(int depth, Dialect dialect);
    std::string compound(int depth, Dialect dialect);
    std::string function(int depth, Dialect dialect);
    // `NAME=VALUE` and, in bash, `NAME+=VALUE`, `NAME[SUB]=VALUE`, `NAME[SUB]+=VALUE`, `NAME=(…)`,
    // `NAME+=(…)`, with substitutions in the subscript, the value and the compound's words.
    std::string assignment(int depth, Dialect dialect);

    // The shell's own builtins that run something (line_generator_builtins.cpp).
    Piece builtin_command(int depth, Dialect dialect);
    // exec, command or builtin (prefixed, quoted, chained `chain` deep) and the command they run.
    Piece command_builtin(int depth, Dialect dialect, int chain);
    // The words a command builtin runs: a program, a shell with its script, sudo, another builtin.
    Piece run_words(int depth, Dialect dialect, int chain);
    Piece eval_command(int depth, Dialect dialect);
    Piece trap_command(int depth, Dialect dialect);
    // An alias defined, used on a later line (the piece's tail).
    Piece alias_command(int depth, Dialect dialect);
    // mapfile's and readarray's callback, compgen -C.
    std::string callback_command(int depth, Dialect dialect);
    // Builtins that evaluate a quoted array subscript: `let 'a[$(P)]=1'`, `read 'a[$(P)]'`, ...
    std::string subscript_command(int depth, Dialect dialect);
    // A shell, source or "." reading a script through a file the line fills.
    Piece file_script(int depth, Dialect dialect);
    // `((P) )`, `((P)|Q)` in bash, `((P))` in dash; let and coproc before a default.
    std::string arithmetic_lookalike(int depth, Dialect dialect);
    // An assignment or a redirection before a builtin, now and then.
    std::string builtin_prefix(int depth, Dialect dialect);
    // A builtin's name, plain, quoted or escaped (always whole: the allow-list finds it).
    std::string builtin_name(std::string_view name, Dialect dialect);
    // A script for a builtin to run: a short script, or a simple command at the deepest level.
    std::string inner_script(int depth, Dialect dialect);
    // A command that prints nothing (a stand-in), for substitutions glued to a program's word.
    std::string quiet_command();

    // Words a shell expands before it knows the program (line_generator_words.cpp).
    // One to three words that expand to nothing, each followed by a blank: expansions of names
    // nothing sets or the script sets empty, through any operator, or "$@" alone.
    std::string vanishing_words(Dialect dialect);
    // The word that names a shell: its name, plain or quoted, or a variable that holds it ($0,
    // $BASH, $SHELL, CONFIG_SHELL); `inner` gets the dialect of the scripts the shell reads.
    std::string shell_word(Dialect dialect, Dialect& inner);

    // Programs that run the program named in their arguments (line_generator_runners.cpp).
    // One to three runners with their options and operands, each followed by a blank.
    std::string runner_words(Dialect dialect);
    // A command of runners: in front of a program or a shell, xargs given input, find's -exec
    // clauses, texts su, runuser, sg, flock, script and watch give a shell, env -S's text.
    Piece runner_command(int depth, Dialect dialect);

    std::string program_word(Dialect dialect);
    std::string name_word(std::string_view name, Dialect dialect);
    // Values the line gives variables (line_generator_values.cpp).
    // A word that names `name` through values the line gives variables: assigned at the start of
    // the script being made (the shell that reads the word), then expanded whole, split across
    // variables, or through an expansion operator.
    std::string valued_name(const std::string& name, std::size_t cut, Dialect dialect);
    // The same through the other ways of giving and reading values: defaults of a set variable,
    // arrays, indirection, case operators, read and printf -v.
    std::string other_valued_name(const std::string& name, std::size_t cut, Dialect dialect);
    // The same through bash's declarations: arrays appended to, elements given by key or index,
    // references to other names, the lower and upper case attributes.
    std::string declared_valued_name(const std::string& name, std::size_t cut);
    // A command whose program a value names: a loop's variable, a function's or a shell's
    // positional parameters, a value that IFS splits, a variable a started shell finds exported.
    Piece valued_command(int depth, Dialect dialect);
    std::string loop_command(const std::string& name, int depth, Dialect dialect);
    std::string positional_command(const std::string& name, int depth, Dialect dialect);
    std::string ifs_command(const std::string& name, int depth, Dialect dialect);
    std::string exported_command(const std::string& name, int depth, Dialect dialect);
    // The program and its words passed as arguments through two or three functions, each calling
    // the next, defined in any order before the first is called: "$@", $1, shift, a word put in
    // front; the last runs them (itself, or through command or sudo); in bash also a reference
    // to the name its argument gives.
    std::string forwarded_command(const std::string& name, int depth, Dialect dialect);
    // A value put into a text that a shell reads: printed into its input, its command text, a
    // here-string or a here-document whose body the line expands.
    Piece printed_command(const std::string& name, Dialect dialect);
    // A variable's expansion: $V or ${V}, and with `quotes` in double quotes as well.
    std::string expanded(const std::string& variable, bool quotes);
    // None to two arguments, each after a blank.
    std::string arguments(int depth, Dialect dialect);
    // The blank before a program's first argument `next`: now and then ${IFS} or $IFS, which the
    // shell's splitting of the word turns into one.
    std::string argument_blank(const std::string& next);
    // A shell's or sudo's name, plain, quoted or escaped.
    std::string quoted_name(std::string_view name, Dialect dialect);
    // What stands between two words: a blank, or a line continuation and an indentation.
    std::string blank();
    // sudo's options, some written with quotes or escapes, and settings of the command's
    // environment.
    std::string sudo_options(Dialect dialect);
    // A command that prints `script_text`: printf, echo, echo -e, groups and subshells of echo.
    std::string printer(const std::string& script_text, Dialect dialect);
    // Groups and subshells of printing commands, printing `script_text`.
    std::string printed_by_group(const std::string& script_text, Dialect dialect);
    std::string argument(int depth, Dialect dialect);
    std::string redirection(Dialect dialect);
    std::string substitution(int depth, Dialect dialect);
    // One word whose value is `text`, quoted in one or several of the shell's ways.
    std::string quote(std::string_view text, Dialect dialect);
    // Style 0 '...', 1 "...", 2 backslashes, 3 $'...', 4 $"...".
    std::string quote_one(std::string_view text, int style);
    // `program <<DELIM` (delimiter quoted or not, <<- or <<); the body, the script escaped so that it
    // arrives as written unless `run_substitutions`, then `expanded` as it stands, is added to `bodies`.
    std::string here_document(std::string_view program, const std::string& body_script, bool run_substitutions,
                              std::string& bodies, const std::string& expanded = {});

    Prng rng_;
    bool runners_;
    unsigned delimiters_ = 0;
    // For each script being made, outermost first: the assignments its valued names need, which go
    // before it. How many variables the line has.
    std::vector<std::string> preludes_;
    unsigned valued_ = 0;
};

}  // namespace zanthagent::features::cmdi::shell_check
