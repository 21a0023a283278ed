// The secure-headers policy ("secure-headers"): further security headers, by name and value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/record.h"
#include "util/result.h"

namespace zanthagent::policies::secure_headers {

// One header as a name and value pair; both are plain strings with no normalising here, so
// equality is case-sensitive even for the name.
struct Header {
    std::string name;
    std::string value;

    bool operator==(const Header&) const = default;
};

struct SecureHeadersPolicy {
    std::string policy_id;
    // The zero is only the value before reading, as the record below lists the version as
    // required.
    std::uint64_t version = 0;
    // No list and an empty list are different states and compare unequal, so check for presence
    // before iterating.
    std::optional<std::vector<Header>> headers;

    bool operator==(const SecureHeadersPolicy&) const = default;
};

// Reads the "secure-headers" member of a policy set.
Result<SecureHeadersPolicy, std::string> decode(const nlohmann::json& value);

}  // namespace zanthagent::policies::secure_headers

template <>
struct zanthagent::json::Record<zanthagent::policies::secure_headers::Header> {
    using P = zanthagent::policies::secure_headers::Header;
    static constexpr std::string_view name = "Header";
    // These strings are the document's keys, so renaming a member leaves the format alone while
    // changing a string alters it.
    static constexpr auto fields = std::make_tuple(required("name", &P::name), required("value", &P::value));
};

template <>
struct zanthagent::json::Record<zanthagent::policies::secure_headers::SecureHeadersPolicy> {
    using P = zanthagent::policies::secure_headers::SecureHeadersPolicy;
    static constexpr std::string_view name = "SecureHeadersPolicy";
    // Only the header list may be left out.
    static constexpr auto fields = std::make_tuple(required("policy_id", &P::policy_id),
                                                   required("version", &P::version), optional("headers", &P::headers));
};
