// Sanitising of event contents before they leave the process: query values are dropped from URIs
// and session identifiers are replaced by keyed hashes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace zanthagent::events::sanitizer {

// Implemented by every event: rewrites the event in place, given the HMAC key bytes. Called once
// per event by the event sender; a second call would hash the hashes.
class Sanitize {
public:
    virtual ~Sanitize() = default;
    virtual void sanitize(std::string_view hmac_key) = 0;
};

// Keeps everything up to and including the first "?"; of the query after it keeps each
// "&"-separated parameter name followed by "=" and drops every value. A query without any "="
// is dropped whole. Nothing is decoded; "#" has no special meaning.
//   "/a?x=1&y" -> "/a?x=&y="    "/a?token" -> "/a?"    "/a/b" -> "/a/b"
std::string sanitize_uri(std::string_view uri);
// Absent in, absent out.
std::optional<std::string> sanitize_uri(const std::optional<std::string_view>& uri);
// Exact overloads, so that texts of every kind pick the plain form unambiguously.
inline std::string sanitize_uri(const std::string& uri) { return sanitize_uri(std::string_view(uri)); }
inline std::string sanitize_uri(const char* uri) { return sanitize_uri(std::string_view(uri)); }

// HMAC-SHA256 of the text under the key, first 16 bytes as 32 lower-case hexadecimal digits.
std::string hmac_str(std::string_view text, std::string_view key);

// A fresh key of 32 lower-case hexadecimal digits from the system random source (two 64-bit
// draws); fails as a whole, with the system's error text, when the source cannot be read.
Result<std::string, std::string> generate_hmac_key();

// Session-identifier rule: a present identifier that is not blank is replaced by hmac_str of its
// untrimmed text; a blank one becomes absent.
void sanitize_session_id(std::optional<std::string>& session_id, std::string_view hmac_key);

// URI-field rule: a present URI is replaced by its sanitised form.
void sanitize_uri_field(std::optional<std::string>& uri);

}  // namespace zanthagent::events::sanitizer
