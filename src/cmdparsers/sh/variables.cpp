#include "cmdparsers/sh/variables.h"

#include <algorithm>
#include <array>
#include <functional>
#include <iterator>

#include "cmdparsers/sh/ansi_c_quote.h"
#include "cmdparsers/sh/compound_forms.h"
#include "cmdparsers/sh/scanner.h"
#include "cmdparsers/sh/value_text.h"
#include "cmdparsers/sh/word_parts.h"

namespace zanthagent::cmdparsers::sh::expand {
namespace {

using scan::is_name_char;

// Variables bash gives a value itself (its manual's lists); names with these beginnings too.
constexpr std::string_view kShellVariables[] = {
    "CDPATH", "HOME", "IFS", "MAIL", "MAILPATH", "OPTARG", "OPTIND", "PATH", "PS1", "PS2", "CHILD_MAX", "COLUMNS",
    "COPROC", "DIRSTACK", "EMACS", "ENV", "EPOCHREALTIME", "EPOCHSECONDS", "EUID", "EXECIGNORE", "FCEDIT", "FIGNORE",
    "FUNCNAME", "FUNCNEST", "GLOBIGNORE", "GROUPS", "histchars", "HISTCMD", "HISTCONTROL", "HISTFILE",
    "HISTFILESIZE", "HISTIGNORE", "HISTSIZE", "HISTTIMEFORMAT", "HOSTFILE", "HOSTNAME", "HOSTTYPE", "IGNOREEOF",
    "INPUTRC", "INSIDE_EMACS", "LANG", "LINENO", "LINES", "MACHTYPE", "MAILCHECK", "MAPFILE", "OLDPWD", "OPTERR",
    "OSTYPE", "PIPESTATUS", "POSIXLY_CORRECT", "PPID", "PROMPT_COMMAND", "PROMPT_DIRTRIM", "PS0", "PS3", "PS4",
    "PWD", "RANDOM", "REPLY", "SECONDS", "SHELL", "SHELLOPTS", "SHLVL", "SRANDOM", "TIMEFORMAT", "TMOUT", "TMPDIR",
    "UID", "TERM", "USER", "LOGNAME", "GLOBSORT", "BASH", "LC_ALL", "LC_COLLATE", "LC_CTYPE", "LC_MESSAGES",
    "LC_NUMERIC", "LC_TIME", "TEXTDOMAIN", "TEXTDOMAINDIR", "COPROC_PID"};
constexpr std::array<std::string_view, 4> kShellPrefixes = {"BASH", "COMP_", "READLINE_", "LC_"};

bool shell_sets(std::string_view name) {
    for (const auto prefix : kShellPrefixes) {
        if (name.starts_with(prefix)) return true;
    }
    return std::find(std::begin(kShellVariables), std::end(kShellVariables), name) != std::end(kShellVariables);
}

// Whether the word after `pos` (past blanks) may be an option: past the quotes that open it, it
// begins with "-", an expansion, or an escape that spells "-". True when it may whatever the line
// assigns; false when it may only if one of the variables added to `names` is set (none: it may
// not). Only its first bytes are read: a default's word ("${NAME:-word}") is read in the same pass.
bool may_be_option(std::string_view text, std::uint32_t pos, std::vector<std::string>& names) {
    const auto n = static_cast<std::uint32_t>(text.size());
    bool single = false, double_quoted = false;
    for (;;) {
        while (pos < n && !double_quoted && scan::is_blank(static_cast<unsigned char>(text[pos]))) ++pos;
        for (; pos < n; ++pos) {
            const char q = text[pos];
            if (q == '\'' && !double_quoted) {
                single = !single;
            } else if (q == '"' && !single) {
                double_quoted = !double_quoted;
            } else {
                break;
            }
        }
        if (pos >= n) return false;
        const char c = text[pos];
        const char next = pos + 1 < n ? text[pos + 1] : '\0';
        // printf takes no option but -v: "-rf" is an error, "-" and "--" are none.
        if (c == '-') return next == 'v' || next == '"' || next == '\'' || next == '\\' || next == '$' || next == '`';
        if (single) return false;
        if (c == '`' || (c == '$' && next == '(')) {
            // An empty substitution is nothing: what follows begins the word. What any other prints
            // only running it would tell, and so would the value of a name it made printf assign:
            // it is taken for no option.
            auto end = pos + (c == '`' ? 1 : 2);
            while (end < n && scan::is_blank(static_cast<unsigned char>(text[end]))) ++end;
            if (end < n && text[end] == (c == '`' ? '`' : ')')) {
                pos = end + 1;
                continue;
            }
            return false;
        }
        if (c == '$' && next == '\'' && !double_quoted) {
            // $'...': the first character it means (one escape spells at most ten bytes).
            auto end = pos + 2;
            while (end < n && end < pos + 12 && text[end] != '\'') end += text[end] == '\\' ? 2 : 1;
            std::string meaning;
            scan::append_ansi_c(text.substr(pos + 2, std::min(end, n) - pos - 2), meaning);
            if (meaning.empty()) {
                if (end >= n || text[end] != '\'') return false;
                pos = end + 1;  // $'' is nothing: what follows begins the word
                continue;
            }
            return meaning[0] == '-' && (meaning.size() == 1 || meaning[1] == 'v');
        }
        // A "$" before anything that cannot follow it in an expansion is itself.
        // "$NAME" may spell an option only where NAME may be set.
        if (c == '$') {
            if (is_name_char(static_cast<unsigned char>(next), true)) {
                auto end = pos + 1;
                while (end < n && is_name_char(static_cast<unsigned char>(text[end]), false)) ++end;
                names.emplace_back(text.substr(pos + 1, end - pos - 1));
                return false;
            }
            if (next == '{' && pos + 2 < n && is_name_char(static_cast<unsigned char>(text[pos + 2]), true)) {
                // "${NAME}" and the forms that make a value of NAME's; "${NAME-word}" and
                // "${NAME=word}" (a colon before either or not) give the word where NAME is unset,
                // "${NAME+word}" where it is set: that word is read next.
                auto end = pos + 2;
                while (end < n && is_name_char(static_cast<unsigned char>(text[end]), false)) ++end;
                const auto name = text.substr(pos + 2, end - pos - 2);
                auto op = end < n && text[end] == ':' ? end + 1 : end;
                const char o = op < n ? text[op] : '\0';
                if (o == '+') {
                    pos = op + 1;
                    continue;
                }
                names.emplace_back(name);
                if (o != '-' && o != '=') return false;
                pos = op + 1;
                continue;
            }
            // "${" before anything no parameter begins with is an error: the command does not run.
            if (next == '{') {
                const char inner = pos + 2 < n ? text[pos + 2] : '\0';
                return inner != '\0' && (is_name_char(static_cast<unsigned char>(inner), false) ||
                                         std::string_view("@*#?-$!").find(inner) != std::string_view::npos);
            }
            return scan::expands(text, pos);
        }
        // Outside quotes a backslash makes the next character itself; one before a line's end joins
        // the next line.
        if (c == '\\' && next == '\n') {
            pos += 2;
            continue;
        }
        return c == '\\' && !double_quoted && next == '-';
    }
}

// The end of the command whose word ends at `pos`: where a ";", "&", "|", ")" or line break ends
// it outside its words. The bytes read are taken from `budget`; none when it runs out (words of
// commands nested in each other's words are read again for each).
std::optional<std::uint32_t> command_end(std::string_view text, std::uint32_t pos, std::uint64_t& budget) {
    if (budget == 0) return std::nullopt;
    const auto n = static_cast<std::uint32_t>(text.size());
    const auto from = pos;
    while (pos < n) {
        const char c = text[pos];
        if (scan::is_blank(static_cast<unsigned char>(c))) {
            ++pos;
        } else if (c == '&' && pos + 1 < n && text[pos + 1] == '>') {
            pos += 2;
        } else if (c == ';' || c == '&' || c == '|' || c == ')' || c == '\n' || c == '\r') {
            break;
        } else if (c == '<' || c == '>') {
            ++pos;
        } else {
            pos = std::max(pos + 1, scan::operand_end(text, pos));
        }
        if (pos - from > budget) return std::nullopt;
    }
    budget -= std::min<std::uint64_t>(budget, pos - from);
    return std::min(pos, n);
}

// Whether the command whose name begins at `start` and that ends at `e` runs in a subshell of its
// own, so that what it assigns is gone when it ends: one of a pipeline, or run in the background.
bool in_subshell(std::string_view text, std::uint32_t start, std::uint32_t e) {
    auto b = start;
    while (b > 0 && (text[b - 1] == '\'' || text[b - 1] == '"')) --b;
    while (b > 0 && scan::is_blank(static_cast<unsigned char>(text[b - 1]))) --b;
    if (b > 0 && text[b - 1] == '|' && (b < 2 || text[b - 2] != '|')) return true;
    if (b > 1 && text[b - 1] == '&' && text[b - 2] == '|') return true;
    if (e >= text.size()) return false;
    const char next = e + 1 < text.size() ? text[e + 1] : '\0';
    return (text[e] == '|' && next != '|') || (text[e] == '&' && next != '&' && next != '>');
}

// Whether `name` may be a builtin whose words the variables reader reads (a quick look at its
// length and first byte first), and its word may begin at `start` of `text`.
bool may_name_builtin(std::string_view text, std::uint32_t start, std::string_view name) {
    if (name.size() < 3 || name.size() > 9) return false;
    constexpr std::string_view kFirst = "dtlermgwsucp";
    if (kFirst.find(name[0]) == std::string_view::npos) return false;
    const char before = start > 0 ? text[start - 1] : ' ';
    if (!scan::ends_word(static_cast<unsigned char>(before)) &&
        std::string_view("'\"\\`{}").find(before) == std::string_view::npos) {
        return false;
    }
    for (const std::string_view b : {"declare", "typeset", "local", "export", "readonly", "read", "mapfile",
                                     "readarray", "getopts", "eval", "source", "unset", "wait", "set", "let",
                                     "printf"}) {
        if (name == b) return true;
    }
    return false;
}

// Whether a command may begin at `start` of `text`: after an operator, a line break, a group's or a
// subshell's opening or closing, or a reserved word that a command follows.
bool command_may_begin(std::string_view text, std::uint32_t start) {
    auto k = start;
    while (k > 0 && scan::is_blank(static_cast<unsigned char>(text[k - 1]))) --k;
    if (k == 0 || std::string_view(";&|(){}\n\r!").find(text[k - 1]) != std::string_view::npos) return true;
    if (k >= 7 && text.substr(k - 7, 7) == "time -p") return true;
    auto w = k;
    while (w > 0 && is_name_char(static_cast<unsigned char>(text[w - 1]), false)) --w;
    if (w > 0 && !scan::ends_word(static_cast<unsigned char>(text[w - 1]))) return false;
    const auto word = text.substr(w, k - w);
    return word == "coproc" || scan::command_follows(word);
}

// Whether arithmetic assigns the name at [start, end) of `text`: an assignment operator follows
// it, or "++" or "--" stands next to it (quotes between them are removed first).
bool arithmetic_assigns(std::string_view text, std::uint32_t start, std::uint32_t end) {
    const auto n = static_cast<std::uint32_t>(text.size());
    const auto skipped = [](char c) { return scan::is_blank(static_cast<unsigned char>(c)) || c == '\'' || c == '"' || c == '\\'; };
    auto a = end;
    while (a < n && skipped(text[a])) ++a;
    const auto at = [&](std::uint32_t k) { return k < n ? text[k] : '\0'; };
    const char c = at(a);
    if (c == '=') return at(a + 1) != '=';
    if ((c == '+' || c == '-') && at(a + 1) == c) return true;
    if (std::string_view("*/%+-&^|").find(c) != std::string_view::npos && c != '\0' && at(a + 1) == '=') return true;
    if ((c == '<' || c == '>') && at(a + 1) == c && at(a + 2) == '=') return true;
    auto b = start;
    while (b > 0 && skipped(text[b - 1])) --b;
    return b >= 2 && (text[b - 1] == '+' || text[b - 1] == '-') && text[b - 2] == text[b - 1];
}

// Whether what follows "${" at `at` (a backslash passed over: let's words may be quoted) begins a
// parameter; bash refuses any other "${" without expanding anything.
bool braced_parameter(std::string_view text, std::uint32_t at) {
    if (at < text.size() && text[at] == '\\') ++at;
    if (at >= text.size()) return false;
    const auto c = static_cast<unsigned char>(text[at]);
    return is_name_char(c, false) || std::string_view("#?$!@*-").find(static_cast<char>(c)) != std::string_view::npos;
}

// Whether text[at] lies in the subscript of an assignment's word ("a[1<<2]=x"): a "[" not closed
// since the word began (looked for a little way back).
bool in_subscript(std::string_view text, std::uint32_t at) {
    constexpr std::uint32_t kLookBack = 256;
    int depth = 0;
    for (auto k = at; k > 0 && at - k < kLookBack; --k) {
        const char b = text[k - 1];
        if (scan::is_blank(static_cast<unsigned char>(b)) || std::string_view(";&|()<>\n").find(b) != std::string_view::npos) {
            return false;
        }
        if (b == ']') ++depth;
        if (b == '[' && --depth < 0) return true;
    }
    return false;
}

}  // namespace

void Variables::read(std::string_view text, bool arithmetic_command) {
    const auto n = static_cast<std::uint32_t>(text.size());
    std::uint32_t i = 0;
    quoting_.reset();
    arithmetic_command_ = arithmetic_command;
    command_ = {};
    outer_commands_.clear();
    std::uint32_t loop_word_end = UINT32_MAX;  // where the last "for" or "select" ends
    std::uint32_t let_end = 0;  // where the words of the last "let" end: arithmetic, as in "(("
    // The command substitutions open in let's words (quotes not told apart): what they run is no
    // arithmetic.
    std::uint32_t let_substitutions = 0;
    bool let_backquoted = false;
    std::uint64_t budget = 4 * std::uint64_t{n} + 1024;  // for the words of commands read
    enclosing_.clear();
    reparsed_to_ = 0;
    forms::DoubleParentheses parentheses(text);
    parentheses_ = &parentheses;
    opening_assignments(text);
    while (i < n) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!is_name_char(c, true)) {
            const char next = i + 1 < n ? text[i + 1] : '\0';
            if (i < let_end) {
                // An escaped "$(" is one let expands.
                const bool escaped = c == '\\' && next == '$' && i + 2 < n && text[i + 2] == '(';
                if (c == '`') {
                    let_backquoted = !let_backquoted;
                } else if ((c == '$' && next == '(') || escaped ||
                           (c == '(' && let_substitutions > 0 && text[i - 1] != '$')) {
                    ++let_substitutions;
                } else if (c == ')' && let_substitutions > 0) {
                    --let_substitutions;
                } else if (c == '$' && let_substitutions == 0 && !let_backquoted && scan::expands(text, i) &&
                           (next != '{' || braced_parameter(text, i + 2))) {
                    arithmetic_expands_ = true;
                }
            }
            char quote = '\0';
            if (c == ';' || c == '&' || c == '|' || c == '\n' || c == '\r' || c == '(' || c == ')' || c == '`' ||
                (c == '$' && (next == '(' || next == '['))) {
                quoting_.quoted_at(text, i, read_inputs_);
                quote = quoting_.quote();
                command_operator(text, i, quote);
            } else if (c == '<' && opens_here_document(text, i)) {
                // A here-document's operator, outside quotes and arithmetic: bodies follow the line.
                quoting_.quoted_at(text, i, read_inputs_);
                if (quoting_.quote() == '\0' && i >= reparsed_to_ &&
                    std::none_of(enclosing_.begin(), enclosing_.end(), [](char k) { return k == 'a' || k == '['; }) &&
                    !in_subscript(text, i)) {
                    quoting_.document_at(i);
                }
            }
            if (const auto skip = enclose(text, i, quote)) {
                i += skip;
                continue;
            }
            if (c >= '0' && c <= '9') {
                while (i < n && is_name_char(static_cast<unsigned char>(text[i]), false)) ++i;
                continue;
            }
            // "." sources a file.
            if (c == '.' && (i == 0 || scan::ends_word(static_cast<unsigned char>(text[i - 1]))) &&
                (i + 1 == n || scan::ends_word(static_cast<unsigned char>(next)) || next == '\'' || next == '"')) {
                if (const auto word = command_word(text, i, budget); word && meaning_.literal == ".") {
                    std::uint32_t end = 0;
                    if (const auto e = command_end(text, word->end, budget); !e) {
                        any_name_ = positional_runtime_ = true;
                    } else if (!in_subshell(text, word->begin, *e)) {
                        assigning_builtin(text, ".", word->end, budget, end);
                    }
                }
            }
            ++i;
            continue;
        }
        const auto start = i;
        while (i < n && is_name_char(static_cast<unsigned char>(text[i]), false)) ++i;
        const auto name = text.substr(start, i - start);
        // A reference: "$NAME", "${NAME", "${!NAME", "${#NAME", unless "${NAME=" or "${NAME:=" assigns it.
        // Backslashes between these characters are skipped: "\$\{NAME" is a reference in the text
        // that a shell gets from this one.
        const auto before = [&text](std::uint32_t j) -> char {
            while (j > 0 && text[j - 1] == '\\') --j;
            return j > 0 ? text[j - 1] : '\0';
        };
        const auto back = [&text](std::uint32_t j) {
            while (j > 0 && text[j - 1] == '\\') --j;
            return j > 0 ? j - 1 : 0;
        };
        const char c1 = before(start);
        bool reference = c1 == '$';
        bool defaults = false;  // "${NAME=word}", "${NAME:=word}"
        if (!reference && c1 == '{' && before(back(start)) == '$') {
            defaults = (i < n && text[i] == '=') || (i + 1 < n && text[i] == ':' && text[i + 1] == '=');
            reference = !defaults;
        }
        if (!reference && (c1 == '!' || c1 == '#') && before(back(start)) == '{' && before(back(back(start))) == '$') {
            reference = true;
        }
        if (reference) continue;
        // An assignment "NAME=", "NAME+=", "NAME[...]=", "${NAME:=", a descriptor's name "{NAME}>",
        // and the name a "for" or "select" loop sets.
        const char next = i < n ? text[i] : '\0';
        const char after = i + 1 < n ? text[i + 1] : '\0';
        bool assigns = next == '=' || next == '[' || ((next == '+' || next == ':') && after == '=') ||
                       (start > 0 && text[start - 1] == '{' && next == '}' && (after == '<' || after == '>'));
        if (loop_word_end < start) {
            assigns |= std::all_of(text.begin() + loop_word_end, text.begin() + start,
                                   [](char b) { return scan::is_blank(static_cast<unsigned char>(b)); });
        }
        bool loop_name = false;
        if (loop_word_end < start) {
            loop_name = std::all_of(text.begin() + loop_word_end, text.begin() + start,
                                    [](char b) { return scan::is_blank(static_cast<unsigned char>(b)); });
        }
        // "for" and "select" open a loop only as reserved words, where a command begins.
        const bool loop = (name == "for" || name == "select") && (i == n || scan::ends_word(static_cast<unsigned char>(text[i]))) &&
                          command_may_begin(text, start) && !quoting_.quoted_at(text, start, read_inputs_);
        loop_word_end = loop ? i : UINT32_MAX;
        // A builtin that assigns where it is a command: its whole word (quotes and all) where a
        // command begins, outside quotes.
        if (!defaults && may_name_builtin(text, start, name)) {
            const auto word = command_word(text, start, budget);
            const std::string_view command = word ? std::string_view(meaning_.literal) : std::string_view();
            // Words that expansions add after the name may be any (an empty one leaves the name).
            const bool words_unknown = word && meaning_.unquoted;
            std::uint32_t end = 0;
            // "coproc NAME" gives NAME and NAME_PID descriptors and a process id, which name no
            // program and which the shells it starts do not inherit: it counts as setting nothing.
            if (command == "let") {
                const auto e = command_end(text, word->end, budget);
                any_name_ |= !e || words_unknown;
                let_end = e.value_or(0);
                let_substitutions = 0;
                let_backquoted = false;
            } else if (command == "printf") {
                // It assigns after its words are expanded: commands in them run before.
                const auto e = command_end(text, word->end, budget);
                quoting_.quoted_at(text, word->begin, read_inputs_);
                if (!e || words_unknown) {
                    any_name_ = true;
                } else if (!in_subshell(text, word->begin, *e) && !quoting_.in_substitution()) {
                    const Range range{text.data() + word->begin, text.data() + *e, text.data()};
                    option_names_.clear();
                    if (may_be_option(text, word->end, option_names_)) {
                        if (!printf_name(text, word->end, budget, range)) printf_ranges_.push_back(range);
                    } else {
                        for (auto& option : option_names_) printf_options_.push_back({std::move(option), range});
                    }
                } else {
                    // In a subshell it assigns there alone; its value serves the words read there too.
                    printf_subshell_value(text, word->end, budget);
                }
            } else if (!command.empty()) {
                // What a command in a pipeline or in the background assigns goes with its subshell.
                const auto e = command_end(text, word->end, budget);
                if (!e) {
                    any_name_ = positional_runtime_ = true;
                } else if (!in_subshell(text, word->begin, *e) &&
                           (command_begin_ = word->begin, assigning_builtin(text, command, word->end, budget, end)) &&
                           words_unknown) {
                    any_name_ = true;
                }
            }
            if (word && !command.empty()) command_.to = std::max(command_.to, end);
        }
        if (defaults) {
            std::string word;
            std::uint32_t end = 0;
            const bool known = default_word(text, i + (text[i] == ':' ? 2 : 1), word, end);
            // An unset name is given the word ("${U=rm}"; flow-insensitive, as an assignment).
            if (known) values_.assign(name, word);
            const auto [at, added] = defaults_.try_emplace(std::string(name), std::nullopt);
            if (added && known) {
                at->second = std::move(word);
            } else if (!known || at->second != word) {
                at->second.reset();
            }
            continue;
        }
        (assigns ? assigned_ : mentioned_).emplace(name);
        const bool let_arithmetic = start < let_end && let_substitutions == 0 && !let_backquoted;
        // (A number arithmetic gives is left to running.)
        if (assigns && !in_arithmetic() && !let_arithmetic) record_value(text, name, i, loop_name);
        if (!assigns && (in_arithmetic() || let_arithmetic) && arithmetic_assigns(text, start, i)) {
            counted_.emplace(name);
        }
    }
}

// Arithmetic may assign the names written in it, and, through a variable or parameter it expands
// ("(( $1 = 0 ))"), any name. What a command substitution in it prints is its own: such output
// naming a variable is beyond what the line tells. Quotes are not told apart: an arithmetic left
// open runs to the end of the text.
std::uint32_t Variables::enclose(std::string_view text, std::uint32_t i, char quote) {
    // Inside single quotes or a comment every byte is itself; so is an escaped "$".
    if (quote == '\'' || quote == '#') return 0;
    const char c = text[i];
    if (c == '$') {
        std::uint32_t backslashes = 0;
        while (backslashes < i && text[i - 1 - backslashes] == '\\') ++backslashes;
        if (backslashes % 2 == 1) return 0;
    }
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    const char top = enclosing_.empty() ? '\0' : enclosing_.back();
    // "((" and "$((" open arithmetic where bash reads them so; dash's "$((" always does.
    if (c == '$' && next == '(' && i + 2 < text.size() && text[i + 2] == '(' &&
        (!arithmetic_command_ || parentheses_->arithmetic(i + 1))) {
        enclosing_.push_back('a');
        return 3;
    }
    if (c == '$' && next == '[') {
        enclosing_.push_back('[');
        return 2;
    }
    if (c == '$' && next == '(') {
        enclosing_.push_back('(');
        return 2;
    }
    // Inside double quotes parentheses are themselves; in a text dash reads "((" is two of them.
    if (quote == '"' && (c == '(' || c == ')')) return 0;
    if (c == '(' && next == '(' && arithmetic_command_) {
        if (parentheses_->arithmetic(i)) {
            enclosing_.push_back('a');
            return 2;
        }
        // Two parentheses: bash reads the text to their pair again, as commands, its
        // here-documents' bodies taken from the lines after it.
        reparsed_to_ = std::max(reparsed_to_, parentheses_->close_of(i));
        quoting_.reparsed_to(reparsed_to_);
    }
    if (c == '(' && !enclosing_.empty()) {
        enclosing_.push_back('p');
    } else if (c == ')' && top == 'a' && next == ')') {
        enclosing_.pop_back();
        return 2;
    } else if ((c == ')' && top != '[' && top != '`' && top != '\0') || (c == ']' && top == '[')) {
        enclosing_.pop_back();
    } else if (c == '`' && !enclosing_.empty()) {
        if (top == '`') {
            enclosing_.pop_back();
        } else {
            enclosing_.push_back('`');
        }
    } else if (c == '$' && in_arithmetic() && scan::expands(text, i)) {
        arithmetic_expands_ = true;  // a "$" before nothing that expands is itself
    }
    return 0;
}

void Variables::read_pending() {
    if (!pending_.empty()) evals_judged_ = false;
    for (const auto& pending : pending_) read(pending.text, pending.arithmetic_command);
    pending_.clear();
    // A printf whose first word is a variable that may be set may be given -v.
    // (A text read later may assign the name.)
    for (auto& option : printf_options_) {
        const auto& name = option.name;
        if (!option.counted &&
            (shell_sets(name) || assigned_.contains(name) || counted_by_arithmetic(name))) {
            printf_ranges_.push_back(option.range);
            option.counted = true;
        }
    }
}

bool Variables::may_be_set(std::string_view name) {
    if (set_otherwise(name)) return true;
    return defaults_.contains(std::string(name));
}

bool Variables::only_defaults_to(std::string_view name, std::string_view value) {
    if (set_otherwise(name)) return false;
    const auto at = defaults_.find(std::string(name));
    return at != defaults_.end() && at->second && *at->second == value;
}

bool Variables::line_may_set(std::string_view name) {
    return texts_set(name) || defaults_.contains(std::string(name));
}

const std::vector<Value>* Variables::values_of(std::string_view name) {
    read_pending();
    if (!split_names_.empty() && std::find(split_names_.begin(), split_names_.end(), name) != split_names_.end() &&
        line_may_set("IFS")) {
        static const std::vector<Value> kAnyValue{Value{{kAny}, false}};
        return &kAnyValue;
    }
    return values_.of(name);
}

bool Variables::element_of(std::string_view name, std::string_view subscript, std::vector<Value>& out) {
    const auto* values = values_of(name);
    if (!values) return false;
    if (values->size() == 1 && is_any(values->front()) && !values_.partial(name)) {
        out = *values;  // fields IFS parts only running tells
        return true;
    }
    return values_.element_of(name, subscript, out);
}

bool Variables::set_otherwise(std::string_view name) { return shell_sets(name) || texts_set(name); }

bool Variables::shell_gives(std::string_view name) { return name == "0" || shell_sets(name); }

void Variables::judge_evals() {
    if (eval_names_.empty() || judging_evals_ || evals_judged_) return;
    judging_evals_ = true;
    any_name_ = std::any_of(eval_names_.begin(), eval_names_.end(), [&](const std::string& v) { return may_be_set(v); });
    judging_evals_ = false;
    evals_judged_ = true;
}

bool Variables::runtime_names() {
    read_pending();
    judge_evals();
    return any_name_ || sourced_ || positional_runtime_ || !printf_ranges_.empty() || arithmetic_expands_;
}

bool Variables::texts_set(std::string_view name) {
    read_pending();
    const std::string key(name);
    if (assigned_.contains(key) || counted_.contains(key)) return true;
    const std::less<const char*> before;
    const auto outside = [&](const Range& r) { return before(name.data(), r.begin) || !before(name.data(), r.end); };
    if (const auto at = printf_names_.find(key); at != printf_names_.end() && outside(at->second)) return true;
    if (runtime_unset_) return false;
    // Arithmetic that expands a variable may assign any name it mentions, as only running tells.
    if (arithmetic_expands_ && mentioned_.contains(key)) return true;
    if (any_name_) return true;
    if (sourced_ && !(reading_sourced_ && sources_ == 1) && outside(*sourced_)) return true;
    judge_evals();
    if (any_name_) return true;
    // A name read in a joined copy is judged by the copy's printf commands alone.
    const auto in_copy_of = [&](const char* text) {
        return std::any_of(joined_.begin(), joined_.end(), [&](const Joined& j) {
            return j.text == text && !before(name.data(), j.copy.data()) &&
                   before(name.data(), j.copy.data() + j.copy.size());
        });
    };
    return std::any_of(printf_ranges_.begin(), printf_ranges_.end(), [&](const Range& r) {
        return (before(name.data(), r.begin) || !before(name.data(), r.end)) && !in_copy_of(r.text);
    });
}

}  // namespace zanthagent::cmdparsers::sh::expand
