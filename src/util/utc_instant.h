// An instant in UTC to the nanosecond that holds every four-digit year, 0000 to 9999: whole
// seconds since 1970-01-01T00:00:00Z and the nanoseconds within that second, kept apart. The
// system clock's own time point counts nanoseconds in 64 bits and ends in April 2262, so a time
// stamp from outside (a policy's RFC 3339 text) is never converted into one.
#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <type_traits>

namespace zanthagent::util {

struct UtcInstant {
    std::chrono::sys_seconds seconds{};
    // 0 to 999,999,999.
    std::uint32_t nanoseconds = 0;

    constexpr UtcInstant() = default;
    // Whole seconds (or coarser) since the epoch, and the nanoseconds within the second.
    template <class Duration>
        requires std::is_convertible_v<Duration, std::chrono::seconds>
    constexpr explicit UtcInstant(std::chrono::sys_time<Duration> s, std::uint32_t ns = 0)
        : seconds(s), nanoseconds(ns) {}
    // Every system-clock time converts exactly.
    constexpr UtcInstant(std::chrono::system_clock::time_point t)  // NOLINT(google-explicit-constructor)
        : seconds(std::chrono::floor<std::chrono::seconds>(t)),
          nanoseconds(static_cast<std::uint32_t>(
              std::chrono::duration_cast<std::chrono::nanoseconds>(t - std::chrono::floor<std::chrono::seconds>(t))
                  .count())) {}

    // Earlier instants compare less, whatever their years.
    constexpr auto operator<=>(const UtcInstant&) const = default;
};

}  // namespace zanthagent::util
