// HTTP status codes as people read them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zanthagent::agent::client {

// The standard reason phrase of a status code ("Service Unavailable" for
// 503), or nothing for a code without one.
std::string_view canonical_reason(std::uint16_t status);

// The code and its reason phrase separated by one space ("503 Service
// Unavailable"); a code without a standard phrase reads "599 <unknown status code>".
std::string status_display(std::uint16_t status);

}  // namespace zanthagent::agent::client
