/*
 * Turns an answer or a failure into the single signed number of the C result convention, copying
 * the bytes only when all of them fit. The Outcome overload settles the failure kinds and leaves
 * the size rules to the string_view overload.
 */
#include "exports/internal/frame.h"

#include <cstring>
#include <limits>

namespace zanthagent::exports::internal {

std::int32_t copy_out(std::string_view answer, std::uint8_t* buf, std::uint64_t capacity) noexcept {
    if (buf == nullptr) return -2;
    const std::uint64_t n = answer.size();
    // A length the result cannot carry is an answer that cannot be handed over.
    if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return -2;
    // A 300-byte answer with capacity 256 gives -300. The limit check above keeps both the cast
    // and the negation within int32_t.
    if (n > capacity) return -static_cast<std::int32_t>(n);
    if (n != 0) std::memcpy(buf, answer.data(), n);
    return static_cast<std::int32_t>(n);
}

std::int32_t copy_out(const Outcome& outcome, std::uint8_t* buf, std::uint64_t capacity) noexcept {
    if (buf == nullptr) return -2;
    switch (outcome.kind()) {
        case Outcome::Kind::Fault: return -1;
        case Outcome::Kind::EncodingFailure: return -2;
        case Outcome::Kind::Answer: break;
    }
    return copy_out(std::string_view(outcome.bytes()), buf, capacity);
}

}  // namespace zanthagent::exports::internal
