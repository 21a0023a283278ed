// Walks a JSON value depth first and calls a visitor for every string leaf with its path: member
// names and array indexes joined by full stops, objects in ascending byte order of member names.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zanthagent::appfirewall {

// Values come from the document reader, which refuses nesting deeper than this; a deeper value
// handed in directly is not walked below this depth.
inline constexpr std::size_t kMaxJsonWalkDepth = 128;

namespace detail {
template <class Visitor>
void walk_json(std::string& path, bool has_path, const nlohmann::json& value, std::size_t depth, Visitor& visit) {
    if (depth > kMaxJsonWalkDepth) return;
    auto child = [&](std::string_view key, const nlohmann::json& element) {
        const std::size_t mark = path.size();
        if (has_path) path += '.';
        path += key;
        walk_json(path, true, element, depth + 1, visit);
        path.resize(mark);
    };
    if (value.is_string()) {
        visit(has_path ? std::optional<std::string_view>(path) : std::nullopt, value.get_ref<const std::string&>());
    } else if (value.is_array()) {
        for (std::size_t i = 0; i < value.size(); ++i) child(std::to_string(i), value[i]);
    } else if (value.is_object()) {
        // The document layer keeps members sorted by name, bytewise.
        for (const auto& [key, element] : value.get_ref<const nlohmann::json::object_t&>()) child(key, element);
    }
}
}  // namespace detail

// `visit(path, text)` for every string leaf; the root itself has `root_path` (or no path).
template <class Visitor>
void inspect_json_value(std::optional<std::string_view> root_path, const nlohmann::json& value, Visitor visit) {
    std::string path(root_path.value_or(std::string_view{}));
    detail::walk_json(path, root_path.has_value(), value, 0, visit);
}

}  // namespace zanthagent::appfirewall
