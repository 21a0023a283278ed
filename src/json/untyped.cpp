/*
 * Parses bytes into an untyped value, merges one value into another, and prints values through the
 * writer as indented or compact text.
 */
#include "json/untyped.h"

#include "json/read.h"
#include "json/writer.h"

namespace zanthagent::json {

Result<nlohmann::json, Error> parse(std::string_view bytes) {
    TextReader r(bytes);
    nlohmann::json out;
    // The value alone is not enough: finish makes text such as "1 2" fail instead of yielding 1.
    if (!r.read_any(out) || !r.finish()) return Err{r.take_error()};
    return out;
}

void merge_patch(nlohmann::json& target, const nlohmann::json& patch) {
    if (!patch.is_object()) {
        target = patch;
        return;
    }
    if (!target.is_object()) target = nlohmann::json::object();
    auto& obj = target.get_ref<nlohmann::json::object_t&>();
    for (const auto& [key, value] : patch.get_ref<const nlohmann::json::object_t&>()) {
        if (value.is_null()) {
            obj.erase(key);
        } else {
            // An absent key is created as null, which the recursion turns into an object, so
            // nested nulls are still dropped: {"a":{"b":null}} merged into {} gives {"a":{}}.
            merge_patch(obj[key], value);
        }
    }
}

std::string pretty(const nlohmann::json& value) {
    std::string out;
    Writer w(out, Writer::Style::Indented);
    w.value(value);
    return out;
}

std::string compact(const nlohmann::json& value) {
    std::string out;
    Writer w(out);
    w.value(value);
    return out;
}

}  // namespace zanthagent::json
