// Seeded variants of the checkout request: other methods, paths and client addresses (in and out
// of the policy's address lists), and hostile items added to the query, cookies, headers and body
// so that many rules fire. The same seed gives the same requests on every platform.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "exports/models/patches.h"
#include "exports/models/request_response.h"

namespace zanthagent::features::patches::patches_feature::testing {

// splitmix64: a small generator whose output depends on nothing but the seed.
class VariantRandom {
public:
    explicit VariantRandom(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
    bool chance(unsigned percent) { return below(100) < percent; }
    template <class T>
    const T& pick(const std::vector<T>& choices) {
        return choices[below(choices.size())];
    }

private:
    std::uint64_t state_;
};

// A variant of `base` (the checkout request) drawn from `random`.
exports::ffi::PatchesRequestFfi request_variant(const exports::ffi::PatchesRequestFfi& base, VariantRandom& random);

// The same request as the Java agent sends it: every kind as a map from name to its values.
exports::jni::RequestResponseJni as_java_document(const exports::ffi::PatchesRequestFfi& request);

}  // namespace zanthagent::features::patches::patches_feature::testing
