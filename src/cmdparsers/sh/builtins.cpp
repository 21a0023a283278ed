#include "cmdparsers/sh/builtins.h"

#include "cmdparsers/sh/builtin_reader.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>

#include "cmdparsers/sh/command_words.h"
#include "cmdparsers/sh/scanner.h"
#include "cmdparsers/sh/shell_words.h"
#include "cmdparsers/sh/subscripts.h"

namespace zanthagent::cmdparsers::sh::builtins {
namespace {

constexpr Builtin kBuiltins[] = {
    // Builtins of bash and dash.
    {".", kFile, true, true},
    {":", kNothing, true, true},
    {"[", kSubscripts, true, true},  // -v NAME
    {"alias", kAlias, true, true},
    {"bg", kNothing, true, true},
    {"break", kNothing, true, true},
    {"cd", kNothing, true, true},
    {"command", kCommand, true, true},
    {"continue", kNothing, true, true},
    {"echo", kNothing, true, true},
    {"eval", kText, true, true},
    {"exec", kCommand, true, true},
    {"exit", kNothing, true, true},
    {"export", kNothing, true, true},  // a name with a subscript is refused before it is read
    {"false", kNothing, true, true},
    {"fc", kNothing, true, true},  // edits and runs commands of the history, which a script has none of
    {"fg", kNothing, true, true},
    {"getopts", kNothing, true, true},  // its name is refused with a subscript
    {"hash", kAlias, true, true},  // -p PATH NAME: NAME runs the program PATH names from then on
    {"jobs", kCommand, true, true},  // -x COMMAND (bash)
    {"kill", kNothing, true, true},
    {"local", kSubscripts, true, true},
    {"printf", kSubscripts, true, true},  // -v NAME (bash)
    {"pwd", kNothing, true, true},
    {"read", kSubscripts, true, true},
    {"readonly", kNothing, true, true},  // as export
    {"return", kNothing, true, true},
    {"set", kOptions, true, true},
    {"shift", kNothing, true, true},
    {"test", kSubscripts, true, true},  // -v NAME
    {"times", kNothing, true, true},
    {"trap", kText, true, true},
    {"true", kNothing, true, true},
    {"type", kNothing, true, true},
    {"ulimit", kNothing, true, true},
    {"umask", kNothing, true, true},
    {"unalias", kNothing, true, true},
    {"unset", kSubscripts, true, true},  // where the name is an array's
    {"wait", kSubscripts, true, true},   // -p NAME (bash)
    // Builtins of bash alone.
    {"bind", kNothing, true, false},  // -x runs a command at a key of an interactive shell's line editor
    {"builtin", kCommand, true, false},
    {"caller", kNothing, true, false},
    {"compgen", kText, true, false},  // -C COMMAND, -W WORDLIST; -F runs a function the line defines
    {"complete", kNothing, true, false},  // -C and -F run when an interactive shell completes a word
    {"compopt", kNothing, true, false},
    {"declare", kSubscripts, true, false},
    {"dirs", kNothing, true, false},
    {"disown", kNothing, true, false},
    {"enable", kFile, true, false},  // -f FILE loads a shared object
    {"help", kNothing, true, false},
    {"history", kNothing, true, false},
    {"let", kSubscripts, true, false},
    {"logout", kNothing, true, false},
    {"mapfile", kText, true, false},  // -C CALLBACK
    {"popd", kNothing, true, false},
    {"pushd", kNothing, true, false},
    {"readarray", kText, true, false},  // as mapfile
    {"shopt", kNothing, true, false},
    {"source", kFile, true, false},
    {"suspend", kNothing, true, false},
    {"typeset", kSubscripts, true, false},
    // Builtins of dash alone.
    {"chdir", kNothing, false, true},
    // Keywords of bash (dash reads its own as keywords too).
    {"!", kKeyword, true, false},
    {"[[", kKeyword, true, false},
    {"]]", kKeyword, true, false},
    {"case", kKeyword, true, false},
    {"coproc", kKeyword, true, false},
    {"do", kKeyword, true, false},
    {"done", kKeyword, true, false},
    {"elif", kKeyword, true, false},
    {"else", kKeyword, true, false},
    {"esac", kKeyword, true, false},
    {"fi", kKeyword, true, false},
    {"for", kKeyword, true, false},
    {"function", kKeyword, true, false},
    {"if", kKeyword, true, false},
    {"in", kKeyword, true, false},
    {"select", kKeyword, true, false},
    {"then", kKeyword, true, false},
    {"time", kKeyword, true, false},
    {"until", kKeyword, true, false},
    {"while", kKeyword, true, false},
    {"{", kKeyword, true, false},
    {"}", kKeyword, true, false},
};

constexpr std::uint8_t kRead = kCommand | kText | kSubscripts | kAlias | kOptions;

// A name's first and last bytes and its length, mixed into one of 1024 bits.
constexpr std::uint32_t name_bit(std::string_view name) {
    return (static_cast<unsigned char>(name.front()) * 31u + static_cast<unsigned char>(name.back()) * 7u +
            static_cast<std::uint32_t>(name.size())) &
           1023u;
}
// For each of those bits, the entry of the table (plus one) of the name whose words the walk reads,
// if one has it: no two of them do.
constexpr auto kReadEntries = [] {
    std::array<std::uint8_t, 1024> out{};
    for (std::size_t i = 0; i < std::size(kBuiltins); ++i) {
        if ((kBuiltins[i].runs & kRead) == 0) continue;
        auto& entry = out[name_bit(kBuiltins[i].name)];
        if (entry != 0) throw "two names whose words the walk reads share a bit";
        entry = static_cast<std::uint8_t>(i + 1);
    }
    return out;
}();

// The table's entries in the order of their names.
constexpr auto kByName = [] {
    std::array<std::uint8_t, std::size(kBuiltins)> out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(i);
    std::sort(out.begin(), out.end(), [](std::uint8_t a, std::uint8_t b) { return kBuiltins[a].name < kBuiltins[b].name; });
    return out;
}();

// Whether words may give the integer attribute: an option word with an "i" ("-i", "-ai").
bool gives_integers(std::string_view words) {
    for (auto at = words.find('-'); at != std::string_view::npos; at = words.find('-', at + 1)) {
        if (at > 0 && !scan::is_blank(static_cast<unsigned char>(words[at - 1]))) continue;
        auto end = at + 1;
        while (end < words.size() && scan::is_name_char(static_cast<unsigned char>(words[end]))) ++end;
        if (words.substr(at + 1, end - at - 1).find('i') != std::string_view::npos) return true;
    }
    return false;
}

// The length of the redirection operator at `at` ("<", ">" or "&>" first): "<<<", "<<-", "<<", "<>",
// "<&", "<", ">>", ">|", ">&", ">", "&>>" or "&>". A descriptor after "<&" or ">&" ("-", "2") is its
// target.
std::uint32_t redirection_length(std::string_view text, std::uint32_t at) {
    const auto next = [&](std::uint32_t k) { return at + k < text.size() ? text[at + k] : '\0'; };
    if (text[at] == '&') return next(2) == '>' ? 3 : 2;
    if (text[at] == '<') {
        if (next(1) == '<') return next(2) == '<' || next(2) == '-' ? 3 : 2;
        return next(1) == '>' || next(1) == '&' ? 2 : 1;
    }
    return next(1) == '>' || next(1) == '|' || next(1) == '&' ? 2 : 1;
}

// The words of the command whose words go on at `pos`, as the shell parts them (redirections and
// their targets left out), into `out`; where the shell ends the command.
std::uint32_t command_words(std::string_view text, std::uint32_t pos, std::vector<TextSpan>& out) {
    const auto n = static_cast<std::uint32_t>(text.size());
    const auto at = [&](std::uint32_t i, char c) { return i < n && text[i] == c; };
    std::uint32_t i = pos;
    for (;;) {
        while (i < n) {
            if (scan::is_blank(static_cast<unsigned char>(text[i]))) {
                ++i;
            } else if (at(i, '\\') && at(i + 1, '\n')) {
                i += 2;
            } else {
                break;
            }
        }
        if (i >= n) return n;
        const char c = text[i];
        if (c == '\n' || c == '\r' || c == ';' || c == '|' || c == '#' || c == ')') return i;
        if (c == '&' && !at(i + 1, '>')) return i;
        // A redirection: its operator, after the number or the {name} of its descriptor, then its
        // target.
        std::uint32_t op = i;
        while (op < n && text[op] >= '0' && text[op] <= '9') ++op;
        if (c == '{') {
            std::uint32_t j = i + 1;
            while (j < n && scan::is_name_char(static_cast<unsigned char>(text[j]), j == i + 1)) ++j;
            if (j > i + 1 && at(j, '}')) op = j + 1;
        }
        if (at(op, '<') || at(op, '>') || (op == i && c == '&')) {
            op += redirection_length(text, op);
            while (op < n && scan::is_blank(static_cast<unsigned char>(text[op]))) ++op;
            i = op < n && !scan::ends_word(static_cast<unsigned char>(text[op])) ? scan::word_end(text, op) : op;
            continue;
        }
        const auto end = std::max(scan::word_end(text, i), i + 1);
        out.push_back({i, end});
        i = end;
    }
}


}  // namespace

const Builtin* find(std::string_view name) {
    const auto at = std::lower_bound(kByName.begin(), kByName.end(), name,
                                     [](std::uint8_t k, std::string_view n) { return kBuiltins[k].name < n; });
    return at != kByName.end() && kBuiltins[*at].name == name ? &kBuiltins[*at] : nullptr;
}

std::span<const Builtin> table() { return kBuiltins; }

std::uint8_t read_runs(std::string_view name) {
    if (name.empty() || name.size() > 9) return kNothing;
    const auto entry = kReadEntries[name_bit(name)];
    if (entry == 0 || kBuiltins[entry - 1].name != name) return kNothing;
    return kBuiltins[entry - 1].runs & kRead;
}

bool reads_words(std::string_view name, std::string_view words, std::string_view rest) {
    const auto runs = read_runs(name);
    if (runs == kNothing) return false;
    if (runs == kOptions) return words.find('x') != std::string_view::npos;
    // (An array's words in parentheses, which declare expands, count as well.)
    if (runs != kSubscripts || words.find_first_of("[(") != std::string_view::npos) return true;
    // let evaluates its words; declare, typeset and local the values of integers ("-i").
    if (name == "let") return true;
    if ((name == "declare" || name == "typeset" || name == "local") && gives_integers(words)) return true;
    // The grammar may stop short of the command's end, at a word it cannot read ("'a[|x]'", a
    // quoted line break): the words are read then.
    std::size_t i = 0;
    while (i < rest.size() && scan::is_blank(static_cast<unsigned char>(rest[i]))) ++i;
    if (i == rest.size()) return false;
    const char c = rest[i];
    return c != ';' && c != '&' && c != '|' && c != '\n' && c != '\r' && c != ')' && c != '#';
}

void read(std::string_view text, std::uint32_t after_name, std::string_view name, const SubstitutionTokens& tokens,
          BuiltinRuns& out) {
    out.clear();
    out.read_to = command_words(text, after_name, out.words);
    Reader(text, tokens, out).read(name);
}

void read_arguments(std::string_view text, std::uint32_t after_name, std::string_view name,
                    const SubstitutionTokens& tokens, BuiltinRuns& out) {
    out.clear();
    const auto n = static_cast<std::uint32_t>(text.size());
    for (std::uint32_t i = after_name; i < n;) {
        if (scan::is_blank(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        const auto begin = i;
        while (i < n && !scan::is_blank(static_cast<unsigned char>(text[i]))) ++i;
        out.words.push_back({begin, i});
    }
    out.read_to = n;
    Reader(text, tokens, out).read(name);
}

void read_test(std::string_view words, const SubstitutionTokens& tokens, BuiltinRuns& out) {
    out.clear();
    subscripts::test_words(words, out.words);
    out.read_to = static_cast<std::uint32_t>(words.size());
    Reader(words, tokens, out).test_command();
}

// An alias's value is read where its name is, as part of that line: in bash, a here-document it
// opens takes its body from the lines after that line, never from the value, whose lines are all
// commands (dash reads the body on from the value's next line). Each
// "<<" the shell would read as one (outside quotes, escapes and comments, "<<<" aside) is made an
// input redirection, so that nothing in the value is read as a body.
void here_documents_read_on(std::string& text, std::size_t from) {
    const auto n = static_cast<std::uint32_t>(text.size());
    bool word_start = true;
    for (auto i = static_cast<std::uint32_t>(from); i < n;) {
        const char c = text[i];
        const bool starts = word_start;
        word_start = scan::is_blank(static_cast<unsigned char>(c)) || c == '\n' || c == ';' || c == '&' ||
                     c == '|' || c == '(' || c == ')';
        if (c == '#' && starts) {
            while (i < n && text[i] != '\n') ++i;
        } else if (c == '\\') {
            i += 2;
        } else if (c == '<' && i + 1 < n && text[i + 1] == '<') {
            // "<<<" is a here-string; "<<-" a here-document too.
            if (i + 2 >= n || text[i + 2] != '<') text[i + 1] = ' ';
            if (i + 2 < n && text[i + 2] == '-') text[i + 2] = ' ';
            i += 2;
        } else {
            i = scan::part_end(text, i);  // a quote or a substitution whole
        }
    }
}

}  // namespace zanthagent::cmdparsers::sh::builtins
