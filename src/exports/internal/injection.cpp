// check_injection: the SQL-injection and cross-site-scripting tests on caller bytes.
#include <cstddef>
#include <string_view>

#include "appfirewall/libinjection/libinjection.h"
#include "exports/internal/bodies.h"

namespace zanthagent::exports::internal {

namespace {
constexpr std::uint32_t kSqlInjection = 1;
constexpr std::uint32_t kCrossSiteScripting = 2;
}  // namespace

std::int32_t check_injection(std::uint32_t flags, const std::uint8_t* data, std::uint64_t length) noexcept {
    // No data, no test: a null pointer never reaches libinjection, whatever the length says.
    if (data == nullptr) return 0;
    // The tests run on a terminated copy: the tokenizers can read one byte past the end.
    const std::string_view text(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
    namespace li = appfirewall::libinjection;
    if ((flags & kSqlInjection) != 0 && li::sqli_result(text) > 0) return 1;
    if ((flags & kCrossSiteScripting) == 0) return 0;
    return li::xss_result(text) == 1 ? 2 : 0;
}

}  // namespace zanthagent::exports::internal
