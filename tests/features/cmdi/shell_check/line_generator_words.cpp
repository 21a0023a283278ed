// The shell check's words that a shell expands before it knows the program:
//
// - Words that expand to nothing (vanishing_words), in a run before the program wherever one
//   stands: after a command's assignments and redirections, after sudo and its options, after
//   exec, command and builtin, time and "!", before a shell given a script. Each word is one to
//   three expansions of names nothing sets (u, v, w, and U, V, SUDO as before), of names the script
//   sets empty (an empty value, an empty array), through any operator (prefix and suffix cuts, a
//   default that is empty, an alternative of an unset name; in bash substrings, case changes,
//   substitutions, every element), or a word of "$@", $@ or $* alone, which no argument fills at
//   the top of the line (elsewhere it names a program nothing provides, and nothing runs).
// - Words that name a shell through a variable (shell_word): $0, the shell that reads the script
//   (in a function as well; a -c text's name where one is given, which names nothing); $BASH;
//   $SHELL and CONFIG_SHELL, whose values only the host's environment tells: the sandbox gives
//   them stand-in shells.
#include "line_generator.h"
#include "line_pieces.h"

namespace zanthagent::features::cmdi::shell_check {

using namespace line_pieces;

std::string LineGenerator::vanishing_words(Dialect dialect) {
    const bool bash = dialect == Dialect::Bash;
    static const std::vector<std::string> posix = {"$u",      "${u}",     "$v",      "${w}",    "${u#a}",
                                                   "${v%x}",  "${u##*}",  "${w%%x*}", "${u:-}",  "${v-}",
                                                   "${u:+x}", "${w+rm}",  "$U",      "${V}",    "$SUDO"};
    static const std::vector<std::string> bash_only = {"${u[@]}",  "${v[*]}",   "${u:0:1}", "${w:1}",   "${u,,}",
                                                       "${v^}",    "${u/a/b}",  "${w//x}",  "${u[0]}",  "${v[@]:1}",
                                                       "${!u*}",   "${u@L}",    "${w~~}",   "${u[k]}",  "${v:2:1}"};
    static const std::vector<std::string> whole = {"\"$@\"", "$@", "$*", "\"${@}\"", "${*}"};
    const auto piece = [&]() -> std::string {
        if (bash && rng_.percent(40)) return rng_.pick(bash_only);
        return rng_.pick(posix);
    };
    std::string out;
    std::size_t words = 1;
    if (rng_.percent(25)) words += 1 + rng_.below(2);
    for (std::size_t i = 0; i < words; ++i) {
        std::string word;
        const std::size_t r = rng_.below(100);
        if (r < 15) {
            word = rng_.pick(whole);
        } else if (r < 25 && !preludes_.empty()) {
            // Names the script sets empty: a value, an array without elements.
            const std::string v = "VE" + std::to_string(valued_++);
            if (bash && rng_.percent(50)) {
                preludes_.back() += v + "=(); ";
                word = rng_.percent(50) ? "\"${" + v + "[@]}\"" : "${" + v + "[*]}";
            } else {
                preludes_.back() += v + "=" + (rng_.percent(50) ? "" : "''") + "; ";
                word = rng_.percent(50) ? "$" + v : "${" + v + "}";
            }
        } else {
            for (std::size_t pieces = 1 + (rng_.percent(40) ? 1 + rng_.below(2) : 0); pieces > 0; --pieces) {
                word += piece();
            }
        }
        out += word + blank();
    }
    return out;
}

std::string LineGenerator::shell_word(Dialect dialect, Dialect& inner) {
    if (!rng_.percent(12)) {
        const std::string& shell = rng_.pick(kShells);
        inner = shell == "dash" ? Dialect::Posix : Dialect::Bash;
        return quoted_name(shell, dialect);
    }
    const auto one_of = [&](std::initializer_list<std::string> words) {
        return *(words.begin() + static_cast<std::ptrdiff_t>(rng_.below(words.size())));
    };
    inner = Dialect::Bash;
    switch (rng_.below(4)) {
        case 0:
            // The shell that reads this script: dash reads dash's.
            inner = dialect;
            return one_of({"$0", "${0}", "\"$0\""});
        case 1: return one_of({"$BASH", "${BASH}", "\"$BASH\""});
        case 2: return one_of({"$SHELL", "${SHELL}", "\"${SHELL}\""});
        default: return one_of({"$CONFIG_SHELL", "\"$CONFIG_SHELL\""});
    }
}

}  // namespace zanthagent::features::cmdi::shell_check
