#include "features/patches/flatten_json.h"

#include <algorithm>

#include "json/read.h"

namespace zanthagent::features::patches::patches_feature {

std::vector<std::pair<std::string, std::string>> flatten_json(std::string_view body) {
    std::vector<std::pair<std::string, std::string>> out;
    auto parsed = json::parse(body);
    if (!parsed) return out;

    // Explicit stack: nesting depth costs no native stack.
    std::vector<std::pair<std::string, const nlohmann::json*>> stack;
    stack.emplace_back(std::string(), &*parsed);
    while (!stack.empty()) {
        auto [key, value] = std::move(stack.back());
        stack.pop_back();
        if (value->is_object()) {
            // Held objects keep their members in ascending key order.
            for (auto it = value->begin(); it != value->end(); ++it) {
                std::string child;
                child.reserve(key.size() + 1 + it.key().size());
                child.append(key).append(1, '.').append(it.key());
                stack.emplace_back(std::move(child), &it.value());
            }
        } else if (value->is_array()) {
            for (std::size_t i = 0; i < value->size(); ++i) {
                stack.emplace_back(key + "." + std::to_string(i), &(*value)[i]);
            }
        } else if (value->is_string()) {
            out.emplace_back(std::move(key), value->get_ref<const std::string&>());
        }
    }
    // Sorted by key; of equal keys the one stored last stays.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::pair<std::string, std::string>> unique;
    unique.reserve(out.size());
    for (auto& item : out) {
        if (!unique.empty() && unique.back().first == item.first) {
            unique.back().second = std::move(item.second);
        } else {
            unique.push_back(std::move(item));
        }
    }
    return unique;
}

}  // namespace zanthagent::features::patches::patches_feature
