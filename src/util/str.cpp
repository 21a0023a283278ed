/*
 * Changes letter case, finds white space and checks or repairs UTF-8 in byte strings. Case mapping
 * handles pure ASCII text directly and sends the rest through ICU, using one case map that is
 * created on first use and then shared. The white-space functions decode one character at a time
 * and treat ill-formed bytes as not white. Functions that turn raw bytes into text test validity
 * first and rewrite the bytes only when that test fails.
 */
#include "util/str.h"

#include <memory>

#include <unicode/uchar.h>
#include <unicode/ucasemap.h>
#include <unicode/utf8.h>

namespace zanthagent::util::str {

namespace {

struct CaseMapDeleter {
    void operator()(UCaseMap* m) const { ucasemap_close(m); }
};

// The root-locale case map; lowering through a const map is safe from any thread.
const UCaseMap* root_case_map() {
    // A function-local static is initialised once even when several threads arrive together. The
    // pointer is null when ICU cannot open the map, which map_case checks for.
    static const std::unique_ptr<UCaseMap, CaseMapDeleter> map = [] {
        UErrorCode err = U_ZERO_ERROR;
        return std::unique_ptr<UCaseMap, CaseMapDeleter>(ucasemap_open("", 0, &err));
    }();
    return map.get();
}

}  // namespace

void make_lower_ascii(std::string& text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
}

std::string to_lower_ascii(std::string_view text) {
    std::string out(text);
    make_lower_ascii(out);
    return out;
}

namespace {

using CaseMapFn = int32_t (*)(const UCaseMap*, char*, int32_t, const char*, int32_t, UErrorCode*);

bool is_ascii(std::string_view text) {
    for (char c : text) {
        // Where char is signed, bytes from 0x80 up are negative, so without the cast they would
        // pass as ASCII.
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// Full case mapping through the root locale; the text unchanged when the mapping fails.
std::string map_case(std::string_view text, CaseMapFn fn) {
    const UCaseMap* map = root_case_map();
    if (map == nullptr) return std::string(text);
    std::string out(text.size() + 8, '\0');
    // The first try can overflow because a mapping may lengthen the text by more than the 8 spare
    // bytes. ICU then reports the full length in n, so the second try has a buffer of exactly that
    // size.
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode err = U_ZERO_ERROR;
        int32_t n = fn(map, out.data(), static_cast<int32_t>(out.size()), text.data(),
                       static_cast<int32_t>(text.size()), &err);
        if (err == U_BUFFER_OVERFLOW_ERROR) {
            out.assign(static_cast<std::size_t>(n), '\0');
            continue;
        }
        if (U_FAILURE(err)) return std::string(text);
        out.resize(static_cast<std::size_t>(n));
        return out;
    }
    return std::string(text);
}

}  // namespace

std::string to_lower_unicode(std::string_view text) {
    if (is_ascii(text)) return to_lower_ascii(text);
    return map_case(text, ucasemap_utf8ToLower);
}

std::string to_upper_unicode(std::string_view text) {
    if (is_ascii(text)) {
        std::string out(text);
        for (char& c : out) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        return out;
    }
    return map_case(text, ucasemap_utf8ToUpper);
}

std::string_view trim_unicode_whitespace(std::string_view text) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    // U8_NEXT moves next past the character and sets c negative for ill-formed bytes; start
    // advances only once the character is known to be white space.
    while (start < length) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(s, next, length, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        start = next;
    }
    int32_t end = length;
    // Stepping back is bounded by start, so the ends cannot cross, and text that is all white
    // space gives an empty view.
    while (end > start) {
        int32_t prev = end;
        UChar32 c;
        U8_PREV(s, start, prev, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = prev;
    }
    return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

std::size_t find_unicode_whitespace(std::string_view text) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < length) {
        // U8_NEXT moves i past the character, so its offset is saved first.
        const int32_t at = i;
        if (s[i] < 0x80) {
            const char c = static_cast<char>(s[i++]);
            if (c == ' ' || (c >= '\t' && c <= '\r')) return static_cast<std::size_t>(at);
            continue;
        }
        UChar32 c = 0;
        U8_NEXT(s, i, length, c);
        if (c >= 0 && u_isUWhiteSpace(c)) return static_cast<std::size_t>(at);
    }
    return std::string_view::npos;
}

std::string trim_from_end(std::string text, std::optional<char> c) {
    if (!c || text.empty()) return text;
    std::size_t keep = text.size();
    while (keep > 1 && text[keep - 1] == *c) --keep;
    text.resize(keep);
    return text;
}

bool is_valid_utf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        // The accepted lead bytes leave out C0 and C1, which could only start overlong forms, and
        // F5 upward, which lies beyond U+10FFFF.
        int len = 0;
        if (c >= 0xC2 && c <= 0xDF) len = 2;
        else if (c >= 0xE0 && c <= 0xEF) len = 3;
        else if (c >= 0xF0 && c <= 0xF4) len = 4;
        else return false;
        // A sequence cut short by the end of the input is invalid; testing this first keeps the
        // reads below in bounds.
        if (end - p < len) return false;
        for (int i = 1; i < len; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
        }
        // The second byte settles what the lead byte cannot: E0 and F0 exclude overlong forms, ED
        // excludes surrogates (ED A0 80 would be U+D800) and F4 excludes values above U+10FFFF.
        if (c == 0xE0 && p[1] < 0xA0) return false;
        if (c == 0xED && p[1] >= 0xA0) return false;
        if (c == 0xF0 && p[1] < 0x90) return false;
        if (c == 0xF4 && p[1] >= 0x90) return false;
        p += len;
    }
    return true;
}

std::string bytes_as_str(std::string_view bytes) {
    if (is_valid_utf8(bytes)) return std::string(bytes);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // Each byte gives two digits, high half first: FF 0A becomes "ff0a".
    for (char b : bytes) {
        auto u = static_cast<unsigned char>(b);
        out += kHex[u >> 4];
        out += kHex[u & 0xf];
    }
    return out;
}

void serialize_bytes_as_str(json::Writer& w, std::string_view bytes) { w.string(bytes_as_str(bytes)); }

}  // namespace zanthagent::util::str

namespace zanthagent::util::str {

bool is_blank(std::string_view text) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < length) {
        if (s[i] < 0x80) {
            const char c = static_cast<char>(s[i++]);
            if (c != ' ' && (c < '\t' || c > '\r')) return false;
            continue;
        }
        UChar32 c = 0;
        U8_NEXT(s, i, length, c);
        if (c < 0 || !u_isUWhiteSpace(c)) return false;
    }
    return true;
}

namespace {

// Length of the valid UTF-8 sequence at p (1 to 4), or, for an invalid one, minus the number of
// bytes that make up its maximal valid-looking prefix.
int utf8_sequence(const unsigned char* p, const unsigned char* end) {
    const unsigned char c = *p;
    if (c < 0x80) return 1;
    int len = 0;
    // The range allowed for the second byte, narrowed below for four lead bytes; later bytes may
    // take the whole 80 to BF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) len = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return -1;
    }
    int i = 1;
    for (; i < len && p + i < end; ++i) {
        // An offending byte is not counted, so the caller decodes it afresh. E2 82 41 gives -2,
        // and 41 is then read as "A".
        const unsigned char b = p[i];
        if (i == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) return -i;
    }
    return i == len ? len : -i;
}

}  // namespace

std::string to_utf8_lossy(std::string_view bytes) {
    if (is_valid_utf8(bytes)) return std::string(bytes);
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    std::string out;
    out.reserve(bytes.size() + 8);
    while (p < end) {
        const int n = utf8_sequence(p, end);
        if (n > 0) {
            out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n));
            p += n;
        } else {
            out += kReplacement;
            // n is between -3 and -1 here, never 0, so the loop always advances.
            p += -n;
        }
    }
    return out;
}

}  // namespace zanthagent::util::str
