// The C entry points that need no agent: creation, the self-tests, URI sanitising and the
// injection test.
#include <cstring>
#include <limits>
#include <string_view>

#include "events/sanitizer.h"
#include "exports/ffi/frame.h"
#include "exports/internal/bodies.h"
#include "json/text_reader.h"
#include "util/str.h"
#include "zanthagent.h"

using zanthagent::exports::ffi::framed;
using zanthagent::exports::internal::Input;
namespace body = zanthagent::exports::internal;

extern "C" {

ZANTH_API int32_t create_agent(const uint8_t *request, uint64_t request_len, uint8_t *buf, uint64_t capacity) {
    const body::CreatedAgent created = body::create_agent_contained(Input{request, request_len});
    const int32_t result = body::copy_out(created.outcome, buf, capacity);
    // A negative result means the caller never got the handle. Because the agent is discarded
    // here, a retry with a larger buffer creates a new one.
    if (result < 0) body::discard_created_agent(created);
    return result;
}

ZANTH_API int32_t test_agent(const uint8_t *request, uint64_t request_len, uint8_t *buf, uint64_t capacity) {
    // The body already returns an Outcome holding plain text, so it skips framed, which would pass
    // it through encode.
    const body::Outcome outcome = body::contain_outcome([&] { return body::test_agent(Input{request, request_len}); });
    return body::copy_out(outcome, buf, capacity);
}

ZANTH_API int32_t test_event_sender(const uint8_t *request, uint64_t request_len, uint8_t *buf, uint64_t capacity) {
    return framed(buf, capacity, [&] { return body::test_event_sender(Input{request, request_len}); });
}

ZANTH_API int32_t test_policies(const uint8_t *request, uint64_t request_len, uint8_t *buf, uint64_t capacity) {
    return framed(buf, capacity, [&] { return body::test_policies(Input{request, request_len}); });
}

// No frame: works on the caller's bytes and writes straight into the caller's buffer.
ZANTH_API int32_t sanitize_uri(const uint8_t *uri, uint64_t uri_len, uint8_t *buf, uint64_t capacity) {
    if (uri == nullptr) return -2;
    const std::string_view text(reinterpret_cast<const char *>(uri), static_cast<std::size_t>(uri_len));
    // Checked before buf, so malformed text answers -1 even when the buffer is null.
    if (!zanthagent::util::str::is_valid_utf8(text)) return -1;
    if (buf == nullptr) return -2;
    const std::string sanitized = zanthagent::events::sanitizer::sanitize_uri(text);
    const std::size_t n = sanitized.size();
    // The length must fit the int32_t result, both as it is and negated, so this test has to
    // precede the casts below.
    if (n > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) return -2;
    // Too small a buffer is left untouched and the needed size comes back negated: "/a?x=1"
    // becomes the 5 bytes "/a?x=", so a capacity of 4 answers -5.
    if (n > capacity) return -static_cast<int32_t>(n);
    // No terminating zero is written; the caller takes the length from the result.
    std::memcpy(buf, sanitized.data(), n);
    return static_cast<int32_t>(n);
}

// The verdict is the return value itself, so there is no buffer to fill, and the body is noexcept.
ZANTH_API int32_t check_injection(uint32_t flags, const uint8_t *data, uint64_t data_len) {
    return body::check_injection(flags, data, data_len);
}

}  // extern "C"
