// A word parsed into literal parts and references, and the combinations of their values.
#include "cmdparsers/sh/value_reader.h"

#include <algorithm>

#include "cmdparsers/sh/ansi_c_quote.h"
#include "cmdparsers/sh/field_words.h"
#include "cmdparsers/sh/program_word.h"
#include "cmdparsers/sh/scanner.h"
#include "cmdparsers/sh/value_text.h"
#include "cmdparsers/sh/variables.h"
#include "cmdparsers/sh/word_parts.h"

namespace zanthagent::cmdparsers::sh::expand {

using scan::is_name_char;

template <class Each>
bool ValueReader::combinations(std::string_view word, unsigned depth, Each each) {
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

// The texts a value word (as written) means, quotes removed, one per combination of the values
// it refers to; false when only running tells.
bool ValueReader::value_texts(std::string_view word, unsigned depth, std::vector<std::string>& out) {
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
bool ValueReader::word_readings(std::string_view word, std::vector<std::vector<std::string>>& out, bool marked) {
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

bool ValueReader::field_lists(std::string_view word, unsigned depth, std::vector<std::vector<std::string>>& out) {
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

bool ValueReader::extend(std::vector<std::vector<std::string>>& lists, std::vector<std::vector<std::string>>& more,
                         bool alongside) {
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

ValueReader::Fields ValueReader::fields_of(const std::vector<Piece>& pieces, const std::vector<Part>& parts,
                                           bool marked, bool raw) {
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

// The values of IFS that the words are split by: those the line gives it, else the shell's
// own. None (an empty list) where one is past the bounds or only running tells it: an
// unquoted value may then split anywhere.
void ValueReader::ifs_values(std::vector<std::string>& out) {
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

bool ValueReader::parse(std::string_view w, unsigned depth, std::vector<Part>& parts,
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

}  // namespace zanthagent::cmdparsers::sh::expand
