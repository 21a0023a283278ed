/*
 * Tests one character for the Alphabetic property through ICU; U8_NEXT sets c negative for
 * ill-formed bytes, which therefore give 0.
 */
#include "cmdparsers/peg/utf8.h"

#include <unicode/uchar.h>

namespace zanthagent::cmdparsers::peg::utf8 {

std::uint32_t alphabetic_length(const unsigned char* data, std::uint32_t pos, std::uint32_t size) {
    std::int32_t i = static_cast<std::int32_t>(pos);
    UChar32 c;
    U8_NEXT(data, i, static_cast<std::int32_t>(size), c);
    return c >= 0 && u_isUAlphabetic(c) ? static_cast<std::uint32_t>(i) - pos : 0;
}

}  // namespace zanthagent::cmdparsers::peg::utf8
