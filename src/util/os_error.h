// Operating-system errors as text, and whole-file reads.
#pragma once

#include <string>

#include "util/result.h"

namespace zanthagent::util {

// "No such file or directory (os error 2)".
std::string os_error_text(int err);

// The whole content of a file, or the error text.
Result<std::string, std::string> read_file(const std::string& path);

}  // namespace zanthagent::util
