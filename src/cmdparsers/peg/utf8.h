// Characters of UTF-8 text as the grammars see them: a well-formed sequence is one character; any
// ill-formed sequence counts as one character per maximal ill-formed part, so every byte string
// can be walked.
#pragma once

#include <cstdint>

#include <unicode/utf8.h>

namespace zanthagent::cmdparsers::peg::utf8 {

// Length in bytes of the character at `pos` (pos < size); at least 1.
inline std::uint32_t char_length(const unsigned char* data, std::uint32_t pos, std::uint32_t size) {
    if (data[pos] < 0x80) return 1;
    std::int32_t i = static_cast<std::int32_t>(pos);
    UChar32 c;
    U8_NEXT(data, i, static_cast<std::int32_t>(size), c);
    (void)c;
    return static_cast<std::uint32_t>(i) - pos;
}

// Length of the character at `pos` when it has the Unicode Alphabetic property, else 0.
std::uint32_t alphabetic_length(const unsigned char* data, std::uint32_t pos, std::uint32_t size);

}  // namespace zanthagent::cmdparsers::peg::utf8
