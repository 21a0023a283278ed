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

// The words of a brace expansion of `w`, empty ones dropped, at most `limit` bytes in all; false
// past that.
bool brace_words(std::string_view w, std::size_t limit, std::vector<std::string>& out) {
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

// Parameter expansion and substitution in a program's word, as far as the line tells.
class WordExpansion {
public:
    // `argument`: the word is an argument, where a word of unset variables alone is empty.
    WordExpansion(std::string_view w, Variables& variables, bool positional_set, bool argument = false)
        : w_(w), n_(static_cast<std::uint32_t>(w.size())), variables_(variables), positional_set_(positional_set),
          argument_(argument) {}

    // The word with what the line tells expanded, quotes kept; false when something only running
    // would tell. `vanished`: the word expands to no word.
    bool run(std::string& out, bool& vanished) {
        bool quoted = false;
        bool in_double = false;
        std::uint32_t i = 0;
        while (i < n_) {
            const char c = w_[i];
            if (in_double) {
                if (c == '"') {
                    in_double = false;
                    out += c;
                    ++i;
                } else if (c == '$' || c == '`') {
                    if (!expansion(i, true, out)) return false;
                } else {
                    const auto end = c == '\\' ? std::min(i + 2, n_) : i + 1;
                    out.append(w_.substr(i, end - i));
                    literal_ = true;
                    i = end;
                }
                continue;
            }
            if (c == '"' || (c == '$' && i + 1 < n_ && w_[i + 1] == '"')) {
                quoted = in_double = true;
                out += '"';
                i += c == '$' ? 2 : 1;
            } else if (c == '\'' || (c == '$' && i + 1 < n_ && w_[i + 1] == '\'') || c == '\\') {
                const auto end = past_quoted(w_, i);
                const std::uint32_t opener = c == '$' ? 2 : 1;
                quoted |= c != '\\';
                literal_ |= c == '\\' || end - i > opener + 1;
                out.append(w_.substr(i, end - i));
                i = end;
            } else if (c == '$' || c == '`') {
                if (!expansion(i, false, out)) return false;
            } else {
                out += c;
                literal_ = true;
                ++i;
            }
        }
        if (in_double) return false;
        vanished = false;
        if (literal_) return true;
        if (argument_) {
            // Unquoted, nothing is left of it; quoted, an empty word.
            vanished = !quoted;
            return true;
        }
        // No text of its own: a word that is only variables stays as written, and one whose
        // expansions all gave nothing is no word.
        if (quoted || variable_) return false;
        vanished = true;
        return true;
    }

private:
    bool positional() { return positional_set_ || variables_.positional_may_be_set(); }

    // The expansion at i: its value appended to `out`, i past it.
    bool expansion(std::uint32_t& i, bool in_double, std::string& out) {
        if (w_[i] == '`') {
            std::uint32_t j = i + 1;
            while (j < n_ && scan::is_blank(static_cast<unsigned char>(w_[j]))) ++j;
            if (j >= n_ || w_[j] != '`') return false;
            i = j + 1;
            return true;
        }
        // A "$" before anything no expansion begins with is itself.
        if (!scan::expands(w_, i)) {
            out += '$';
            literal_ = true;
            ++i;
            return true;
        }
        const char next = w_[i + 1];
        if (next == '(') {
            if (i + 2 < n_ && w_[i + 2] == '(') return false;  // arithmetic
            std::uint32_t j = i + 2;
            while (j < n_ && (scan::is_blank(static_cast<unsigned char>(w_[j])) || w_[j] == '\n')) ++j;
            if (j >= n_ || w_[j] != ')') return false;
            i = j + 1;
            return true;
        }
        if (next == '@' || next == '*' || (next >= '1' && next <= '9')) {
            if (positional()) return false;
            i += 2;
            return true;
        }
        if (is_name_char(static_cast<unsigned char>(next), true)) {
            std::uint32_t j = i + 1;
            while (j < n_ && is_name_char(static_cast<unsigned char>(w_[j]), false)) ++j;
            if (variables_.may_be_set(w_.substr(i + 1, j - i - 1))) return false;
            variable_ = true;
            i = j;
            return true;
        }
        if (next != '{') return false;
        return braced(i, in_double, out);
    }

    // ${NAME}, ${NAME-word}, ${NAME:-word}, ${NAME=word}, ${NAME:=word}, ${NAME+word}, ${NAME:+word},
    // with positional parameters for NAME too.
    bool braced(std::uint32_t& i, bool in_double, std::string& out) {
        std::uint32_t j = i + 2;
        bool is_positional = false;
        if (j < n_ && (w_[j] == '@' || w_[j] == '*')) {
            is_positional = true;
            ++j;
        } else if (j < n_ && w_[j] >= '0' && w_[j] <= '9') {
            is_positional = true;
            while (j < n_ && w_[j] >= '0' && w_[j] <= '9') ++j;
            if (w_.substr(i + 2, j - i - 2) == "0") return false;
        } else {
            const auto start = j;
            while (j < n_ && is_name_char(static_cast<unsigned char>(w_[j]), j == start)) ++j;
            if (j == start) return false;
        }
        const auto name = w_.substr(i + 2, j - i - 2);
        bool set = is_positional ? positional() : variables_.may_be_set(name);
        if (j < n_ && w_[j] == '}') {
            if (set) return false;
            variable_ |= !is_positional;
            i = j + 1;
            return true;
        }
        if (j < n_ && w_[j] == ':') ++j;
        if (j >= n_ || (w_[j] != '-' && w_[j] != '=' && w_[j] != '+')) return false;
        const bool takes_word = w_[j] != '+';
        // The word: quotes allowed outside double quotes, no expansion but empty substitutions, no
        // blank outside quotes (it would be split).
        std::string word;
        std::uint32_t end = 0;
        if (!default_word(w_, j + 1, word, end)) return false;
        for (const char c : word) {
            if ((in_double && (c == '\'' || c == '"' || c == '\\')) ||
                (!in_double && scan::is_blank(static_cast<unsigned char>(c)))) {
                return false;
            }
        }
        // A name whose only values are this word, given where it is unset, has it either way.
        if (set && takes_word && !is_positional && variables_.only_defaults_to(name, word)) set = false;
        if (set) return false;
        if (takes_word && !word.empty()) {
            out.append(word);
            literal_ = true;
        }
        i = end + 1;
        return true;
    }

    std::string_view w_;
    std::uint32_t n_;
    Variables& variables_;
    bool positional_set_;
    bool argument_;
    bool literal_ = false;   // the word has text of its own (or a default's)
    bool variable_ = false;  // it refers to a variable
};

}  // namespace

std::optional<ProgramWord> program_word(std::string_view word, Variables& variables, bool positional_set,
                                        std::string& buffer) {
    if (!may_expand(word)) return std::nullopt;
    ProgramWord result;
    std::string_view first = word;
    std::vector<std::string> words;
    if (word.find('{') != std::string_view::npos) {
        if (!brace_words(word, 4 * word.size() + 64, words)) return std::nullopt;
        if (words.empty()) return std::nullopt;
        if (words.size() > 1 || words.front() != word) {
            first = words.front();
            result.more = static_cast<std::uint32_t>(words.size() - 1);
        }
    }
    std::string expanded;
    bool vanished = false;
    if (first.find_first_of("$`") == std::string_view::npos) {
        if (result.more == 0 && first == word) return std::nullopt;
        expanded.assign(first);
    } else if (!WordExpansion(first, variables, positional_set).run(expanded, vanished)) {
        return std::nullopt;
    }
    if (vanished) {
        // Brace expansion's later words stand in for it.
        if (result.more != 0) return std::nullopt;
        result.kind = ProgramWord::Kind::Vanished;
        return result;
    }
    std::string unquoted;
    const auto value = scan::unquote(expanded, unquoted);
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
        std::string expanded;
        bool vanished = false;
        if (!WordExpansion(w, variables, positional_set, true).run(expanded, vanished)) return false;
        if (!vanished) out.push_back(std::move(expanded));
    }
    return true;
}

}  // namespace zanthagent::cmdparsers::sh::expand
