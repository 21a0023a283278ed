// Program names that are pathname patterns. The shell expands an unquoted "*", "?" or "[…]" in a
// program's word to the files it matches and runs the first ("/???/r? x", "r* x"); where none
// matches, it runs the word itself. A reported name holding such a character may therefore be any
// name its pattern matches, besides itself.
#pragma once

#include <string_view>

namespace zanthagent::features::cmdi {

// Whether `name` holds a character that makes it a pattern. (A quoted one is counted too: it then
// names a program more often than the shell would, never less.)
bool may_be_pattern(std::string_view name);

// Whether some name matches both the shell pattern `pattern` and the rule command `command`: a
// literal name compared byte for byte, or, when `command_is_pattern`, a rule pattern where "*" is
// any text, a backslash takes the next character as it stands, and letters match either case.
// Linear in the product of the two lengths.
bool patterns_meet(std::string_view pattern, std::string_view command, bool command_is_pattern);

}  // namespace zanthagent::features::cmdi
