// The library's general error: one message, displayed as it is.
#pragma once

#include <string>

#include "json/error.h"

namespace zanthagent::util::error {

class ZanthError {
public:
    explicit ZanthError(std::string message) : message_(std::move(message)) {}
    // A JSON error keeps its whole display text, position included.
    explicit ZanthError(const json::Error& e) : message_(e.to_string()) {}

    const std::string& message() const { return message_; }
    const std::string& to_string() const { return message_; }

private:
    std::string message_;
};

}  // namespace zanthagent::util::error
