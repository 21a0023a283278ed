// The shell check's lines for the shell's own builtins that run something: exec, command and
// builtin, which run their words as a command (exec also with only redirections, command -v that
// runs nothing); eval, trap, mapfile's callback, compgen -C and aliases, which run a text; builtins
// that evaluate an array's subscript (let, declare, printf -v, read, test -v); shells, source and
// "." reading a script through a file the line fills (<(…), < <(…), /dev/stdin); "((" that bash
// and dash read as nested subshells, and let and coproc before a variable's default.
//
// Each text such a builtin runs is a script of the generator's own, quoted as any other, so the
// forms nest in each other and in every other form down to the generator's depth.
#include "line_generator.h"
#include "line_pieces.h"

namespace zanthagent::features::cmdi::shell_check {

using namespace line_pieces;

LineGenerator::Piece LineGenerator::builtin_command(int depth, Dialect dialect) {
    const bool bash = dialect == Dialect::Bash;
    const std::size_t r = rng_.below(100);
    if (r < 30) return command_builtin(depth, dialect, 0);
    if (r < 44) return eval_command(depth, dialect);
    if (r < 56) return trap_command(depth, dialect);
    if (r < 64) return alias_command(depth, dialect);
    if (r < 79) return file_script(depth, dialect);
    if (r < 87) return {arithmetic_lookalike(depth, dialect), {}, {}};
    if (!bash) return command_builtin(depth, dialect, 0);
    if (r < 94) return {subscript_command(depth, dialect), {}, {}};
    return {callback_command(depth, dialect), {}, {}};
}

LineGenerator::Piece LineGenerator::command_builtin(int depth, Dialect dialect, int chain) {
    const bool bash = dialect == Dialect::Bash;
    // Assignments and redirections stand before the first builtin only: after it they would be
    // the name of the program it runs.
    std::string out = chain == 0 ? builtin_prefix(depth, dialect) : std::string();
    switch (rng_.below(bash ? 3 : 2)) {
        case 0: {
            if (rng_.percent(10)) {
                // Only redirections: the shell's own descriptors change, nothing runs. Never
                // descriptor 2, where the shell reports its syntax errors.
                static const std::vector<std::string> posix = {"3>f", ">f", "<in", "4<>g", ">>f", "0<in"};
                static const std::vector<std::string> bash_only = {"{fd}>f", "{fd}<in"};
                return {builtin_name("exec", dialect) + " " +
                            (bash && rng_.percent(25) ? rng_.pick(bash_only) : rng_.pick(posix)),
                        {},
                        {}};
            }
            out += builtin_name("exec", dialect) + " ";
            // dash's exec takes no options.
            static const std::vector<std::string> options = {"",       "",    "",    "-c ",    "-l ",      "-a x ",
                                                             "-cl ",   "-- ", "-la x ", "-c -- ", "-a 'a b' "};
            if (bash) out += rng_.pick(options);
            break;
        }
        case 1: {
            out += builtin_name("command", dialect) + " ";
            if (rng_.percent(10)) {  // describes the program, runs nothing
                static const std::vector<std::string> describe = {"-v ", "-V ", "-pv ", "-p -V "};
                return {out + rng_.pick(describe) + program_word(dialect), {}, {}};
            }
            if (rng_.percent(10)) {
                // -p looks the program up in the system's directories: only builtins follow it here,
                // and those that look their own program up in PATH.
                out += "-p ";
                switch (rng_.below(3)) {
                    case 0: return {out + rng_.pick(kBuiltins) + " x", {}, {}};
                    case 1: return {out + "eval " + quote(inner_script(depth, dialect), dialect), {}, {}};
                    default: out += "exec "; break;
                }
            } else if (rng_.percent(20)) {
                out += "-- ";
            }
            break;
        }
        default: {
            out += builtin_name("builtin", dialect) + " ";
            switch (rng_.below(6)) {
                case 0: return {out + "eval " + quote(inner_script(depth, dialect), dialect), {}, {}};
                case 1: return {out + rng_.pick(kBuiltins) + " x", {}, {}};
                case 2: return {out + "trap " + quote(inner_script(depth, dialect), dialect) + " EXIT", {}, {}};
                case 3: out += builtin_name("command", dialect) + " "; break;
                default: out += builtin_name("exec", dialect) + " "; break;
            }
            break;
        }
    }
    Piece words = run_words(depth, dialect, chain);
    words.text = out + words.text;
    return words;
}

LineGenerator::Piece LineGenerator::run_words(int depth, Dialect dialect, int chain) {
    const std::size_t r = rng_.below(100);
    if (chain < 2 && r < 15) return command_builtin(depth, dialect, chain + 1);
    if (depth < kMaxDepth && r < 30) return shell_c(depth, dialect);
    if (depth < kMaxDepth && r < 38) {
        // A shell reading its script from a here-string or a here-document: the shell is the
        // command the builtin runs.
        const std::string vanishing = rng_.percent(8) ? vanishing_words(dialect) : std::string();
        Dialect inner = dialect;
        const std::string reader = vanishing + shell_word(dialect, inner);
        const std::string text = script(depth + 1, inner);
        Piece out;
        if (dialect == Dialect::Bash && rng_.percent(50)) {
            out.text = reader + " <<< " + quote(text, dialect);
        } else {
            out.text = here_document(reader, text, false, out.bodies);
        }
        return out;
    }
    // Words that expand to nothing before the program.
    const std::string vanishing = rng_.percent(10) ? vanishing_words(dialect) : std::string();
    if (r < 48) {
        std::string out = vanishing + quoted_name("sudo", dialect) + blank() + sudo_options(dialect) +
                          (rng_.percent(10) ? vanishing_words(dialect) : std::string()) + program_word(dialect);
        if (rng_.percent(40)) out += blank() + argument(depth, dialect);
        return {out, {}, {}};
    }
    std::string out =
        vanishing + (runners_ && rng_.percent(8) ? runner_words(dialect) : std::string()) + program_word(dialect);
    for (std::size_t i = 0, count = rng_.below(3); i < count; ++i) {
        const std::string word = argument(depth, dialect);
        out += (i == 0 ? argument_blank(word) : blank()) + word;
    }
    return {out, {}, {}};
}

LineGenerator::Piece LineGenerator::eval_command(int depth, Dialect dialect) {
    std::string out = builtin_prefix(depth, dialect) + builtin_name("eval", dialect) + " ";
    const std::string text = inner_script(depth, dialect);
    switch (rng_.below(dialect == Dialect::Bash ? 5 : 4)) {
        case 0:
        case 1:
            out += quote(text, dialect);
            break;
        case 2: {
            // Unquoted words: expanded first, then read again as a text.
            static const std::vector<std::string> words = {"x", "-f", "-rf", "a.txt", "$U", "${U:-w}", "\"a b\""};
            out += program_word(dialect);
            for (std::size_t i = rng_.below(3); i > 0; --i) {
                const bool substituted = depth < kMaxDepth && rng_.percent(15);
                out += blank() + (substituted ? substitution(depth, dialect) : rng_.pick(words));
            }
            break;
        }
        case 3: {
            // Several words, joined by a blank into the text.
            const std::size_t space = text.find(' ');
            if (space == std::string::npos) {
                out += quote("a=1;", dialect) + " " + quote(text, dialect);
            } else {
                out += quote(text.substr(0, space), dialect) + blank() + quote(text.substr(space + 1), dialect);
            }
            break;
        }
        default:
            out += "-- " + quote(text, dialect);
            break;
    }
    return {out, {}, {}};
}

LineGenerator::Piece LineGenerator::trap_command(int depth, Dialect dialect) {
    const std::string action =
        rng_.percent(25) ? program_word(dialect) : quote(inner_script(depth, dialect), dialect);
    const std::string trap =
        builtin_prefix(depth, dialect) + builtin_name("trap", dialect) + (rng_.percent(20) ? " -- " : " ");
    // Conditions that fire in a script; dash knows only EXIT and 0.
    switch (rng_.below(dialect == Dialect::Bash ? 6 : 2)) {
        case 0: return {trap + action + " EXIT" + (rng_.percent(15) ? "; trap - EXIT" : ""), {}, {}};
        case 1: return {trap + action + " 0", {}, {}};
        case 2: return {trap + action + " ERR; false", {}, {}};
        case 3: return {trap + action + " DEBUG; :", {}, {}};
        case 4: return {"fr() { " + trap + action + " RETURN; }; fr", {}, {}};
        default: return {trap + action + " INT EXIT", {}, {}};
    }
}

LineGenerator::Piece LineGenerator::alias_command(int depth, Dialect dialect) {
    static const std::vector<std::string> names = {"al", "ab"};
    const std::string name = rng_.pick(names);
    // bash expands aliases in a script only once told to; sh (bash --posix) and dash always do.
    std::string out = dialect == Dialect::Bash ? "shopt -s expand_aliases; " : "";
    out += builtin_name("alias", dialect) + " ";
    std::string use = name;
    if (rng_.percent(15)) {
        // A value ending in a blank: the next word is an alias too.
        static const std::vector<std::string> leads = {"sudo ", "command ", "exec "};
        out += "ak=" + quote(rng_.pick(leads), dialect) + " ";
        use = "ak " + name;
    }
    out += name + "=" + quote(inner_script(depth, dialect), dialect);
    if (rng_.percent(30)) use += " x";
    // An alias is expanded only on a line read after the one that defines it.
    if (rng_.percent(10)) return {out + "; " + use, {}, {}};
    return {out, {}, use};
}

std::string LineGenerator::callback_command(int depth, Dialect dialect) {
    const std::string callback =
        rng_.percent(25) ? program_word(dialect) : quote(inner_script(depth, dialect), dialect);
    switch (rng_.below(3)) {
        case 0: return builtin_name("mapfile", dialect) + " -C " + callback + " -c 1 <<< x";
        case 1: return builtin_name("readarray", dialect) + " -c 1 -C " + callback + " <<< x";
        default: return builtin_name("compgen", dialect) + " -C " + callback + " w";
    }
}

std::string LineGenerator::subscript_command(int depth, Dialect dialect) {
    const std::string inner = inner_script(depth, dialect);
    const std::string element = "a[" + (rng_.percent(70) ? substituted(inner) : backquoted(inner)) + "]";
    switch (rng_.below(6)) {
        case 0: return "let " + quote(element + "=1", dialect);
        case 1: return "declare " + quote(element + "=1", dialect);
        case 2: return "printf -v " + quote(element, dialect) + " 1";
        case 3: return "read " + quote(element, dialect) + " <<< 1";
        case 4: return "test -v " + quote(element, dialect);
        default: return "[[ -v " + quote(element, dialect) + " ]]";
    }
}

LineGenerator::Piece LineGenerator::file_script(int depth, Dialect dialect) {
    const bool bash = dialect == Dialect::Bash;
    std::string reader;
    Dialect inner = dialect;
    const std::size_t who = rng_.below(10);
    if (who < 6) {
        reader = shell_word(dialect, inner);
    } else {
        // dash has only "."; bash reads a script through either, also as `builtin source`.
        reader = bash && rng_.percent(15) ? "builtin " : "";
        reader += bash && who < 8 ? builtin_name("source", dialect) : ".";
    }
    const bool shell = who < 6;
    const std::string text = inner_script(depth, inner);
    std::string print = printer(text, dialect);
    if (print.front() == '(') print = " " + print;
    Piece out;
    switch (rng_.below(bash ? 5 : 2)) {
        case 0:
            out.text = print + " | " + reader + " /dev/stdin";
            break;
        case 1:
            out.text = here_document(reader + " /dev/stdin", text, false, out.bodies);
            break;
        case 2:
            out.text = reader + " /dev/stdin <<< " + quote(text, dialect);
            break;
        case 3:
            out.text = reader + " <(" + print + ")";
            break;
        default:
            out.text = reader + (shell ? " < <(" : " /dev/stdin < <(") + print + ")";
            break;
    }
    return out;
}

std::string LineGenerator::arithmetic_lookalike(int depth, Dialect dialect) {
    std::string first = inner_script(depth, dialect);
    if (first.front() == '(') first = " " + first;
    if (dialect == Dialect::Posix) {
        // dash has no arithmetic command: "((" is two subshells.
        return "((" + first + (rng_.percent(50) ? "))" : ") )");
    }
    switch (rng_.below(4)) {
        case 0: return "((" + first + ") )";
        case 1: return "((" + first + ")|" + quiet_command() + ")";
        case 2: return "((" + first + ") ; " + quiet_command() + ")";
        default: {
            // Commands that assign no U leave its default the program's name.
            const std::string& name = rng_.pick(kPlainPrograms);
            static const std::vector<std::string> defaults = {"${U-", "${U:-", "\"${U:-"};
            const std::string& open = rng_.pick(defaults);
            const std::string word = open + name + (open.front() == '"' ? "}\"" : "}");
            std::string before;
            switch (rng_.below(5)) {
                case 0: before = "let 2"; break;
                case 1: before = "let i=1"; break;
                case 2: before = "coproc " + quiet_command(); break;
                case 3: before = "coproc { " + quiet_command() + "; }"; break;
                default: before = "coproc U { :; }"; break;  // sets U: the default goes
            }
            return before + (rng_.percent(50) ? "; " : " && ") +
                   (rng_.percent(30) ? "sh -c " + quote(quiet_command() + "|" + word + " x", dialect) : word + " x");
        }
    }
}

std::string LineGenerator::builtin_prefix(int depth, Dialect dialect) {
    if (!rng_.percent(12)) return {};
    return (rng_.percent(50) ? assignment(depth, dialect) : redirection(dialect)) + blank();
}

std::string LineGenerator::builtin_name(std::string_view name, Dialect dialect) {
    const std::string n(name);
    if (rng_.percent(75)) return n;
    switch (rng_.below(dialect == Dialect::Bash ? 4 : 3)) {
        case 0: return "\\" + n;
        case 1: return "'" + n + "'";
        case 2: return "\"" + n + "\"";
        default: return "$'" + n + "'";
    }
}

std::string LineGenerator::inner_script(int depth, Dialect dialect) {
    return depth < kMaxDepth ? script(depth + 1, dialect) : simple(depth, dialect).text;
}

}  // namespace zanthagent::features::cmdi::shell_check
