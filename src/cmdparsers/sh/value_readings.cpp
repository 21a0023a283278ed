// The words a program's word makes with the values the line gives the variables it refers to.
#include <fnmatch.h>

#include <algorithm>
#include <forward_list>
#include <map>
#include <span>
#include <optional>

#include "cmdparsers/sh/ansi_c_quote.h"
#include "cmdparsers/sh/field_words.h"
#include "cmdparsers/sh/program_word.h"
#include "cmdparsers/sh/scanner.h"
#include "cmdparsers/sh/shell_words.h"
#include "cmdparsers/sh/value_text.h"
#include "cmdparsers/sh/values.h"
#include "cmdparsers/sh/variables.h"
#include "cmdparsers/sh/word_parts.h"

namespace zanthagent::cmdparsers::sh::expand {

namespace {

using scan::is_name_char;

// The value of one reference, as the expansion makes it: its words ("${X[@]}" makes one per
// element), or one text.
struct Piece {
    std::vector<std::string> words;
    bool separate = false;  // each of `words` is a word of its own
    bool unset = false;     // the variable has no value yet: `words` is empty, or one empty text
    // The shell's own value (Variables::shell_value), which names a program without its directory:
    // only its name without that is told, and what an operation makes of the rest only the host's
    // environment tells.
    bool own = false;
};

// The case operator `op` ("," lower, "^" upper, "~" swapped) on the first letter of `text`, or on
// every letter when `all`.
void change_case(std::string& text, char op, bool all) {
    for (auto& ch : text) {
        const bool lower = ch >= 'a' && ch <= 'z';
        const bool upper = ch >= 'A' && ch <= 'Z';
        if (upper && op != '^') ch = static_cast<char>(ch - 'A' + 'a');
        if (lower && op != ',') ch = static_cast<char>(ch - 'a' + 'A');
        if (!all) break;
    }
}

// What a bound left out: any text.
Piece any_piece() { return Piece{{kAny}, false}; }
bool holds_any(const Piece& p) { return std::find(p.words.begin(), p.words.end(), kAny) != p.words.end(); }

// Reads words with the values the line gives: each reference's alternatives are enumerated in
// order, one combination per run.
class Reader {
public:
    // Which elements a reference takes: the first ("$X"), one ("${X[1]}", "$2"), all as words
    // ("${X[@]}", "$@") or as one text ("${X[*]}", "$*").
    enum class Index : std::uint8_t { kFirst, kElement, kAllWords, kAllText };

    // `use`: where the word read lies in its text.
    Reader(Variables& variables, bool positional_set, std::size_t& budget, const char* use)
        : variables_(variables), positional_set_(positional_set), budget_(budget), use_(use) {}

    // The texts a value word (as written) means, quotes removed, one per combination of the values
    // it refers to; false when only running tells.
    bool value_texts(std::string_view word, unsigned depth, std::vector<std::string>& out) {
        if (depth > kDepth || word == kAny) return emit(kAny, out);
        if (is_fields(word)) {
            // Each field of each list; past kReadings of them, any text.
            std::vector<std::vector<std::string>> lists;
            if (!field_lists(word.substr(kFields.size()), depth, lists)) return false;
            for (const auto& list : lists) {
                for (const auto& field : list) {
                    if (std::find(out.begin(), out.end(), field) != out.end()) continue;
                    if (out.size() + 1 >= kReadings) return emit(kAny, out);
                    if (!emit(field, out)) return false;
                }
            }
            return true;
        }
        return combinations(word, depth, [&](const std::vector<Piece>& pieces, const std::vector<Part>& parts) {
            std::string text;
            for (const auto& part : parts) {
                if (part.piece < 0) {
                    text += part.text;
                    continue;
                }
                const auto& p = pieces[static_cast<std::size_t>(part.piece)];
                if (holds_any(p)) return emit(kAny, out);
                for (std::size_t k = 0; k < p.words.size(); ++k) {
                    if (k > 0) text += ' ';
                    text += p.words[k];
                }
            }
            return emit(std::move(text), out);
        });
    }

    // The words of a program's word, one list per combination. `marked`: any text is a word kAny.
    bool word_readings(std::string_view word, std::vector<std::vector<std::string>>& out, bool marked = false) {
        referred_ = false;
        return combinations(word, 0, [&](const std::vector<Piece>& pieces, const std::vector<Part>& parts) {
            auto fields = fields_of(pieces, parts, marked, false);
            // (At most kReadings combinations reach here, for each value of IFS.)
            if (!charge(fields.size())) return false;
            if (std::find(out.begin(), out.end(), fields.words) == out.end()) {
                out.push_back(std::move(fields.words));
            }
            return true;
        });
    }

    bool referred() const { return referred_; }
    // The values of IFS that the words are split by: those the line gives it, else the shell's
    // own. None (an empty list) where one is past the bounds or only running tells it: an
    // unquoted value may then split anywhere.
    void ifs_values(std::vector<std::string>& out) {
        // The shell's own, which IFS holds before the line sets it (flow-insensitive: wherever that is).
        out.assign(1, " \t\n");
        if (!variables_.line_may_set("IFS")) return;
        // What only running may give it is left to running.
        const auto* values = variables_.values_of("IFS");
        if (!values) return;
        for (const auto& value : *values) {
            std::vector<std::string> texts;
            if (value.array || !value_texts(value.items.front(), 1, texts)) {
                out.clear();
                return;
            }
            for (auto& t : texts) {
                if (std::find(out.begin(), out.end(), t) == out.end()) out.push_back(std::move(t));
            }
        }
        if (out.size() > kIfsValues || std::find(out.begin(), out.end(), kAny) != out.end()) out.clear();
    }
    // The value of IFS the next readings split by; none where it may be any.
    void use_ifs(std::optional<std::string> ifs) {
        ifs_ = std::move(ifs);
        splitting_ = true;
    }

private:
    static constexpr unsigned kDepth = 4;
    static constexpr std::size_t kIfsValues = 4;

    // A literal stretch of the word, or a reference (`piece`: its index among the references).
    struct Part {
        std::string text;
        bool quoted = false;
        int piece = -1;
    };

    // The words made so far, each with its quotes, so that the shell reads it as one word.
    struct Fields {
        std::vector<std::string> words;
        std::string field;
        bool open = false;
        bool stopped = false;  // past an unquoted stretch of any text: what comes after is unknown
        bool marked = false;   // a field that holds any text is the word kAny
        bool any_field = false;
        bool raw = false;      // each word is the field's text; one a pattern matches file names for is left out
        bool pattern = false;  // the field holds an unquoted pattern's byte
        void append(std::string_view text, bool quoted) {
            if (stopped) return;
            field.append(text);
            open |= quoted || !text.empty();
            pattern |= raw && !quoted && text.find_first_of("*?[") != std::string_view::npos;
        }
        void end(bool quoted) {
            if (stopped) return;
            if ((open || quoted) && !pattern) {
                words.push_back(any_field ? kAny : raw ? field : single_quoted(field));
            }
            field.clear();
            open = false;
            any_field = false;
            pattern = false;
        }
        // Any text: it may hold a "/", so the field's text before it may be a directory, and the
        // last part of the path begins in it; unquoted, it may split, and nothing after it is known.
        void any(bool quoted) {
            if (stopped) return;
            field.assign(1, '*');
            open = true;
            any_field = marked;
            if (quoted) return;
            end(false);
            stopped = true;
        }
        // An unquoted value parted at the bytes of IFS (at any byte where IFS may be any).
        void split(std::string_view value, const std::optional<std::string>& ifs) {
            if (!ifs) {
                if (!value.empty()) any(false);
                return;
            }
            for (const char c : value) {
                if (ifs->find(c) == std::string::npos) {
                    append(std::string_view(&c, 1), false);
                } else if (c == ' ' || c == '\t' || c == '\n') {
                    if (open) end(false);
                } else {
                    end(true);
                }
            }
        }
        std::size_t size() const {
            std::size_t n = field.size();
            for (const auto& w : words) n += w.size();
            return n;
        }
    };

    // The fields a word of a loop or a list makes (field_words.h), one list per combination of the
    // values it refers to, for each word its braces make and each value IFS may have: a field any
    // text may be is kAny; one a pattern may make file names of is left to running. False when
    // only running tells, or past kReadings lists.
    bool field_lists(std::string_view word, unsigned depth, std::vector<std::vector<std::string>>& out) {
        if (depth > kDepth) {
            out.assign(1, {kAny});
            return true;
        }
        std::vector<std::string> braced;
        if (word.find('{') == std::string_view::npos || !brace_words(word, 4 * word.size() + 64, braced) ||
            braced.size() < 2) {
            braced.assign(1, std::string(word));
        }
        // The values IFS may have where the word is split, which the line's assignments tell (none
        // known: it may split anywhere).
        std::vector<std::optional<std::string>> splits;
        if (!variables_.line_may_set("IFS")) {
            splits.emplace_back(" \t\n");
        } else {
            if (!field_ifs_) {
                field_ifs_.emplace();  // (a value of IFS read meanwhile splits anywhere)
                std::vector<std::string> values;
                ifs_values(values);
                field_ifs_->assign(values.begin(), values.end());
            }
            splits.assign(field_ifs_->begin(), field_ifs_->end());
            if (splits.empty()) splits.emplace_back(std::nullopt);
        }
        const auto saved = ifs_;
        bool read = true;
        for (std::size_t k = 0; read && k < splits.size(); ++k) {
            ifs_ = splits[k];
            // Past kReadings lists, any fields.
            std::vector<std::vector<std::string>> lists(1);
            for (const auto& b : braced) {
                std::vector<std::vector<std::string>> more;
                read = combinations(b, depth, [&](const std::vector<Piece>& pieces, const std::vector<Part>& parts) {
                    auto fields = fields_of(pieces, parts, true, true);
                    if (!charge(fields.size())) return false;
                    if (std::find(more.begin(), more.end(), fields.words) == more.end()) {
                        more.push_back(std::move(fields.words));
                    }
                    return true;
                });
                if (!read) break;
                if (!extend(lists, more)) {
                    lists.assign(1, {kAny});
                    break;
                }
            }
            if (read && !extend(out, lists, true)) out.assign(1, {kAny});
        }
        ifs_ = saved;
        return read;
    }

    // Each list of `lists` followed by each of `more` (or, `alongside`, `more` added to them);
    // false past kReadings lists.
    static bool extend(std::vector<std::vector<std::string>>& lists, std::vector<std::vector<std::string>>& more,
                       bool alongside = false) {
        if (alongside) {
            for (auto& m : more) {
                if (std::find(lists.begin(), lists.end(), m) == lists.end()) lists.push_back(std::move(m));
            }
            return lists.size() <= kReadings;
        }
        if (lists.size() * more.size() > kReadings) return false;
        if (more.size() == 1) {
            for (auto& l : lists) l.insert(l.end(), more.front().begin(), more.front().end());
            return true;
        }
        std::vector<std::vector<std::string>> out;
        for (const auto& l : lists) {
            for (const auto& m : more) {
                auto both = l;
                both.insert(both.end(), m.begin(), m.end());
                if (std::find(out.begin(), out.end(), both) == out.end()) out.push_back(std::move(both));
            }
        }
        lists = std::move(out);
        return true;
    }

    // The words one combination of values makes of a word's parts, each quoted so that the shell
    // reads it as one word (`raw`: as its text). `marked`: any text is a word kAny.
    Fields fields_of(const std::vector<Piece>& pieces, const std::vector<Part>& parts, bool marked, bool raw) {
        Fields fields;
        fields.marked = marked;
        fields.raw = raw;
        for (const auto& part : parts) {
            if (part.piece < 0) {
                fields.append(part.text, part.quoted);
                continue;
            }
            const auto& p = pieces[static_cast<std::size_t>(part.piece)];
            for (std::size_t k = 0; k < p.words.size(); ++k) {
                if (k > 0) {
                    // Unquoted, every element is split anyway; quoted, "[@]" makes a word of
                    // each, "[*]" one text joined by IFS's first byte.
                    if (p.separate || !part.quoted) {
                        fields.end(part.quoted);
                    } else if (ifs_) {
                        fields.append(ifs_->substr(0, 1), true);
                    } else {
                        fields.any(true);
                    }
                }
                if (p.words[k] == kAny) {
                    fields.any(part.quoted);
                } else if (part.quoted) {
                    fields.append(p.words[k], true);
                } else {
                    fields.split(p.words[k], ifs_);
                }
            }
        }
        fields.end(false);
        return fields;
    }

    bool charge(std::size_t n) {
        if (n > budget_) {
            budget_ = 0;
            return false;
        }
        budget_ -= n;
        return true;
    }
    bool emit(std::string text, std::vector<std::string>& out) {
        if (out.size() == kReadings || !charge(text.size())) return false;
        if (std::find(out.begin(), out.end(), text) == out.end()) out.push_back(std::move(text));
        return true;
    }

    // Parses `word` into parts and the alternatives of each reference, then calls `each` for every
    // combination; false when only running tells, or past the bounds.
    template <class Each>
    bool combinations(std::string_view word, unsigned depth, Each each) {
        std::vector<Part> parts;
        std::vector<std::vector<Piece>> alternatives;
        if (!parse(word, depth, parts, alternatives)) return false;
        // "$@" (and "${X[@]}") alone in its quotes makes a word of each element, and none of none.
        for (std::size_t k = 1; k + 1 < parts.size(); ++k) {
            const auto empty_quote = [&](const Part& p) { return p.piece < 0 && p.quoted && p.text.empty(); };
            if (parts[k].piece < 0 || !empty_quote(parts[k - 1]) || !empty_quote(parts[k + 1])) continue;
            const auto& alts = alternatives[static_cast<std::size_t>(parts[k].piece)];
            if (!std::all_of(alts.begin(), alts.end(), [](const Piece& p) { return p.separate; })) continue;
            parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(k) + 1);
            parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(k) - 1);
        }
        for (const auto& a : alternatives) {
            if (a.empty()) return false;
        }
        // Past the bound on readings, the reference with most alternatives is any text, until the
        // rest fit.
        std::size_t total = 0;
        for (;;) {
            total = 1;
            std::size_t most = 0;
            for (std::size_t r = 0; r < alternatives.size(); ++r) {
                total = std::min(total * alternatives[r].size(), kReadings + 1);
                if (alternatives[r].size() > alternatives[most].size()) most = r;
            }
            if (total <= kReadings) break;
            alternatives[most].assign(1, any_piece());
        }
        std::vector<Piece> pieces(alternatives.size());
        for (std::size_t n = 0; n < total; ++n) {
            std::size_t k = n;
            for (std::size_t r = 0; r < alternatives.size(); ++r) {
                pieces[r] = alternatives[r][k % alternatives[r].size()];
                k /= alternatives[r].size();
            }
            if (!each(pieces, parts)) return false;
        }
        return true;
    }

    bool parse(std::string_view w, unsigned depth, std::vector<Part>& parts,
               std::vector<std::vector<Piece>>& alternatives) {
        if (!charge(w.size() + 16)) return false;
        const auto n = static_cast<std::uint32_t>(w.size());
        bool in_double = false;
        const auto literal = [&](std::string_view text, bool quoted) {
            if (parts.empty() || parts.back().piece >= 0 || parts.back().quoted != quoted) parts.push_back({{}, quoted});
            parts.back().text.append(text);
        };
        for (std::uint32_t i = 0; i < n;) {
            const char c = w[i];
            const char next = i + 1 < n ? w[i + 1] : '\0';
            // A command substitution is read where it prints nothing, as a program's word is
            // ("$(q)rm"); what else it may print only running tells. Arithmetic always gives a number.
            if (c == '`' || (c == '$' && next == '(')) {
                if (w.substr(i, 3) == "$((") return false;
                const auto end = scan::part_end(w, i);
                if (end > n || w[end - 1] != (c == '`' ? '`' : ')') || end < i + 2) return false;
                i = end;
                continue;
            }
            if (c == '$' && scan::expands(w, i)) {
                std::vector<Piece> alts;
                const auto end = reference(w, i, depth, alts);
                if (end == 0) return false;
                parts.push_back({{}, in_double, static_cast<int>(alternatives.size())});
                alternatives.push_back(std::move(alts));
                i = end;
                continue;
            }
            if (in_double) {
                if (c == '"') {
                    in_double = false;
                    parts.push_back({{}, true});  // an empty quoted text still makes a word
                    ++i;
                } else if (c == '\\' && (next == '$' || next == '`' || next == '"' || next == '\\' || next == '\n')) {
                    if (next != '\n') literal(w.substr(i + 1, 1), true);
                    i += 2;
                } else {
                    literal(w.substr(i, 1), true);
                    ++i;
                }
                continue;
            }
            if (c == '"' || (c == '$' && next == '"')) {
                in_double = true;
                parts.push_back({{}, true});
                i += c == '$' ? 2 : 1;
            } else if (c == '\'') {
                const auto close = w.find('\'', i + 1);
                if (close == std::string_view::npos) return false;
                parts.push_back({{}, true});
                literal(w.substr(i + 1, close - i - 1), true);
                i = static_cast<std::uint32_t>(close) + 1;
            } else if (c == '$' && next == '\'') {
                const auto end = past_quoted(w, i);
                if (end > n || w[end - 1] != '\'' || end < i + 3) return false;
                std::string decoded;
                scan::append_ansi_c(w.substr(i + 2, end - i - 3), decoded);
                parts.push_back({{}, true});
                literal(decoded, true);
                i = end;
            } else if (c == '\\') {
                if (i + 1 < n && next != '\n') literal(w.substr(i + 1, 1), true);
                i += 2;
            } else {
                literal(w.substr(i, 1), false);
                ++i;
            }
        }
        return !in_double;
    }

    // The reference at w[i] ("$NAME", "${...}"): its alternatives; where it ends, 0 when only running
    // tells.
    std::uint32_t reference(std::string_view w, std::uint32_t i, unsigned depth,
                            std::vector<Piece>& alts) {
        const auto n = static_cast<std::uint32_t>(w.size());
        const char next = w[i + 1];
        if (next != '{') {
            if (next == '0') {
                if (!values_of("0", Index::kFirst, {}, depth, alts)) return 0;
                return i + 2;
            }
            if (next == '@' || next == '*' || (next >= '1' && next <= '9')) {
                const auto index = next == '@' ? Index::kAllWords : next == '*' ? Index::kAllText : Index::kElement;
                if (!positional(index, next - '1', depth, alts)) return 0;
                return i + 2;
            }
            if (!is_name_char(static_cast<unsigned char>(next), true)) return 0;
            std::uint32_t j = i + 1;
            while (j < n && is_name_char(static_cast<unsigned char>(w[j]), false)) ++j;
            if (!values_of(w.substr(i + 1, j - i - 1), Index::kFirst, {}, depth, alts)) return 0;
            return j;
        }
        const auto end = scan::part_end(w, i);
        if (end > n || w[end - 1] != '}') return 0;
        std::string_view body = w.substr(i + 2, end - i - 3);
        bool indirect = false;
        if (body.starts_with('!')) {
            indirect = true;
            body.remove_prefix(1);
        }
        std::size_t k = 0;
        while (k < body.size() && is_name_char(static_cast<unsigned char>(body[k]), k == 0)) ++k;
        if (k == 0 && !indirect && !body.empty() && (body[0] == '@' || body[0] == '*' || (body[0] >= '0' && body[0] <= '9'))) {
            // A positional parameter: "${1}", "${@}", "${12}", "${0012}"; "${0}" and "${00}" are $0.
            std::size_t digits = 0;
            while (digits < body.size() && body[digits] >= '0' && body[digits] <= '9') ++digits;
            const auto length = digits == 0 ? 1 : digits;
            auto number = body.substr(0, digits);
            while (number.size() > 1 && number.front() == '0') number.remove_prefix(1);
            const auto index = body[0] == '@' ? Index::kAllWords : body[0] == '*' ? Index::kAllText : Index::kElement;
            // A number past every list the line can give stands for one past them; one past what
            // the shell's numbers hold is read by rules of its own: any.
            constexpr std::size_t kDigits = 9;
            constexpr std::size_t kShellDigits = 18;
            const long long element =
                digits == 0 ? 0 : number.size() > kDigits ? 1'000'000'000LL : std::stoll(std::string(number)) - 1;
            std::vector<Piece> values;
            if (number.size() > kShellDigits) {
                referred_ = true;
                values.push_back(any_piece());
            } else if (element < 0) {
                if (!values_of("0", Index::kFirst, {}, depth, values)) return 0;
            } else if (!positional(index, element, depth, values)) {
                return 0;
            }
            const bool list = index != Index::kElement;
            for (auto& v : values) {
                if (!operation(body.substr(length), depth, v, alts, list ? 1 : -1)) return 0;
            }
            return end;
        }
        if (k == 0) return 0;
        const auto name = body.substr(0, k);
        auto rest = body.substr(k);
        Index index = Index::kFirst;
        std::string_view subscript;
        if (rest.starts_with('[')) {
            const auto close = rest.find(']');
            if (close == std::string_view::npos) return 0;
            subscript = rest.substr(1, close - 1);
            index = subscript == "@" ? Index::kAllWords : subscript == "*" ? Index::kAllText : Index::kElement;
            rest.remove_prefix(close + 1);
        }
        std::vector<Piece> values;
        if (indirect && index != Index::kFirst) {
            // "${!NAME[@]}": the keys (or numbers) of the array's elements; a reference's are its
            // variable's, besides its own.
            if (index == Index::kElement || !keys_of(name, index, depth, values)) return 0;
        } else if (indirect && variables_.reference(name)) {
            // A reference's "${!NAME}" is the name it refers to: its value as given, or, where that
            // names a reference in turn, the name that one refers to.
            if (!reference_names(name, depth, values)) return 0;
        } else if (indirect) {
            // The value names the variable whose value it is.
            std::vector<Piece> names;
            if (!values_of(name, Index::kFirst, {}, depth, names)) return 0;
            for (const auto& p : names) {
                if (holds_any(p)) {
                    values.push_back(any_piece());
                    continue;
                }
                const auto target = p.words.empty() ? std::string() : p.words.front();
                // A value that names no variable makes the shell refuse the word: no reading.
                if (target.empty() || !std::all_of(target.begin(), target.end(), [&](char ch) {
                        return is_name_char(static_cast<unsigned char>(ch), &ch == target.data());
                    })) {
                    continue;
                }
                if (!values_of(target, Index::kFirst, {}, depth + 1, values)) return 0;
            }
        } else if (!values_of(name, index, subscript, depth, values)) {
            return 0;
        }
        const bool list = index == Index::kAllWords || index == Index::kAllText;
        for (auto& v : values) {
            if (!operation(rest, depth, v, alts, list ? 0 : -1)) return 0;
        }
        return end;
    }


    // The names a reference refers to: its values as given, and, for each that names a reference,
    // the names that one refers to.
    bool reference_names(std::string_view name, unsigned depth, std::vector<Piece>& out) {
        std::vector<Piece> names;
        if (!values_of(name, Index::kFirst, {}, depth, names, false)) return false;
        for (const auto& p : names) {
            out.push_back(p);
            if (holds_any(p) || p.unset || p.words.empty() || !variables_.reference(p.words.front())) continue;
            if (depth >= kDepth) {
                out.push_back(any_piece());
            } else if (!reference_names(p.words.front(), depth + 1, out)) {
                return false;
            }
        }
        if (out.size() > kReadings) out.assign(1, any_piece());
        return true;
    }

    // The keys of `name`'s elements, as values; those of each variable a reference may name too.
    bool keys_of(std::string_view name, Index index, unsigned depth, std::vector<Piece>& out) {
        const auto* keys = variables_.keys_of(name);
        if (!keys) {
            if (variables_.may_be_set(name)) return false;
            out.push_back(Piece{{}, index == Index::kAllWords, true});
        } else {
            referred_ = true;
            if (!pieces(*keys, index, 0, depth, out)) return false;
        }
        if (!variables_.reference(name)) return true;
        if (depth >= kDepth) {
            out.push_back(any_piece());
            return true;
        }
        std::vector<Piece> targets;
        if (!values_of(name, Index::kFirst, {}, depth, targets, false)) return false;
        for (const auto& p : targets) {
            if (holds_any(p)) {
                out.push_back(any_piece());
                continue;
            }
            if (p.unset || p.words.empty()) continue;
            const std::string_view target = p.words.front();
            if (target.empty() || !std::all_of(target.begin(), target.end(), [&](char ch) {
                    return is_name_char(static_cast<unsigned char>(ch), &ch == target.data());
                })) {
                continue;
            }
            if (!keys_of(target, index, depth + 1, out)) return false;
        }
        if (out.size() > kReadings) out.assign(1, any_piece());
        return true;
    }

    // The values of a reference ("declare -n"): those of each variable its values name, and its own
    // as given (where the word may be read before it became a reference).
    bool referred_values(std::string_view name, Index index, std::string_view subscript, unsigned depth,
                         std::vector<Piece>& out) {
        if (!values_of(name, index, subscript, depth, out, false)) return false;
        if (depth >= kDepth) {
            out.push_back(any_piece());
            return true;
        }
        std::vector<Piece> targets;
        if (!values_of(name, Index::kFirst, {}, depth, targets, false)) return false;
        for (const auto& p : targets) {
            if (holds_any(p)) {
                out.push_back(any_piece());
                continue;
            }
            if (p.unset || p.words.empty()) continue;
            // "NAME", or "NAME[subscript]" where the reference is read with none of its own; any
            // other value names no variable, and bash refuses it.
            const std::string_view target = p.words.front();
            std::size_t k = 0;
            while (k < target.size() && is_name_char(static_cast<unsigned char>(target[k]), k == 0)) ++k;
            if (k == 0) continue;
            if (k == target.size()) {
                if (!values_of(target, index, subscript, depth + 1, out)) return false;
                continue;
            }
            if (target[k] != '[' || target.back() != ']' || index != Index::kFirst) continue;
            const auto element = target.substr(k + 1, target.size() - k - 2);
            const auto at = element == "@" ? Index::kAllWords : element == "*" ? Index::kAllText : Index::kElement;
            if (!values_of(target.substr(0, k), at, element, depth + 1, out)) return false;
        }
        if (out.size() > kReadings) out.assign(1, any_piece());
        return true;
    }

    // The values `name` has where it is referred to; an unset name (one nothing gives a value) has
    // the empty one. `follow`: a reference is read as the variables it refers to.
    bool values_of(std::string_view name, Index index, std::string_view subscript, unsigned depth,
                   std::vector<Piece>& out, bool follow = true) {
        if (name == "0") return zero_values(depth, out);
        // IFS, in a pass that splits by one of its values, has that value.
        if (name == "IFS" && ifs_ && splitting_) {
            referred_ = true;
            out.push_back(Piece{{*ifs_}, false});
            return true;
        }
        if (follow && variables_.reference(name)) return referred_values(name, index, subscript, depth, out);
        const auto* values = variables_.values_of(name);
        // The value the shell gives a variable of its own: where the line gives none, the only one.
        const auto own = Variables::shell_value(name);
        if (own && !values) {
            referred_ = true;
            out.push_back(Piece{{std::string(*own)}, false, false, true});
            return true;
        }
        if (!values) {
            // IFS, where the line gives it no value, is the shell's own.
            if (name == "IFS" && !variables_.line_may_set(name)) {
                out.push_back(Piece{{" \t\n"}, false});
                return true;
            }
            if (variables_.may_be_set(name)) return false;
            out.push_back(Piece{{std::string()}, false, true});  // unset: "${U-rm}" is rm
            return true;
        }
        referred_ = true;
        const auto first = out.size();
        if (index == Index::kElement || (index == Index::kFirst && variables_.partial(name))) {
            // An element: the words each value, each element written, each word appended may
            // give it (a subscript that is no plain number or key: any of them).
            auto& elements = held_.emplace_front();
            if (!variables_.element_of(name, index == Index::kFirst ? std::string_view("0") : subscript, elements)) {
                return false;
            }
            for (const auto& element : elements) {
                if (element.items.front() == kUnset) {
                    out.push_back(Piece{{std::string()}, false, true});
                } else if (!pieces(std::span<const Value>(&element, 1), Index::kFirst, 0, depth, out)) {
                    return false;
                }
            }
        } else if (!pieces(*values, index, 0, depth, out)) {
            return false;
        }
        // "declare -l", "-u" or "-c": each value as given, or changed (flow-insensitive).
        for (const char attribute : variables_.case_attributes(name)) {
            const auto end = out.size();
            for (auto k = first; k < end; ++k) {
                Piece changed = out[k];
                for (auto& word : changed.words) {
                    if (word == kAny) continue;
                    change_case(word, attribute == 'u' ? '^' : ',', true);
                    if (attribute == 'c') change_case(word, '^', false);  // capitalized
                }
                out.push_back(std::move(changed));
            }
        }
        // Before the line gives it a value, a name bash does not set itself has none: where the
        // word may be read before any of its assignments runs, it may be unset.
        if (!Variables::shell_gives(name) && !(depth == 0 && variables_.set_before(name, use_))) {
            Piece none{index == Index::kAllWords ? std::vector<std::string>{} : std::vector<std::string>{std::string()},
                       index == Index::kAllWords, true};
            out.push_back(std::move(none));
        } else if (own && !(depth == 0 && variables_.set_before(name, use_))) {
            out.push_back(Piece{{std::string(*own)}, false, false, true});  // the shell's own, before the line's
        }
        if (out.size() > kReadings) out.assign(1, any_piece());
        return true;
    }

    // "$0": the name of each shell whose "$0" the word refers to, or the words given for it.
    bool zero_values(unsigned depth, std::vector<Piece>& out) {
        referred_ = true;
        bool given = false;
        for (const auto& shell : variables_.zero_shells()) {
            if (shell.zero_given) {
                given = true;
                continue;
            }
            out.push_back(Piece{{std::string(words::shell_name(shell.number))}, false, false, true});
        }
        if (given) {
            if (const auto* values = variables_.values_of("0")) {
                if (!pieces(*values, Index::kFirst, 0, depth, out)) return false;
            } else {
                out.push_back(Piece{{std::string()}, false, true});
            }
        }
        if (out.size() > kReadings) out.assign(1, any_piece());
        return true;
    }

    // The positional parameters where the word is: each list the line gives; none where nothing
    // gives them.
    bool positional(Index index, long long element, unsigned depth, std::vector<Piece>& out) {
        const auto* lists = variables_.positional_values();
        if (!lists) {
            if (positional_set_ || variables_.positional_may_be_set()) return false;
            out.push_back(Piece{{std::string()}, false, true});
            return true;
        }
        referred_ = true;
        return pieces(*lists, index, element, depth, out);
    }

    // The pieces a reference to values makes: all elements, or element `element`.
    bool pieces(std::span<const Value> values, Index index, long long element, unsigned depth,
                std::vector<Piece>& out) {
        for (const auto& value : values) {
            if (is_any(value)) {
                out.push_back(any_piece());
                continue;
            }
            Piece piece;
            piece.separate = index == Index::kAllWords;
            // A value is read once at each depth (values that refer to themselves meet it again).
            // (And the lists of fields of a word split into fields.)
            const auto lists_of = [&](const std::string& item, std::vector<std::vector<std::string>>& lists) {
                const auto key = std::make_pair(static_cast<const void*>(&item), depth + 1);
                if (const auto found = field_memo_.find(key); found != field_memo_.end()) {
                    if (!found->second) return false;
                    lists = *found->second;
                    return true;
                }
                const bool known = field_lists(std::string_view(item).substr(kFields.size()), depth + 1, lists);
                field_memo_.emplace(key, known ? std::optional<std::vector<std::vector<std::string>>>(lists) : std::nullopt);
                return known;
            };
            const auto texts_of = [&](const std::string& item, std::vector<std::string>& texts) {
                const auto key = std::make_pair(static_cast<const void*>(&item), depth + 1);
                if (const auto found = memo_.find(key); found != memo_.end()) {
                    if (!found->second) return false;
                    texts = *found->second;
                    return true;
                }
                const bool known = value_texts(item, depth + 1, texts);
                memo_.emplace(key, known ? std::optional<std::vector<std::string>>(texts) : std::nullopt);
                return known;
            };
            if (index == Index::kAllWords || index == Index::kAllText) {
                // Each element's texts (a word split into fields: each list of its fields) after
                // each list of the elements before it. Past kReadings lists, what follows is any;
                // at an element only running tells too, but where no word comes before it the
                // list is left to running.
                std::vector<std::vector<std::string>> lists(1);
                bool running = false;
                bool cut = false;
                for (const auto& item : value.items) {
                    if (item == kUnset) continue;
                    std::vector<std::vector<std::string>> more;
                    if (is_fields(item)) {
                        running = !lists_of(item, more);
                    } else {
                        std::vector<std::string> texts;
                        running = !texts_of(item, texts);
                        for (auto& t : texts) more.push_back({std::move(t)});
                    }
                    cut = running || more.empty() || !extend(lists, more);
                    if (cut) break;
                }
                for (auto& list : lists) {
                    if (cut && list.empty() && running) continue;
                    if (cut) list.push_back(kAny);
                    piece.words = std::move(list);
                    out.push_back(piece);
                }
                continue;
            }
            const auto from_end = element < 0 ? static_cast<long long>(value.items.size()) + element : element;
            const auto at = from_end < 0 ? value.items.size() : static_cast<std::size_t>(from_end);
            // Past a word split into fields, the numbers of the elements only running tells: any
            // of them from there on, or none.
            if (value.array) {
                const auto last = element < 0 ? value.items.size() : std::min<std::size_t>(at + 1, value.items.size());
                const auto scattered = std::find_if(value.items.begin(), value.items.begin() + static_cast<std::ptrdiff_t>(last), is_fields);
                if (scattered != value.items.begin() + static_cast<std::ptrdiff_t>(last)) {
                    for (auto it = element < 0 ? value.items.begin() : scattered; it != value.items.end(); ++it) {
                        std::vector<std::string> texts;
                        if (*it == kUnset || !texts_of(*it, texts)) continue;
                        for (auto& t : texts) out.push_back(Piece{{std::move(t)}, false});
                    }
                    out.push_back(Piece{{std::string()}, false});
                    continue;
                }
            }
            if (at >= value.items.size() || value.items[at] == kUnset) {
                // Past a list cut at the bound, any.
                const bool cut = value.array && !value.items.empty() && value.items.back() == kAny;
                out.push_back(cut && at >= value.items.size() ? any_piece() : Piece{{std::string()}, false});
                continue;
            }
            // A value only running tells is left to running; the others are still read.
            std::vector<std::string> texts;
            if (!texts_of(value.items[at], texts)) continue;
            for (auto& t : texts) out.push_back(Piece{{std::move(t)}, false});
        }
        if (out.size() > kReadings) out.assign(1, any_piece());
        return true;
    }

    // An operation on a value ("${X,,}", "${X:1:2}", "${X#r}", "${X/a/b}", "${X:-w}"…). `list_base`:
    // the value is a list ("${X[@]}", "$@"), whose first element has that number; -1 for a single value.
    bool operation(std::string_view op, unsigned depth, Piece value, std::vector<Piece>& out, int list_base = -1) {
        if (op.empty()) {
            out.push_back(std::move(value));
            return true;
        }
        const bool substring = op.front() == ':' && !(op.size() > 1 && (op[1] == '-' || op[1] == '=' || op[1] == '+'));
        if (list_base >= 0 && substring && !holds_any(value)) {
            // A list's offset and length count its elements ("${@:2}" from "$2" on).
            long long offset = 0, length = -1;
            const auto colon = op.find(':', 1);
            if (!number(op.substr(1, colon == std::string_view::npos ? op.npos : colon - 1), offset) ||
                (colon != std::string_view::npos && !number(op.substr(colon + 1), length)) || length < -1 ||
                (offset < list_base && offset >= 0)) {
                out.push_back(any_piece());  // "$0" among them, or a count only running tells
                return true;
            }
            auto& words = value.words;
            const auto size = static_cast<long long>(words.size());
            long long from = offset < 0 ? size + offset : offset - list_base;
            if (from < 0 || from > size) {
                words.clear();
            } else {
                const auto count = length < 0 ? size - from : std::min(length, size - from);
                words = std::vector<std::string>(words.begin() + from, words.begin() + from + count);
            }
            out.push_back(std::move(value));
            return true;
        }
        // Any text, changed, is any text.
        if (holds_any(value)) {
            out.push_back(any_piece());
            return true;
        }
        // Defaults: the value is set (possibly empty).
        const bool colon = op.front() == ':' && op.size() > 1 && (op[1] == '-' || op[1] == '=' || op[1] == '+');
        const auto d = colon ? op.substr(1) : op;
        if (d.front() == '-' || d.front() == '=' || d.front() == '+') {
            const bool empty = std::all_of(value.words.begin(), value.words.end(),
                                           [](const std::string& s) { return s.empty(); });
            const bool use_word = d.front() == '+' ? !(value.unset || (colon && empty)) : (value.unset || (colon && empty));
            if (!use_word) {
                if (d.front() == '+') value.words = {std::string()};
                out.push_back(std::move(value));
                return true;
            }
            std::vector<std::string> texts;
            if (!value_texts(d.substr(1), depth + 1, texts)) return false;
            for (auto& t : texts) out.push_back(Piece{{std::move(t)}, false});
            return true;
        }
        // The shell's own value keeps its name where the directory is removed; anything else
        // may make any text of it.
        if (value.own && op != "##*/") {
            out.push_back(any_piece());
            return true;
        }
        for (auto& text : value.words) {
            if (!apply(op, depth, text)) return false;
        }
        out.push_back(std::move(value));
        return true;
    }

    // The operations that change each word of a value.
    bool apply(std::string_view op, unsigned depth, std::string& text) {
        const auto first = op.front();
        if (first == '@') {
            // Transformations: quoted ("'rm'", a name of its own), escapes decoded, letters' case.
            if (op == "@Q") {
                text = single_quoted(text);
            } else if (op == "@E") {
                std::string decoded;
                scan::append_ansi_c(text, decoded);
                text = std::move(decoded);
            } else if (op == "@U" || op == "@u" || op == "@L") {
                change_case(text, op == "@L" ? ',' : '^', op != "@u");
            } else {
                text = kAny;  // the prompt's, the declaration's or the attributes' forms: not read here
            }
            return true;
        }
        if (first == ',' || first == '^' || first == '~') {
            const bool all = op.size() > 1 && op[1] == first;
            if (op.size() > (all ? 2U : 1U)) {
                text = kAny;  // only the letters a pattern matches change: not read here
                return true;
            }
            change_case(text, first, all);
            return true;
        }
        if (first == ':') {
            long long offset = 0, length = -1;
            const auto colon = op.find(':', 1);
            // Offsets that are arithmetic beyond a plain number are not read: any text.
            if (!number(op.substr(1, colon == std::string_view::npos ? op.npos : colon - 1), offset) ||
                (colon != std::string_view::npos && !number(op.substr(colon + 1), length))) {
                text = kAny;
                return true;
            }
            const auto size = static_cast<long long>(text.size());
            if (offset < 0) offset = std::max(0LL, size + offset);
            offset = std::min(offset, size);
            long long count = size - offset;
            if (colon != std::string_view::npos) count = length < 0 ? std::max(0LL, size + length - offset) : std::min(length, count);
            text = text.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(count));
            return true;
        }
        // Patterns are matched at each place of the value: past a file name's length, what is left
        // of the value or the pattern is any text.
        if (first == '#' || first == '%' || first == '/') {
            if (text.size() > 255 || op.size() > 256) {
                text = kAny;
                return true;
            }
            if (!charge((text.size() + 1) * (text.size() + 1))) return false;
        }
        if (first == '#' || first == '%') {
            const bool longest = op.size() > 1 && op[1] == first;
            std::string pattern;
            if (!pattern_of(op.substr(longest ? 2 : 1), depth, pattern)) return false;
            if (pattern == kAny) {
                text = kAny;
                return true;
            }
            const auto size = text.size();
            std::optional<std::size_t> cut;
            for (std::size_t k = 0; k <= size; ++k) {
                const auto len = longest ? size - k : k;
                const auto piece = first == '#' ? text.substr(0, len) : text.substr(size - len);
                if (fnmatch(pattern.c_str(), piece.c_str(), 0) == 0) {
                    cut = len;
                    break;
                }
            }
            if (cut) text = first == '#' ? text.substr(*cut) : text.substr(0, size - *cut);
            return true;
        }
        if (first == '/') {
            auto body = op.substr(1);
            char anchor = '\0';
            bool all = false;
            if (!body.empty() && (body.front() == '/' || body.front() == '#' || body.front() == '%')) {
                all = body.front() == '/';
                anchor = all ? '\0' : body.front();
                body.remove_prefix(1);
            }
            const auto slash = body.find('/');
            std::string pattern, replacement;
            if (!pattern_of(body.substr(0, slash), depth, pattern)) return false;
            if (slash != std::string_view::npos) {
                std::vector<std::string> texts;
                if (!value_texts(body.substr(slash + 1), depth + 1, texts)) return false;
                replacement = texts.size() == 1 ? texts.front() : kAny;
            }
            if (pattern == kAny || replacement == kAny) {
                text = kAny;
                return true;
            }
            if (pattern.empty()) return true;
            std::string result;
            std::size_t k = 0;
            bool replaced = false;
            while (k <= text.size()) {
                std::optional<std::size_t> match;
                if ((anchor != '#' || k == 0) && !(replaced && !all)) {
                    // The longest match from k.
                    for (std::size_t len = text.size() - k + 1; len-- > 0;) {
                        if (anchor == '%' && k + len != text.size()) continue;
                        if (fnmatch(pattern.c_str(), text.substr(k, len).c_str(), 0) == 0) {
                            match = len;
                            break;
                        }
                    }
                }
                if (match && (*match > 0 || anchor != '\0')) {
                    result += replacement;
                    replaced = true;
                    k += std::max<std::size_t>(*match, *match == 0 ? 1 : 0);
                    if (*match == 0 && k - 1 < text.size()) result += text[k - 1];
                    continue;
                }
                if (k < text.size()) result += text[k];
                ++k;
            }
            text = std::move(result);
            return true;
        }
        return false;
    }

    // A pattern word with its quotes removed, quoted pattern bytes escaped; false when only running
    // tells, or a value is no short text.
    bool pattern_of(std::string_view word, unsigned depth, std::string& out) {
        if (word.size() > 256) return false;
        std::vector<std::string> texts;
        if (word.find_first_of("'\"\\") != std::string_view::npos) {
            if (!value_texts(word, depth + 1, texts)) return false;
            if (texts.size() != 1 || texts.front() == kAny) {
                out = kAny;
                return true;
            }
            for (const char ch : texts.front()) {
                if (ch == '*' || ch == '?' || ch == '[' || ch == '\\') out += '\\';
                out += ch;
            }
            return true;
        }
        if (!value_texts(word, depth + 1, texts)) return false;
        out = texts.size() == 1 ? texts.front() : kAny;
        return true;
    }

    static bool number(std::string_view s, long long& out) {
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
        bool negative = false;
        if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
            negative = s.front() == '-';
            s.remove_prefix(1);
        }
        if (s.empty() || s.size() > 9) return false;
        long long v = 0;
        for (const char ch : s) {
            if (ch < '0' || ch > '9') return false;
            v = v * 10 + (ch - '0');
        }
        out = negative ? -v : v;
        return true;
    }

    std::map<std::pair<const void*, unsigned>, std::optional<std::vector<std::string>>> memo_;
    std::map<std::pair<const void*, unsigned>, std::optional<std::vector<std::vector<std::string>>>> field_memo_;
    // Elements looked up, kept while the memo may hold their items' places.
    std::forward_list<std::vector<Value>> held_;
    Variables& variables_;
    bool positional_set_;
    std::size_t& budget_;
    std::optional<std::string> ifs_ = std::string(" \t\n");
    // The values of IFS a word split into fields is split by, where the line may set it.
    std::optional<std::vector<std::optional<std::string>>> field_ifs_;
    bool referred_ = false;
    const char* use_;
    bool splitting_ = false;  // the passes over the word have begun: ifs_ is the value IFS has
};

}  // namespace

bool refers_to_values(std::string_view word, Variables& variables) {
    for (auto at = word.find('$'); at != std::string_view::npos; at = word.find('$', at + 1)) {
        auto i = at + 1;
        if (i < word.size() && word[i] == '{') ++i;
        if (i < word.size() && word[i] == '!') ++i;
        if (i >= word.size()) break;
        const auto c = static_cast<unsigned char>(word[i]);
        if (c == '@' || c == '*' || (c >= '0' && c <= '9')) {
            if (c == '0' || variables.positional_values() || variables.values_of("0")) return true;
            continue;
        }
        auto j = i;
        while (j < word.size() && is_name_char(static_cast<unsigned char>(word[j]), j == i)) ++j;
        if (j > i && (variables.values_of(word.substr(i, j - i)) || Variables::shell_value(word.substr(i, j - i)))) {
            return true;
        }
    }
    return false;
}

namespace {

// The readings of one word, after brace expansion; `use`: where the word as written lies.
// `argument`: a call's word (see argument_readings).
bool word_readings(std::string_view word, Variables& variables, bool positional_set,
                   std::vector<std::vector<std::string>>& out, const char* use, bool argument) {
    out.clear();
    if (word.find('$') == std::string_view::npos) return false;
    auto& budget = variables.value_budget();
    Reader reader(variables, positional_set, budget, use);
    std::vector<std::string> ifs;
    reader.ifs_values(ifs);
    bool read = true;
    bool referred = false;
    // One pass for each value IFS may have; none known: it may be any.
    for (std::size_t k = 0; read && k < std::max<std::size_t>(1, ifs.size()); ++k) {
        reader.use_ifs(ifs.empty() ? std::nullopt : std::optional<std::string>(ifs[k]));
        read = reader.word_readings(word, out, argument);
        referred |= reader.referred();
    }
    if (read && (referred || argument)) return true;
    out.clear();
    // The line's work is spent: a word that refers to values may be any name.
    if (budget == 0 && (argument || refers_to_values(word, variables))) {
        out.push_back({argument ? kAny : "'*'"});
        return true;
    }
    return false;
}

bool readings_of(std::string_view word, Variables& variables, bool positional_set,
                 std::vector<std::vector<std::string>>& out, bool argument) {
    out.clear();
    if (word.find('$') == std::string_view::npos) return false;
    // Brace expansion comes first ("{rm,x}$U" is "rm$U" and "x$U"): each word it makes is read on
    // its own, and the readings of the whole are their combinations.
    std::vector<std::string> braced;
    if (word.find('{') == std::string_view::npos || !brace_words(word, 4 * word.size() + 64, braced) ||
        braced.size() < 2) {
        return word_readings(word, variables, positional_set, out, word.data(), argument);
    }
    out.assign(1, {});
    std::vector<std::vector<std::string>> readings;
    for (const auto& w : braced) {
        if (!word_readings(w, variables, positional_set, readings, word.data(), argument)) {
            if (w.find('$') != std::string::npos) return false;
            readings.assign(1, {w});
        }
        if (out.size() * readings.size() > kReadings) {
            out.clear();
            return word_readings(word, variables, positional_set, out, word.data(), argument);
        }
        std::vector<std::vector<std::string>> combined;
        for (const auto& left : out) {
            for (const auto& right : readings) {
                auto both = left;
                both.insert(both.end(), right.begin(), right.end());
                if (std::find(combined.begin(), combined.end(), both) == combined.end()) combined.push_back(std::move(both));
            }
        }
        out = std::move(combined);
    }
    return true;
}

}  // namespace

bool value_texts(std::string_view word, Variables& variables, bool positional_set, std::vector<std::string>& out) {
    out.clear();
    Reader reader(variables, positional_set, variables.value_budget(), nullptr);
    return reader.value_texts(word, 0, out);
}

bool value_readings(std::string_view word, Variables& variables, bool positional_set,
                    std::vector<std::vector<std::string>>& out) {
    return readings_of(word, variables, positional_set, out, false);
}

bool argument_readings(std::string_view word, Variables& variables, bool positional_set,
                       std::vector<std::vector<std::string>>& out) {
    return readings_of(word, variables, positional_set, out, true);
}


}  // namespace zanthagent::cmdparsers::sh::expand
