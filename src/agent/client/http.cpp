#include "agent/client/http.h"

namespace zanthagent::agent::client {

bool same_header_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::optional<std::string_view> Response::header(std::string_view name) const {
    for (const auto& h : headers) {
        if (same_header_name(h.name, name)) return std::string_view(h.value);
    }
    return std::nullopt;
}

}  // namespace zanthagent::agent::client
