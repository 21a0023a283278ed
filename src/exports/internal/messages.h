// The messages every export body shares, and the reading of its request document.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/read.h"
#include "util/result.h"

namespace zanthagent::exports::internal {

inline constexpr std::string_view kAgentPointerWasNull = "agent pointer was null";

// "Failed to get agent: agent pointer was null".
std::string no_agent_error();
// "Pointer <pointer_name> was null".
std::string null_pointer_error(std::string_view pointer_name);
// "Failed to parse <document_name> from slice: <reader's message>".
std::string parse_error(std::string_view document_name, const json::Error& error);

// The caller's document: exactly `length` bytes at `data`; data is null when the caller gave no
// document.
struct Input {
    const std::uint8_t* data = nullptr;
    std::uint64_t length = 0;

    bool is_null() const { return data == nullptr; }
    std::string_view text() const { return {reinterpret_cast<const char*>(data), static_cast<std::size_t>(length)}; }
};

inline Input input_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The names a body puts into its common messages.
struct DocumentNames {
    std::string_view pointer;
    std::string_view document;
};

// Reads the body's request document, or gives the common message for a null pointer or a
// document that does not read.
template <class Doc, class K = json::Decode<Doc>>
Result<Doc, std::string> read_document(Input input, DocumentNames names) {
    if (input.is_null()) return Err{null_pointer_error(names.pointer)};
    auto doc = json::from_slice<Doc, K>(input.text());
    if (!doc) return Err{parse_error(names.document, doc.error())};
    return std::move(doc).value();
}

}  // namespace zanthagent::exports::internal
