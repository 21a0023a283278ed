// The values a reference to a variable, an element, positional parameters or "$0" takes.
#include "cmdparsers/sh/value_reader.h"

#include <algorithm>

#include "cmdparsers/sh/field_words.h"
#include "cmdparsers/sh/scanner.h"
#include "cmdparsers/sh/shell_words.h"
#include "cmdparsers/sh/variables.h"
#include "cmdparsers/sh/word_parts.h"

namespace zanthagent::cmdparsers::sh::expand {

using scan::is_name_char;

// The reference at w[i] ("$NAME", "${...}"): its alternatives; where it ends, 0 when only running
// tells.
std::uint32_t ValueReader::reference(std::string_view w, std::uint32_t i, unsigned depth,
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
bool ValueReader::reference_names(std::string_view name, unsigned depth, std::vector<Piece>& out) {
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
bool ValueReader::keys_of(std::string_view name, Index index, unsigned depth, std::vector<Piece>& out) {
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
bool ValueReader::referred_values(std::string_view name, Index index, std::string_view subscript, unsigned depth,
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
bool ValueReader::values_of(std::string_view name, Index index, std::string_view subscript, unsigned depth,
                            std::vector<Piece>& out, bool follow) {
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
bool ValueReader::zero_values(unsigned depth, std::vector<Piece>& out) {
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
bool ValueReader::positional(Index index, long long element, unsigned depth, std::vector<Piece>& out) {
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
bool ValueReader::pieces(std::span<const Value> values, Index index, long long element, unsigned depth,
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
            bool known = field_lists(std::string_view(item).substr(kFields.size()), depth + 1, lists);
            if (known && is_fields_tail(item)) {
                // Any of its fields may come first: each list's every end.
                std::vector<std::vector<std::string>> ends;
                for (const auto& list : lists) {
                    for (std::size_t k = 0; k < list.size(); ++k) {
                        std::vector<std::vector<std::string>> one{{list.begin() + static_cast<std::ptrdiff_t>(k), list.end()}};
                        if (!extend(ends, one, true)) {
                            ends.assign(1, {kAny});
                            break;
                        }
                    }
                }
                lists = std::move(ends);
            }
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

}  // namespace zanthagent::cmdparsers::sh::expand
