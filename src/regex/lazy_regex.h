// A pattern compiled once per process, on first use.
#pragma once

#include <mutex>
#include <optional>
#include <string_view>

#include "regex/regex.h"

namespace zanthagent::regex {

// Declared as a constant-initialised global; the first `get` compiles the pattern under a
// once-only guard that other first readers wait for, and the result (absent when the text does not
// compile) stays for the life of the process. The compiled value is never destroyed, so host
// threads still matching during process exit are safe.
class LazyRegex {
public:
    explicit constexpr LazyRegex(std::string_view pattern) : pattern_(pattern) {}
    LazyRegex(const LazyRegex&) = delete;
    LazyRegex& operator=(const LazyRegex&) = delete;

    const std::optional<Regex>& get() const {
        std::call_once(once_, [this] { value_ = new std::optional<Regex>(Regex::new_(pattern_)); });
        return *value_;
    }

    std::string_view pattern() const { return pattern_; }

private:
    std::string_view pattern_;
    mutable std::once_flag once_;
    mutable const std::optional<Regex>* value_ = nullptr;
};

}  // namespace zanthagent::regex
