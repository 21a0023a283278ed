// Where a web framework carries the session identifier that events replace by a keyed hash.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "json/record.h"

namespace zanthagent::config::model::internal {

enum class SessionIdType : std::uint8_t { Cookie = 0, Header = 1, QueryString = 2 };

struct SessionIdentifier {
    SessionIdType type = SessionIdType::Cookie;
    std::string name;

    // Names are compared byte for byte, so two header identifiers that differ only in letter case
    // are unequal.
    bool operator==(const SessionIdentifier&) const = default;
};

}  // namespace zanthagent::config::model::internal

namespace zanthagent::json {

template <>
struct Enum<config::model::internal::SessionIdType> {
    using T = config::model::internal::SessionIdType;
    static constexpr std::array variants = {Variant<T>{"Cookie", T::Cookie}, Variant<T>{"Header", T::Header},
                                            Variant<T>{"QueryString", T::QueryString}};
    // Matching is exact because this table does not set ascii_case_insensitive: "querystring" and
    // "QueryString" are read, "queryString" is not. A new spelling needs its own entry here.
    static constexpr std::array aliases = {Variant<T>{"cookie", T::Cookie}, Variant<T>{"header", T::Header},
                                           Variant<T>{"querystring", T::QueryString}};
};

template <>
struct Record<config::model::internal::SessionIdentifier> {
    using S = config::model::internal::SessionIdentifier;
    static constexpr std::string_view name = "SessionIdentifier";
    // Both keys are required, so the Cookie default of `type` serves objects created in code and
    // does not fill in for a missing "type".
    static constexpr auto fields = std::make_tuple(required("type", &S::type), required("name", &S::name));
};

}  // namespace zanthagent::json
