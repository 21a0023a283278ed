#include <cstring>
#include <string_view>

#include "zanthagent.h"

namespace zanthagent::exports::ffi {
namespace {

constexpr std::string_view kVersion = ZANTH_VERSION;

}  // namespace

int32_t get_version(uint8_t *buf, uint64_t capacity) {
    if (capacity < kVersion.size()) return -1;
    if (buf == nullptr) return -2;
    std::memcpy(buf, kVersion.data(), kVersion.size());
    return static_cast<int32_t>(kVersion.size());
}

}  // namespace zanthagent::exports::ffi

extern "C" ZANTH_API int32_t zanth_get_version(uint8_t *buf, uint64_t capacity) {
    return zanthagent::exports::ffi::get_version(buf, capacity);
}
