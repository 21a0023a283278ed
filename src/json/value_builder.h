// Builds an untyped value through the same calls as the compact writer, so one record description
// writes text or a value (objects then come out in ascending key order when printed).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace zanthagent::json {

class ValueBuilder {
public:
    void begin_object() { open(nlohmann::json::object()); }
    void end_object() { stack_.pop_back(); }
    void begin_array() { open(nlohmann::json::array()); }
    void end_array() { stack_.pop_back(); }
    void key(std::string_view k) { key_.assign(k); }
    void string(std::string_view v) { put(std::string(v)); }
    void boolean(bool v) { put(v); }
    void null() { put(nullptr); }
    void uint(std::uint64_t v) { put(v); }
    void integer(std::int64_t v) { put(v); }
    void number(double v) { put(v); }
    void value(const nlohmann::json& v) { put(v); }

    // The finished value.
    nlohmann::json take() { return std::move(root_); }

private:
    nlohmann::json& slot() {
        if (stack_.empty()) return root_;
        nlohmann::json& top = *stack_.back();
        if (top.is_array()) {
            top.get_ref<nlohmann::json::array_t&>().emplace_back();
            return top.get_ref<nlohmann::json::array_t&>().back();
        }
        return top.get_ref<nlohmann::json::object_t&>()[key_];
    }
    void put(nlohmann::json v) { slot() = std::move(v); }
    void open(nlohmann::json container) {
        nlohmann::json& s = slot();
        s = std::move(container);
        stack_.push_back(&s);
    }

    nlohmann::json root_;
    std::vector<nlohmann::json*> stack_;
    std::string key_;
};

}  // namespace zanthagent::json
