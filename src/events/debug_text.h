// Debug text of records for log lines: the record's name, then each field name with its value in
// declaration order ("Name { a: \"x\", b: None, c: Some(3) }"). Texts are quoted, absent values
// are "None", lists "[...]", maps "{k: v}", pairs "(a, b)", enumerations by name (the one a
// `debug_name` function beside the enumeration gives, else its JSON name).
#pragma once

#include <nlohmann/json.hpp>

#include <concepts>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "json/error.h"
#include "json/record.h"

namespace zanthagent::events {

namespace debug_detail {

template <class T>
void append(std::string& out, const T& v);

inline void append_text(std::string& out, std::string_view s) { json::append_debug_quoted(out, s); }

template <class T>
void append_value(std::string& out, const T& v) {
    if constexpr (std::is_same_v<T, bool>) {
        out += v ? "true" : "false";
    } else if constexpr (std::is_integral_v<T>) {
        out += std::to_string(v);
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        append_text(out, v);
    } else if constexpr (std::is_same_v<T, std::filesystem::path>) {
        append_text(out, v.native());
    } else if constexpr (std::is_enum_v<T> && requires { std::string_view(debug_name(v)); }) {
        out += debug_name(v);  // an enumeration's own name for its value, found next to its type
    } else if constexpr (json::detail::has_enum<T>::value) {
        out += json::EnumKind<T>::name_of(v);
    } else if constexpr (json::detail::has_record<T>::value) {
        out += json::Record<T>::name;
        out += " {";
        bool first = true;
        std::apply(
            [&](const auto&... f) {
                ((out += first ? " " : ", ", first = false, out += f.field_name(), out += ": ",
                  append(out, v.*(f.member))),
                 ...);
            },
            json::Record<T>::fields);
        out += first ? "}" : " }";
    } else {
        static_assert(sizeof(T) == 0, "no debug text for this type");
    }
}

template <class T>
void append_value(std::string& out, const std::optional<T>& v) {
    if (!v) {
        out += "None";
        return;
    }
    out += "Some(";
    append(out, *v);
    out += ')';
}

template <class T>
void append_value(std::string& out, const std::vector<T>& v) {
    out += '[';
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (i) out += ", ";
        append(out, v[i]);
    }
    out += ']';
}

template <class K, class V, class C, class A>
void append_value(std::string& out, const std::map<K, V, C, A>& m) {
    out += '{';
    bool first = true;
    for (const auto& [k, v] : m) {
        if (!first) out += ", ";
        first = false;
        append(out, k);
        out += ": ";
        append(out, v);
    }
    out += '}';
}

template <class A, class B>
void append_value(std::string& out, const std::pair<A, B>& p) {
    out += '(';
    append(out, p.first);
    out += ", ";
    append(out, p.second);
    out += ')';
}

// A held JSON value of any kind, as compact JSON.
inline void append_value(std::string& out, const nlohmann::json& v) { out += v.dump(); }

template <class T>
void append(std::string& out, const T& v) {
    append_value(out, v);
}

}  // namespace debug_detail

template <class T>
std::string debug_text(const T& record) {
    std::string out;
    debug_detail::append(out, record);
    return out;
}

}  // namespace zanthagent::events
