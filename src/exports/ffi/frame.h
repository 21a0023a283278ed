// The C side of the export frame.
#pragma once

#include <cstdint>

#include "exports/internal/frame.h"

namespace zanthagent::exports::ffi {

// Runs a body that answers a document in the containment scope and copies the answer out.
template <class Body>
std::int32_t framed(std::uint8_t* buf, std::uint64_t capacity, Body&& body) noexcept {
    const internal::Outcome outcome = internal::contain_outcome([&] { return internal::encode(body()); });
    return internal::copy_out(outcome, buf, capacity);
}

}  // namespace zanthagent::exports::ffi
