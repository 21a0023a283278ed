// The export frame: containment of internal faults, and the copy of an answer into the caller's
// buffer under the C result convention.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "json/read.h"

namespace zanthagent::exports::internal {

// What a body produced: the answer bytes, an answer that could not be encoded, or a contained
// internal fault.
class Outcome {
public:
    enum class Kind : std::uint8_t { Answer, EncodingFailure, Fault };

    static Outcome answer(std::string bytes) { return Outcome(Kind::Answer, std::move(bytes)); }
    static Outcome encoding_failure() { return Outcome(Kind::EncodingFailure, {}); }
    static Outcome fault() { return Outcome(Kind::Fault, {}); }

    Kind kind() const { return kind_; }
    const std::string& bytes() const { return bytes_; }

private:
    Outcome(Kind kind, std::string bytes) : kind_(kind), bytes_(std::move(bytes)) {}
    Kind kind_;
    std::string bytes_;
};

// The document as compact JSON, written once into a buffer that starts with room for 128 bytes.
template <class Doc>
Outcome encode(const Doc& doc) {
    return Outcome::answer(json::to_string(doc));
}

// Called at the start of every contained body. It does nothing in the library; a test build
// links its own version, which can raise an internal fault on demand.
void fault_point();

// Runs body() in the containment scope: an internal fault raised anywhere inside it is stopped
// here, everything it built is released, and the fallback is returned instead.
template <class Body, class T = std::invoke_result_t<Body>>
T contain(Body&& body, T fallback) noexcept {
    try {
        fault_point();
        return std::forward<Body>(body)();
    } catch (...) {
        return fallback;
    }
}

// contain() for bodies that produce an Outcome: a fault becomes Outcome::fault().
template <class Body>
Outcome contain_outcome(Body&& body) noexcept {
    try {
        fault_point();
        return std::forward<Body>(body)();
    } catch (...) {
        return Outcome::fault();
    }
}

// The C result of an outcome, copying the answer into buf when it fits:
//   -2 buf is null (whatever the outcome), or the answer could not be encoded;
//   -1 an internal fault was contained;
//   -n the answer needs n bytes, more than capacity; nothing written;
//    n the n answer bytes were written at buf, without a terminating zero.
std::int32_t copy_out(const Outcome& outcome, std::uint8_t* buf, std::uint64_t capacity) noexcept;

// The same rule for answer bytes that are already known (no fault, no encoding failure).
std::int32_t copy_out(std::string_view answer, std::uint8_t* buf, std::uint64_t capacity) noexcept;

}  // namespace zanthagent::exports::internal
