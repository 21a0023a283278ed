// The variables reader's commands: where in a text a command begins (past assignments,
// redirections and the words that run the next word as a command), what its name's word means,
// and which names the builtins that assign from their words (declare and its kin, read, mapfile,
// getopts, wait -p, eval, source, unset, set) give a value to, as bash reads their words.
#include <algorithm>

#include "cmdparsers/sh/ansi_c_quote.h"
#include "cmdparsers/sh/scanner.h"
#include "cmdparsers/sh/variables.h"
#include "cmdparsers/sh/word_parts.h"

namespace zanthagent::cmdparsers::sh::expand {
namespace {

using scan::is_name_char;

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Past the expansion that begins at `i` ("$NAME", "${...}", "$(...)", "$[...]", "`...`"), within `end`.
std::uint32_t past_expansion(std::string_view text, std::uint32_t i, std::uint32_t end) {
    const char next = i + 1 < end ? text[i + 1] : '\0';
    std::uint32_t past = i + 2;
    if (text[i] == '`' || next == '(' || next == '{') {
        past = scan::part_end(text, i);
    } else if (next == '[') {
        std::uint32_t depth = 0;
        for (past = i + 1; past < end; ++past) {
            if (text[past] == '[') ++depth;
            if (text[past] == ']' && --depth == 0) break;
        }
        ++past;
    } else if (is_name_char(static_cast<unsigned char>(next), true)) {
        past = i + 1;
        while (past < end && is_name_char(static_cast<unsigned char>(text[past]), false)) ++past;
    }
    return std::min(past, end);
}

// The end of a plain word from `pos`: where a blank, a line break or an operator's byte (a
// parenthesis too) stands outside quotes and substitutions.
std::uint32_t plain_word_end(std::string_view text, std::uint32_t pos) {
    const auto n = static_cast<std::uint32_t>(text.size());
    while (pos < n) {
        const auto c = static_cast<unsigned char>(text[pos]);
        if (scan::ends_word(c)) break;
        if (c == '\\') {
            pos = std::min(pos + 2, n);
        } else if (c == '\'' || c == '"' || c == '`' || c == '$') {
            pos = scan::part_end(text, pos);
        } else {
            ++pos;
        }
    }
    return std::min(pos, n);
}

// Appends the names of the variables the word expands ("$NAME", "${NAME}", inside double quotes
// or not) to `names`; false where it holds any other expansion.
bool plain_variables(std::string_view word, std::vector<std::string>& names) {
    const auto n = static_cast<std::uint32_t>(word.size());
    bool in_double = false;
    for (std::uint32_t i = 0; i < n;) {
        const char c = word[i];
        if (c == '\\') {
            i += 2;
        } else if (c == '\'' && !in_double) {
            const auto close = word.find('\'', i + 1);
            if (close == std::string_view::npos) return false;
            i = static_cast<std::uint32_t>(close) + 1;
        } else if (c == '"') {
            in_double = !in_double;
            ++i;
        } else if (c == '`') {
            return false;
        } else if (c == '$' && i + 1 < n && word[i + 1] == '\'' && !in_double) {
            i = scan::part_end(word, i);
        } else if (c == '$' && scan::expands(word, i)) {
            const bool braced = word[i + 1] == '{';
            auto j = i + (braced ? 2 : 1);
            const auto first = j;
            while (j < n && is_name_char(static_cast<unsigned char>(word[j]), j == first)) ++j;
            if (j == first) return false;
            names.emplace_back(word.substr(first, j - first));
            if (braced) {
                // A default of plain bytes, which spell no assignment: "${NAME:-word}", "${NAME+word}".
                if (j < n && word[j] == ':') ++j;
                if (j < n && (word[j] == '-' || word[j] == '+')) {
                    ++j;
                    while (j < n && (is_name_char(static_cast<unsigned char>(word[j]), false) ||
                                     word[j] == '.' || word[j] == '/' || word[j] == '-')) {
                        ++j;
                    }
                }
                if (j >= n || word[j] != '}') return false;
                ++j;
            }
            i = j;
        } else {
            ++i;
        }
    }
    return true;
}

// The builtins that assign from their words.
enum class Assigner : std::uint8_t { kNone, kDeclare, kRead, kMapfile, kGetopts, kWait, kEval, kSource, kUnset, kSet };

Assigner assigner(std::string_view name) {
    if (name.size() < 1 || name.size() > 9) return Assigner::kNone;
    switch (name[0]) {
        case '.': return name.size() == 1 ? Assigner::kSource : Assigner::kNone;
        case 'd': return name == "declare" ? Assigner::kDeclare : Assigner::kNone;
        case 't': return name == "typeset" ? Assigner::kDeclare : Assigner::kNone;
        case 'l': return name == "local" ? Assigner::kDeclare : Assigner::kNone;
        case 'e':
            if (name == "export") return Assigner::kDeclare;
            return name == "eval" ? Assigner::kEval : Assigner::kNone;
        case 'r':
            if (name == "readonly") return Assigner::kDeclare;
            if (name == "read") return Assigner::kRead;
            return name == "readarray" ? Assigner::kMapfile : Assigner::kNone;
        case 'm': return name == "mapfile" ? Assigner::kMapfile : Assigner::kNone;
        case 'g': return name == "getopts" ? Assigner::kGetopts : Assigner::kNone;
        case 'w': return name == "wait" ? Assigner::kWait : Assigner::kNone;
        case 's':
            if (name == "set") return Assigner::kSet;
            return name == "source" ? Assigner::kSource : Assigner::kNone;
        case 'u': return name == "unset" ? Assigner::kUnset : Assigner::kNone;
        default: return Assigner::kNone;
    }
}

// The options of each builtin that take a value, from the rest of their word or the next one.
std::string_view options_with_values(Assigner a) {
    switch (a) {
        case Assigner::kRead: return "adinNptu";
        case Assigner::kMapfile: return "dnOsuCc";
        case Assigner::kWait: return "p";
        case Assigner::kSet: return "o";
        default: return "";
    }
}

// What a word before a command's name does to the next word.
enum class Before : std::uint8_t {
    kName,    // it is the command's name: the next word is an argument
    kKeeps,   // it leaves the next word the name (an assignment, a redirection, "!", "time", ...)
    kBegins,  // a command begins after it ("{")
};

}  // namespace

Variables::Word Variables::next_word(std::string_view text, std::uint32_t pos, std::uint64_t& budget) const {
    const auto n = static_cast<std::uint32_t>(text.size());
    const auto from = pos;
    for (;;) {
        while (pos < n && scan::is_blank(static_cast<unsigned char>(text[pos]))) ++pos;
        if (pos + 1 < n && text[pos] == '\\' && text[pos + 1] == '\n') {
            pos += 2;
            continue;
        }
        break;
    }
    Word word{Word::kEnd, pos, pos};
    if (pos >= n) return word;
    const char c = text[pos];
    const char next = pos + 1 < n ? text[pos + 1] : '\0';
    if (c == ';' || c == '|' || c == '\n' || c == '\r' || c == '(' || c == ')' || c == '#' ||
        (c == '&' && next != '>')) {
        return word;
    }
    // A redirection: a descriptor ("2", "{fd}") or none, its operator, its target.
    auto op = pos;
    while (op < n && is_digit(text[op])) ++op;
    if (op == pos && c == '{') {
        auto close = pos + 1;
        while (close < n && is_name_char(static_cast<unsigned char>(text[close]), close == pos + 1)) ++close;
        if (close > pos + 1 && close + 1 < n && text[close] == '}' && (text[close + 1] == '<' || text[close + 1] == '>')) {
            op = close + 1;
        }
    }
    const bool substitution = op == pos && (c == '<' || c == '>') && next == '(';
    if (op < n && !substitution && (text[op] == '<' || text[op] == '>' || (op == pos && c == '&'))) {
        word.kind = Word::kRedirect;
        while (op < n && std::string_view("<>&|-").find(text[op]) != std::string_view::npos) ++op;
        while (op < n && scan::is_blank(static_cast<unsigned char>(text[op]))) ++op;
        word.end = plain_word_end(text, op);
    } else if (substitution) {
        word.kind = Word::kWord;
        const auto close = scan::parenthesized_end(text, pos + 1);
        word.end = close == scan::kNone ? n : std::max(close, plain_word_end(text, close));
    } else {
        word.kind = Word::kWord;
        // An assignment word runs on over its subscript's blanks, and over a compound value.
        const auto value = scan::assignment_value(text, pos);
        if (value != scan::kNone && value < n && text[value] == '(') {
            const auto close = scan::parenthesized_end(text, value);
            word.end = close == scan::kNone ? n : close;
        } else {
            word.end = plain_word_end(text, value == scan::kNone ? pos : value);
        }
    }
    if (word.end - from > budget) return {Word::kTooLong, pos, n};
    budget -= word.end - from;
    return word;
}

void Variables::mean(std::string_view text, const Word& word, Meaning& out) const {
    out.literal.clear();
    out.head = 0;
    out.expansion = out.unquoted = out.quoted = out.brace = out.cut = false;
    const auto append = [&out](char ch) {
        if (out.literal.size() < Meaning::kMeaning) {
            out.literal += ch;
        } else {
            out.cut = true;
        }
    };
    const auto expansion = [&out](bool unquoted) {
        if (!out.expansion) out.head = out.literal.size();
        out.expansion = true;
        out.unquoted |= unquoted;
    };
    const auto e = word.end;
    auto i = word.begin;
    while (i < e) {
        const char c = text[i];
        const char next = i + 1 < e ? text[i + 1] : '\0';
        if (c == '\\') {
            out.quoted = true;
            if (i + 1 < e && next != '\n') append(next);
            i += 2;
        } else if (c == '\'') {
            out.quoted = true;
            for (++i; i < e && text[i] != '\''; ++i) append(text[i]);
            ++i;
        } else if (c == '$' && next == '\'') {
            out.quoted = true;
            auto close = i + 2;
            while (close < e && text[close] != '\'') close += text[close] == '\\' ? 2 : 1;
            close = std::min(close, e);
            const auto before = out.literal.size();
            scan::append_ansi_c(text.substr(i + 2, close - i - 2), out.literal);
            if (out.literal.size() > Meaning::kMeaning) {
                out.literal.resize(std::max<std::size_t>(before, Meaning::kMeaning));
                out.cut = true;
            }
            i = close + 1;
        } else if (c == '"' || (c == '$' && next == '"')) {
            out.quoted = true;
            for (i += c == '$' ? 2 : 1; i < e && text[i] != '"';) {
                const char d = text[i];
                const char after = i + 1 < e ? text[i + 1] : '\0';
                if (d == '\\' && std::string_view("$`\"\\\n").find(after) != std::string_view::npos && i + 1 < e) {
                    if (after != '\n') append(after);
                    i += 2;
                } else if (const auto empty = empty_substitution(text, i)) {
                    i += empty;  // prints nothing
                } else if ((d == '$' && scan::expands(text, i)) || d == '`') {
                    expansion(false);
                    i = past_expansion(text, i, e);
                } else {
                    append(d);
                    ++i;
                }
            }
            ++i;
        } else if (const auto empty = empty_substitution(text, i)) {
            i += empty;  // prints nothing
        } else if (c == '`' && text.substr(i + 1, e - i - 1).find('`') == std::string_view::npos) {
            break;  // it closes a backquoted text the word lies in
        } else if ((c == '$' && scan::expands(text, i)) || c == '`') {
            expansion(true);
            i = past_expansion(text, i, e);
        } else {
            out.brace |= c == '{';
            append(c);
            ++i;
        }
    }
    if (!out.expansion) out.head = out.literal.size();
}

void Variables::command_operator(std::string_view text, std::uint32_t i, char quote) {
    if (quote == '\'' || quote == '#') return;
    // An escaped byte is itself.
    auto b = i;
    while (b > 0 && text[b - 1] == '\\') --b;
    if ((i - b) % 2 == 1) return;
    const char c = text[i];
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    const char prev = i > 0 ? text[i - 1] : '\0';
    const auto restore = [this](char kind) {
        if (outer_commands_.empty() || outer_commands_.back().kind != kind) return false;
        command_ = outer_commands_.back().command;
        outer_commands_.pop_back();
        return true;
    };
    if (c == '$') {
        if (next != '(') return;
        outer_commands_.push_back({command_, '$'});
        command_ = {i + 2, true};
        return;
    }
    if (c == '`') {
        if (quoting_.open() == '`') {
            if (!restore('`')) command_ = {i + 1, true};
        } else {
            outer_commands_.push_back({command_, '`'});
            command_ = {i + 1, true};
        }
        return;
    }
    if (quote == '"') return;
    if (c == '(') {
        outer_commands_.push_back({command_, '('});
    } else if (c == ')') {
        if (restore('$')) return;
        if (!outer_commands_.empty() && outer_commands_.back().kind == '(') outer_commands_.pop_back();
    } else if ((c == '&' && (prev == '<' || prev == '>' || next == '>')) || (c == '|' && prev == '>')) {
        return;  // part of a redirection's operator
    } else if (c == '\n' && quoting_.bodies_follow(i)) {
        // The next command begins past the bodies of the line's here-documents.
        command_ = {read_inputs_.past_bodies(text, i, quoting_.documents_from(), quoting_.in_command_substitution()),
                    true};
        return;
    }
    command_ = {i + 1, true};
}

std::optional<Variables::Word> Variables::command_word(std::string_view text, std::uint32_t start,
                                                       std::uint64_t& budget) {
    const auto n = static_cast<std::uint32_t>(text.size());
    auto& c = command_;
    while (c.to <= start) {
        const Word w = next_word(text, c.to, budget);
        if (w.kind == Word::kTooLong) {
            any_name_ = positional_runtime_ = true;
            c = {n, false};
            return std::nullopt;
        }
        if (w.kind == Word::kEnd) {
            // An end the operators read before did not make (a comment runs to the line's end).
            auto past = w.begin + 1;
            if (w.begin < n && text[w.begin] == '#') {
                while (past < n && text[past] != '\n') ++past;
            }
            c = {past, true};
            continue;
        }
        if (w.begin > start) {
            c.to = w.begin;
            return std::nullopt;
        }
        Before before = Before::kKeeps;
        if (w.kind == Word::kWord && scan::assignment_value(text, w.begin) == scan::kNone) {
            mean(text, w, meaning_);
            const auto& m = meaning_;
            const std::string_view word = m.literal;
            before = Before::kName;
            if (m.expansion) {
                // Expansions alone outside quotes may leave no word.
                if (word.empty() && !m.quoted) before = Before::kKeeps;
            } else if (!m.quoted && word == "{") {
                before = Before::kBegins;
            } else if (!m.quoted && (word == "!" || word == "if" || word == "then" || word == "else" || word == "elif" ||
                                     word == "do" || word == "while" || word == "until" || word == "time")) {
                before = Before::kKeeps;
            } else if (word == "builtin" || word == "command" || word == "-p" || word == "--") {
                before = Before::kKeeps;
            }
        }
        const bool name = c.start && w.kind == Word::kWord;
        c.to = w.end;
        c.start = before == Before::kBegins || (c.start && before == Before::kKeeps);
        if (start < w.end) {
            if (!name || before != Before::kName) return std::nullopt;
            return w;
        }
    }
    return std::nullopt;
}

void Variables::assign_name(std::string_view name, const Range* printf_words) {
    if (!printf_words) {
        assigned_.emplace(name);
        return;
    }
    const std::string key(name);
    if (assigned_.contains(key)) return;
    // Set outside this printf's words; where another printf sets it too, anywhere.
    if (!printf_names_.try_emplace(key, *printf_words).second) assigned_.insert(key);
}

void Variables::assigned_by_word(bool bare_name_assigns, const Range* printf_words) {
    const auto& m = meaning_;
    if (m.brace || (bare_name_assigns && m.unquoted)) {
        any_name_ = true;  // brace expansion or word splitting may make more words, and names
        return;
    }
    const std::string_view head = std::string_view(m.literal).substr(0, m.head);
    std::size_t k = 0;
    while (k < head.size() && is_name_char(static_cast<unsigned char>(head[k]), k == 0)) ++k;
    if (k == head.size()) {
        // An expansion may spell the name, or go on with it.
        if (m.expansion || m.cut) {
            any_name_ = true;
        } else if (bare_name_assigns && k > 0) {
            assign_name(head, printf_words);
            if (read_names_ && !printf_words) read_names_->emplace_back(head);
        }
        return;
    }
    if (k == 0) return;  // no name: the builtin refuses the word
    const char after = head[k];
    if (after == '=' || after == '[' || (after == '+' && k + 1 < head.size() && head[k + 1] == '=') ||
        (bare_name_assigns && after == '[')) {
        assign_name(head.substr(0, k), printf_words);
        // An element's subscript is arithmetic, which may assign through what it expands.
        if (after == '[' && m.expansion) arithmetic_expands_ = true;
    }
}

bool Variables::assigning_builtin(std::string_view text, std::string_view name, std::uint32_t from,
                                  std::uint64_t& budget, std::uint32_t& end) {
    const auto kind = assigner(name);
    if (kind == Assigner::kNone) return false;
    const auto n = static_cast<std::uint32_t>(text.size());
    const auto with_values = options_with_values(kind);
    // Options may still come. eval takes none: an expansion that spells one makes it fail.
    bool options = kind != Assigner::kGetopts && kind != Assigner::kEval;
    // declare, typeset and local take the attributes of values (export -n takes the export away).
    const bool attributes = kind == Assigner::kDeclare && name != "export" && name != "readonly";
    bool nameref = false;                       // declare -n: a value names a variable
    bool keyed = false;                         // declare -A: subscripts are keys
    bool reference = false;                     // declare -n, as declare, typeset and local read it
    std::string cases;                          // declare -l, -u, -c: values change case as they are given
    char value = '\0';  // the next word is an option's value: 'n' a name, 'c' a callback, 'v' another
    std::uint32_t operands = 0;
    // "read [-r] [-a ARRAY] NAMES <<< word", "mapfile [-t] ARRAY <<< word": the word gives the
    // values (any other read gives them only running tells).
    std::vector<std::string> read_names;
    std::optional<std::string> read_array;
    std::optional<std::string_view> here_string;
    std::string here_word;
    bool plain_read = kind == Assigner::kRead || kind == Assigner::kMapfile;
    bool raw = false;   // read -r: backslashes are bytes of the value
    bool trim = false;  // mapfile -t: lines without their line break
    read_names_ = plain_read ? &read_names : nullptr;
    const auto read_values = [&] {
        read_names_ = nullptr;
        bool spent = false;
        if (plain_read && !here_string && read_inputs_.loop_input_word(text, command_begin_, budget, spent, here_word)) {
            here_string = here_word;
        }
        if (spent) {
            // What was not read may be any value.
            for (const auto& name : read_names) values_.drop(name);
            if (read_array) values_.drop(*read_array);
        }
        if (!plain_read || !here_string) return;
        if (kind == Assigner::kMapfile) {
            if (read_names.size() <= 1) {
                here_string_values(*here_string, {}, read_names.empty() ? "MAPFILE" : read_names.front(), true, trim,
                                   true);
            }
            return;
        }
        here_string_values(*here_string, read_names, read_array.value_or(std::string()), false, false, raw);
    };
    for (auto pos = from;;) {
        const Word w = next_word(text, pos, budget);
        if (w.kind == Word::kTooLong) {
            any_name_ = positional_runtime_ = true;
            plain_read = false;
            read_values();
            values_.end_positional();
            end = n;
            return true;
        }
        if (w.kind == Word::kEnd) {
            end = w.begin;
            break;
        }
        pos = w.end;
        if (w.kind == Word::kRedirect) {
            if (plain_read) {
                auto redirect = text.substr(w.begin, w.end - w.begin);
                if (!here_string && redirect.starts_with("<<") && !redirect.starts_with("<<<")) {
                    // A here-document: its body, as the word of a here-string.
                    if (!read_inputs_.here_document_word(text, w.begin, here_word)) plain_read = false;
                    here_string = here_word;
                    continue;
                }
                if (!redirect.starts_with("<<<") || here_string) plain_read = false;
                redirect.remove_prefix(std::min<std::size_t>(3, redirect.size()));
                while (!redirect.empty() && scan::is_blank(static_cast<unsigned char>(redirect.front()))) {
                    redirect.remove_prefix(1);
                }
                here_string = redirect;
            }
            continue;
        }
        mean(text, w, meaning_);
        const auto& m = meaning_;
        const std::string_view word = m.literal;
        if (value != '\0') {
            if (value == 'n') {
                const auto names = read_names.size();
                assigned_by_word(true);
                if (kind == Assigner::kRead && read_names.size() > names) {
                    read_array = read_names.back();
                    read_names.pop_back();
                }
            } else if (m.unquoted || (value == 'c' && m.expansion)) {
                any_name_ = true;  // it may split, moving the words after it; a callback may be anything
            }
            value = '\0';
            continue;
        }
        const bool option_like = m.head > 0 && (word[0] == '-' || (word[0] == '+' && (kind == Assigner::kDeclare ||
                                                                                       kind == Assigner::kSet)));
        if (options && (option_like || (m.head == 0 && m.expansion))) {
            if (kind == Assigner::kRead) {
                raw |= word.find('r') != std::string_view::npos;
                plain_read &= word == "-r" || word == "-a" || word == "-ra" || word == "-ar";
            }
            if (kind == Assigner::kMapfile) {
                trim = true;
                plain_read &= word == "-t";
            }
            if (word == "--" && !m.expansion) {
                options = false;
                if (kind == Assigner::kSet) {
                    positional_ = true;
                    values_.begin_positional();
                }
                continue;
            }
            if (m.expansion || m.cut) {
                // An option only running tells, or a cluster longer than its meaning kept, whose
                // letters past that may be any.
                any_name_ = true;
                if (kind == Assigner::kSet) positional_ = true;
                // Any attribute, then: the names may be references, their values change case.
                // (Keys read as numbers leave those only running tells to any element.)
                if (attributes) {
                    reference = true;
                    cases = "luc";
                }
                if (!option_like) options = false;
                continue;
            }
            if (kind == Assigner::kSet && word.size() == 1) {
                options = false;
                positional_ = true;  // "set -": the words after it are the parameters
                values_.begin_positional();
                continue;
            }
            for (std::size_t k = 1; k < word.size(); ++k) {
                const char o = word[k];
                if (kind == Assigner::kDeclare && o == 'n') nameref = true;
                if (kind == Assigner::kDeclare && word[0] == '-' && o == 'A') keyed = true;
                if (attributes && word[0] == '-' && o == 'n') reference = true;
                if (attributes && word[0] == '-' && (o == 'l' || o == 'u' || o == 'c')) cases += o;
                if (with_values.find(o) == std::string_view::npos) continue;
                const bool names = (kind == Assigner::kRead && o == 'a') || (kind == Assigner::kWait && o == 'p');
                if (k + 1 == word.size()) {
                    value = names ? 'n' : (kind == Assigner::kMapfile && o == 'C' ? 'c' : 'v');
                } else if (names) {
                    const auto rest = word.substr(k + 1);
                    if (std::all_of(rest.begin(), rest.end(), [](char ch) {
                            return is_name_char(static_cast<unsigned char>(ch), false);
                        }) && is_name_char(static_cast<unsigned char>(rest[0]), true)) {
                        assigned_.emplace(rest);
                    }
                }
                break;
            }
            continue;
        }
        options = false;
        ++operands;
        switch (kind) {
            case Assigner::kDeclare: {
                assigned_by_word(false);
                {
                    // The name the word declares: the whole word, or what stands before "=", "[" or
                    // "+=" (an expansion after those gives the value alone).
                    const std::string_view head = word.substr(0, m.head);
                    const auto op = head.find_first_of("=[+");
                    const auto declared = head.substr(0, std::min(head.size(), op));
                    const bool named = !declared.empty() && (op != std::string_view::npos || !m.expansion) &&
                                       std::all_of(declared.begin(), declared.end(), [&](char ch) {
                                           return is_name_char(static_cast<unsigned char>(ch), &ch == declared.data());
                                       });
                    if (named) {
                        if (!cases.empty()) case_names_[std::string(declared)] += cases;
                        if (keyed) values_.declare_keyed(declared);
                        if (reference) values_.declare_reference(declared);
                    }
                }
                if (!nameref) break;
                // The value of "declare -n NAME=value" names the variable NAME stands for.
                const std::string_view head = word.substr(0, m.head);
                const auto equals = head.find('=');
                if (equals == std::string_view::npos) {
                    if (m.expansion) any_name_ = true;
                    break;
                }
                const auto target = head.substr(equals + 1);
                if (m.expansion) {
                    any_name_ = true;
                } else if (!target.empty() && std::all_of(target.begin(), target.end(), [](char ch) {
                               return is_name_char(static_cast<unsigned char>(ch), false);
                           })) {
                    assigned_.emplace(target);
                }
                break;
            }
            case Assigner::kRead: assigned_by_word(true); break;
            case Assigner::kMapfile:
            case Assigner::kWait:
                if (kind == Assigner::kMapfile && operands == 1) {
                    assigned_by_word(true);
                } else if (kind == Assigner::kMapfile) {
                    plain_read = false;
                    if (m.unquoted) any_name_ = true;
                } else if (m.unquoted) {
                    any_name_ = true;  // it may split into options and names
                }
                break;
            case Assigner::kGetopts:
                if (operands == 2) {
                    assigned_by_word(true);
                } else if (operands == 1 && m.unquoted) {
                    any_name_ = true;  // it may split, and the name be another word
                }
                break;
            case Assigner::kEval:
                // Its words are read as a text of the same shell: what running tells may be any.
                // A variable's value is what the line gives it, and nothing where the line gives
                // it none: only then may the text assign any name.
                if (m.expansion && !plain_variables(text.substr(w.begin, w.end - w.begin), eval_names_)) {
                    any_name_ = true;
                }
                break;
            case Assigner::kSource: {
                if (operands > 1) break;
                // The script on the standard input, or printed by a process substitution, is read
                // where the walk can tell it (it says so where it cannot); any other is unknown.
                const bool substitution = text[w.begin] == '<' || text[w.begin] == '>';
                const Range file{text.data() + w.begin, text.data() + w.end, text.data()};
                // The same command read again in a text inside the one it was read in (a
                // backquoted text read as part of the line, then on its own) is the one source.
                if (std::any_of(source_words_.begin(), source_words_.end(),
                                [&](const Range& r) { return r.begin == file.begin; })) {
                    break;
                }
                source_words_.push_back(file);
                ++sources_;
                if (m.expansion || !(substitution || word == "/dev/stdin" || word == "/dev/fd/0")) {
                    positional_runtime_ = true;
                    sourced(file);
                } else if (unknown_script_) {
                    positional_runtime_ = true;
                    sourced(file);
                } else {
                    deferred_.push_back(file);
                }
                break;
            }
            case Assigner::kUnset:
                // An element's subscript is arithmetic, which what an expansion gives may make assign.
                if (m.expansion) any_name_ = true;
                break;
            case Assigner::kSet:
                positional_ = true;
                values_.positional_word(text.substr(w.begin, w.end - w.begin));
                break;
            case Assigner::kNone: break;
        }
    }
    if (kind == Assigner::kSet) values_.end_positional();
    read_values();
    return true;
}

}  // namespace zanthagent::cmdparsers::sh::expand
