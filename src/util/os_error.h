// Operating-system errors as text.
#pragma once

#include <string>

namespace zanthagent::util {

// "No such file or directory (os error 2)".
std::string os_error_text(int err);

}  // namespace zanthagent::util
