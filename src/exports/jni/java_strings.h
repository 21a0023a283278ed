// Text conversions between the library's UTF-8 and Java's strings: the modified UTF-8 that the JVM
// hands out, and the UTF-16 units that make a new Java string.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zanthagent::exports::jni {

// UTF-16 units of modified UTF-8 text (NUL as C0 80, characters outside the Basic Multilingual
// Plane as two encoded surrogates; plain UTF-8 four-byte forms are accepted too). None when the
// bytes are not such text.
std::optional<std::u16string> modified_utf8_to_utf16(std::string_view text);

// UTF-16 units of valid UTF-8 text.
std::u16string utf8_to_utf16(std::string_view text);

}  // namespace zanthagent::exports::jni
