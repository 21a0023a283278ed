// The shell check's lines that name a program through values they give variables, wherever a
// command stands (bash's forms only in bash's scripts):
//
// - A word in the program's place (valued_name), its variables given their values at the start of
//   the script that reads it: the value whole, split across two variables, through the prefix,
//   suffix, case, substring and substitution operators; a default or an alternative of a variable
//   that is set (${V:-x}, ${V-x}, ${V:=x}, ${V:?}, ${V:+NAME}, ${V+NAME}), the longest prefix or
//   suffix cut (${V%%x*}, ${V##*x}); in bash an array's element (${V[0]}, $V, ${V[1]}, ${V[-1]}),
//   the whole command from an array (${V[@]}, ${V[*]}, "${V[@]}"), indirection (${!V}), the other
//   case operators (${V~~}, ${V~}, ${V,}, ${V^^x}, ${V@L}, declare -l), and a value that read takes
//   from a here-string or printf -v prints; bash's declarations (declared_valued_name): arrays and
//   texts appended to, keyed arrays (declare -A) and indexed elements given by key or index, at the
//   declaration or after it, references (declare -n) to names set before or after them, to other
//   references or to an element, and the -l and -u attributes with values given after them too.
// - A command (valued_command): a for loop's variable, in the loop or after it, two nested loops'
//   variables together, a while loop reading it; a function's arguments ($1, "$@", ${2}, shift
//   then $1, ${@:2} in bash), forwarded through a chain of functions defined in any order (a word
//   put in front, shifted off, "$1" passed on; run through command or sudo; a reference local to
//   the function in bash), and a shell's positional parameters after its command text or -s;
//   IFS set to another character, the value splitting into the program and an argument, in a
//   group that gives IFS back or in a subshell (also as eval's own IFS); a variable exported
//   (declare -x, or an assignment before the shell) that a shell the line starts expands; a value
//   the line puts into a text a shell reads (printed into it, its -c text, a here-string, a
//   here-document whose body is expanded).
// - ${IFS} or $IFS standing as the blank between the program and its first argument
//   (argument_blank).
//
// `set -- NAME` would give a script its own positional parameters, but the allow-list keeps `set`
// out of every line: function arguments and a shell's words after its text stand for it.
#include "line_generator.h"
#include "line_pieces.h"

namespace zanthagent::features::cmdi::shell_check {

using namespace line_pieces;

namespace {

std::string upper_cased(std::string text) {
    for (auto& c : text) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return text;
}

bool continues_name(char c) { return is_letter(c) || (c >= '0' && c <= '9') || c == '_'; }

// Words that go with a program in a value: none is cut by the separators ifs_command gives IFS.
const std::vector<std::string> kValueArguments = {"x", "-f", "a.txt"};

}  // namespace

std::string LineGenerator::valued_name(const std::string& n, std::size_t cut, Dialect dialect) {
    // The other forms take somewhat under half: these keep the share they had alone.
    if (dialect == Dialect::Bash && rng_.percent(25)) return declared_valued_name(n, cut);
    if (rng_.percent(45)) return other_valued_name(n, cut, dialect);
    const std::string a = n.substr(0, cut);
    const std::string b = n.substr(cut);
    const std::string v = "VN" + std::to_string(valued_++);
    const auto give = [&](const std::string& name, const std::string& value) {
        preludes_.back() += name + "='" + value + "'; ";
    };
    switch (rng_.below(dialect == Dialect::Bash ? 7 : 4)) {
        case 0: give(v, n); return "$" + v;
        case 1: give(v, a); give(v + "B", b); return "$" + v + "${" + v + "B}";
        case 2: give(v, "x" + n); return "${" + v + "#x}";
        case 3: give(v, n + "x"); return "\"${" + v + "%x}\"";
        case 4: give(v, upper_cased(n)); return "${" + v + ",,}";
        case 5: give(v, b + a); return "${" + v + ":" + std::to_string(b.size()) + "}${" + v + ":0:" + std::to_string(b.size()) + "}";
        default: give(v, n + "x"); return "${" + v + "/x/}";
    }
}

std::string LineGenerator::other_valued_name(const std::string& n, std::size_t cut, Dialect dialect) {
    const std::string a = n.substr(0, cut);
    const std::string b = n.substr(cut);
    const std::string v = "VN" + std::to_string(valued_++);
    std::string& prelude = preludes_.back();
    const auto give = [&](const std::string& name, const std::string& value) {
        prelude += name + "='" + value + "'; ";
    };
    const auto array = [&](const std::string& words) {
        prelude += (rng_.percent(20) ? "declare -a " : "") + v + "=(" + words + "); ";
    };
    const auto one_of = [&](std::initializer_list<std::string> words) {
        return *(words.begin() + static_cast<std::ptrdiff_t>(rng_.below(words.size())));
    };
    const std::string& extra = rng_.pick(kValueArguments);
    // No program's name holds an "x": the operators below cut at it.
    switch (rng_.below(dialect == Dialect::Bash ? 14 : 3)) {
        case 0:
            give(v, n);
            return one_of({"${" + v + ":-x}", "${" + v + "-x}", "\"${" + v + ":-x}\"", "${" + v + ":=x}",
                           "${" + v + "=x}", "${" + v + ":?}"});
        case 1:
            give(v, one_of({"1", "x", n}));
            return one_of({"${" + v + ":+" + n + "}", "${" + v + "+" + n + "}", "\"${" + v + ":+" + n + "}\""});
        case 2:
            if (rng_.percent(50)) {
                give(v, n + "xa" + b);
                return "${" + v + "%%x*}";
            }
            give(v, a + "x" + b + "x" + n);
            return "\"${" + v + "##*x}\"";
        case 3:
            array("'" + n + "' " + extra);
            return one_of({"${" + v + "[0]}", "$" + v, "\"${" + v + "[0]}\"", "${" + v + "}"});
        case 4:
            if (rng_.percent(25)) {
                prelude += v + "[1]='" + n + "'; ";
                return "${" + v + "[1]}";
            }
            array(extra + " '" + n + "'");
            return one_of({"${" + v + "[1]}", "${" + v + "[-1]}", "\"${" + v + "[1]}\""});
        case 5:
            // The whole command: the program and the words after it.
            array("'" + n + "'" + (rng_.percent(70) ? " " + extra : ""));
            return one_of({"${" + v + "[@]}", "${" + v + "[*]}", "\"${" + v + "[@]}\""});
        case 6:
            give(v + "B", n);
            give(v, v + "B");
            return rng_.percent(70) ? "${!" + v + "}" : "\"${!" + v + "}\"";
        case 7:
            give(v, upper_cased(n));
            return one_of({"${" + v + "~~}", "${" + v + "@L}"});
        case 8:
            give(v, upper_cased(n.substr(0, 1)) + n.substr(1));
            return one_of({"${" + v + ",}", "${" + v + "~}"});
        case 9:
            // Only the letters the pattern matches change: none here.
            give(v, n);
            return "${" + v + "^^x}";
        case 10:
            prelude += "declare -l " + v + "='" + upper_cased(n) + "'; ";
            return "$" + v;
        case 11:
            if (rng_.percent(50)) {
                prelude += "read " + v + " " + v + "B <<< '" + a + " " + b + "'; ";
                return "$" + v + "${" + v + "B}";
            }
            prelude += "read " + one_of({"", "-r "}) + v + " <<< '" + n + "'; ";
            return "$" + v;
        case 12:
            if (rng_.percent(50)) {
                prelude += "printf -v " + v + " %s%s " + a + " " + b + "; ";
            } else {
                prelude += "printf -v " + v + " " + one_of({"%s", "'%s'"}) + " '" + n + "'; ";
            }
            return "$" + v;
        default:
            give(v, n);
            return "${" + v + "[@]}";
    }
}

std::string LineGenerator::declared_valued_name(const std::string& n, std::size_t cut) {
    const std::string a = n.substr(0, cut);
    const std::string b = n.substr(cut);
    const std::string v = "VN" + std::to_string(valued_++);
    std::string& prelude = preludes_.back();
    const auto one_of = [&](std::initializer_list<std::string> words) {
        return *(words.begin() + static_cast<std::ptrdiff_t>(rng_.below(words.size())));
    };
    const std::string& extra = rng_.pick(kValueArguments);
    const std::string declare = rng_.percent(75) ? "declare" : "typeset";
    switch (rng_.below(9)) {
        case 0:
            // Appended to an empty array, or to one that nothing set.
            prelude += (rng_.percent(50) ? v + "=(); " : "") + v + "+=('" + n + "'" +
                       (rng_.percent(40) ? " " + extra : "") + "); ";
            return one_of({"${" + v + "[@]}", "\"${" + v + "[@]}\"", "${" + v + "[0]}", "$" + v, "${" + v + "[*]}"});
        case 1:
            // Appended after an element: the second one, or every element from it on.
            if (rng_.percent(40)) {
                prelude += v + "=(x); " + v + "+=('" + n + "' " + extra + "); ";
                return one_of({"${" + v + "[1]}", "${" + v + "[@]:1}", "\"${" + v + "[@]:1}\"", "${" + v + "[-2]}"});
            }
            prelude += v + "=(x); " + v + "+=('" + n + "'); ";
            return one_of({"${" + v + "[1]}", "${" + v + "[@]:1}", "\"${" + v + "[@]:1}\"", "${" + v + "[-1]}"});
        case 2:
            // A value appended to, as a text or as an element of a name declared an array.
            if (rng_.percent(50)) {
                prelude += v + "='" + a + "'; " + v + "+='" + b + "'; ";
            } else {
                prelude += declare + " -a " + v + "; " + v + "+=" + a + "; " + v + "[0]+=" + b + "; ";
            }
            return one_of({"$" + v, "${" + v + "}", "\"$" + v + "\""});
        case 3: {
            // A keyed array given its elements at its declaration.
            const std::string elements = rng_.percent(50) ? "[k]='" + n + "' [j]=x" : "[j]=x [k]=" + n;
            prelude += declare + " -A " + v + "=(" + elements + "); ";
            return one_of({"${" + v + "[k]}", "\"${" + v + "[k]}\"", "${" + v + "['k']}", "${" + v + "[\"k\"]}"});
        }
        case 4:
            // A keyed array's element set, or appended, after its declaration.
            prelude += declare + " -A " + v + "; " +
                       one_of({v + "[k]='" + n + "'; ", v + "+=([k]=" + n + "); ",
                               v + "[k]=" + a + "; " + v + "[k]+=" + b + "; "});
            return one_of({"${" + v + "[k]}", "\"${" + v + "[k]}\"", "${" + v + "[@]}"});
        case 5:
            // Indexed elements given by index: the one named, or every element in the order of their
            // indices.
            if (rng_.percent(50)) {
                prelude += one_of({"", declare + " -a "}) + v + "=([3]=" + extra + " [1]='" + n + "'); ";
                return one_of({"${" + v + "[1]}", "${" + v + "[@]}", "\"${" + v + "[@]}\""});
            }
            prelude += v + "[2]=" + extra + "; " + v + "[0]='" + n + "'; ";
            return one_of({"${" + v + "[0]}", "$" + v, "${" + v + "[*]}"});
        case 6:
            // A reference: to a name set before or after it, through another reference, or set
            // through the reference itself.
            switch (rng_.below(4)) {
                case 0: prelude += v + "B='" + n + "'; " + declare + " -n " + v + "=" + v + "B; "; break;
                case 1: prelude += declare + " -n " + v + "=" + v + "B; " + v + "B='" + n + "'; "; break;
                case 2:
                    prelude += declare + " -n " + v + "=" + v + "C; " + declare + " -n " + v + "C=" + v + "B; " + v +
                               "B='" + n + "'; ";
                    break;
                default:
                    prelude += declare + " -n " + v + "B=" + v + "; " + v + "B='" + n + "'; ";
                    break;
            }
            return one_of({"$" + v, "${" + v + "}", "\"$" + v + "\""});
        case 7:
            // A reference to an array's element.
            prelude += v + "B=(x '" + n + "'); " + declare + " -n " + v + "=" +
                       one_of({"'" + v + "B[1]'", v + "B[1]"}) + "; ";
            return one_of({"$" + v, "\"${" + v + "}\""});
        default: {
            // The case attributes, for a value given with them or after them.
            const std::string upper = upper_cased(n);
            switch (rng_.below(5)) {
                case 0: prelude += declare + " -l " + v + "; " + v + "='" + upper + "'; "; break;
                case 1: prelude += v + "B='" + upper + "'; " + declare + " -l " + v + "=$" + v + "B; "; break;
                case 2: prelude += declare + " -l " + v + "; " + v + "+=" + upper + "; "; break;
                case 3:
                    prelude += declare + " -u " + v + "='" + n + "'; ";
                    return one_of({"${" + v + ",,}", "${" + v + "@L}", "${" + v + "~~}"});
                default:
                    prelude += declare + " -u " + v + "; " + declare + " -l " + v + "; " + v + "='" + a + "'; " + v +
                               "+=" + upper_cased(b) + "; ";
                    break;
            }
            return one_of({"$" + v, "${" + v + "}", "\"$" + v + "\""});
        }
    }
}

std::string LineGenerator::expanded(const std::string& variable, bool quotes) {
    switch (rng_.below(quotes ? 4 : 2)) {
        case 0: return "$" + variable;
        case 1: return "${" + variable + "}";
        case 2: return "\"$" + variable + "\"";
        default: return "\"${" + variable + "}\"";
    }
}

std::string LineGenerator::arguments(int depth, Dialect dialect) {
    std::string out;
    for (std::size_t i = rng_.below(3); i > 0; --i) out += blank() + argument(depth, dialect);
    return out;
}

std::string LineGenerator::argument_blank(const std::string& next) {
    if (!rng_.percent(4)) return blank();
    // "$IFS" only where the next word cannot run on into the variable's name.
    if (!next.empty() && !continues_name(next.front()) && rng_.percent(50)) return "$IFS";
    return "${IFS}";
}

LineGenerator::Piece LineGenerator::valued_command(int depth, Dialect dialect) {
    const std::string& name = rng_.pick(kPlainPrograms);
    switch (rng_.below(7)) {
        case 6: return printed_command(name, dialect);
        case 0: return {loop_command(name, depth, dialect), {}, {}};
        case 1: return {positional_command(name, depth, dialect), {}, {}};
        case 2: return {ifs_command(name, depth, dialect), {}, {}};
        case 3: return {exported_command(name, depth, dialect), {}, {}};
        default: return {forwarded_command(name, depth, dialect), {}, {}};
    }
}

std::string LineGenerator::loop_command(const std::string& n, int depth, Dialect dialect) {
    const std::string v = "VN" + std::to_string(valued_++);
    const std::string next = rng_.percent(80) ? "; do " : "\ndo ";
    switch (rng_.below(4)) {
        case 0:
            return "for " + v + " in " + quoted_name(n, dialect) + next + expanded(v, true) +
                   arguments(depth, dialect) + "; done";
        case 1:
            // The variable keeps the last value once the loop is over.
            preludes_.back() += "for " + v + " in x " + quoted_name(n, dialect) + "; do :; done; ";
            return expanded(v, true) + arguments(depth, dialect);
        case 2: {
            const std::size_t cut = 1 + rng_.below(n.size() - 1);
            return "for " + v + " in " + quote(n.substr(0, cut), dialect) + next + "for " + v + "B in " +
                   quote(n.substr(cut), dialect) + next + "$" + v + "${" + v + "B}" + arguments(depth, dialect) +
                   "; done; done";
        }
        default: {
            const std::string loop =
                "while read " + v + next + expanded(v, true) + arguments(depth, dialect) + "; done";
            if (dialect == Dialect::Bash && rng_.percent(50)) return loop + " <<< " + quoted_name(n, dialect);
            return "echo " + quoted_name(n, dialect) + " | " + loop;
        }
    }
}

std::string LineGenerator::positional_command(const std::string& n, int depth, Dialect dialect) {
    const bool bash = dialect == Dialect::Bash;
    const std::string name = quoted_name(n, dialect);
    const auto one_of = [&](std::initializer_list<std::string> words) {
        return *(words.begin() + static_cast<std::ptrdiff_t>(rng_.below(words.size())));
    };
    std::string body;
    std::string call;
    switch (rng_.below(bash ? 6 : 5)) {
        case 0:
            body = one_of({"$1", "${1}", "\"$1\"", "\"${1}\""}) + arguments(depth, dialect);
            call = name;
            break;
        case 1:
            body = one_of({"\"$@\"", "$@", "$*", "\"${@}\""});
            call = name + arguments(depth, dialect);
            break;
        case 2:
            body = one_of({"$2", "${2}", "\"$2\""}) + arguments(depth, dialect);
            call = "x " + name;
            break;
        case 3:
            body = "shift; " + one_of({"$1", "\"$1\""}) + arguments(depth, dialect);
            call = one_of({"x", "-f", "''"}) + " " + name;
            break;
        case 4: {
            // A shell's positional parameters: the words after its command text, or after -s.
            Dialect inner = dialect;
            const std::string reader = shell_word(dialect, inner);
            switch (rng_.below(4)) {
                case 0: return reader + " -c " + quote("$0" + arguments(depth + 1, inner), dialect) + " " + name;
                case 1: return reader + " -c " + quote("$1" + arguments(depth + 1, inner), dialect) + " x " + name;
                case 2: return reader + " -c " + quote("\"$@\"", dialect) + " x " + name + arguments(depth, dialect);
                default: return printer("$1" + arguments(depth + 1, inner), dialect) + " | " + reader + " -s " + name;
            }
        }
        default:
            body = one_of({"${@:2}", "\"${@:2}\"", "${@: -1}"}) + arguments(depth, dialect);
            call = "x " + name;
            break;
    }
    static const std::vector<std::string> functions = {"fv", "fw"};
    const std::string& f = rng_.pick(functions);
    std::string definition;
    switch (rng_.below(bash ? 3 : 2)) {
        case 0: definition = f + "() { " + body + "; }"; break;
        case 1: definition = f + "() ( " + body + " )"; break;
        default: definition = "function " + f + " { " + body + "; }"; break;
    }
    // Defined at the start of the script, or just before the call.
    if (rng_.percent(50)) {
        preludes_.back() += definition + "; ";
        return f + " " + call;
    }
    return definition + (rng_.percent(50) ? "; " : "\n") + f + " " + call;
}

std::string LineGenerator::forwarded_command(const std::string& n, int depth, Dialect dialect) {
    const bool bash = dialect == Dialect::Bash;
    const auto one_of = [&](std::initializer_list<std::string> words) {
        return *(words.begin() + static_cast<std::ptrdiff_t>(rng_.below(words.size())));
    };
    static const std::vector<std::string> names = {"g0", "g1", "g2"};
    const std::size_t links = 2 + rng_.below(2);
    // Where the program stands among the arguments the next call is given.
    std::size_t at = rng_.percent(70) ? 0 : 1;
    std::string call = names[0] + " " + (at == 0 ? "" : one_of({"x ", "-f ", "'' "})) + quoted_name(n, dialect) +
                       arguments(depth, dialect);
    std::vector<std::string> bodies;
    for (std::size_t i = 0; i + 1 < links; ++i) {
        const std::string& next = names[i + 1];
        switch (rng_.below(at == 0 ? 3 : 4)) {
            case 0:
                bodies.push_back(next + " " + one_of({"\"$@\"", "$@", "\"${@}\"", "$*"}));
                break;
            case 1:
                if (at < 2) {
                    bodies.push_back(next + " x " + one_of({"\"$@\"", "$@"}));
                    ++at;
                } else {
                    bodies.push_back(next + " \"$@\"");
                }
                break;
            case 2:
                if (at == 0) {
                    bodies.push_back(next + " " + one_of({"\"$1\"", "$1", "${1}"}) + arguments(depth, dialect));
                } else {
                    bodies.push_back(next + " \"$" + std::to_string(at + 1) + "\"");
                    at = 0;
                }
                break;
            default:
                bodies.push_back("shift; " + next + " \"$@\"");
                --at;
                break;
        }
    }
    // The last function runs the program.
    const std::string runner = one_of({"", "", "", "command ", "sudo "});
    std::string last;
    if (at == 0) {
        last = runner + one_of({"\"$@\"", "$@", "$1 x", "\"$1\"", "$*", "${1}"});
        // A reference to the name the argument gives.
        if (bash && rng_.percent(15)) {
            const std::string v = "VN" + std::to_string(valued_++);
            preludes_.back() += v + "='" + n + "'; ";
            call = names[0] + " " + v;
            last = one_of({"local", "declare", "typeset"}) + " -n VR=$1; " + runner + "$VR" + arguments(depth, dialect);
        }
    } else {
        const std::string shifted = at == 1 ? "shift" : "shift 2";
        last = one_of({shifted + "; " + runner + "\"$@\"", runner + "$" + std::to_string(at + 1)});
        if (bash && rng_.percent(30)) last = runner + "\"${@:" + std::to_string(at + 1) + "}\"";
    }
    bodies.push_back(last);
    // Every function defined before the first call, in any order.
    std::vector<std::size_t> order(links);
    for (std::size_t i = 0; i < links; ++i) order[i] = i;
    for (std::size_t i = links; i > 1; --i) std::swap(order[i - 1], order[rng_.below(i)]);
    std::string definitions;
    for (const std::size_t i : order) {
        switch (rng_.below(bash ? 3 : 2)) {
            case 0: definitions += names[i] + "() { " + bodies[i] + "; }"; break;
            case 1: definitions += names[i] + "() ( " + bodies[i] + " )"; break;
            default: definitions += "function " + names[i] + " { " + bodies[i] + "; }"; break;
        }
        definitions += rng_.percent(80) ? "; " : "\n";
    }
    if (rng_.percent(40)) {
        preludes_.back() += definitions;
        return call;
    }
    return definitions + call;
}

std::string LineGenerator::ifs_command(const std::string& n, int depth, Dialect dialect) {
    // IFS changes for the one command only, so that the rest of the script splits words as before.
    static const std::vector<std::string> separators = {"_", ",", ":", "%", "+"};
    const std::string& separator = rng_.pick(separators);
    const std::string v = "VN" + std::to_string(valued_++);
    const std::string give = v + "='" + n + separator + rng_.pick(kValueArguments) + "'; ";
    const std::string ifs = "IFS=" + quote(separator, dialect);
    const std::string run = "$" + v + arguments(depth, dialect);
    switch (rng_.below(dialect == Dialect::Bash ? 4 : 3)) {
        case 0: return "{ " + v + "S=$IFS; " + ifs + "; " + give + run + "; IFS=$" + v + "S; }";
        case 1: return "( " + ifs + "; " + give + run + " )";
        // eval's own IFS splits the value in the text it reads.
        case 2: return "( " + give + ifs + " eval '$" + v + "'" + arguments(depth, dialect) + " )";
        default: return "{ " + ifs + "; " + give + run + "; IFS=$' \\t\\n'; }";
    }
}

LineGenerator::Piece LineGenerator::printed_command(const std::string& n, Dialect dialect) {
    Dialect inner = dialect;
    const std::string reader = shell_word(dialect, inner);
    const std::string v = "VN" + std::to_string(valued_++);
    preludes_.back() += v + "='" + n + "'; ";
    const std::string text =
        (rng_.percent(50) ? "$" + v : "${" + v + "}") + (rng_.percent(50) ? " " + rng_.pick(kValueArguments) : "");
    Piece out;
    switch (rng_.below(dialect == Dialect::Bash ? 5 : 4)) {
        case 0: out.text = "echo \"" + text + "\" | " + reader; break;
        case 1: out.text = "printf '%s\\n' \"" + text + "\" | " + reader; break;
        case 2: out.text = reader + " -c \"" + text + "\""; break;
        case 3: {
            const std::string delimiter = "EV" + std::to_string(++delimiters_);
            out.text = reader + " <<" + delimiter;
            out.bodies = text + "\n" + delimiter + "\n";
            break;
        }
        default: out.text = reader + " <<< \"" + text + "\""; break;
    }
    return out;
}

std::string LineGenerator::exported_command(const std::string& n, int depth, Dialect dialect) {
    Dialect inner = dialect;
    const std::string reader = shell_word(dialect, inner);
    const std::string v = "VN" + std::to_string(valued_++);
    const std::string text = expanded(v, true) + arguments(depth + 1, inner);
    // Exported at the start of the script, or assigned in the shell's own environment.
    std::string before;
    if (dialect == Dialect::Bash && rng_.percent(50)) {
        switch (rng_.below(3)) {
            case 0: preludes_.back() += "declare -x " + v + "='" + n + "'; "; break;
            case 1: preludes_.back() += v + "='" + n + "'; declare -x " + v + "; "; break;
            default: preludes_.back() += "declare -x " + v + "; " + v + "='" + n + "'; "; break;
        }
    } else {
        before = v + "=" + quoted_name(n, dialect) + " ";
    }
    switch (rng_.below(dialect == Dialect::Bash ? 3 : 2)) {
        case 0: return before + reader + " -c " + quote(text, dialect);
        case 1: return printer(text, dialect) + " | " + before + reader;
        default: return before + reader + " <<< " + quote(text, dialect);
    }
}

}  // namespace zanthagent::features::cmdi::shell_check
