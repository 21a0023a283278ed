/*
 * Measures a JSON value by a recursive walk that sums the sizes of its parts; numbers are
 * formatted into temporary text to be counted, and the whole text is not built.
 */
#include "util/value_length.h"

#include <charconv>

#include "json/error.h"

namespace zanthagent::util {

namespace {
template <class I>
std::size_t digits(I v) {
    // The longest 64-bit texts have 20 characters, as -9223372036854775808 does, so to_chars has
    // room for either type.
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return static_cast<std::size_t>(res.ptr - buf);
}
}  // namespace

std::size_t value_length(const nlohmann::json& value) {
    using nlohmann::json;
    switch (value.type()) {
        case json::value_t::null: return 4;
        case json::value_t::boolean: return value.get<bool>() ? 4 : 5;
        case json::value_t::number_unsigned: return digits(value.get<std::uint64_t>());
        case json::value_t::number_integer: return digits(value.get<std::int64_t>());
        case json::value_t::number_float: return zanthagent::json::format_float_plain(value.get<double>()).size();
        case json::value_t::string: return value.get_ref<const std::string&>().size() + 2;
        case json::value_t::array: {
            std::size_t n = 2;
            for (const auto& e : value.get_ref<const json::array_t&>()) n += value_length(e) + 1;
            return n;
        }
        case json::value_t::object: {
            std::size_t n = 2;
            // The 4 stands for the key's two quotes, the colon and a separator: {"a":1} gives 2 +
            // 1 + 1 + 4 = 8.
            for (const auto& [k, e] : value.get_ref<const json::object_t&>()) n += k.size() + value_length(e) + 4;
            return n;
        }
        default: return 4;
    }
}

}  // namespace zanthagent::util
