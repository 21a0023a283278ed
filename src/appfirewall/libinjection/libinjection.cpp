/*
 * Wraps the C detectors of libinjection for values that are not NUL-terminated. The matching
 * functions first try the safe-character shortcut, then run the bare test on a terminated copy and
 * reduce its integer result to a yes or no. The bare tests can also be called directly and skip
 * the shortcut.
 */
#include "appfirewall/libinjection/libinjection.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

#include "appfirewall/libinjection/safe_pattern.h"

extern "C" {
// Declared by hand with C linkage, so these signatures must stay in step with the library's own.
int libinjection_sqli(const char* s, std::size_t slen, char fingerprint[]);
int libinjection_xss(const char* s, std::size_t len);
}

namespace zanthagent::appfirewall::libinjection {

namespace {

constexpr std::string_view kTarget = "zanthagent::appfirewall::libinjection";
// Values up to this size are copied on the stack; longer ones to the heap.
constexpr std::size_t kStackCopy = 2048;
constexpr std::size_t kFingerprintSize = 8;

bool is_safe(std::string_view value) {
    // If the pattern is not available the answer is false, so the detectors run instead of being
    // skipped.
    const auto& safe = SAFE_PATTERN.get();
    return safe && safe->is_match(value);
}

// Runs `test` on a NUL-terminated copy of the value: the tokenizers can read one byte past the end.
template <class Test>
int with_terminated_copy(std::string_view value, Test test) {
    // Strictly less, so the terminator still fits: 2047 bytes put it at index 2047, while 2048
    // bytes go to the heap.
    if (value.size() < kStackCopy) {
        char buffer[kStackCopy];
        std::memcpy(buffer, value.data(), value.size());
        buffer[value.size()] = '\0';
        // The size passed on leaves out the terminator. The copy dies on return, so the test must
        // not keep the pointer.
        return test(buffer, value.size());
    }
    std::unique_ptr<char[]> buffer(new char[value.size() + 1]);
    std::memcpy(buffer.get(), value.data(), value.size());
    buffer[value.size()] = '\0';
    return test(buffer.get(), value.size());
}

// Gives the text and then its bytes in decimal, so unprintable input can still be identified: "ab"
// yields "Error parsing string ab/[97, 98] in libinjection."
std::string error_message(std::string_view value) {
    std::string message = "Error parsing string ";
    message.append(value);
    message += "/[";
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (i != 0) message += ", ";
        message += std::to_string(static_cast<unsigned char>(value[i]));
    }
    message += "] in libinjection.";
    return message;
}

}  // namespace

int sqli_result(std::string_view value) {
    return with_terminated_copy(value, [](const char* text, std::size_t size) {
        // The library writes its fingerprint here; only the return value is used.
        char fingerprint[kFingerprintSize] = {};
        return libinjection_sqli(text, size, fingerprint);
    });
}

int xss_result(std::string_view value) {
    return with_terminated_copy(value,
                                [](const char* text, std::size_t size) { return libinjection_xss(text, size); });
}

bool matches_libinjection_sqli(std::string_view value) {
    if (is_safe(value)) return false;
    return sqli_result(value) == 1;
}

bool matches_libinjection_xss(std::string_view value, const agent::logging::Logger& logger) {
    if (is_safe(value)) return false;
    const int result = xss_result(value);
    if (result == 1) return true;
    if (result != 0 && logger) logger->log(agent::logging::Level::Error, kTarget, error_message(value));
    return false;
}

}  // namespace zanthagent::appfirewall::libinjection
