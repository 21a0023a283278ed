#include "util/os_error.h"

#include <cstring>

namespace zanthagent::util {

std::string os_error_text(int err) {
    char buf[256];
    // GNU strerror_r may return a static string rather than fill the buffer.
    const char* text = strerror_r(err, buf, sizeof buf);
    return std::string(text) + " (os error " + std::to_string(err) + ")";
}

}  // namespace zanthagent::util
