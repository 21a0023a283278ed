// The stable id and the in-process hash of a discovered route.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "features/routes/route_info.h"

namespace zanthagent::features::routes::routes {

// SipHash-1-3 of the bytes under the 128-bit key (k0, k1).
std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, std::string_view data);

// Name-based (SHA-1) UUID in the X.500 namespace of the method followed by the URI, as its
// 36-character lowercase text. An absent part counts as empty.
std::string get_route_id(std::optional<std::string_view> method, std::optional<std::string_view> uri);

// The hash that decides whether two reports are the same route: method, URI, destination, handler
// method, request content types and the parameter names (view, metadata and parameter details do
// not count).
std::uint64_t deep_hash(const RouteInfo& route);

}  // namespace zanthagent::features::routes::routes
