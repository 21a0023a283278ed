/*
 * Reads JSON in one forward pass, on demand: the caller asks for the kind of value it expects and
 * the position p_ moves past it. The typed reads first classify the next byte with peek and hand a
 * mismatch to fail_invalid_type, which describes what was found. Containers are walked with a
 * cursor: begin, then next until has is false, with exactly one value consumed after each has =
 * true. A failure makes the call return false, and the first message and position are kept.
 * Strings come out as views of the text or of a scratch buffer that later reads reuse, so a caller
 * copies what it wants to keep.
 */
#include "json/text_reader.h"

#include <charconv>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zanthagent::json {

namespace {

// Bytes that end the plain run of a string: the closing quote, a backslash, control characters and
// the lead bytes of multi-byte sequences (validated one by one).
constexpr auto kStringStop = [] {
    // The array sits in a struct because a function cannot return a bare array. The braces zero
    // it, so a byte not marked below counts as plain.
    struct Table { bool v[256]; } t{};
    // 0x7F is not marked and stays plain, which agrees with the signed comparison in stop_mask.
    // The two must stop at the same bytes, since the vector loops hand their tail to this table.
    for (int c = 0; c < 0x20; ++c) t.v[c] = true;
    t.v[static_cast<unsigned char>('"')] = true;
    t.v[static_cast<unsigned char>('\\')] = true;
    for (int c = 0x80; c < 0x100; ++c) t.v[c] = true;
    return t;
}();

// What each one-character escape stands for, by the byte after the backslash; 0 for `u` (four hex
// digits follow) and for bytes that start no escape.
constexpr auto kShortEscape = [] {
    struct Table { char v[256]; } t{};
    t.v[static_cast<unsigned char>('"')] = '"';
    t.v[static_cast<unsigned char>('\\')] = '\\';
    t.v[static_cast<unsigned char>('/')] = '/';
    t.v[static_cast<unsigned char>('b')] = '\b';
    t.v[static_cast<unsigned char>('f')] = '\f';
    t.v[static_cast<unsigned char>('n')] = '\n';
    t.v[static_cast<unsigned char>('r')] = '\r';
    t.v[static_cast<unsigned char>('t')] = '\t';
    return t;
}();

#if defined(__SSE2__)
// One bit for each of the sixteen bytes of v that ends a plain run (see kStringStop): read as signed
// bytes, the control characters and every byte from 0x80 up are exactly those below 0x20.
inline unsigned stop_mask(__m128i v) {
    const __m128i quote = _mm_cmpeq_epi8(v, _mm_set1_epi8('"'));
    const __m128i backslash = _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'));
    // For example 0xC3 reads as -61 and 0x1F as 31, both below 32, while 0x7F reads as 127 and is
    // left out.
    const __m128i control = _mm_cmplt_epi8(v, _mm_set1_epi8(0x20));
    const __m128i stop = _mm_or_si128(_mm_or_si128(quote, backslash), control);
    return static_cast<unsigned>(_mm_movemask_epi8(stop));
}
#endif

// The first byte at or after u that ends a plain run (see kStringStop), or uend. Sixteen bytes are
// tested at once where the processor has SSE2.
inline const unsigned char* skip_plain(const unsigned char* u, const unsigned char* uend) {
#if defined(__SSE2__)
    // A load takes sixteen bytes, so it is done only while that many are left; the byte loop below
    // finishes the tail without reading past uend.
    while (uend - u >= 16) {
        if (const unsigned mask = stop_mask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(u))); mask != 0) {
            // Bit i belongs to byte i, so the count of trailing zero bits is the offset of the
            // first stop byte: with bits 3 and 5 set the answer is u + 3. The builtin is undefined
            // for 0, which is why the mask is tested first.
            return u + __builtin_ctz(mask);
        }
        u += 16;
    }
#endif
    while (u < uend && !kStringStop.v[*u]) ++u;
    return u;
}

// Copies the plain run at u (see skip_plain) to dst, which has room for `room` bytes, and answers
// where it stopped: at the byte that ends the run, at uend, or earlier when the room ran out. Where
// sixteen bytes are tested at once they are stored at once, so dst may receive bytes past the run
// (never past its room).
inline const unsigned char* copy_plain(const unsigned char* u, const unsigned char* uend, char* dst, std::size_t room) {
#if defined(__SSE2__)
    // Both limits are needed: one keeps the load inside the text, the other keeps the store inside
    // dst.
    while (uend - u >= 16 && room >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u));
        // The store comes before the stop test. With a run of 5 bytes sixteen are still written,
        // but the returned pointer is u + 5, so the caller counts 5 and overwrites the rest with
        // what follows.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), v);
        if (const unsigned mask = stop_mask(v); mask != 0) return u + __builtin_ctz(mask);
        u += 16;
        dst += 16;
        room -= 16;
    }
#endif
    // When the room runs out, u rests on a byte that may still be plain, so the caller has to look
    // at that byte to learn why the copy stopped.
    for (; room > 0 && u < uend && !kStringStop.v[*u]; --room) *dst++ = static_cast<char>(*u++);
    return u;
}

// Length of the valid UTF-8 sequence at p (lead byte >= 0x80), or 0 when it is not valid.
inline int utf8_seq_len(const unsigned char* p, const unsigned char* end) {
    unsigned char c = p[0];
    // The bound is tested before the byte is read, so a sequence cut off by the end of the text
    // gives 0 instead of a read past it.
    auto cont = [&](int i) { return p + i < end && (p[i] & 0xC0) == 0x80; };
    // C0 and C1 could only encode values below 0x80 in two bytes, which is overlong, so the range
    // starts at C2. They reach the final return 0, as do stray continuation bytes (80 to BF) and
    // leads from F5 up.
    if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (!cont(1) || !cont(2)) return 0;
        if (c == 0xE0 && p[1] < 0xA0) return 0;       // overlong
        if (c == 0xED && p[1] >= 0xA0) return 0;      // surrogates
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3)) return 0;
        if (c == 0xF0 && p[1] < 0x90) return 0;       // overlong
        if (c == 0xF4 && p[1] >= 0x90) return 0;      // above U+10FFFF
        return 4;
    }
    return 0;
}

// Whether a syntactically valid number literal is at least 1 in magnitude (used only to tell an
// overflow from an underflow).
bool decimal_exponent_positive(const char* p, const char* end) {
    if (p < end && *p == '-') ++p;
    // e10 is the exponent when the value is written as 0.d... times a power of ten with d nonzero:
    // 123.4 gives 3, and 0.001 gives -2 for its two zeros after the point.
    long long e10 = 0;
    bool seen_nonzero = false;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        if (*p != '0') seen_nonzero = true;
        if (seen_nonzero) ++e10;
    }
    if (p < end && *p == '.') {
        for (++p; p < end && *p >= '0' && *p <= '9'; ++p) {
            if (seen_nonzero) continue;
            if (*p != '0') seen_nonzero = true;
            else --e10;
        }
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool neg = false;
        if (p < end && (*p == '+' || *p == '-')) neg = *p++ == '-';
        long long exp = 0;
        for (; p < end && *p >= '0' && *p <= '9'; ++p) {
            // Digits stop counting once exp has reached 100000000, so it stays below a thousand
            // million and cannot overflow however long the written exponent is.
            if (exp < 100000000) exp = exp * 10 + (*p - '0');
        }
        e10 += neg ? -exp : exp;
    }
    // 1e400 gives 1 + 400 = 401 and counts as an overflow; 1e-400 gives 1 - 400 = -399 and counts
    // as an underflow.
    return e10 > 0;
}

// Expects a code point up to 0x10FFFF that is no surrogate, as there is no check here;
// parse_escape sees to both before it calls.
void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        // U+00E9 becomes C3 A9: 0xE9 >> 6 is 3, which gives C3, and the low six bits 0x29 give A9.
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

// Records the first failure only; a later report changes neither message nor position. The result
// is false on each path, so callers can return it directly. The line is found by scanning from the
// start of the text, a cost paid only on failure.
bool TextReader::fail_at(std::string_view message, const char* at) {
    if (failed_) return false;
    Position pos{1, 0};
    const char* line_start = begin_;
    for (const char* q = begin_; q < at; ++q) {
        if (*q == '\n') {
            ++pos.line;
            line_start = q + 1;
        }
    }
    pos.column = static_cast<std::size_t>(at - line_start);
    error_ = Error(std::string(message), pos);
    failed_ = true;
    return false;
}

// Reports at the current position, which for a value that was read and then refused lies just past
// that value.
bool TextReader::fail(std::string message) { return fail_at(message, p_); }

// Callers run this before they consume the opening bracket and pair it with leave() at the closing
// one. The level that brings the counter to zero is refused, so a counter of 3 admits two open
// containers. This limit also bounds the recursion of skip_value and value_to_json.
bool TextReader::enter() {
    if (--depth_left_ == 0) return fail_peek(syntax::kRecursionLimit);
    return true;
}

// Judges by the first byte alone and consumes nothing but whitespace, so nope is classed as Null
// until parse_ident looks at the rest. Unless the answer is End, p_ is left on that byte, which
// callers rely on when they read *p_ or step over it.
Next TextReader::peek() {
    skip_ws();
    if (p_ >= end_) return Next::End;
    switch (*p_) {
        case 'n': return Next::Null;
        case 't':
        case 'f': return Next::Bool;
        case '"': return Next::String;
        case '[': return Next::Array;
        case '{': return Next::Object;
        case '-':
        case '0': case '1': case '2': case '3': case '4':
        case '5': case '6': case '7': case '8': case '9': return Next::Number;
        default: return Next::Invalid;
    }
}

// Matches what follows the first letter, which the caller has already passed. What comes after the
// word is not looked at: in nullx the x is refused by whichever call reads on, such as seq_next or
// finish.
bool TextReader::parse_ident(std::string_view rest) {
    for (char c : rest) {
        if (p_ >= end_) return fail_here(syntax::kEofValue);
        if (*p_ != c) return fail_peek(syntax::kExpectedIdent);
        ++p_;
    }
    return true;
}

// Needs p_ on a minus sign or a digit, which callers ensure with peek. The grammar is checked by
// hand while integer digits gather in n; only a literal with a fraction, an exponent, or a value
// no integer kind can hold goes through from_chars.
bool TextReader::parse_number(Number& out) {
    const char* start = p_;
    bool negative = false;
    if (*p_ == '-') {
        negative = true;
        ++p_;
    }
    if (p_ >= end_) return fail_here(syntax::kEofValue);
    bool overflow = false;
    std::uint64_t n = 0;
    if (*p_ == '0') {
        ++p_;
        // A zero may not be followed by another digit, so 012 is refused, while 0, 0.5 and 0e1
        // pass.
        if (p_ < end_ && *p_ >= '0' && *p_ <= '9') return fail_peek(syntax::kInvalidNumber);
    } else if (*p_ >= '1' && *p_ <= '9') {
        while (p_ < end_ && *p_ >= '0' && *p_ <= '9') {
            auto d = static_cast<std::uint64_t>(*p_ - '0');
            // Tested before multiplying, so n cannot wrap. With n = 1844674407370955161 the digit
            // 5 still fits and gives the 64-bit maximum; the digit 6 lowers the limit to
            // 1844674407370955160 and sets overflow. From then on n is not used, because the
            // literal is read as floating point.
            if (n > (UINT64_MAX - d) / 10) overflow = true;
            else n = n * 10 + d;
            ++p_;
        }
    } else {
        return fail_peek(syntax::kInvalidNumber);
    }
    bool is_float = overflow;
    if (p_ < end_ && *p_ == '.') {
        is_float = true;
        ++p_;
        if (p_ >= end_) return fail_here(syntax::kEofValue);
        // At least one digit must follow the point, so 1. is refused; the exponent below has the
        // same rule, so 1e+ is refused too.
        if (*p_ < '0' || *p_ > '9') return fail_peek(syntax::kInvalidNumber);
        while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
        is_float = true;
        ++p_;
        if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
        if (p_ >= end_) return fail_here(syntax::kEofValue);
        if (*p_ < '0' || *p_ > '9') return fail_peek(syntax::kInvalidNumber);
        while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    }
    if (!is_float) {
        if (!negative) {
            out.kind = Number::Kind::Unsigned;
            out.u = n;
            return true;
        }
        // -0 and magnitudes beyond the signed range are read as floating point.
        if (n != 0 && n <= static_cast<std::uint64_t>(INT64_MAX) + 1) {
            // Signed therefore means strictly below zero; the range checks in read_uint and
            // read_int rest on that.
            out.kind = Number::Kind::Signed;
            // The magnitude 9223372036854775808 has no positive int64_t to negate, so the minimum
            // is given directly.
            out.i = n == static_cast<std::uint64_t>(INT64_MAX) + 1 ? INT64_MIN : -static_cast<std::int64_t>(n);
            return true;
        }
    }
    double d = 0;
    // Converts the whole literal again from its sign. from_chars ignores the locale, so the full
    // stop is the decimal point everywhere.
    auto res = std::from_chars(start, p_, d, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
        // Too small reads as zero; too large is an error.
        if (decimal_exponent_positive(start, p_)) return fail_here("number out of range");
        // from_chars leaves d untouched when the value is out of range, so the zero is set here
        // with its sign kept: -1e-400 reads as -0.0.
        d = negative ? -0.0 : 0.0;
    } else if (res.ec != std::errc()) {
        return fail_here(syntax::kInvalidNumber);
    }
    out.kind = Number::Kind::Float;
    out.f = d;
    return true;
}

// Reads exactly four digits of either case, most significant first: 00e9 goes through 0, 0, 14 and
// ends at 14 * 16 + 9 = 233. On a bad digit p_ stays on it.
bool TextReader::parse_hex4(std::uint32_t& out) {
    out = 0;
    for (int i = 0; i < 4; ++i) {
        if (p_ >= end_) return fail_here(syntax::kEofString);
        char c = *p_;
        std::uint32_t v;
        if (c >= '0' && c <= '9') v = static_cast<std::uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f') v = static_cast<std::uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') v = static_cast<std::uint32_t>(c - 'A' + 10);
        else return fail_peek(syntax::kInvalidEscape);
        out = out * 16 + v;
        ++p_;
    }
    return true;
}

// p_ is just past the opening quote.
bool TextReader::parse_string(std::string_view& out, std::string& scratch) {
    // While no backslash turns up the result is a view of the text itself and scratch is left
    // alone. p_ stays at the start of the string during the scan and is set only when the scan
    // ends.
    const char* start = p_;
    const auto* u = reinterpret_cast<const unsigned char*>(p_);
    const auto* uend = reinterpret_cast<const unsigned char*>(end_);
    for (;;) {
        u = skip_plain(u, uend);
        if (u >= uend) {
            p_ = end_;
            return fail_here(syntax::kEofString);
        }
        if (*u == '"') {
            out = std::string_view(start, reinterpret_cast<const char*>(u) - start);
            p_ = reinterpret_cast<const char*>(u) + 1;
            return true;
        }
        if (*u >= 0x80) {
            int len = utf8_seq_len(u, uend);
            if (len == 0) {
                p_ = reinterpret_cast<const char*>(u) + 1;
                return fail_here(syntax::kInvalidUnicode);
            }
            u += len;
            continue;
        }
        p_ = reinterpret_cast<const char*>(u);
        // start goes along so that the part already checked can be copied as it is, without a
        // second look.
        if (*u == '\\') return parse_string_slow(start, out, scratch);
        ++p_;
        return fail_here(syntax::kControlChar);
    }
}

// One escape, p_ just past its backslash; the character it stands for is appended to out.
bool TextReader::parse_escape(std::string& out) {
    if (p_ >= end_) return fail_here(syntax::kEofString);
    if (const char c = kShortEscape.v[static_cast<unsigned char>(*p_)]; c != 0) {
        ++p_;
        out += c;
        return true;
    }
    if (*p_++ != 'u') return fail_here(syntax::kInvalidEscape);
    std::uint32_t cp;
    if (!parse_hex4(cp)) return false;
    // A low surrogate is valid only as the second half of a pair, which is read below, so one that
    // comes first is refused.
    if (cp >= 0xDC00 && cp <= 0xDFFF) return fail_here(syntax::kInvalidUnicode);
    if (cp >= 0xD800 && cp <= 0xDBFF) {
        if (p_ + 1 >= end_ && p_ >= end_) return fail_here(syntax::kEofString);
        if (p_ + 2 > end_ || p_[0] != '\\' || p_[1] != 'u') return fail_here(syntax::kLoneSurrogate);
        p_ += 2;
        std::uint32_t lo;
        if (!parse_hex4(lo)) return false;
        if (lo < 0xDC00 || lo > 0xDFFF) return fail_here(syntax::kLoneSurrogate);
        // Each half carries ten bits. For D83D DE00 that is 0x10000 + (0x3D << 10) + 0x200 =
        // 0x1F600.
        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
    }
    append_utf8(out, cp);
    return true;
}

// Strings with escapes are unescaped into the scratch space, p_ at the first backslash. The scratch
// space is reserved once for the rest of the text, which the string cannot outgrow. What is decoded
// gathers in a block on the stack, plain runs copied sixteen bytes at a time and one-character
// escapes decoded in place, and goes to the scratch space a block at a time; only \u escapes leave
// the loop. The position lives in a local while decoding, where stores cannot touch it.
bool TextReader::parse_string_slow(const char* start, std::string_view& out, std::string& scratch) {
    scratch.reserve(static_cast<std::size_t>(end_ - start));
    scratch.assign(start, static_cast<std::size_t>(p_ - start));
    constexpr std::size_t kBlock = 512;
    char block[kBlock];
    std::size_t n = 0;
    const auto* u = reinterpret_cast<const unsigned char*>(p_);
    const auto* const uend = reinterpret_cast<const unsigned char*>(end_);
    const auto at = [](const unsigned char* q) { return reinterpret_cast<const char*>(q); };
    for (;;) {
        // u is at a byte that ends a plain run. Room for the longest thing decoded here.
        if (kBlock - n < 4) {
            scratch.append(block, n);
            n = 0;
        }
        if (*u == '\\') {
            // A backslash that is the last byte of the text yields 0 here and goes to
            // parse_escape, which reports the unfinished string.
            if (const char c = u + 1 < uend ? kShortEscape.v[u[1]] : 0; c != 0) {
                block[n++] = c;
                u += 2;
            } else {
                // The block must be flushed first, because parse_escape appends straight to
                // scratch; otherwise its character would land ahead of those still in the block.
                scratch.append(block, n);
                n = 0;
                p_ = at(u + 1);
                if (!parse_escape(scratch)) return false;
                // parse_escape moves p_, so the local position is taken up again from there.
                u = reinterpret_cast<const unsigned char*>(p_);
            }
        } else if (*u == '"') {
            scratch.append(block, n);
            p_ = at(u + 1);
            // The result is a view of scratch, good only until that buffer is next written. The
            // last block has to be appended before the view is taken.
            out = scratch;
            return true;
        } else if (*u < 0x20) {
            p_ = at(u + 1);
            return fail_here(syntax::kControlChar);
        } else {
            // A lead byte from 0x80 up.
            const int len = utf8_seq_len(u, uend);
            if (len == 0) {
                p_ = at(u + 1);
                return fail_here(syntax::kInvalidUnicode);
            }
            for (int k = 0; k < len; ++k) block[n++] = static_cast<char>(*u++);
        }
        // Repeats until a stop byte is reached, since copy_plain may also return because the block
        // is full.
        for (;;) {
            // With less than sixteen bytes of room copy_plain would fall back to single bytes, so
            // the block is emptied early.
            if (kBlock - n < 16) {
                scratch.append(block, n);
                n = 0;
            }
            const auto* const run_end = copy_plain(u, uend, block + n, kBlock - n);
            n += static_cast<std::size_t>(run_end - u);
            u = run_end;
            // This check ensures that the outer loop starts with u on a readable byte, even when
            // an escape ended exactly at the end of the text.
            if (u >= uend) {
                p_ = end_;
                return fail_here(syntax::kEofString);
            }
            if (kStringStop.v[*u]) break;
        }
    }
}

// A string that is skipped, p_ just past the opening quote: escapes and control characters are
// judged as when it is read, bytes from 0x80 up are passed over unjudged.
bool TextReader::skip_string() {
    const auto* uend = reinterpret_cast<const unsigned char*>(end_);
    for (;;) {
        const auto* u = skip_plain(reinterpret_cast<const unsigned char*>(p_), uend);
        p_ = reinterpret_cast<const char*>(u);
        if (u >= uend) return fail_here(syntax::kEofString);
        ++p_;
        if (*u == '"') return true;
        if (*u >= 0x80) continue;
        if (*u != '\\') return fail_here(syntax::kControlChar);
        if (p_ < end_ && kShortEscape.v[static_cast<unsigned char>(*p_)] != 0) {
            ++p_;
            continue;
        }
        scratch_.clear();
        if (!parse_escape(scratch_)) return false;
    }
}

Unexpected TextReader::describe_number(const Number& n) const {
    switch (n.kind) {
        case Number::Kind::Unsigned: return Unexpected::unsigned_int(n.u);
        case Number::Kind::Signed: return Unexpected::signed_int(n.i);
        case Number::Kind::Float: break;
    }
    return Unexpected::floating(n.f);
}

// Called when the next value is not of the wanted kind; the result is false on each path. A scalar
// is read in full first, so a malformed one reports its own syntax error and a sound one can be
// quoted in the message. Arrays and objects are named by kind only and not entered.
bool TextReader::fail_invalid_type(std::string_view expected) {
    if (failed_) return false;
    switch (peek()) {
        case Next::End: return fail_here(syntax::kEofValue);
        case Next::Null:
            ++p_;
            if (!parse_ident("ull")) return false;
            return fail(msg::invalid_type(Unexpected::null(), expected));
        case Next::Bool: {
            bool v = *p_ == 't';
            ++p_;
            if (!parse_ident(v ? "rue" : "alse")) return false;
            return fail(msg::invalid_type(Unexpected::boolean(v), expected));
        }
        case Next::Number: {
            Number n;
            if (!parse_number(n)) return false;
            return fail(msg::invalid_type(describe_number(n), expected));
        }
        case Next::String: {
            ++p_;
            std::string_view s;
            if (!parse_string(s, scratch_)) return false;
            return fail(msg::invalid_type(Unexpected::string(s), expected));
        }
        case Next::Array: return fail(msg::invalid_type(Unexpected::seq(), expected));
        case Next::Object: return fail(msg::invalid_type(Unexpected::map(), expected));
        case Next::Invalid: break;
    }
    return fail_peek(syntax::kExpectedValue);
}

// True means no error, not that a null was found; was_null tells that. Anything other than a null
// stays unread for the next call, and so does the end of the text, which that call then reports.
bool TextReader::take_null(bool& was_null) {
    was_null = false;
    if (peek() != Next::Null) return true;
    ++p_;
    if (!parse_ident("ull")) return false;
    was_null = true;
    return true;
}

bool TextReader::read_bool(bool& out, std::string_view expected) {
    if (peek() != Next::Bool) return fail_invalid_type(expected);
    // out is set from the first letter, before the word is checked, so it may have changed even
    // when the call fails.
    out = *p_ == 't';
    ++p_;
    return parse_ident(out ? "rue" : "alse");
}

// A negative number or one above max is an invalid value, whereas anything parsed as floating
// point is an invalid type. So 1.0, 1e3, -0 and 18446744073709551616 are all refused, whatever max
// is. out is written only on success.
bool TextReader::read_uint(std::uint64_t& out, std::uint64_t max, std::string_view expected) {
    if (peek() != Next::Number) return fail_invalid_type(expected);
    Number n;
    if (!parse_number(n)) return false;
    switch (n.kind) {
        case Number::Kind::Unsigned:
            if (n.u > max) return fail(msg::invalid_value(Unexpected::unsigned_int(n.u), expected));
            out = n.u;
            return true;
        case Number::Kind::Signed: return fail(msg::invalid_value(Unexpected::signed_int(n.i), expected));
        case Number::Kind::Float: break;
    }
    return fail(msg::invalid_type(Unexpected::floating(n.f), expected));
}

// Each bound is tested on one side of zero: max against Unsigned numbers, min against Signed ones,
// which are below zero. The range therefore has to include zero. With -128 and 127, the number 128
// fails the first test and -129 the second.
bool TextReader::read_int(std::int64_t& out, std::int64_t min, std::int64_t max, std::string_view expected) {
    if (peek() != Next::Number) return fail_invalid_type(expected);
    Number n;
    if (!parse_number(n)) return false;
    switch (n.kind) {
        case Number::Kind::Unsigned:
            if (n.u > static_cast<std::uint64_t>(max)) return fail(msg::invalid_value(Unexpected::unsigned_int(n.u), expected));
            out = static_cast<std::int64_t>(n.u);
            return true;
        case Number::Kind::Signed:
            if (n.i < min) return fail(msg::invalid_value(Unexpected::signed_int(n.i), expected));
            out = n.i;
            return true;
        case Number::Kind::Float: break;
    }
    return fail(msg::invalid_type(Unexpected::floating(n.f), expected));
}

// Integers are accepted as well, but beyond 2 to the 53rd they may be rounded: 9007199254740993
// becomes 9007199254740992.
bool TextReader::read_double(double& out, std::string_view expected) {
    if (peek() != Next::Number) return fail_invalid_type(expected);
    Number n;
    if (!parse_number(n)) return false;
    switch (n.kind) {
        case Number::Kind::Unsigned: out = static_cast<double>(n.u); break;
        case Number::Kind::Signed: out = static_cast<double>(n.i); break;
        case Number::Kind::Float: out = n.f; break;
    }
    return true;
}

// The view points into the text or, if the string has escapes, into scratch_, which the next
// string read or skip may overwrite.
bool TextReader::read_str(std::string_view& out, std::string_view expected) {
    if (peek() != Next::String) return fail_invalid_type(expected);
    ++p_;
    return parse_string(out, scratch_);
}

bool TextReader::skip_value() {
    switch (peek()) {
        case Next::End: return fail_here(syntax::kEofValue);
        case Next::Null: ++p_; return parse_ident("ull");
        case Next::Bool: {
            bool v = *p_ == 't';
            ++p_;
            return parse_ident(v ? "rue" : "alse");
        }
        case Next::Number: {
            Number n;
            // A skipped number is still parsed in full, so one too large for a double fails here
            // just as when it is read.
            return parse_number(n);
        }
        case Next::String: ++p_; return skip_string();
        case Next::Array: {
            SeqCursor c;
            if (!begin_seq(c, {})) return false;
            bool has;
            // seq_next returns false only on failure; the end of the array is has = false, with
            // the bracket already consumed.
            while (seq_next(c, has)) {
                if (!has) return true;
                if (!skip_value()) return false;
            }
            return false;
        }
        case Next::Object: {
            MapCursor c;
            if (!begin_map(c, {})) return false;
            bool has;
            // Stops at the opening quote instead of using map_key, so a key that is not wanted is
            // checked by skip_string and not decoded into key_scratch_.
            while (map_key_start(c, has)) {
                if (!has) return true;
                ++p_;
                if (!skip_string() || !map_colon() || !skip_value()) return false;
            }
            return false;
        }
        case Next::Invalid: break;
    }
    return fail_peek(syntax::kExpectedValue);
}

bool TextReader::read_any(nlohmann::json& out) { return value_to_json(out); }

// Builds the value in place, so after a failure out may hold the part read so far.
bool TextReader::value_to_json(nlohmann::json& out) {
    switch (peek()) {
        case Next::End: return fail_here(syntax::kEofValue);
        case Next::Null:
            ++p_;
            out = nullptr;
            return parse_ident("ull");
        case Next::Bool: {
            bool v = *p_ == 't';
            ++p_;
            out = v;
            return parse_ident(v ? "rue" : "alse");
        }
        case Next::Number: {
            Number n;
            if (!parse_number(n)) return false;
            switch (n.kind) {
                case Number::Kind::Unsigned: out = n.u; break;
                case Number::Kind::Signed: out = n.i; break;
                case Number::Kind::Float: out = n.f; break;
            }
            return true;
        }
        case Next::String: {
            ++p_;
            std::string_view s;
            if (!parse_string(s, scratch_)) return false;
            // A copy is needed, as s may be a view of scratch_, which the next string overwrites.
            out = std::string(s);
            return true;
        }
        case Next::Array: {
            SeqCursor c;
            if (!begin_seq(c, {})) return false;
            out = nlohmann::json::array();
            auto& arr = out.get_ref<nlohmann::json::array_t&>();
            bool has;
            while (seq_next(c, has)) {
                if (!has) return true;
                // The element is added empty and then filled through the reference. The recursive
                // call changes only that element, so arr does not move under it.
                arr.emplace_back();
                if (!value_to_json(arr.back())) return false;
            }
            return false;
        }
        case Next::Object: {
            MapCursor c;
            if (!begin_map(c, {})) return false;
            out = nlohmann::json::object();
            auto& obj = out.get_ref<nlohmann::json::object_t&>();
            bool has;
            std::string_view key;
            while (map_next_key(c, has, key)) {
                if (!has) return true;
                // A repeated key keeps its last value.
                auto& slot = obj[std::string(key)];
                slot = nlohmann::json();
                // Keys of nested objects may overwrite the buffer behind key during this call; the
                // map already holds its own copy.
                if (!value_to_json(slot)) return false;
            }
            return false;
        }
        case Next::Invalid: break;
    }
    return fail_peek(syntax::kExpectedValue);
}

// The bracket is consumed only after the depth check, so a refused level leaves p_ on it. The
// cursor is reset, so one from an earlier array can be reused.
bool TextReader::begin_seq(SeqCursor& c, std::string_view expected) {
    if (peek() != Next::Array) return fail_invalid_type(expected);
    if (!enter()) return false;
    ++p_;
    c = SeqCursor{};
    return true;
}

// With has = true p_ is before an element, which the caller must consume before the next call.
// With has = false the array is closed and its level given back, so the cursor must not be
// advanced again.
bool TextReader::seq_next(SeqCursor& c, bool& has) {
    skip_ws();
    if (p_ >= end_) return fail_here(syntax::kEofList);
    if (*p_ == ']') {
        ++p_;
        leave();
        has = false;
        return true;
    }
    // Only elements after the first need a comma. For [,1] the first call still announces an
    // element, and reading that value then fails on the comma.
    if (!c.first) {
        if (*p_ != ',') return fail_peek(syntax::kExpectedListEnd);
        ++p_;
        skip_ws();
        if (p_ >= end_) return fail_here(syntax::kEofValue);
        // Without this check [1,] would announce an element that is not there.
        if (*p_ == ']') return fail_peek(syntax::kTrailingComma);
    }
    c.first = false;
    // index counts the elements announced so far, so the current one is at index - 1.
    ++c.index;
    has = true;
    return true;
}

// Closes an array whose expected fields have all been read, where one more element is an error.
// After two fields, [1,2] passes, [1,2,] is a trailing comma and [1,2,3] has trailing characters.
bool TextReader::end_record_seq(SeqCursor& c) {
    (void)c;
    skip_ws();
    if (p_ >= end_) return fail_here(syntax::kEofList);
    if (*p_ == ']') {
        ++p_;
        leave();
        return true;
    }
    if (*p_ == ',') {
        ++p_;
        skip_ws();
        if (p_ < end_ && *p_ == ']') return fail_peek(syntax::kTrailingComma);
        return fail_peek(syntax::kTrailingCharacters);
    }
    return fail_peek(syntax::kTrailingCharacters);
}

bool TextReader::begin_map(MapCursor& c, std::string_view expected) {
    if (peek() != Next::Object) return fail_invalid_type(expected);
    if (!enter()) return false;
    ++p_;
    c = MapCursor{};
    return true;
}

// Up to the opening quote of the next key; has = false at the closing brace, which it consumes.
bool TextReader::map_key_start(MapCursor& c, bool& has) {
    skip_ws();
    if (p_ >= end_) return fail_here(syntax::kEofObject);
    if (*p_ == '}') {
        ++p_;
        leave();
        has = false;
        return true;
    }
    // As in seq_next, the closing brace is tested before the comma, so an empty object passes, and
    // a comma directly before the brace is refused.
    if (!c.first) {
        if (*p_ != ',') return fail_peek(syntax::kExpectedObjectEnd);
        ++p_;
        skip_ws();
        if (p_ >= end_) return fail_here(syntax::kEofValue);
        if (*p_ == '}') return fail_peek(syntax::kTrailingComma);
    }
    c.first = false;
    if (*p_ != '"') return fail_peek(syntax::kKeyMustBeString);
    has = true;
    return true;
}

// Leaves p_ after the closing quote, so the colon is still to be consumed. Keys have a buffer
// apart from scratch_, so a key stays readable while a plain string value is read; a nested key
// overwrites it.
bool TextReader::map_key(MapCursor& c, bool& has, std::string_view& key) {
    if (!map_key_start(c, has)) return false;
    if (!has) return true;
    ++p_;
    return parse_string(key, key_scratch_);
}

bool TextReader::map_colon_after_ws() {
    skip_ws();
    if (p_ >= end_) return fail_here(syntax::kEofObject);
    if (*p_ != ':') return fail_peek(syntax::kExpectedColon);
    ++p_;
    return true;
}

// Mirrors how enumerations read from text fail: anything but a string or an object whose first
// member names the variant is "expected value".
bool TextReader::begin_enum(std::string_view& name, bool& has_content, std::string_view /*expected*/) {
    // A bare string is a variant without content. An object gives the name of its first member and
    // stops after the colon with its level still open, so the caller reads one value and then
    // calls end_enum. An empty object fails, as no quote follows the brace. The name uses
    // key_scratch_, so reading string content leaves it intact.
    switch (peek()) {
        case Next::String:
            ++p_;
            has_content = false;
            return parse_string(name, key_scratch_);
        case Next::Object: {
            if (!enter()) return false;
            ++p_;
            skip_ws();
            if (p_ >= end_) return fail_here(syntax::kEofValue);
            if (*p_ != '"') return fail_peek(syntax::kExpectedValue);
            ++p_;
            if (!parse_string(name, key_scratch_)) return false;
            skip_ws();
            if (p_ >= end_) return fail_here(syntax::kEofObject);
            if (*p_ != ':') return fail_peek(syntax::kExpectedColon);
            ++p_;
            has_content = true;
            return true;
        }
        case Next::End: return fail_here(syntax::kEofValue);
        default: return fail_peek(syntax::kExpectedValue);
    }
}

// Belongs only after begin_enum answered has_content = true and the content was read. A second
// member is refused, since the comma before it is not a closing brace.
bool TextReader::end_enum() {
    skip_ws();
    if (p_ >= end_) return fail_here(syntax::kEofObject);
    if (*p_ != '}') return fail_here(syntax::kExpectedValue);
    ++p_;
    leave();
    return true;
}

// The last call, after the one value of the text: the value readers stop right behind it, so in 1
// 2 the second number is noticed only here. An earlier failure also gives false, with its message
// kept.
bool TextReader::finish() {
    if (failed_) return false;
    skip_ws();
    if (p_ < end_) return fail_peek(syntax::kTrailingCharacters);
    return true;
}

}  // namespace zanthagent::json
