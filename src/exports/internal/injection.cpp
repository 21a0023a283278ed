// check_injection: the SQL-injection and cross-site-scripting tests on caller bytes.
#include <cstddef>

#include "exports/internal/bodies.h"

extern "C" {
// libinjection, linked in; the tests read exactly `length` bytes, no terminator needed.
int libinjection_sqli(const char* s, std::size_t slen, char fingerprint[]);
int libinjection_xss(const char* s, std::size_t len);
}

namespace zanthagent::exports::internal {

namespace {
constexpr std::uint32_t kSqlInjection = 1;
constexpr std::uint32_t kCrossSiteScripting = 2;
// Room for the longest fingerprint and its terminator.
constexpr std::size_t kFingerprintSize = 8;
}  // namespace

std::int32_t check_injection(std::uint32_t flags, const std::uint8_t* data, std::uint64_t length) noexcept {
    // No data, no test: a null pointer never reaches libinjection, whatever the length says.
    if (data == nullptr) return 0;
    const auto* text = reinterpret_cast<const char*>(data);
    const auto size = static_cast<std::size_t>(length);
    if ((flags & kSqlInjection) != 0) {
        char fingerprint[kFingerprintSize] = {};
        if (libinjection_sqli(text, size, fingerprint) > 0) return 1;
    }
    if ((flags & kCrossSiteScripting) == 0) return 0;
    return libinjection_xss(text, size) == 1 ? 2 : 0;
}

}  // namespace zanthagent::exports::internal
