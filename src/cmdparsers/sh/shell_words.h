// Shells started on a command line and the command text they run, read from their words as the
// shell that starts them would read them: the shells known by name, their option words (clusters
// such as "-ec", options that take a value such as "-o pipefail"), and the first operand, which is
// the command text when one of the options holds "c"; without a command text or a script file, the
// script they read from their standard input.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cmdparsers/text_chunks.h"

namespace zanthagent::cmdparsers::sh::words {

// The length of the shell name that is the word at `pos` (up to a blank, a delimiter or a
// redirection), or 0.
std::uint32_t shell_name_length(std::string_view text, std::uint32_t pos);

// The name the reader gives a shell it cannot tell (a login shell, a program only the host's
// environment names): a pattern that every shell's name matches, so that a rule naming any shell
// matches it. As a program's word it is a pattern the shell may expand to a shell's name as well.
inline constexpr std::string_view kAnyShell = "*sh*";

// Whether a program name names a shell (kAnyShell too).
bool is_shell(std::string_view name);

// Shells by number, for records that keep them small: the number of the known shell `name` names,
// 0 (kAnyShell) for any other; and the name of a shell by its number.
std::uint8_t shell_number(std::string_view name);
std::string_view shell_name(std::uint8_t number);

// Whether a program name names the builtin that runs a script file in the shell that runs it:
// "source" or ".".
inline bool is_source(std::string_view name) {
    return name.size() == 1 ? name[0] == '.' : name.size() == 6 && name == "source";
}

// Whether a script file's name opens the standard input: "/dev/stdin", "/dev/fd/0".
bool is_standard_input(std::string_view path);

struct Span;

// Whether the command that begins at `pos` of `text` (with what comes before its name) runs a
// shell that reads its standard input: the program is a shell, or sudo, exec, command or builtin
// runs one; or "source" or "." read their script from it (`same_shell` then tells that the script
// runs in the shell that runs the command). Words are read as the shell reads them; the program's
// word as it reads when each command substitution in it prints nothing and each variable bash does
// not set is empty (substitutions read already: tokens of `tokens`, or `parts`, their spans in
// `text` in order); any other word whose meaning only running the line would tell gives false, but
// a program's word with a substitution too long to read through here, which may name one. The
// word naming the shell (or "source") goes to `shell`, when given; where reading stopped, to
// `read_to`.
bool runs_shell(std::string_view text, std::uint32_t pos, std::string& buffer, bool* same_shell = nullptr,
                Span* shell = nullptr, const SubstitutionTokens* tokens = nullptr,
                std::span<const TextSpan> parts = {}, std::uint32_t* read_to = nullptr);

// False for a name that certainly names no shell, nor busybox or toybox (a quick look): every
// shell's name ends in "sh" but ksh93's.
inline bool may_run_shell(std::string_view name) {
    return !name.empty() && (name.back() == 'h' || name.back() == '3' || name.back() == 'x' || name == kAnyShell);
}

// Whether the sudo option word `option` ("-u", "-iu", "--user") takes its value from the next word.
bool sudo_value_follows(std::string_view option);

// A stretch of a text.
struct Span {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
};

// The word holding the command text of the program `name` whose arguments begin at `pos`: for a
// shell (or busybox or toybox running one) given an option cluster with "c", its first operand.
// None for any other program, or when there is no such word before the command ends. Reading
// stops as soon as it is known, at `read_to`. A cluster whose letters only running tells may hold
// "c": its first operand is taken for a command text too, and `unknown_options` (when given) tells
// that it may as well be none.
std::optional<Span> command_text_word(std::string_view text, std::uint32_t pos, std::string_view name,
                                      std::uint32_t& read_to, bool* unknown_options = nullptr);

// Where a shell reads its script.
struct ScriptInput {
    enum class From : std::uint8_t {
        Elsewhere,   // a command text or a script file, an input redirected to a file, or not known
        Input,       // its standard input as the pipeline gives it
        HereString,  // its standard input is the here-string `here_string`
        File,        // the file that the substitution `file` stands for names (a process substitution's)
        Nothing,     // "source" or "." without a file, which reads nothing
        HereDocument,  // its standard input is a here-document, whose body is read as its script
    } from = From::Elsewhere;
    std::string_view here_string;  // a view of the text or of the buffer
    bool as_written = false;       // here_string is its word as written, which holds expansions
    // The script's positional parameters: "-s" and operands after it, or words after the script
    // file's.
    bool arguments = false;
    // File: the token that is the script file's word, or the target of the last redirection of
    // the standard input ("<"), a view of the text.
    std::string_view file;
};

// What one word of a shell's options means: a cluster of letters ("-xs", "+o") or a long option.
struct ShellOption {
    bool reads_input = false;   // "-s" among the letters
    bool command_text = false;  // "-c" among them, before any that takes a value
    bool takes_value = false;   // the next word is its value ("-o", "-O", "--rcfile", "--init-file")
};
ShellOption shell_option(std::string_view word);

// For the shell (or busybox or toybox running one) `name` whose command begins at `begin` of
// `text` (with what comes before its name): it reads its script from its standard input when no
// option holds "c" and no operand names a script file (or "-s" makes the operands its arguments),
// or the script file is the standard input (is_standard_input); the last redirection of the
// standard input, when there is one, gives that input. A script file whose word is one of
// `tokens` (when given), a substitution read already, or an input redirected from such a word, is
// File. The same for "source" and "." (`name` is_source), whose first operand (after "--") is the
// script file. Elsewhere for any other program, or when a word means what only running the line
// would tell. Reading stops as soon as it is known, at `read_to`. A word that holds expansions is
// taken for no word where `vanishes` tells that it expands to none ("$()", "${U-}").
ScriptInput script_input(std::string_view text, std::uint32_t begin, std::string_view name, std::string& buffer,
                         std::uint32_t& read_to, const std::function<bool(std::string_view)>& vanishes = {},
                         const SubstitutionTokens* tokens = nullptr);

}  // namespace zanthagent::cmdparsers::sh::words
