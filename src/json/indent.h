// Indented form of JSON text that keeps members in the order they were written (documents written
// in declaration order stay in it), in the layout of `pretty`.
#pragma once

#include <string>
#include <string_view>

namespace zanthagent::json {

// Re-lays out one valid JSON text: two spaces per level, ": " after keys, "{}" and "[]" for empty
// containers, no final line break. Strings and numbers are copied as they stand.
std::string indent(std::string_view json_text);

}  // namespace zanthagent::json
