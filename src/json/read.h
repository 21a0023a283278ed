// Entry points of the document layer: read a document from bytes or from a held value, parse an
// untyped value, write a document.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "json/error.h"
#include "json/record.h"
#include "json/text_reader.h"
#include "json/value_builder.h"
#include "json/value_reader.h"
#include "json/writer.h"
#include "util/result.h"

namespace zanthagent::json {

// Reads exactly one JSON text (white space around it allowed) as T, by T's kind or by K.
template <class T, class K = Decode<T>>
Result<T, Error> from_slice(std::string_view bytes) {
    TextReader r(bytes);
    T out{};
    if (!K::read(r, out) || !r.finish()) return Err{r.take_error()};
    return out;
}

// Reads a held value as T; errors carry no position.
template <class T, class K = Decode<T>>
Result<T, Error> from_value(const nlohmann::json& value) {
    ValueReader r(value);
    T out{};
    if (!K::read(r, out)) return Err{r.take_error()};
    return out;
}

// Parses one JSON text into an untyped value: objects sorted by key (a repeated key keeps its last
// value), numbers as unsigned, signed or floating point.
Result<nlohmann::json, Error> parse(std::string_view bytes);

// Compact JSON text of a document, members in declaration order, absent optional members left out.
template <class T, class K = Decode<T>>
std::string to_string(const T& value) {
    std::string out;
    out.reserve(128);
    Writer w(out);
    K::write(w, value);
    return out;
}

// The document as an untyped value (objects sorted by key).
template <class T, class K = Decode<T>>
nlohmann::json to_value(const T& value) {
    ValueBuilder b;
    K::write(b, value);
    return b.take();
}

}  // namespace zanthagent::json
