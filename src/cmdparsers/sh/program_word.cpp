#include "cmdparsers/sh/program_word.h"

#include <algorithm>
#include <array>
#include <functional>
#include <iterator>

#include "cmdparsers/sh/ansi_c_quote.h"
#include "cmdparsers/sh/scanner.h"
#include "cmdparsers/sh/word_parts.h"

namespace zanthagent::cmdparsers::sh::expand {
namespace {

using scan::is_name_char;

// Whether the text between a brace expansion's braces is a sequence: "a..e", "1..9", "1..9..2".
struct Sequence {
    long long from = 0, to = 0, step = 1;
    bool letters = false;
};
bool parse_number(std::string_view s, long long& out) {
    std::size_t i = s.starts_with('-') ? 1 : 0;
    if (i == s.size() || s.size() > 12) return false;
    long long v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    out = s.starts_with('-') ? -v : v;
    return true;
}
std::optional<Sequence> sequence(std::string_view content) {
    const auto dots = content.find("..");
    if (dots == std::string_view::npos) return std::nullopt;
    const auto a = content.substr(0, dots);
    auto rest = content.substr(dots + 2);
    std::string_view b = rest;
    Sequence seq;
    if (const auto more = rest.find(".."); more != std::string_view::npos) {
        b = rest.substr(0, more);
        if (!parse_number(rest.substr(more + 2), seq.step)) return std::nullopt;
        if (seq.step < 0) seq.step = -seq.step;
        if (seq.step == 0) seq.step = 1;
    }
    const auto letter = [](std::string_view s) {
        return s.size() == 1 && ((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z'));
    };
    if (letter(a) && letter(b)) {
        seq.letters = true;
        seq.from = a[0];
        seq.to = b[0];
        return seq;
    }
    if (parse_number(a, seq.from) && parse_number(b, seq.to)) return seq;
    return std::nullopt;
}

// The first brace expansion in `w` at or after `from`: its braces, or none.
struct Braces {
    std::uint32_t open = 0, close = 0;
};
std::optional<Braces> first_expansion(std::string_view w, std::uint32_t from) {
    struct Open {
        std::uint32_t at;
        bool comma;
    };
    std::vector<Open> stack;
    std::optional<Braces> best;
    const auto n = static_cast<std::uint32_t>(w.size());
    for (std::uint32_t i = from; i < n;) {
        const char c = w[i];
        if (c == '{') {
            stack.push_back({i, false});
            ++i;
        } else if (c == ',' && !stack.empty()) {
            stack.back().comma = true;
            ++i;
        } else if (c == '}' && !stack.empty()) {
            const Open open = stack.back();
            stack.pop_back();
            if ((!best || open.at < best->open) &&
                (open.comma || sequence(w.substr(open.at + 1, i - open.at - 1)))) {
                best = Braces{open.at, i};
            }
            ++i;
        } else {
            i = past_quoted(w, i);
        }
    }
    return best;
}

}  // namespace

bool brace_words(std::string_view w, std::size_t limit, std::vector<std::string>& out, bool first_only) {
    struct Pending {
        std::string word;
        std::uint32_t from;
    };
    std::vector<Pending> stack{{std::string(w), 0}};
    std::size_t made = 0;
    while (!stack.empty()) {
        Pending p = std::move(stack.back());
        stack.pop_back();
        const auto braces = first_expansion(p.word, p.from);
        if (!braces) {
            if (!p.word.empty()) out.push_back(std::move(p.word));
            if (first_only && !out.empty()) return true;
            continue;
        }
        const std::string_view word = p.word;
        const auto pre = word.substr(0, braces->open);
        const auto content = word.substr(braces->open + 1, braces->close - braces->open - 1);
        const auto post = word.substr(braces->close + 1);
        std::vector<std::string> items;
        if (const auto seq = sequence(content); seq && content.find(',') == std::string_view::npos) {
            const long long count = (seq->to >= seq->from ? seq->to - seq->from : seq->from - seq->to) / seq->step + 1;
            if (static_cast<unsigned long long>(count) > limit) return false;
            for (long long k = 0; k < count; ++k) {
                const long long v = seq->to >= seq->from ? seq->from + k * seq->step : seq->from - k * seq->step;
                items.push_back(seq->letters ? std::string(1, static_cast<char>(v)) : std::to_string(v));
            }
        } else {
            // The alternatives, split at the commas outside nested braces and quotes.
            std::uint32_t depth = 0, start = 0;
            for (std::uint32_t i = 0; i < content.size();) {
                const char c = content[i];
                if (c == '{') {
                    ++depth;
                } else if (c == '}') {
                    if (depth > 0) --depth;
                } else if (c == ',' && depth == 0) {
                    items.emplace_back(content.substr(start, i - start));
                    start = i + 1;
                } else {
                    i = past_quoted(content, i);
                    continue;
                }
                ++i;
            }
            items.emplace_back(content.substr(start));
        }
        for (auto it = items.rbegin(); it != items.rend(); ++it) {
            made += pre.size() + it->size() + post.size();
            if (made > limit) return false;
            std::string next;
            next.reserve(pre.size() + it->size() + post.size());
            next.append(pre).append(*it).append(post);
            stack.push_back({std::move(next), static_cast<std::uint32_t>(pre.size())});
        }
    }
    return true;
}

namespace {

// Whether a byte of an expansion's value parts words where IFS is the shell's own.
constexpr bool is_ifs(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Parameter expansion and substitution in a word, as far as the line tells, then word splitting:
// the words it makes, each with its quotes kept.
class WordExpansion {
public:
    // `argument`: the word is an argument, where a word of unset variables alone is empty.
    WordExpansion(std::string_view w, Variables& variables, bool positional_set, bool argument = false)
        : w_(w), n_(static_cast<std::uint32_t>(w.size())), variables_(variables), positional_set_(positional_set),
          argument_(argument) {}

    // The words the word expands to, quotes kept, appended to `out`; false when something only
    // running would tell (of a program's word: also a word that is only variables, or only
    // quotes around them). `vanished`: the word expands to no word.
    bool run(std::vector<std::string>& out, bool& vanished) {
        std::uint32_t i = 0;
        if (!read(i, false, 0)) return false;
        end_field();
        vanished = fields_.empty();
        if (vanished) {
            // A program's word that is only variables stays as written; one whose expansions
            // all gave nothing is no word.
            return argument_ || !variable_;
        }
        if (!argument_ && !fields_.front().literal) return false;
        for (auto& field : fields_) out.push_back(std::move(field.text));
        return true;
    }

private:
    // Defaults nest in defaults at most this deep; deeper ones are left to running.
    static constexpr unsigned kDepth = 16;

    // A word the expansion makes.
    struct Field {
        std::string text;
        bool literal = false;  // it has text of its own (or an expansion's)
        bool quoted = false;   // it has quotes, which make a word even around nothing
    };

    bool positional() { return positional_set_ || variables_.positional_may_be_set(); }

public:
    // Whether reading stopped at defaults nested deeper than kDepth.
    bool too_deep() const { return too_deep_; }
    // Whether the word refers to a variable, whose value the host's environment may give.
    bool refers_to_variable() const { return variable_; }

private:

    void literal(std::string_view text) {
        field_.text.append(text);
        field_.literal = true;
    }
    void end_field() {
        if (field_.literal || field_.quoted) fields_.push_back(std::move(field_));
        field_ = Field{};
    }

    // Reads the word from i to its end, or, for a default's word (depth > 0), to the "}" that
    // closes it (i left there). `quoted`: the text lies in double quotes opened before it (the word
    // of "${NAME-word}"), where it may hold no quote or escape of its own here.
    bool read(std::uint32_t& i, bool quoted, unsigned depth) {
        bool in_double = false;  // double quotes opened in this text
        bool quoted_before = false;  // the field had quotes before them
        while (i < n_) {
            const char c = w_[i];
            if (in_double) {
                if (c == '"') {
                    in_double = false;
                    // Quotes around "$@" that makes no word make none either ("$@", "$X${A[@]}").
                    if (no_words_) field_.quoted = quoted_before;
                    field_.text += c;
                    ++i;
                } else if (c == '$' || c == '`') {
                    if (!expansion(i, true, depth)) return false;
                } else {
                    const auto end = c == '\\' ? std::min(i + 2, n_) : i + 1;
                    literal(w_.substr(i, end - i));
                    i = end;
                }
                continue;
            }
            if (depth > 0 && c == '}') return true;
            const char next = i + 1 < n_ ? w_[i + 1] : '\0';
            if (c == '`' || (c == '$' && next != '"' && next != '\'')) {
                if (!expansion(i, quoted, depth)) return false;
                continue;
            }
            if (quoted) {
                if (c == '\'' || c == '"' || c == '\\' || c == '$') return false;
                literal(w_.substr(i, 1));
                ++i;
                continue;
            }
            if (c == '"' || (c == '$' && next == '"')) {
                in_double = true;
                quoted_before = field_.quoted;
                field_.quoted = true;
                no_words_ = false;
                field_.text += '"';
                i += c == '$' ? 2 : 1;
            } else if (c == '\'' || c == '$' || c == '\\') {  // '...', $'...' or an escape
                const auto end = past_quoted(w_, i);
                const std::uint32_t opener = c == '$' ? 2 : 1;
                field_.quoted |= c != '\\';
                field_.literal |= c == '\\' || end - i > opener + 1;
                field_.text.append(w_.substr(i, end - i));
                i = end;
            } else if (depth > 0 && is_ifs(c)) {
                // An unquoted blank a default gives parts words.
                if (!splits()) return false;
                end_field();
                ++i;
            } else {
                literal(w_.substr(i, 1));
                ++i;
            }
        }
        return depth == 0 && !in_double;
    }

    // Whether blanks part words: the line gives IFS no value of its own.
    bool splits() {
        if (!splits_) splits_ = !variables_.line_may_set("IFS");
        return *splits_;
    }

    // IFS where the line gives it no value: the shell's own, a space, a tab and a line break. Outside
    // double quotes its value is all blanks that part words, so the expansion ends the word before
    // it (and makes none of its own); inside them it is those three bytes.
    bool shells_ifs(std::string_view name, bool in_double) {
        if (name != "IFS" || !splits()) return false;
        if (in_double) {
            literal(" \t\n");
        } else {
            end_field();
        }
        return true;
    }

    // The expansion at i: its value appended, i past it.
    bool expansion(std::uint32_t& i, bool in_double, unsigned depth) {
        if (w_[i] == '`') {
            const auto empty = empty_substitution(w_, i);
            i += empty;
            return empty != 0;
        }
        // A "$" before anything no expansion begins with is itself.
        if (!scan::expands(w_, i)) {
            literal("$");
            ++i;
            return true;
        }
        const char next = w_[i + 1];
        if (next == '(') {
            if (i + 2 < n_ && w_[i + 2] == '(') return false;  // arithmetic
            const auto empty = empty_substitution(w_, i);
            i += empty;
            return empty != 0;
        }
        if (next == '@' || next == '*' || (next >= '1' && next <= '9')) {
            if (positional()) return false;
            gave_nothing(true, next == '@', in_double);
            i += 2;
            return true;
        }
        // The last background job's process: none where the shell started none.
        if (next == '!') {
            variable_ = true;
            i += 2;
            return true;
        }
        if (is_name_char(static_cast<unsigned char>(next), true)) {
            std::uint32_t j = i + 1;
            while (j < n_ && is_name_char(static_cast<unsigned char>(w_[j]), false)) ++j;
            if (shells_ifs(w_.substr(i + 1, j - i - 1), in_double)) {
                i = j;
                return true;
            }
            if (variables_.may_be_set(w_.substr(i + 1, j - i - 1))) return false;
            variable_ = true;
            i = j;
            return true;
        }
        if (next != '{') return false;
        return braced(i, in_double, depth);
    }

    // ${NAME}, ${NAME-word}, ${NAME:-word}, ${NAME=word}, ${NAME:=word}, ${NAME+word}, ${NAME:+word},
    // with positional parameters for NAME too; the word may hold expansions, defaults in turn. Every
    // other operator ("#", "%", "/", ":offset", "^", ",", "@"), on an element or all of an array's
    // ("${A[k]}", "${A[@]}"), and "${!NAME}", "${!PREFIX*}", "${!A[@]}" give nothing where the
    // names are unset.
    bool braced(std::uint32_t& i, bool in_double, unsigned depth) {
        std::uint32_t j = i + 2;
        // What a name names, the names that begin so, an array's keys: from names nothing sets,
        // the host's environment alone may give any. ("${!}" is "$!".)
        const bool indirect = j + 1 < n_ && w_[j] == '!' && w_[j + 1] != '}';
        if (indirect) ++j;
        const auto name_begin = j;
        bool is_positional = false;
        bool all_words = false;  // an "@" form, which makes no word even in quotes where there is none
        if (j < n_ && (w_[j] == '@' || w_[j] == '*' || (w_[j] == '!' && !indirect))) {
            is_positional = w_[j] != '!';
            all_words = w_[j] == '@';
            ++j;
        } else if (j < n_ && w_[j] >= '0' && w_[j] <= '9') {
            is_positional = true;
            while (j < n_ && w_[j] >= '0' && w_[j] <= '9') ++j;
            if (w_.substr(name_begin, j - name_begin) == "0") return false;
        } else {
            const auto start = j;
            while (j < n_ && is_name_char(static_cast<unsigned char>(w_[j]), j == start)) ++j;
            if (j == start) return false;
        }
        if (indirect && (is_positional || all_words)) return false;
        const auto name = w_.substr(name_begin, j - name_begin);
        bool plain = true;  // the name alone, neither an element nor what it names
        if (!is_positional && j < n_ && w_[j] == '[') {
            std::uint32_t read_to = 0;
            const auto close = scan::subscript_end(w_, j, read_to);
            if (close == scan::kNone) return false;
            all_words = w_.substr(j, close - j) == "[@]";
            j = close;
            plain = false;
        } else if (indirect && j < n_ && (w_[j] == '*' || w_[j] == '@')) {
            all_words = w_[j] == '@';
            ++j;
        }
        plain &= !indirect;
        bool set = is_positional ? positional() : w_[name_begin] != '!' && variables_.may_be_set(name);
        if (j < n_ && w_[j] == '}') {
            if (plain && !is_positional && shells_ifs(name, in_double)) {
                i = j + 1;
                return true;
            }
            if (set) return false;
            gave_nothing(is_positional, all_words, in_double);
            i = j + 1;
            return true;
        }
        const bool colon = j < n_ && w_[j] == ':';
        const char op = j + colon < n_ ? w_[j + colon] : '\0';
        if (op != '-' && op != '=' && op != '+') {
            // "${NAME?word}" stops the command where NAME is unset; any other operator's value
            // is nothing then.
            if (set || op == '?' || j >= n_ || !skip(j, in_double)) return false;
            gave_nothing(is_positional, all_words, in_double);
            i = j + 1;
            return true;
        }
        j += colon;
        const bool takes_word = w_[j] != '+';
        if (set && takes_word && plain && !is_positional) {
            // A name whose only values are this word, given where it is unset, has it either way.
            std::string word;
            std::uint32_t end = 0;
            if (default_word(w_, j + 1, word, end) && variables_.only_defaults_to(name, word)) set = false;
        }
        if (set) return false;
        if (depth + 1 >= kDepth) {
            too_deep_ = true;
            return false;
        }
        i = j + 1;
        if (!(takes_word ? read(i, in_double, depth + 1) : skip(i, in_double))) return false;
        ++i;  // the "}"
        return true;
    }

    // An expansion that gave nothing: of a variable (which the host's environment may set), or of
    // positional parameters; "@" forms in quotes make no word there.
    void gave_nothing(bool is_positional, bool all_words, bool in_double) {
        variable_ |= !is_positional;
        no_words_ |= all_words && in_double;
    }

    // Passes over the word of "${NAME+word}" where NAME is unset, which expands to nothing, to the
    // "}" that closes it (i left there). `quoted` as for read.
    bool skip(std::uint32_t& i, bool quoted) const {
        while (i < n_ && w_[i] != '}') {
            const char c = w_[i];
            if (c == '\\') {
                i += 2;
            } else if (quoted && c == '\'') {
                ++i;
            } else {
                i = scan::part_end(w_, i);
            }
        }
        return i < n_;
    }

    std::string_view w_;
    std::uint32_t n_;
    Variables& variables_;
    bool positional_set_;
    bool argument_;
    bool variable_ = false;  // it refers to a variable
    bool too_deep_ = false;
    // The double quotes being read hold an "@" form that made no word.
    bool no_words_ = false;
    std::optional<bool> splits_;
    Field field_;
    std::vector<Field> fields_;
};

}  // namespace

std::optional<ProgramWord> program_word(std::string_view word, Variables& variables, bool positional_set,
                                        std::string& buffer) {
    if (!may_expand(word)) return std::nullopt;
    ProgramWord result;
    std::string_view first = word;
    std::vector<std::string> words;
    if (word.find('{') != std::string_view::npos) {
        const auto limit = 4 * word.size() + 64;
        if (!brace_words(word, limit, words)) {
            // More words than are made here: the first, which names the program, is made alone
            // (how many follow it is not counted), or, where even that takes more, each word the
            // braces hold may be the program.
            words.clear();
            if (!brace_words(word, limit, words, true)) {
                result.kind = ProgramWord::Kind::Unread;
                return result;
            }
        }
        if (words.empty()) return std::nullopt;
        if (words.size() > 1 || words.front() != word) {
            first = words.front();
            result.more = static_cast<std::uint32_t>(words.size() - 1);
        }
    }
    std::vector<std::string> expanded;
    bool vanished = false;
    if (first.find_first_of("$`") == std::string_view::npos) {
        if (result.more == 0 && first == word) return std::nullopt;
        expanded.emplace_back(first);
    } else if (WordExpansion expansion(first, variables, positional_set); !expansion.run(expanded, vanished)) {
        if (!expansion.too_deep()) return std::nullopt;
        result.kind = ProgramWord::Kind::Unread;
        return result;
    }
    if (vanished) {
        // Brace expansion's later words stand in for it.
        if (result.more != 0) return std::nullopt;
        result.kind = ProgramWord::Kind::Vanished;
        return result;
    }
    // Words split from it are arguments.
    result.more += static_cast<std::uint32_t>(expanded.size() - 1);
    std::string unquoted;
    const auto value = scan::unquote(expanded.front(), unquoted);
    if (value.runtime) return std::nullopt;
    buffer.assign(value.value);
    result.name = buffer;
    return result;
}

bool without_output(std::string_view word, const SubstitutionTokens& tokens,
                    const std::vector<std::string_view>& substitutions, std::string& out) {
    out.clear();
    const auto n = static_cast<std::uint32_t>(word.size());
    bool found = false;
    bool in_double = false;
    const auto command = [](std::string_view part) {
        return part.starts_with('`') || (part.starts_with("$(") && !part.starts_with("$(("));
    };
    for (std::uint32_t i = 0; i < n;) {
        const char c = word[i];
        const char next = i + 1 < n ? word[i + 1] : '\0';
        std::uint32_t end = i + 1;
        std::uint32_t id = 0;
        if (const auto token = c == '$' ? tokens.at(word, i, &id) : 0) {
            if (id < substitutions.size() && command(substitutions[id])) {
                found = true;
                i += token;
                continue;
            }
            end = i + token;
        } else if (command(word.substr(i, 3))) {
            found |= empty_substitution(word, i) == 0;
            i = scan::part_end(word, i);
            continue;
        } else if (c == '\\') {
            end = std::min(i + 2, n);
        } else if (c == '"') {
            in_double = !in_double;
        } else if (!in_double && (c == '\'' || (c == '$' && next == '\''))) {
            end = past_quoted(word, i);
        } else if (c == '$' && next == '(') {
            end = scan::part_end(word, i);  // arithmetic, kept as it stands
        }
        out.append(word.substr(i, end - i));
        i = end;
    }
    return found;
}

bool may_vanish(std::string_view word, Variables& variables, bool positional_set) {
    if (!may_expand(word)) return false;
    WordExpansion expansion(word, variables, positional_set, true);
    std::vector<std::string> words;
    bool vanished = false;
    return expansion.run(words, vanished) && vanished && expansion.refers_to_variable();
}

bool argument_words(std::string_view word, Variables& variables, bool positional_set, bool braces,
                    std::vector<std::string>& out) {
    std::vector<std::string> words;
    if (braces && word.find('{') != std::string_view::npos) {
        if (!brace_words(word, 4 * word.size() + 64, words)) return false;
    } else {
        words.emplace_back(word);
    }
    for (const std::string_view w : words) {
        if (w.find_first_of("$`") == std::string_view::npos) {
            out.emplace_back(w);
            continue;
        }
        bool vanished = false;
        if (!WordExpansion(w, variables, positional_set, true).run(out, vanished)) return false;
    }
    return true;
}

}  // namespace zanthagent::cmdparsers::sh::expand
