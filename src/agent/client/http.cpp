/*
 * Checks a request's method and headers before sending, and looks headers up by name.
 */
#include "agent/client/http.h"

namespace zanthagent::agent::client {

bool same_header_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Only A-Z is folded, whatever the locale; other bytes must match exactly.
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

namespace {

bool is_token(std::string_view s) {
    if (s.empty()) return false;
    for (unsigned char c : s) {
        // Refuses control characters, space, DEL and non-ASCII bytes: "X-Id" passes, "X Id" fails
        // at the space.
        if (c <= 0x20 || c >= 0x7f) return false;
        if (std::string_view("()<>@,;:\\\"/[]?={}").find(static_cast<char>(c)) != std::string_view::npos) return false;
    }
    return true;
}

bool is_field_value(std::string_view s) {
    // The length 3 keeps the NUL in the search set, which the literal alone would end at. An empty
    // value passes.
    return s.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

}  // namespace

std::string request_problem(const Request& request) {
    if (!is_token(request.method)) return "invalid request method";
    for (const auto& h : request.headers) {
        // Names the header but not its value, which may hold a key.
        if (!is_token(h.name) || !is_field_value(h.value)) return "invalid request header " + h.name;
    }
    return {};
}

std::optional<std::string_view> find_header(const std::vector<Header>& headers, std::string_view name) {
    for (const auto& h : headers) {
        // The view points into `headers` and must not outlive it.
        if (same_header_name(h.name, name)) return std::string_view(h.value);
    }
    return std::nullopt;
}

}  // namespace zanthagent::agent::client
