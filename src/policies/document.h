// Reading a typed policy document from the untyped value that the policy set holds for its kind.
// Every document is read by its field tables (json/record.h): an object by key, an array by
// position; the first failure ends the reading with one plain message and no partial document.
#pragma once

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "json/read.h"
#include "util/result.h"

namespace zanthagent::policies {

// The document, or the reader's message (no position: held values have none).
template <class T>
Result<T, std::string> read_document(const nlohmann::json& value) {
    auto read = json::from_value<T>(value);
    if (!read) return Err{std::string(read.error().message())};
    return std::move(read).value();
}

}  // namespace zanthagent::policies
