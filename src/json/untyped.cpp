#include "json/untyped.h"

#include "json/read.h"
#include "json/writer.h"

namespace zanthagent::json {

Result<nlohmann::json, Error> parse(std::string_view bytes) {
    TextReader r(bytes);
    nlohmann::json out;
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
            merge_patch(obj[key], value);
        }
    }
}

namespace {
void write_pretty(std::string& out, const nlohmann::json& v, std::size_t indent) {
    auto newline = [&](std::size_t level) {
        out += '\n';
        out.append(level * 2, ' ');
    };
    if (v.is_object()) {
        const auto& obj = v.get_ref<const nlohmann::json::object_t&>();
        if (obj.empty()) {
            out += "{}";
            return;
        }
        out += '{';
        bool first = true;
        for (const auto& [k, e] : obj) {
            if (!first) out += ',';
            first = false;
            newline(indent + 1);
            Writer::append_quoted(out, k);
            out += ": ";
            write_pretty(out, e, indent + 1);
        }
        newline(indent);
        out += '}';
    } else if (v.is_array()) {
        const auto& arr = v.get_ref<const nlohmann::json::array_t&>();
        if (arr.empty()) {
            out += "[]";
            return;
        }
        out += '[';
        bool first = true;
        for (const auto& e : arr) {
            if (!first) out += ',';
            first = false;
            newline(indent + 1);
            write_pretty(out, e, indent + 1);
        }
        newline(indent);
        out += ']';
    } else {
        Writer w(out);
        w.value(v);
    }
}
}  // namespace

std::string pretty(const nlohmann::json& value) {
    std::string out;
    write_pretty(out, value, 0);
    return out;
}

std::string compact(const nlohmann::json& value) {
    std::string out;
    Writer w(out);
    w.value(value);
    return out;
}

}  // namespace zanthagent::json
