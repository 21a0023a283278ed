// Operations on untyped JSON values.
#pragma once

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

namespace zanthagent::json {

// RFC 7396 merge patch of `patch` into `target`.
void merge_patch(nlohmann::json& target, const nlohmann::json& patch);

// Indented text: two spaces per level, ": " after keys, "{}" and "[]" for empty containers, no
// final line break. Objects come out in ascending key order.
std::string pretty(const nlohmann::json& value);

// Compact text; objects in ascending key order.
std::string compact(const nlohmann::json& value);

}  // namespace zanthagent::json
