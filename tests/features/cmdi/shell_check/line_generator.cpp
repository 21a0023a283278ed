/*
 * Makes random shell lines for the shell check by walking down the shell's grammar. next draws
 * scripts until allowed_line takes one; script joins and-or lists, those join pipelines, and
 * command picks what a pipeline runs, often with another script one level deeper inside. A Piece
 * carries its text, the here-document bodies that must wait for the next line break, and a tail
 * that follows them, so a caller has to place all three. The depth ends the nesting at kMaxDepth,
 * and the dialect keeps Bash's own forms out of scripts meant for other shells.
 */
#include "line_generator.h"

#include "line_pieces.h"

namespace zanthagent::features::cmdi::shell_check {

using namespace line_pieces;

// Built once, on the first call, and kept until the program ends, so callers may hold on to the
// reference. A program added to one of the lists used here gets its name in this one without
// further work.
const std::vector<std::string>& stand_in_names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all = kPlainPrograms;
        all.insert(all.end(), kShells.begin(), kShells.end());
        all.push_back("sudo");
        all.insert(all.end(), kRunners.begin(), kRunners.end());
        return all;
    }();
    return names;
}

// A line that is not allowed is thrown away whole and a new one drawn, so the loop ends only with
// an allowed line. valued_ starts again for each attempt; delimiters_ is not reset here and keeps
// counting.
std::string LineGenerator::next() {
    for (;;) {
        valued_ = 0;
        std::string line = script(0, Dialect::Bash);
        if (allowed_line(line)) return line;
    }
}

// Joins one or two items; a nested script gets a second one only a quarter of the time, which
// keeps deep lines short. The result has to be a complete script in the given dialect, since
// callers quote it, wrap it or feed it to a shell.
std::string LineGenerator::script(int depth, Dialect dialect) {
    const std::size_t items = depth == 0 ? 1 + rng_.below(2) : (rng_.percent(25) ? 2 : 1);
    static const std::vector<std::string> separators = {"; ", ";", " & ", "&", "\n", " ;\n", " && ", " || ",
                                                        "; \\\n ", "&\\\n "};
    std::string out;
    std::string separator;
    // Opens a frame for lines that must run before this script. Nested scripts push and pop their
    // own, so back() is this script's frame again once an item is done.
    preludes_.emplace_back();
    for (std::size_t i = 0; i < items; ++i) {
        const Piece item = and_or(depth, dialect);
        out = joined(out, separator, item.text);
        separator.clear();
        // A here-document's body starts right after the line that names it, so the line has to end
        // here: "cat <<E1" is followed by a line break, the body and the line E1. A separator with
        // further text would otherwise come between them.
        if (!item.bodies.empty() || !item.tail.empty()) {
            // A tail uses what the piece defines: the piece must run in this shell, not in the background.
            if (rng_.percent(20)) out += rng_.percent(50) && item.tail.empty() ? " &" : ";";
            out += "\n" + item.bodies + item.tail;
            // Bodies end with a line break, so the next item can start directly after them. A tail
            // has no line break of its own and needs a separator.
            if (!item.tail.empty() && i + 1 < items) separator = rng_.pick(separators);
        } else if (i + 1 < items) {
            separator = rng_.pick(separators);
        }
    }
    // The frame is read only after all items are made, because making them is what fills it.
    out = preludes_.back() + out;
    preludes_.pop_back();
    return out;
}

// One pipeline, or in a fifth of the cases two joined by && or ||. The work lies in where the
// here-document bodies go, which depends on whether the operator ends the line.
LineGenerator::Piece LineGenerator::and_or(int depth, Dialect dialect) {
    Piece out = pipeline(depth, dialect);
    if (rng_.percent(20)) {
        static const std::vector<std::string> operators = {" && ", " || ", "&&", "||", " &&\n", " && \\\n  ",
                                                           " || \\\n\t"};
        const Piece right = pipeline(depth, dialect);
        const std::string& op = rng_.pick(operators);
        // With " &&\n" the left bodies must come before the right command: "cat <<E1 &&", the
        // body, E1, then "ls". An operator with a backslash before its line break ends in a blank
        // and goes to the other branch, as the line continues there and the bodies still wait.
        if (op.back() == '\n') {
            // The here-documents of the left side start on the line after the operator, the lines
            // that use its aliases after them.
            out.text = joined(out.text + op + out.bodies + (out.tail.empty() ? "" : out.tail + "\n"), "", right.text);
            out.bodies = right.bodies;
            out.tail = right.tail;
        } else {
            out.text = joined(out.text, op, right.text);
            // The shell reads waiting bodies in the order of their operators, so the left ones
            // must stay in front.
            out.bodies += right.bodies;
            out.tail = tail_joined(out.tail, right.tail);
        }
    }
    return out;
}

// A negation is open to both dialects, while time and |& are kept for Bash. At most two commands
// are joined; longer chains come from nesting.
LineGenerator::Piece LineGenerator::pipeline(int depth, Dialect dialect) {
    Piece out;
    if (rng_.percent(8)) {
        out.text = "! ";
    } else if (dialect == Dialect::Bash && rng_.percent(3)) {
        out.text = rng_.percent(50) ? "time " : "time -p ";
    }
    const Piece first = command(depth, dialect);
    out.text += first.text;
    out.bodies = first.bodies;
    out.tail = first.tail;
    if (rng_.percent(20)) {
        const Piece second = command(depth, dialect);
        std::string op = dialect == Dialect::Bash && rng_.percent(20) ? " |& " : (rng_.percent(50) ? " | " : "|");
        // The shell removes a backslash with its line break, so the line goes on and the bodies of
        // both commands still follow its end.
        if (rng_.percent(15)) op += "\\\n  ";
        out.text = joined(out.text, op, second.text);
        out.bodies += second.bodies;
        out.tail = tail_joined(out.tail, second.tail);
    }
    return out;
}

// Tries the special kinds first and then shares out the rest by one draw from 0 to 99. At depth 0
// that gives simple commands 40 parts, compound ones 10, functions 6, the two kinds of shell call
// 12 each, data 6, sudo 8 and assignments 6. Below depth 0 half of what would be another form
// turns into a simple command as well.
LineGenerator::Piece LineGenerator::command(int depth, Dialect dialect) {
    // The shell's own builtins that run something, at every depth; the older forms keep their
    // shares of the rest.
    if (rng_.percent(dialect == Dialect::Bash ? 16 : 10)) return builtin_command(depth, dialect);
    // A program that values the line gives variables name: a loop's, a function's, IFS, exports.
    if (rng_.percent(5)) return valued_command(depth, dialect);
    // Programs that run the program named in their arguments.
    if (runners_ && rng_.percent(6)) return runner_command(depth, dialect);
    const bool nest = depth < kMaxDepth;
    const std::size_t r = rng_.below(100);
    // At kMaxDepth the forms below, which hold scripts of their own, are shut off; together with
    // the extra share of simple commands this makes the recursion end.
    if (!nest || r < 40 || (depth > 0 && rng_.percent(50))) return simple(depth, dialect);
    if (r < 50) return {compound(depth, dialect), {}, {}};
    if (r < 56) return {function(depth, dialect), {}, {}};
    if (r < 68) return shell_c(depth, dialect);
    if (r < 80) return shell_input(depth, dialect);
    if (r < 86) return data_input(depth, dialect);
    if (r < 94) {
        // The order of the words matters: sudo takes its options first, then settings such as B=,
        // and reads the next word as the program. Words that vanish and runners may therefore
        // stand only between the settings and the program.
        Piece out{quoted_name("sudo", dialect) + blank() + sudo_options(dialect), {}, {}};
        // Settings of the command's environment whose values the shell expands first.
        if (rng_.percent(12)) {
            static const std::vector<std::string> values = {"$(())", "\"${X=\\ }\"", "${U-x}", "$U"};
            out.text += "B=" + (rng_.percent(50) ? substitution(depth, dialect) : rng_.pick(values)) + blank();
        }
        if (rng_.percent(10)) out.text += vanishing_words(dialect);
        // The shell call brings its own script as argument, so the piece is complete and returns
        // here.
        if (rng_.percent(40)) {
            const Piece shell = shell_c(depth, dialect);
            out.text += shell.text;
            return out;
        }
        if (runners_ && rng_.percent(8)) out.text += runner_words(dialect);
        out.text +=
            rng_.percent(15) ? quoted_name("sudo", dialect) + blank() + program_word(dialect) : program_word(dialect);
        if (rng_.percent(50)) {
            const std::string word = argument(depth, dialect);
            out.text += argument_blank(word) + word;
        }
        return out;
    }
    std::string out = assignment(depth, dialect);
    if (rng_.percent(50)) out += blank() + program_word(dialect);
    return {out, {}, {}};
}

// Gives a single assignment without a blank after it, which the caller adds when a program
// follows. Other dialects leave with the plain name=value form, since appending and arrays belong
// to Bash.
std::string LineGenerator::assignment(int depth, Dialect dialect) {
    static const std::vector<std::string> variables = {"X", "Y"};
    const bool nest = depth < kMaxDepth;
    std::string value = argument(depth, dialect);
    // Arithmetic in the value, with a substitution in it.
    if (nest && rng_.percent(25)) {
        std::string inner = script(depth + 1, dialect);
        // A script that starts with a subshell needs the blank: "$(" directly before "(" would
        // open arithmetic instead of a command substitution.
        if (!inner.empty() && inner.front() == '(') inner = " " + inner;
        value = rng_.percent(50) ? "$(( $(" + inner + ") + 1 ))" : "$(( " + backquoted(inner) + " ))";
    }
    if (dialect == Dialect::Posix || rng_.percent(50)) return rng_.pick(variables) + "=" + value;
    // Bash's other assignments: appending, an array's element, a compound value.
    static const std::vector<std::string> subscripts = {"0", "k", "i+1", "$U", "$((1))"};
    std::string subscript = rng_.pick(subscripts);
    if (nest && rng_.percent(40)) {
        const std::string inner = script(depth + 1, dialect);
        switch (rng_.below(3)) {
            case 0: subscript = substituted(inner); break;
            case 1: subscript = backquoted(inner); break;
            default: subscript = "\"" + substituted(inner) + "\""; break;
        }
    }
    const std::string op = rng_.percent(50) ? "+=" : "=";
    // A quarter of the draws append to a variable, a quarter set one element, such as a[i+1]+=x,
    // and the other half write a compound value.
    switch (rng_.below(4)) {
        case 0: return rng_.pick(variables) + "+=" + value;
        case 1: return "a[" + subscript + "]" + op + value;
        default: {
            std::string words;
            // Takes zero to two words, so an empty compound value such as a=() occurs too.
            for (std::size_t i = rng_.below(3); i > 0; --i) {
                if (!words.empty()) words += " ";
                if (rng_.percent(25)) {
                    words += "[" + subscript + "]=" + argument(depth, dialect);
                } else if (nest && rng_.percent(25)) {
                    std::string inner = script(depth + 1, dialect);
                    if (inner.front() == '(') inner = " " + inner;
                    words += (rng_.percent(50) ? "<(" : ">(") + inner + ")";
                } else {
                    words += argument(depth, dialect);
                }
            }
            return (rng_.percent(50) ? "a" : "r") + op + "(" + words + ")";
        }
    }
}

// Builds a command in the shell's own order: settings and redirections, words that vanish, a
// runner, the program, its arguments and a last redirection. It yields no bodies and no tail, so
// its text can stand anywhere in a line.
LineGenerator::Piece LineGenerator::simple(int depth, Dialect dialect) {
    std::string out;
    // The draw is 0 to 4 and only 4 passes the test, so one command in five gets a single setting
    // or redirection in front and the others get none.
    for (std::size_t i = rng_.below(5); i > 3; --i) {
        if (rng_.percent(50)) {
            const bool any_form = depth < kMaxDepth && rng_.percent(30);
            out += (any_form ? assignment(depth, dialect) : (rng_.percent(50) ? "X=" : "Y=") + argument(depth, dialect)) +
                   blank();
        } else {
            out += redirection(dialect) + blank();
        }
    }
    // Words that expand to nothing: the next word is the program. So is a substitution of a
    // command that prints nothing.
    if (rng_.percent(10)) {
        out += vanishing_words(dialect);
    } else if (rng_.percent(3)) {
        out += (rng_.percent(50) ? "$(" + quiet_command() + ")" : "`" + quiet_command() + "`") + blank();
    }
    if (runners_ && rng_.percent(5)) out += runner_words(dialect);
    out += rng_.percent(80) ? program_word(dialect) : rng_.pick(kBuiltins);
    // Zero to two words follow. A redirection may stand among the arguments, where it must not be
    // counted as one of them.
    for (std::size_t i = 0, count = rng_.below(3); i < count; ++i) {
        const std::string word = rng_.percent(15) ? redirection(dialect) : argument(depth, dialect);
        out += (i == 0 ? argument_blank(word) : blank()) + word;
    }
    if (rng_.percent(10)) out += blank() + redirection(dialect);
    return {out, {}, {}};
}

// A shell given its script with -c. Two dialects are at work: the script is written in that of the
// started shell, but quoted in that of the shell that reads this line and takes the quotes off.
LineGenerator::Piece LineGenerator::shell_c(int depth, Dialect dialect) {
    std::string vanishing = rng_.percent(8) ? vanishing_words(dialect) : std::string();
    if (runners_ && rng_.percent(5)) vanishing += runner_words(dialect);
    Dialect inner = dialect;
    // Sets inner to the dialect of the chosen shell, so it has to run before the script is drawn.
    const std::string shell = shell_word(dialect, inner);
    static const std::vector<std::string> options = {"-c ", "-c ", "-c ", "-e -c ", "-ec "};
    const std::string& option = rng_.pick(options);
    // The blank that ends the option is cut off and replaced by blank(), so that a line
    // continuation can stand between -c and the script.
    std::string out = vanishing + shell + blank() + option.substr(0, option.size() - 1) + blank() +
                      quote(script(depth + 1, inner), dialect);
    // The word after the script becomes $0 in the started shell, not a command or a first
    // argument.
    if (rng_.percent(10)) out += blank() + "name";
    return {out, {}, {}};
}

// A shell that reads its script from standard input. Form 1 is a here-document, form 5 a
// here-string, and the other numbers pipe from a printing command. Only three forms are drawn
// outside Bash, which leaves the here-string out.
LineGenerator::Piece LineGenerator::shell_input(int depth, Dialect dialect) {
    const std::string vanishing = rng_.percent(8) ? vanishing_words(dialect) : std::string();
    Dialect inner = dialect;
    const std::string shell = shell_word(dialect, inner);
    const std::string script_text = script(depth + 1, inner);
    const std::string reader = vanishing + shell + (rng_.percent(10) ? " -e" : "");
    const std::size_t form = rng_.below(dialect == Dialect::Bash ? 6 : 3);
    Piece out;
    if (form == 1) {
        // The shell that gives the script expands its body first: a substitution after a
        // quote, or in a here-document's word, runs there, the line it leaves a syntax error.
        std::string expanded;
        if (rng_.percent(30)) {
            // Drawn at kMaxDepth to keep it small. It uses the outer dialect because the outer
            // shell runs it while it expands the body.
            const std::string run = script(kMaxDepth, dialect);
            static const std::vector<std::string> lines = {"'$(", "'`", "<<`", "\"$("};
            const std::string& opener = rng_.pick(lines);
            // The opener decides how to close: an entry ending in a backquote gets a backquote,
            // the others a parenthesis. Quotes mean nothing to the expansion of a here-document,
            // so '$(id) in the body still runs id.
            expanded = opener + run + (opener.back() == '`' ? "`" : ")") + "\n";
        }
        out.text = here_document(reader, script_text, false, out.bodies, expanded);
    } else if (form == 5) {
        out.text = reader + (rng_.percent(50) ? " <<< " : " <<<") + quote(script_text, dialect);
    } else {
        out.text = printer(script_text, dialect) + " | " + reader;
    }
    return out;
}

// Gives a command whose output is the script, so the text has to survive two readings. Escapes for
// printf or echo -e go in first and the shell's quotes around them last, because the shell removes
// its quotes before the program sees its escapes.
std::string LineGenerator::printer(const std::string& script_text, Dialect dialect) {
    switch (rng_.below(dialect == Dialect::Bash ? 4 : 2)) {
        case 0: {  // printf's format: "%" and "\" escaped, some characters written as escapes
            std::string format;
            for (const char c : script_text) {
                if (c == '%') {
                    format += "%%";
                } else if (c == '\\') {
                    format += "\\\\";
                } else if (c == '\n' && rng_.percent(50)) {
                    format += "\\n";
                } else if (is_letter(c) && rng_.percent(15)) {
                    // Hexadecimal escapes are kept for Bash, as POSIX gives printf only the octal
                    // ones.
                    format += dialect == Dialect::Bash && rng_.percent(50) ? hex(static_cast<unsigned char>(c))
                                                                           : octal(static_cast<unsigned char>(c), false);
                } else {
                    format += c;
                }
            }
            return "printf " + quote(format, dialect);
        }
        case 1:
            return printed_by_group(script_text, dialect);
        case 2:
            return "echo " + quote(script_text, dialect);
        default: {  // echo -e: "\" escaped, some characters written as escapes
            std::string text;
            for (const char c : script_text) {
                if (c == '\\') {
                    text += "\\\\";
                } else if (c == '\n' && rng_.percent(50)) {
                    text += "\\n";
                } else if (is_letter(c) && rng_.percent(15)) {
                    // echo -e takes octal as \0 and digits where a printf format takes the
                    // backslash and digits alone, hence the other flag.
                    text += rng_.percent(50) ? hex(static_cast<unsigned char>(c)) : octal(static_cast<unsigned char>(c), true);
                } else {
                    text += c;
                }
            }
            return "echo -e " + quote(text, dialect);
        }
    }
}

// Gives the text of a script to a program that is not a shell, so its commands must be taken as
// data. Only substitutions in an unquoted here-document run, and the outer shell runs them, which
// is why the script is written in the outer dialect.
LineGenerator::Piece LineGenerator::data_input(int depth, Dialect dialect) {
    const std::string program = rng_.pick(kPlainPrograms);
    const std::string text = script(depth + 1, dialect);
    Piece out;
    const std::size_t form = rng_.below(dialect == Dialect::Bash ? 3 : 2);
    if (form == 0) {
        out.text = here_document(program, text, rng_.percent(60), out.bodies);
    } else if (form == 1) {
        out.text = (rng_.percent(50) ? "echo " : "printf ") + quote(text, dialect) + " | " + program;
    } else {
        out.text = program + " <<< " + quote(text, dialect);
    }
    return out;
}

// Returns only the command with its operator and appends the body to bodies, which the caller must
// put after the next line break. The text in expanded is for the outer shell to expand and is
// added as it stands.
std::string LineGenerator::here_document(std::string_view program, const std::string& body_script,
                                         bool run_substitutions, std::string& bodies, const std::string& expanded) {
    static const std::vector<std::string> names = {"EOF", "END", "E"};
    // The number rises with each here-document, so one nested in a body cannot end the outer one:
    // EOF2 inside the script is just text to a document that waits for EOF3.
    const std::string delimiter = rng_.pick(names) + std::to_string(++delimiters_);
    std::string quoted;
    bool literal = true;
    // Quoting any part of the word, as in E'OF3', makes the body literal. Only the last case
    // leaves it open to expansion.
    switch (rng_.below(5)) {
        case 0: quoted = "'" + delimiter + "'"; break;
        case 1: quoted = "\"" + delimiter + "\""; break;
        case 2: quoted = "\\" + delimiter; break;
        case 3: quoted = delimiter.substr(0, 1) + "'" + delimiter.substr(1) + "'"; break;
        default: quoted = delimiter; literal = false; break;
    }
    const bool strip_tabs = rng_.percent(25);
    // Escaping is needed only where the outer shell expands the body and must not run what it
    // holds. In a literal body the added backslashes would stay in the script.
    std::string body = literal || run_substitutions ? body_script : here_body_escaped(body_script);
    // The delimiter has to stand alone on its line, so the body must end with a line break.
    if (body.empty() || body.back() != '\n') body += '\n';
    body += expanded;
    // <<- drops leading tabs from each line, so one tab is added to each and the reader gets the
    // body unchanged. The delimiter's line gets one as well.
    if (strip_tabs) {
        std::string indented;
        bool line_start = true;
        for (const char c : body) {
            if (line_start) indented += '\t';
            indented += c;
            line_start = c == '\n';
        }
        body = indented;
    }
    bodies += body + (strip_tabs ? "\t" : "") + delimiter + "\n";
    const std::string operator_text = strip_tabs ? "<<-" : "<<";
    const std::string spacing = rng_.percent(50) ? "" : " ";
    // A redirection may stand before the program, as in <<EOF1 cat, and means the same.
    if (rng_.percent(10)) return operator_text + spacing + quoted + " " + std::string(program);
    return std::string(program) + " " + operator_text + spacing + quoted;
}

// The shell knows words such as then, do, fi and } only where a command may start, so the lists go
// through closed before them. Scripts inside are one level deeper.
std::string LineGenerator::compound(int depth, Dialect dialect) {
    const int inner = depth + 1;
    switch (rng_.below(7)) {
        case 0: {
            std::string out = "if " + closed(script(inner, dialect)) + "then " + closed(script(inner, dialect));
            if (rng_.percent(30)) out += "else " + closed(script(inner, dialect));
            return out + "fi";
        }
        case 1:
            // The break before done ends the loop in its first pass, whatever the condition gives.
            // The until loop does the same, and the for loop has just two values.
            return "while " + closed(script(inner, dialect)) + "do " + closed(script(inner, dialect)) + "break; done";
        case 2:
            return (rng_.percent(50) ? "until false; do " : "until " + closed(script(inner, dialect)) + "do ") +
                   closed(script(inner, dialect)) + "break; done";
        case 3:
            return "for i in a b; do " + closed(script(inner, dialect)) + "done";
        case 4: {
            static const std::vector<std::string> subjects = {"x", "\"$U\"", "'x'", "$U"};
            static const std::vector<std::string> patterns = {"x", "*", "x|y", "(x", "\"\""};
            std::string out = "case " + rng_.pick(subjects) + " in ";
            for (std::size_t i = 1 + rng_.below(2); i > 0; --i) {
                // The pattern "(x" uses the optional opening parenthesis, so the one added after
                // each pattern closes it.
                const std::string pattern = rng_.pick(patterns);
                std::string terminator = ";;";
                // The endings that go on to the next branch or the next test are Bash's own.
                if (dialect == Dialect::Bash && rng_.percent(40)) terminator = rng_.percent(50) ? ";&" : ";;&";
                std::string body = script(inner, dialect);
                // A blank keeps the body apart from the ending. A body that ends with a line break
                // may end with a here-document's delimiter and is left alone.
                if (!body.empty() && body.back() != '\n') body += ' ';
                out += pattern + ") " + body + terminator + " ";
            }
            return out + "esac";
        }
        case 5: {
            const std::string body = script(inner, dialect);
            // Two opening parentheses side by side would start an arithmetic command, so a body
            // that opens with one gets a blank before it.
            return (body.front() == '(' ? "( " : "(") + body + " )";
        }
        default:
            return "{ " + closed(script(inner, dialect)) + "}";
    }
}

// Defines a function and usually calls it after the definition, so its body runs. The form with
// the word function is left to Bash.
std::string LineGenerator::function(int depth, Dialect dialect) {
    static const std::vector<std::string> names = {"fa", "fb", "go"};
    const std::string name = rng_.pick(names);
    const std::string body = script(depth + 1, dialect);
    std::string out;
    switch (rng_.below(dialect == Dialect::Bash ? 3 : 2)) {
        case 0: out = name + "() { " + closed(body) + "}"; break;
        case 1: out = name + "() ( " + body + " )"; break;
        default: out = "function " + name + " { " + closed(body) + "}"; break;
    }
    if (rng_.percent(10)) return out;  // defined, never called
    return out + (rng_.percent(50) ? "; " : "\n") + name + (rng_.percent(30) ? " x" : "");
}

// The shell deletes a backslash with its line break, so that pair alone would glue two words
// together. The continued forms therefore all hold a real space or tab too.
std::string LineGenerator::blank() {
    if (rng_.percent(88)) return " ";
    static const std::vector<std::string> continued = {" \\\n  ", " \\\n\t", " \\\n", "\\\n ", " \\\n    "};
    return rng_.pick(continued);
}

// Writes a fixed name so that the shell still reads it unchanged, by quoting or by a substitution
// that gives nothing. It stays with these simple forms, while name_word also uses variables and
// braces.
std::string LineGenerator::quoted_name(std::string_view name, Dialect dialect) {
    const std::string n(name);
    // A substitution of a command that prints nothing, glued to the name.
    if (rng_.percent(4)) {
        return rng_.percent(50) ? n + "\"`" + quiet_command() + "`\"" : "$(" + quiet_command() + ")" + n;
    }
    if (rng_.percent(70)) return n;
    // The cut lies between 1 and the length less 1, so neither half is empty and b[0] exists. For
    // sudo cut at 2, the case with single quotes gives su'do' and the last one su$'\x64'o. A name
    // needs at least two characters.
    const std::size_t cut = 1 + rng_.below(n.size() - 1);
    const std::string a = n.substr(0, cut);
    const std::string b = n.substr(cut);
    switch (rng_.below(dialect == Dialect::Bash ? 8 : 6)) {
        case 0: return "'" + n + "'";
        case 1: return "\"" + n + "\"";
        case 2: return "\\" + n;
        case 3: return a + "'" + b + "'";
        case 4: return a + "\\" + b;
        case 5: return "\"" + a + "\"" + b;
        case 6: return "$'" + n + "'";
        default: return a + "$'" + hex(static_cast<unsigned char>(b[0])) + "'" + b.substr(1);
    }
}

// Each non-empty choice ends with a blank, so the next word can follow directly. Settings such as
// 'A=1' work even when quoted, because here they are arguments that sudo reads, not assignments of
// the shell.
std::string LineGenerator::sudo_options(Dialect dialect) {
    static const std::vector<std::string> plain = {"", "", "-u x ", "-E ", "-n ", "-u x -E ", "-- ", "-Eu x "};
    static const std::vector<std::string> written = {"\\-- ", "'-u' x ", "-\\u x ", "\"-E\" ", "-'E' ", "\\-n ",
                                                      "-u 'x' ", "A=1 ", "\\A=1 ", "'A=1' ", "-E A=1 "};
    std::string out = rng_.percent(60) ? rng_.pick(plain) : rng_.pick(written);
    if (dialect == Dialect::Bash && rng_.percent(10)) out += "$'-E' ";
    if (!out.empty() && rng_.percent(10)) {
        // Swaps the last blank for one that may be a line continuation.
        out.pop_back();
        out += blank();
    }
    return out;
}

std::string LineGenerator::printed_by_group(const std::string& script_text, Dialect dialect) {
    switch (rng_.below(3)) {
        case 0: return "{ echo " + quote(script_text, dialect) + "; }";
        case 1: return "(echo " + quote(script_text, dialect) + ")";
        default: {
            // Two printing commands, the first without its line break: the shell reads them as one.
            const std::size_t cut = script_text.empty() ? 0 : rng_.below(script_text.size());
            return "{ echo -n " + quote(script_text.substr(0, cut), dialect) + "; echo " +
                   quote(script_text.substr(cut), dialect) + "; }";
        }
    }
}

std::string LineGenerator::quiet_command() {
    return rng_.pick(kPlainPrograms) + (rng_.percent(30) ? " x" : "");
}

std::string LineGenerator::program_word(Dialect dialect) {
    return name_word(rng_.pick(kPlainPrograms), dialect);
}

// Writes a name in a form that should still run that program. Bash has 22 forms, the others the
// first 15, so a new form for both must go before case 15 and the counts must change with it.
std::string LineGenerator::name_word(std::string_view name, Dialect dialect) {
    const std::string n(name);
    const std::size_t cut = 1 + rng_.below(n.size() - 1);
    const std::string a = n.substr(0, cut);
    const std::string b = n.substr(cut);
    const std::size_t forms = dialect == Dialect::Bash ? 22 : 15;
    // A substitution of a command that prints nothing, glued to the name.
    if (rng_.percent(6)) {
        const std::string quiet = quiet_command();
        switch (rng_.below(5)) {
            case 0: return "`" + quiet + "`" + n;
            case 1: return "$(" + quiet + ")" + n;
            case 2: return "\"$(" + quiet + ")\"" + n;
            case 3: return a + "`" + quiet + "`" + b;
            default: return a + "$(" + quiet + ")" + b;
        }
    }
    // Plain names half of the time: they keep the other forms around them readable.
    if (rng_.percent(50)) return n;
    // The prelude lines go to the frame of the script being built, so one must be open.
    if (!preludes_.empty() && rng_.percent(18)) return valued_name(n, cut, dialect);
    // Cases 9 to 13 give the name only while U is unset, and cases 8 and 14 only while there are
    // no positional parameters. With rm cut at 1, case 5 gives r\m, case 6 r$()m and case 16
    // r$'\x6d', which all read as rm.
    switch (rng_.below(forms)) {
        case 0: return "'" + n + "'";
        case 1: return "\"" + n + "\"";
        case 2: return "\\" + n;
        case 3: return a + "'" + b + "'";
        case 4: return a + "\"" + b + "\"";
        case 5: return a + "\\" + b;
        case 6: return a + "$()" + b;
        case 7: return a + "``" + b;
        case 8: return a + "$@" + b;
        case 9: return a + "${U}" + b;
        case 10: return "${U:-" + n + "}";
        case 11: return "${U-" + n + "}";
        case 12: return "\"${U:-" + n + "}\"";
        case 13: return a + "\"$U\"" + b;
        case 14: return a + "\"$@\"" + b;
        case 15: return "$'" + n + "'";
        case 16: return a + "$'" + hex(static_cast<unsigned char>(b[0])) + "'" + b.substr(1);
        case 17: return "$\"" + n + "\"";
        case 18: return a + "$'" + octal(static_cast<unsigned char>(b[0]), false) + "'" + b.substr(1);
        // Braces expand to several words: the name comes first and is run, the others become its
        // first arguments.
        case 19: return "{" + n + ",x}";
        case 20: return "{" + n + ",-f,a.txt}";
        default: return a + "$\"" + b + "\"";
    }
}

// Most of these words look like syntax but are plain text: separators, parentheses and
// substitutions inside quotes or behind backslashes. In Bash's list $'\x3b' is a semicolon that
// appears only after the quotes are read, so it must not end the command.
std::string LineGenerator::argument(int depth, Dialect dialect) {
    static const std::vector<std::string> posix_words = {
        "x", "-f", "-rf", "-l", "a.txt", "\"a b\"", "'c;d'", "\\;", "'#x'", "\"a'b\"", "'a\"b'", "$U", "\"$U\"",
        "${U:-w}", "a\\ b", "'|'", "\"&&\"", "'\\'", "\")\"", "'$(x)'", "\\$\\(x\\)", "\"\\$(x)\"", "'`x`'", "x#c"};
    static const std::vector<std::string> bash_words = {"$'e\\'f'", "$'a\\'b;x'", "$\"y\"", "{a,b}", "$'\\t'",
                                                        "$'\\''", "$\"a'\"", "$'\\x3b'", "{x,y}z"};
    if (depth < kMaxDepth && rng_.percent(12)) return substitution(depth, dialect);
    if (dialect == Dialect::Bash && rng_.percent(25)) return rng_.pick(bash_words);
    return rng_.pick(posix_words);
}

// The script runs before the command that holds it. Process substitutions are cases 5 and 6, which
// only Bash reaches, and case 4 runs its script only while U is unset or empty.
std::string LineGenerator::substitution(int depth, Dialect dialect) {
    std::string script_text = script(depth + 1, dialect);
    if (script_text.front() == '(') script_text = " " + script_text;
    switch (rng_.below(dialect == Dialect::Bash ? 7 : 5)) {
        case 0: return "$(" + script_text + ")";
        case 1: return "\"$(" + script_text + ")\"";
        case 2: return backquoted(script_text);
        case 3: return "x\"$(" + script_text + ")\"y";
        case 4: return "${U:-$(" + script_text + ")}";
        case 5: return "<(" + script_text + ")";
        default: return ">(" + script_text + ")";
    }
}

// The targets are descriptors or plain names in the current directory, which allowed_line accepts.
// Forms such as &> and {fd}> stay out of other dialects, where & would end the command and {fd} be
// a word.
std::string LineGenerator::redirection(Dialect dialect) {
    static const std::vector<std::string> posix = {">f",  ">>f", "2>f", "2>&1", ">|f", "<>f", "<in", "3>f",
                                                   ">&2", "1>&2", "2>>g", "0<in", "> f", "< in", "2> g", "4<>g"};
    static const std::vector<std::string> bash = {"&>f", "&>>f", "{fd}>f", "{fd}>>g", ">&f", "{fd}<in", "&> g"};
    if (dialect == Dialect::Bash && rng_.percent(35)) return rng_.pick(bash);
    return rng_.pick(posix);
}

// The shell turns the result back into exactly this text, as one word. Empty text needs its
// quotes, as nothing at all would leave no word. Styles 3 and 4 are Bash's own, so other dialects
// draw from the first three.
std::string LineGenerator::quote(std::string_view text, Dialect dialect) {
    if (text.empty()) return "''";
    const int styles = dialect == Dialect::Bash ? 5 : 3;
    if (text.size() < 4 || rng_.percent(70)) return quote_one(text, static_cast<int>(rng_.below(styles)));
    // Mixed: the text in two or three pieces, each quoted its own way.
    std::string out;
    std::size_t start = 0;
    // Pieces stand side by side without a blank, so they join into one word. The last one takes
    // all that remains, and a first piece that happens to take the whole text ends the loop early.
    for (std::size_t pieces = 2 + rng_.below(2); pieces > 0 && start < text.size(); --pieces) {
        const std::size_t rest = text.size() - start;
        const std::size_t length = pieces == 1 ? rest : 1 + rng_.below(rest);
        out += quote_one(text.substr(start, length), static_cast<int>(rng_.below(styles)));
        start += length;
    }
    if (start < text.size()) out += quote_one(text.substr(start), 0);
    return out;
}

std::string LineGenerator::quote_one(std::string_view text, int style) {
    // A backslash before a line break is a continuation and both would vanish from the text, so
    // such text gets single quotes.
    if (style == 2 && text.find('\n') != std::string_view::npos) style = 0;
    std::string out;
    switch (style) {
        case 0:  // '...', a quote written as '\''
            out = "'";
            // Nothing can be escaped inside single quotes: the quote is closed, an escaped one
            // written, and a new one opened, so it's becomes 'it'\''s'.
            for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
            return out + "'";
        case 1:
        case 4:  // "..." or $"...": \ " $ ` escaped
            out = style == 4 ? "$\"" : "\"";
            for (const char c : text) {
                // These four are the characters that keep a meaning between double quotes. A
                // backslash before any other would stay in the text.
                if (c == '\\' || c == '"' || c == '$' || c == '`') out += '\\';
                out += c;
            }
            return out + "\"";
        case 2:  // a backslash before every character that is not a word character
            for (const char c : text) {
                const bool plain = is_letter(c) || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.' ||
                                   c == ',' || c == '=' || c == '+' || c == '@' || c == '%' || c == '/';
                if (!plain) out += '\\';
                out += c;
            }
            return out;
        default: {  // $'...' with escapes
            // The backslash must be doubled and the quote escaped to keep the text and its end
            // right. Line breaks and tabs, and some letters, are written as escapes only to vary
            // the form.
            out = "$'";
            for (const char c : text) {
                if (c == '\\') {
                    out += "\\\\";
                } else if (c == '\'') {
                    out += "\\'";
                } else if (c == '\n') {
                    out += "\\n";
                } else if (c == '\t') {
                    out += "\\t";
                } else if (is_letter(c) && rng_.percent(10)) {
                    out += rng_.percent(50) ? hex(static_cast<unsigned char>(c)) : octal(static_cast<unsigned char>(c), false);
                } else {
                    out += c;
                }
            }
            return out + "'";
        }
    }
}

}  // namespace zanthagent::features::cmdi::shell_check
