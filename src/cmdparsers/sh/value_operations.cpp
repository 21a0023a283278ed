// The operations an expansion makes on a value: defaults, substrings, patterns, case, transformations.
#include "cmdparsers/sh/value_reader.h"

#include <fnmatch.h>

#include <algorithm>

#include "cmdparsers/sh/ansi_c_quote.h"
#include "cmdparsers/sh/value_text.h"

namespace zanthagent::cmdparsers::sh::expand {

void ValueReader::change_case(std::string& text, char op, bool all) {
    for (auto& ch : text) {
        const bool lower = ch >= 'a' && ch <= 'z';
        const bool upper = ch >= 'A' && ch <= 'Z';
        if (upper && op != '^') ch = static_cast<char>(ch - 'A' + 'a');
        if (lower && op != ',') ch = static_cast<char>(ch - 'a' + 'A');
        if (!all) break;
    }
}

// An operation on a value ("${X,,}", "${X:1:2}", "${X#r}", "${X/a/b}", "${X:-w}"…). `list_base`:
// the value is a list ("${X[@]}", "$@"), whose first element has that number; -1 for a single value.
bool ValueReader::operation(std::string_view op, unsigned depth, Piece value, std::vector<Piece>& out, int list_base) {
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
bool ValueReader::apply(std::string_view op, unsigned depth, std::string& text) {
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
bool ValueReader::pattern_of(std::string_view word, unsigned depth, std::string& out) {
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

bool ValueReader::number(std::string_view s, long long& out) {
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

}  // namespace zanthagent::cmdparsers::sh::expand
