// Estimate of the length of a JSON value's compact text, without writing it.
#pragma once

#include <cstddef>

#include <nlohmann/json.hpp>

namespace zanthagent::util {

// Strings count their bytes plus the quotes (escapes are not counted); every element and member
// counts a separator, so a non-empty container counts one more than its compact text.
std::size_t value_length(const nlohmann::json& value);

}  // namespace zanthagent::util
