// The quick look that tells a text without compound forms from one that may hold some, the
// keywords that open, divide and close forms, and the entry that reads a text's chunks.
#include "cmdparsers/sh/compound_forms.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cmdparsers/sh/forms_reader.h"
#include "cmdparsers/sh/scanner.h"

namespace zanthagent::cmdparsers::sh::forms {
namespace reading {
namespace {

template <std::size_t N>
constexpr bool is(std::string_view w, const char (&k)[N]) {
    if (w.size() != N - 1) return false;
    for (std::size_t i = 0; i + 1 < N; ++i) {
        if (w[i] != k[i]) return false;
    }
    return true;
}

}  // namespace

// Words that open, divide or close a compound form where a command could begin.
Keyword keyword(std::string_view w) {
    if (w.empty()) return Keyword::None;
    switch (w[0]) {
        case '{':
        case '!': return w.size() == 1 ? Keyword::Opener : Keyword::None;
        case '}': return w.size() == 1 ? Keyword::Closer : Keyword::None;
        case '[': return is(w, "[[") ? Keyword::Test : Keyword::None;
        case 'i': return is(w, "if") ? Keyword::Opener : Keyword::None;
        case 'd':
            if (is(w, "do")) return Keyword::Opener;
            return is(w, "done") ? Keyword::Closer : Keyword::None;
        case 'f':
            if (is(w, "fi")) return Keyword::Closer;
            if (is(w, "for")) return Keyword::Loop;
            return is(w, "function") ? Keyword::Function : Keyword::None;
        case 't':
            if (is(w, "then")) return Keyword::Opener;
            return is(w, "time") ? Keyword::Time : Keyword::None;
        case 'e':
            if (is(w, "else") || is(w, "elif")) return Keyword::Opener;
            return is(w, "esac") ? Keyword::Esac : Keyword::None;
        case 'c':
            if (is(w, "case")) return Keyword::Case;
            return is(w, "coproc") ? Keyword::Coproc : Keyword::None;
        case 'w': return is(w, "while") ? Keyword::Opener : Keyword::None;
        case 'u': return is(w, "until") ? Keyword::Opener : Keyword::None;
        case 's': return is(w, "select") ? Keyword::Loop : Keyword::None;
        default: return Keyword::None;
    }
}

}  // namespace reading

namespace {

// What each byte may mean to the quick look: 1 may open a form anywhere, 2 is "<", 3 ends a
// command; 0 is anything else.
constexpr std::array<std::uint8_t, 256> kQuickClass = [] {
    std::array<std::uint8_t, 256> t{};
    t['('] = t[')'] = t['`'] = 1;
    t['<'] = 2;
    t[';'] = t['&'] = t['|'] = t['\n'] = t['\r'] = 3;
    return t;
}();
constexpr std::array<bool, 256> kPlain = [] {
    std::array<bool, 256> t{};
    for (unsigned c = 0; c < 256; ++c) t[c] = reading::is_plain(static_cast<unsigned char>(c));
    return t;
}();
// The first characters of keywords.
constexpr std::array<bool, 256> kKeywordStart = [] {
    std::array<bool, 256> t{};
    for (const unsigned char c : std::string_view("iteufwdcs{}![")) t[c] = true;
    return t;
}();

}  // namespace

bool may_hold_forms(std::string_view text) {
    const auto* d = reinterpret_cast<const unsigned char*>(text.data());
    const auto n = static_cast<std::uint32_t>(text.size());
    std::uint32_t i = 0;
    while (i < n) {
        // Where a command may begin: blanks, then perhaps a keyword.
        while (i < n && scan::is_blank(d[i])) ++i;
        if (i < n && kKeywordStart[d[i]]) {
            std::uint32_t q = i;
            while (q < n && kPlain[d[q]]) ++q;
            if (q > i && (q == n || scan::ends_word(d[q])) &&
                reading::keyword(text.substr(i, q - i)) != reading::Keyword::None) {
                return true;
            }
            i = q;
        }
        // The rest of the command, eight bytes at a time while none of them means anything here.
        while (i + 8 <= n) {
            const auto* b = d + i;
            const auto any = kQuickClass[b[0]] | kQuickClass[b[1]] | kQuickClass[b[2]] | kQuickClass[b[3]] |
                             kQuickClass[b[4]] | kQuickClass[b[5]] | kQuickClass[b[6]] | kQuickClass[b[7]];
            if (any != 0) break;
            i += 8;
        }
        for (; i < n; ++i) {
            const auto k = kQuickClass[d[i]];
            if (k == 0) continue;
            if (k == 1) return true;
            if (k == 3) {
                ++i;
                break;
            }
            if (i + 1 < n && d[i + 1] == '<') {
                if (i + 2 >= n || d[i + 2] != '<') return true;
                i += 2;
            }
        }
    }
    return false;
}

bool read_chunks(std::string_view text, TextChunks& out, const SubstitutionTokens& tokens, Shell shell,
                 std::uint64_t& scanned) {
    out.clear();
    reading::Reader reader(text, out, tokens, shell);
    const bool found = reader.read();
    scanned += reader.read_again();
    if (found) return true;
    out.clear();
    return false;
}

}  // namespace zanthagent::cmdparsers::sh::forms
