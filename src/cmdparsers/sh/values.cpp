#include "cmdparsers/sh/values.h"

#include <algorithm>
#include <optional>

#include "cmdparsers/sh/ansi_c_quote.h"
#include "cmdparsers/sh/field_words.h"
#include "cmdparsers/sh/scanner.h"
#include "cmdparsers/sh/value_text.h"
#include "cmdparsers/sh/variables.h"
#include "cmdparsers/sh/word_parts.h"

namespace zanthagent::cmdparsers::sh::expand {

Values::Entry& Values::entry(std::string_view name) {
    auto found = names_.find(std::string(name));
    if (found == names_.end()) found = names_.emplace(std::string(name), Entry{}).first;
    return found->second;
}

void Values::add(Entry& e, Value v) {
    if (std::find_if(e.values.begin(), e.values.end(), [&](const Value& o) {
            return o.array == v.array && o.items == v.items && o.keys == v.keys;
        }) != e.values.end()) {
        return;
    }
    // Past the bound, the values kept are still read, and the name may have any other.
    ++generation_;
    ++e.version;
    if (e.values.size() < kValues || is_any(v)) {
        e.values.push_back(std::move(v));
    } else {
        drop(e);
    }
}

void Values::assign(std::string_view name, std::string_view word) {
    auto& e = entry(name);
    if (word.size() > kLongest) return drop(e);
    add(e, Value{{std::string(word)}, false});
}

void Values::append(std::string_view name, std::string_view word) {
    auto& e = entry(name);
    e.appended = true;
    if (word.size() > kLongest) return drop(e);
    e.appends.emplace_back(word);
    ++e.version;
    // What it held before, once more with the word after it (flow-insensitive: both may hold).
    if (e.values.empty()) {
        add(e, Value{{std::string(word)}, false});
        return;
    }
    const auto before = e.values;
    for (const auto& v : before) {
        if (is_any(v)) continue;  // any text, with more after it, is any text
        // An array's first element takes the word (an associative one's element "0").
        Value changed = v;
        auto at = changed.items.begin();
        if (!v.keys.empty()) at = changed.items.begin() + (std::find(v.keys.begin(), v.keys.end(), "0") - v.keys.begin());
        if (at == changed.items.end()) {
            if (!v.keys.empty()) changed.keys.emplace_back("0");
            changed.items.emplace_back();
            at = changed.items.end() - 1;
        }
        if (*at == kUnset) at->clear();
        if (at->size() + word.size() > kLongest || is_fields(*at)) {
            drop(e);
            continue;
        }
        at->append(word);
        add(e, std::move(changed));
    }
}

void Values::positional_word(std::string_view word) {
    listing_ = true;
    // Past the bound, the list ends in any text: the parameters from there on may be anything.
    if (!list_.empty() && list_.back() == kAny && list_bytes_ > kLongest) return;
    list_bytes_ += word.size();
    // A word split into fields may make any number of parameters.
    list_.push_back(list_bytes_ <= kLongest ? field_word(word) : kAny);
}

void Values::end_positional() {
    if (!listing_) return;
    add(entry("@"), Value{std::move(list_), true});
    list_.clear();
    listing_ = false;
}

namespace {

// The end of an assignment's value: its word, closed by what holds the assignment ("(X=a)",
// "`X=a`").
std::uint32_t value_end(std::string_view text, std::uint32_t begin) {
    return closed_word_end(text, begin, scan::word_end(text, begin));
}

}  // namespace

void Variables::record_value(std::string_view text, std::string_view name, std::uint32_t end, bool loop) {
    const auto n = static_cast<std::uint32_t>(text.size());
    const auto blanks = [&](std::uint32_t i) {
        while (i < n && scan::is_blank(static_cast<unsigned char>(text[i]))) ++i;
        return i;
    };
    if (loop) {
        // "for NAME in WORDS": each word is a value; without "in", the positional parameters.
        auto i = blanks(end);
        if (!(text.substr(i, 2) == "in" && (i + 2 == n || scan::ends_word(static_cast<unsigned char>(text[i + 2]))))) {
            return;
        }
        for (i = blanks(i + 2); i < n && text[i] != ';' && text[i] != '\n' && text[i] != '&' && text[i] != '|';
             i = blanks(i)) {
            const auto word_end = std::max(scan::word_end(text, i), i + 1);
            const auto word = text.substr(i, word_end - i);
            if (word == "do") break;
            values_.assign(name, field_word(word));
            i = word_end;
        }
        return;
    }
    // An array's words: what the parentheses that open at `open` hold, to the one that closes them
    // outside quotes; none where none does.
    const auto list = [&](std::uint32_t open) -> std::optional<std::string_view> {
        std::uint32_t depth = 1;
        std::uint32_t i = open + 1;
        while (i < n) {
            const char c = text[i];
            if (c == '\'' || c == '"' || c == '$') {
                i = scan::part_end(text, i);
                continue;
            }
            if (c == '\\') {
                i += 2;
                continue;
            }
            if (c == '(') ++depth;
            if (c == ')' && --depth == 0) break;
            ++i;
        }
        if (i >= n) return std::nullopt;
        return text.substr(open + 1, i - open - 1);
    };
    if (end + 1 < n && text[end] == '+' && text[end + 1] == '=') {
        if (end + 2 < n && text[end + 2] == '(') {
            // "NAME+=(words)": words appended; none read where the parentheses do not close.
            if (const auto words = list(end + 2)) return values_.append_array(name, *words);
            return values_.drop(name);
        }
        const auto word_end = value_end(text, end + 2);
        values_.append(name, text.substr(end + 2, word_end - end - 2));
        return;
    }
    if (end < n && text[end] == '[') {
        // "NAME[subscript]=word": an element, by number or key; "+=" appends to it.
        std::uint32_t read_to = 0;
        const auto close = scan::subscript_end(text, end, read_to);
        if (close == scan::kNone) return values_.drop(name);
        const auto subscript = text.substr(end + 1, close - end - 2);
        const bool assigns = close < n && text[close] == '=';
        const bool appends = close + 1 < n && text[close] == '+' && text[close + 1] == '=';
        if (!assigns && !appends) return;
        const auto from = close + (appends ? 2 : 1);
        if (appends) {
            const auto word_end = value_end(text, from);
            return values_.append_element(name, subscript, text.substr(from, word_end - from));
        }
        const auto word_end = value_end(text, from);
        return values_.assign_element(name, subscript, text.substr(from, word_end - from));
    }
    if (end >= n || text[end] != '=') return;  // a descriptor's name
    if (end + 1 < n && text[end + 1] == '(') {
        if (const auto words = list(end + 1)) values_.assign_array(name, *words);
        return;
    }
    const auto word_end = value_end(text, end + 1);
    values_.assign(name, text.substr(end + 1, word_end - end - 1));
}

std::uint32_t closed_word_end(std::string_view text, std::uint32_t begin, std::uint32_t end) {
    for (auto k = begin; k < end;) {
        const char c = text[k];
        if (c == ')') return k;
        // So does a backquote that opens nothing within the word (none closes it there outside
        // quotes).
        if (c == '`') {
            auto j = k + 1;
            while (j < end && text[j] != '`') j = past_part(text, j);
            if (j >= end) return k;
        }
        k = c == '\'' || c == '"' || c == '`' || c == '$' ? std::max(scan::part_end(text, k), k + 1) : k + 1;
        if (c == '\\') k = std::min(end, k + 1);
    }
    return end;
}

bool only_substitutions(std::string_view word) {
    const auto n = static_cast<std::uint32_t>(word.size());
    std::uint32_t k = 0;
    while (k < n && (word[k] == '`' || (word.substr(k, 2) == "$(" && word.substr(k, 3) != "$(("))) {
        k = std::max(scan::part_end(word, k), k + 1);
    }
    return n > 0 && k == n;
}

std::string single_quoted(std::string_view text) {
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

std::uint32_t past_part(std::string_view text, std::uint32_t i) {
    const char c = text[i];
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (c == '\'' || c == '"' || c == '`' || (c == '$' && (next == '(' || next == '{' || next == '\''))) {
        return std::max(scan::part_end(text, i), i + 1);
    }
    return c == '\\' ? i + 2 : i + 1;
}

void Variables::here_string_values(std::string_view word, const std::vector<std::string>& names, std::string_view array,
                                   bool lines, bool trim, bool raw) {
    const auto drop_all = [&] {
        for (const auto& name : names) values_.drop(name);
        if (!array.empty()) values_.drop(array);
    };
    std::string buffer;
    const auto unquoted = scan::unquote(word, buffer);
    if (unquoted.runtime) {
        // The word's expansions are read where the value is: one name takes it whole; its fields
        // are not read here.
        if (!lines && array.empty() && names.size() == 1) return values_.assign(names.front(), word);
        return drop_all();
    }
    // Fields are parted by the shell's own IFS here; where the line may set IFS, values_of takes
    // these names for any value.
    if (!lines) {
        split_names_.insert(split_names_.end(), names.begin(), names.end());
        if (!array.empty()) split_names_.emplace_back(array);
    }
    // The text read: the word and the line break the here-string adds, backslash escapes taken.
    std::string text;
    for (std::size_t i = 0; i < unquoted.value.size(); ++i) {
        const char c = unquoted.value[i];
        if (c == '\\' && !raw && i + 1 < unquoted.value.size()) {
            if (unquoted.value[++i] != '\n') text += unquoted.value[i];
            continue;
        }
        text += c;
    }
    if (lines) {
        std::string list;
        for (std::size_t at = 0; at < text.size() + 1;) {
            const auto end = std::min(text.find('\n', at), text.size());
            list += single_quoted(std::string_view(text).substr(at, end - at)) + (trim ? "" : "$'\\n'") + " ";
            at = end + 1;
        }
        return values_.assign_array(array, list);
    }
    // Default IFS: blanks and line breaks part the fields; the last name takes the rest, without
    // the blanks around it.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
    std::size_t at = 0;
    const auto skip = [&] {
        while (at < text.size() && blank(text[at])) ++at;
    };
    skip();
    if (!array.empty()) {
        std::string list;
        while (at < text.size()) {
            auto end = at;
            while (end < text.size() && !blank(text[end])) ++end;
            list += single_quoted(std::string_view(text).substr(at, end - at)) + " ";
            at = end;
            skip();
        }
        return values_.assign_array(array, list);
    }
    for (std::size_t k = 0; k < names.size(); ++k) {
        auto end = at;
        if (k + 1 == names.size()) {
            end = text.size();
            while (end > at && blank(text[end - 1])) --end;
        } else {
            while (end < text.size() && !blank(text[end])) ++end;
        }
        values_.assign(names[k], single_quoted(std::string_view(text).substr(at, end - at)));
        at = end;
        skip();
    }
}

std::uint32_t backquoted_escape_length(std::string_view text, std::uint32_t i) {
    const auto n = static_cast<std::uint32_t>(text.size());
    std::uint32_t k = 0;
    while (i + k < n && text[i + k] == '\\') ++k;
    if (i + k >= n) return k;
    const char x = text[i + k];
    if (x == '`') return k % 2 == 1 ? k + 1 : k;
    // Pairs become one backslash each; a lone one stays, but before "$".
    const auto own = k / 2 + (k % 2 == 1 && x != '$' ? 1 : 0);
    return own % 2 == 1 ? k + 1 : k;
}

std::uint32_t quoted_backquote_escape_length(std::string_view text, std::uint32_t i) {
    const auto n = static_cast<std::uint32_t>(text.size());
    std::uint32_t k = 0;
    while (i + k < n && text[i + k] == '\\') ++k;
    return i + k < n && text[i + k] == '`' && k % 2 == 1 ? k + 1 : k;
}

void PartsAround::push(char kind, std::uint32_t end, bool ansi) {
    open_.push_back({kind, end, ansi});
    if (kind == '`') ++backquotes_;
}

void PartsAround::line_break() {
    if (documents_from_ == UINT32_MAX || open_.size() > documents_depth_) return;
    if (!inputs_) inputs_.emplace();
    // (In a substitution, or a subshell that may be a process substitution.)
    const bool in_substitution =
        std::any_of(open_.begin(), open_.end(), [](const Open& o) { return o.kind == '$' || o.kind == '('; });
    inputs_->bodies_after(text_, pos_, documents_from_, bodies_, true, in_substitution);
    documents_from_ = UINT32_MAX;
    next_body_ = 0;
    entered_ = false;
}

bool PartsAround::body_bound(std::uint32_t at, bool& held) {
    const auto& body = bodies_[next_body_];
    if (!entered_ && pos_ >= body.begin && pos_ < body.end && !body.quoted) {
        // An expanded body: its quotes and comments are bytes of it, its substitutions run.
        entered_ = true;
        push('H');
        return false;
    }
    if (pos_ < (entered_ ? body.end : body.begin)) return false;
    // A body not expanded, or the line that ends one: text alone.
    if (entered_) {
        while (!open_.empty() && open_.back().kind != 'H') {
            if (open_.back().kind == '`') --backquotes_;
            open_.pop_back();
        }
        if (!open_.empty()) open_.pop_back();
    }
    entered_ = false;
    ++next_body_;
    const auto to = std::max(pos_, body.resume);
    if (at < to) {
        push('\'', to - 1);
        held = true;
    }
    pos_ = std::max(pos_, to);
    return true;
}

char PartsAround::around(std::uint32_t at) {
    const auto n = static_cast<std::uint32_t>(text_.size());
    if (!open_.empty() && open_.back().kind == '\'') {
        if (open_.back().end >= at) return '\'';
        open_.pop_back();
    }
    while (pos_ < at && pos_ < n) {
        if (next_body_ < bodies_.size()) {
            bool held = false;
            if (body_bound(at, held)) {
                if (held) return '\'';
                continue;
            }
        }
        const char c = text_[pos_];
        const char next = pos_ + 1 < n ? text_[pos_ + 1] : '\0';
        const char top = open_.empty() ? '\0' : open_.back().kind;
        if (c == '\\') {
            const auto length = backquotes_ > 0 ? backquoted_escape_length(text_, pos_) : 2;
            if (text_[std::min(pos_ + length, n) - 1] != '\\' && at < pos_ + length) return '\'';  // an escaped byte
            pos_ += length;
            continue;
        }
        if (c == '`') {
            // The first backquote closes a backquoted text, whatever it opened since.
            if (backquotes_ > 0) {
                while (open_.back().kind != '`') open_.pop_back();
                open_.pop_back();
                --backquotes_;
            } else {
                push('`');
            }
            ++pos_;
            continue;
        }
        if (c == '$' && (next == '(' || next == '{')) {
            push(next == '(' ? '$' : '{');
            pos_ += 2;
            continue;
        }
        if (top == 'H') {
            ++pos_;
            continue;
        }
        if (top == '"') {
            if (c == '"') open_.pop_back();
            ++pos_;
            continue;
        }
        if (c == '\n') {
            // A line with here-documents ends: their bodies follow.
            line_break();
        } else if (c == '<' && top != '{' && opens_here_document(text_, pos_)) {
            if (documents_from_ == UINT32_MAX) documents_depth_ = open_.size();
            documents_from_ = std::min(documents_from_, pos_);
            pos_ += 2;
            continue;
        } else if (c == '"') {
            push('"');
        } else if (c == '\'' || (c == '$' && next == '\'') ||
                   (c == '#' && top != '{' && (pos_ == 0 || scan::ends_word(static_cast<unsigned char>(text_[pos_ - 1]))))) {
            // Single quotes, or a comment: nothing in them is code. A backquote ends them where a
            // backquoted text holds them.
            const char close = c == '#' ? '\n' : '\'';
            auto q = pos_ + (c == '$' ? 2 : 1);
            while (q < n && text_[q] != close && !(backquotes_ > 0 && text_[q] == '`')) {
                if (c != '$' && backquotes_ > 0 && text_[q] == '\\') {
                    q += quoted_backquote_escape_length(text_, q);
                } else if (c != '$' || text_[q] != '\\') {
                    ++q;
                } else {
                    q += backquotes_ > 0 ? backquoted_escape_length(text_, q) : 2;
                }
            }
            q = std::min(q, n);
            // Reading goes on past a closing quote, at a line break or backquote.
            const auto past = q < n && text_[q] == '\'' ? q + 1 : q;
            if (q >= at) {
                push('\'', q, c == '$');
                pos_ = past;
                return '\'';
            }
            pos_ = past;
            continue;
        } else if (c == '(' && top != '{') {
            push('(');
        } else if ((c == ')' && (top == '(' || top == '$')) || (c == '}' && top == '{')) {
            open_.pop_back();
        }
        ++pos_;
    }
    if (open_.empty()) return '\0';
    const char kind = open_.back().kind;
    return kind == '(' || kind == '{' ? '$' : kind == 'H' ? '"' : kind;
}

bool held_words(std::string_view text, std::uint32_t from, char kind, std::size_t limit, std::string& out) {
    out.clear();
    const auto n = text.size();
    const std::string_view escaped = kind == '`' ? "\\`$" : "\\`$\"\n";
    bool single = false;      // inside single quotes of the text: its operators are its words' bytes
    std::uint32_t nested = 0;  // substitutions and expansions open in the words: so are theirs
    for (std::size_t k = from; k < n; ++k) {
        const char c = text[k];
        if (c == kind && (kind == '`' || nested == 0)) return false;
        // A comment begins a word; a parenthesis closes a substitution the words opened first.
        if (!single && nested == 0 &&
            (std::string_view(";&|)\n").find(c) != std::string_view::npos ||
             (c == '#' && (out.empty() || scan::is_blank(static_cast<unsigned char>(out.back())))))) {
            return false;
        }
        if (out.size() >= limit) return true;
        if (c == '\\' && k + 1 < n && escaped.find(text[k + 1]) != std::string_view::npos) {
            if (text[k + 1] != '\n') out += text[k + 1];
            ++k;
            continue;
        }
        single ^= c == '\'';
        out += c;
        if (single) continue;
        if ((c == '(' || c == '{') && out.size() >= 2 && out[out.size() - 2] == '$') {
            ++nested;
        } else if (c == '(' && nested > 0) {
            ++nested;
        } else if ((c == ')' || c == '}') && nested > 0) {
            --nested;
        }
    }
    return false;
}

bool call_arguments(std::string_view text, std::uint32_t from, bool cut, std::vector<std::vector<std::string>>& out,
                    bool& dropped, std::uint64_t& scanned) {
    // Past the bound, as where the text was cut, the list ends in any text: the parameters from
    // there on may be anything.
    if (text.size() - from > kCallSpan) {
        text = text.substr(0, from + kCallSpan);
        cut = true;
    }
    const auto n = static_cast<std::uint32_t>(text.size());
    std::vector<std::string> words;
    std::size_t bytes = 0;
    std::uint32_t i = from;
    std::uint32_t reached = from;  // the furthest byte read
    for (;;) {
        while (i < n && scan::is_blank(static_cast<unsigned char>(text[i]))) ++i;
        if (cut && i >= n) {
            words.emplace_back(kAny);
            break;
        }
        if (i >= n || std::string_view(";&|)\n#").find(text[i]) != std::string_view::npos) break;
        // A redirection is no word: its operator and its target are passed over.
        auto op = i;
        while (op < n && text[op] >= '0' && text[op] <= '9') ++op;
        if (op < n && (text[op] == '<' || text[op] == '>') && !(op + 1 < n && text[op + 1] == '(')) {
            while (op < n && std::string_view("<>&|-").find(text[op]) != std::string_view::npos) ++op;
            while (op < n && scan::is_blank(static_cast<unsigned char>(text[op]))) ++op;
            if (op >= n) {
                i = op;
                continue;
            }
            const auto whole = std::min(std::max(scan::word_end(text, op), op + 1), n);
            reached = std::max(reached, whole);
            const auto target = closed_word_end(text, op, whole);
            if (target < whole) break;  // it closes what holds the call
            i = target;
            continue;
        }
        // A process substitution is a word: the name of a file only running tells.
        if (op == i && op + 1 < n && (text[op] == '<' || text[op] == '>') && text[op + 1] == '(') {
            const auto close = scan::parenthesized_end(text, op + 1);
            if (close == scan::kNone && cut) {
                i = n;
                continue;
            }
            if (close == scan::kNone) return false;
            i = std::max(close, scan::word_end(text, close));
            bytes += i - op;
            words.emplace_back(kAny);
            continue;
        }
        const auto whole = std::max(scan::word_end(text, i), i + 1);
        reached = std::max(reached, whole);
        const auto end = closed_word_end(text, i, whole);
        const bool closed = end < whole;
        const auto word = text.substr(i, end - i);
        if (word.empty()) break;
        if (word.find_first_of("`<>(") != std::string_view::npos || word.find("$(") != std::string_view::npos) {
            // Command substitutions are read where they print nothing (the value reader leaves them
            // out); redirections, process substitutions and arithmetic are not read here.
            for (std::uint32_t k = 0; k < word.size();) {
                const char c = word[k];
                if (c == '\'' || c == '"') {
                    const auto end = scan::part_end(word, k);
                    const auto part = word.substr(k, end - k);
                    if (c == '"' && part.find("$((") != std::string_view::npos) return false;
                    k = std::max(end, k + 1);
                    continue;
                }
                if (c == '\\') {
                    k += 2;
                    continue;
                }
                if (c == '<' || c == '>' || c == '(' || word.substr(k, 3) == "$((") return false;
                k = c == '`' || word.substr(k, 2) == "$(" ? std::max(scan::part_end(word, k), k + 1) : k + 1;
            }
        }
        i = end;
        if (only_substitutions(word)) {
            if (closed) break;
            continue;
        }
        bytes += word.size();
        // Where the text was cut, a word that reaches the cut, or that something seemed to close
        // (what closes it may lie past the cut), may be longer.
        if (bytes > Values::kLongest || (cut && (end >= n || closed))) {
            words.emplace_back(kAny);
            break;
        }
        words.emplace_back(word);
        if (closed) break;
    }
    // Where the text was cut, a quote or substitution that seemed to close what holds the call
    // may close past the cut: the list ends in any text however its reading ended.
    if (cut && (words.empty() || words.back() != kAny)) words.emplace_back(kAny);
    scanned += std::max(i, reached) - from;
    if (std::find(out.begin(), out.end(), words) != out.end()) return true;
    if (out.size() == Values::kValues) {
        dropped = true;
        return true;
    }
    out.push_back(std::move(words));
    return true;
}

}  // namespace zanthagent::cmdparsers::sh::expand
