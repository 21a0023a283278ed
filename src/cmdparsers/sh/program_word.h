// The word that names a program, expanded as far as the line alone tells: brace expansion
// ("{rm,-rf,/}" is three words, the first the program), empty command substitutions ("$()",
// backquotes holding only blanks), positional parameters when none are set, and variables that
// nothing gives a value (neither bash itself nor the line) inside a word with other text, or with a
// default ("${X:-w}", "${X-w}", whose word may hold these expansions in turn, "${X-${Y-w}}").
// Outside double quotes, the blanks a default gives part words ("${X-rm -f}" is two: the program
// and an argument), unless the line sets IFS; so do those of "$IFS" itself, the shell's own blanks
// ("rm${IFS}x" runs rm). A word that is only a variable, a variable the line
// may assign and any expansion whose value only running the line would tell leave the word as
// written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cmdparsers/sh/variables.h"
#include "cmdparsers/text_chunks.h"

namespace zanthagent::cmdparsers::sh::expand {

// A program's word once expanded.
struct ProgramWord {
    enum class Kind : std::uint8_t {
        Name,      // `name` names the program (quotes removed, directory kept)
        Vanished,  // the word expands to no word at all: the next word is the program
        Unread,    // it expands further than is read here (defaults nested deeper, braces making
                   // more words): the word stays as written, and each word it holds may be the
                   // program
    } kind = Kind::Name;
    std::string_view name;   // a view of the buffer given
    std::uint32_t more = 0;  // further words the brace expansion made, arguments of the program
};

// The expansion of the word `word` that names a program (quotes and all), when it holds something
// the line alone tells; none when it holds nothing to expand, or what only running would tell.
// `positional_set`: positional parameters may be set where the word is. Work is linear in the
// word's length: a brace expansion that would make more than a few times its length gives none.
std::optional<ProgramWord> program_word(std::string_view word, Variables& variables, bool positional_set,
                                        std::string& buffer);

// The words of a brace expansion of `w`, empty ones dropped, at most `limit` bytes in all; false
// past that. `first_only`: the first word alone, the one a program's word names.
bool brace_words(std::string_view w, std::size_t limit, std::vector<std::string>& out, bool first_only = false);

// The words the shell makes of an argument's word `word` (quotes and all) before the command runs:
// brace expansion (when `braces`), then the expansions program_word reads and word splitting, each
// word with its quotes kept. A word of unset variables alone makes none ("$U") or an empty one ("\"$U\""). False when
// something only running the line would tell.
bool argument_words(std::string_view word, Variables& variables, bool positional_set, bool braces,
                    std::vector<std::string>& out);

// Whether the word `word` (quotes and all) that names a program may expand to no word at all, so
// that the shell runs the next word, and may as well expand to a word: every part of it is an
// expansion that gives nothing where the names it refers to are unset or empty (whatever operator
// applies to them: "$U$V", "${U#a}", "${U[@]}", "${U:0:1}", "${U:-}", "\"${A[@]}\""), and one of
// them at least refers to a variable the host's environment may set. A word that surely vanishes
// ("$()", "$@" where no positional parameters are set) is program_word's.
bool may_vanish(std::string_view word, Variables& variables, bool positional_set);

// The word `word` (quotes and all) as the shell reads it when each command substitution in it
// prints nothing: the substitutions left out, everything else as written ("`e`rm" is rm, "s$(q)h"
// is sh, "$(z)" no text at all), into `out`. A token of `tokens` in it (text_chunks.h) stands for
// the substitution `substitutions` holds under its number: left out where that is a command
// substitution, kept where it is arithmetic or a process substitution, which always expand to
// some text. False when it holds none whose output only running the line would tell (an empty
// one, "$()", is program_word's to read).
bool without_output(std::string_view word, const SubstitutionTokens& tokens,
                    const std::vector<std::string_view>& substitutions, std::string& out);

// Whether the word holds anything program_word may expand (a quick look).
inline bool may_expand(std::string_view word) {
    // Program words are short: a plain loop answers sooner than a search for any of three bytes.
    for (const char c : word) {
        if (c == '{' || c == '$' || c == '`') return true;
    }
    return false;
}

}  // namespace zanthagent::cmdparsers::sh::expand
