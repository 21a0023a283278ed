// Sanitising of what leaves the process: URIs lose their query values, session identifiers become
// keyed hashes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zanthagent::events::sanitizer {

// The URI with every query value dropped: everything up to and including the first "?", then each
// "&"-separated piece of the query cut before its first "=" and followed by "=". A query without
// any "=" is dropped whole; a URI without "?" is returned unchanged. Works on bytes: nothing is
// decoded, and only the ASCII bytes '?', '&' and '=' are looked at.
std::optional<std::string> sanitize_uri(std::optional<std::string_view> uri);

// Length in bytes of sanitize_uri(uri), without building it.
std::size_t sanitized_uri_length(std::string_view uri);
// Writes sanitize_uri(uri) to out, which has room for sanitized_uri_length(uri) bytes.
void write_sanitized_uri(std::string_view uri, char* out);

// The first 16 bytes of HMAC-SHA256(key, text) as 32 lower-case hexadecimal digits.
std::string hmac_str(std::string_view text, std::string_view key);

}  // namespace zanthagent::events::sanitizer
