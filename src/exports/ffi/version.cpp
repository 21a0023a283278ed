#include <string_view>

#include "exports/internal/frame.h"
#include "zanthagent.h"

namespace zanthagent::exports::ffi {
namespace {
constexpr std::string_view kVersion = ZANTH_VERSION;
}  // namespace
}  // namespace zanthagent::exports::ffi

// No frame and no JSON: the version text under the usual result rules.
extern "C" ZANTH_API int32_t zanth_get_version(uint8_t *buf, uint64_t capacity) {
    return zanthagent::exports::internal::copy_out(zanthagent::exports::ffi::kVersion, buf, capacity);
}
