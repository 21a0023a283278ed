// Whether the texts not read yet may give a name values: most lines never spell the names asked
// for (PS4 where xtrace is on, a name arithmetic evaluates), and their texts need not be read for
// them.
#include <algorithm>
#include <cstring>

#include "cmdparsers/sh/scanner.h"
#include "cmdparsers/sh/variables.h"

namespace zanthagent::cmdparsers::sh::expand {
namespace {

// Bytes that quote removal, an empty expansion or brace expansion may take out from between the
// bytes of a name as a text spells it ("P''S4", "P\S4", "P$()S4", "{P,}S4").
constexpr bool may_vanish(char c) {
    switch (c) {
        case '\'': case '"': case '\\': case '\n': case '$': case '`':
        case '(': case ')': case '{': case '}': case ',':
            return true;
        default:
            return false;
    }
}

// Whether a command's name may begin after the byte `c`.
bool may_begin_word(char c) {
    return scan::ends_word(static_cast<unsigned char>(c)) || may_vanish(c);
}

// Whether `text` may spell `name` (not empty): its bytes in order, with only such bytes between;
// `word`: where a word may begin, as the name of a command does (not "/usr/local").
bool spells(std::string_view text, std::string_view name, bool word = false) {
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    while (at < end) {
        const auto* first = static_cast<const char*>(std::memchr(at, name[0], static_cast<std::size_t>(end - at)));
        if (!first) return false;
        const char* p = first + 1;
        std::size_t k = 1;
        while (k < name.size() && p < end) {
            if (*p == name[k]) {
                ++k;
                ++p;
            } else if (may_vanish(*p)) {
                ++p;
            } else {
                break;
            }
        }
        if (k == name.size() && (!word || first == text.data() || may_begin_word(first[-1]))) return true;
        at = first + 1;
    }
    return false;
}

// Whether `text` may give a value to a name it does not spell: an escape of "$'...'" may spell
// any name, and a reference ("declare -n", "typeset -n", "local -n") whose variable only running
// tells gives its values to every name.
bool gives_unspelled(std::string_view text) {
    if (text.find("$'") != std::string_view::npos) return true;
    return spells(text, "declare", true) || spells(text, "typeset", true) || spells(text, "local", true);
}

// Whether the words of the command that follow `from` are plain: no expansion, escape, pattern or
// brace, no quote left open, and short. Such words of "set" and "export" set what they name alone.
bool plain_words(std::string_view text, std::size_t from) {
    constexpr std::size_t kPlain = 96;
    char quote = '\0';
    for (auto i = from; i < text.size(); ++i) {
        if (i - from > kPlain) return false;
        const char c = text[i];
        if (std::string_view("$`\\(){}*?[~").find(c) != std::string_view::npos) return false;
        if (quote != '\0') {
            if (c == quote) quote = '\0';
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ';' || c == '&' || c == '|' || c == '\n' || c == '\r') {
            return true;
        }
    }
    return quote == '\0';
}


// Names the shell's builtins give values without the line spelling them ("read", "mapfile").
bool given_unspelled(std::string_view name) { return name == "REPLY" || name == "MAPFILE"; }

}  // namespace

// Whether reading `text` may set what lets any name be set, or have a name set where a word
// expands: it holds arithmetic, a "." where a command may be, or a builtin that assigns where a
// command may be (as the names of its words read it), other than "set" and "export" with plain
// words.
bool Variables::may_set_any(std::string_view text) {
    if (text.find("((") != std::string_view::npos || text.find("$[") != std::string_view::npos) return true;
    const auto n = text.size();
    for (std::size_t i = 0; i < n;) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!scan::is_name_char(c, true)) {
            if (c >= '0' && c <= '9') {
                while (i < n && scan::is_name_char(static_cast<unsigned char>(text[i]), false)) ++i;
                continue;
            }
            const char next = i + 1 < n ? text[i + 1] : '\0';
            if (c == '.' && (i == 0 || scan::ends_word(static_cast<unsigned char>(text[i - 1]))) &&
                (i + 1 == n || scan::ends_word(static_cast<unsigned char>(next)) || next == '\'' || next == '"')) {
                return true;
            }
            ++i;
            continue;
        }
        const auto start = i;
        while (i < n && scan::is_name_char(static_cast<unsigned char>(text[i]), false)) ++i;
        const auto name = text.substr(start, i - start);
        if (!may_name_builtin(text, static_cast<std::uint32_t>(start), name)) continue;
        if ((name == "set" || name == "export") && plain_words(text, i)) continue;
        return true;
    }
    return false;
}

bool Variables::unread_may_set(std::string_view name) {
    if (pending_.empty()) return false;
    // What eval's words and printf's first words expand is judged by what every text gives.
    if (!eval_names_.empty() || std::any_of(printf_options_.begin(), printf_options_.end(),
                                            [](const PrintfOption& option) { return !option.counted; })) {
        return true;
    }
    if (name.empty() || !scan::is_name_char(static_cast<unsigned char>(name[0]), true) || given_unspelled(name)) {
        return true;
    }
    for (auto& pending : pending_) {
        if (!charge_unread(pending)) return true;
        if (pending.gives_unspelled < 0) pending.gives_unspelled = gives_unspelled(pending.text) ? 1 : 0;
        if (pending.sets_any < 0) pending.sets_any = may_set_any(pending.text) ? 1 : 0;
        if (pending.gives_unspelled > 0 || pending.sets_any > 0 || spells(pending.text, name)) return true;
    }
    return false;
}

bool Variables::unread_may_give(std::string_view name) {
    if (pending_.empty()) return false;
    // Names that are no plain names ("0", "@") and references already declared are not looked for.
    if (name.empty() || !scan::is_name_char(static_cast<unsigned char>(name[0]), true) || given_unspelled(name) ||
        values_.any_reference()) {
        return true;
    }
    for (auto& pending : pending_) {
        if (!charge_unread(pending)) return true;
        if (pending.gives_unspelled < 0) pending.gives_unspelled = gives_unspelled(pending.text) ? 1 : 0;
        if (pending.gives_unspelled > 0 || spells(pending.text, name)) return true;
    }
    return false;
}

}  // namespace zanthagent::cmdparsers::sh::expand
