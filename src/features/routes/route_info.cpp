/*
 * Cleans the URIs of reported routes, names parameter types for log lines, and turns a finished
 * route into its event. Cleaning walks the UTF-8 text character by character from both ends, using
 * one decoder and one white space test, and then drops trailing slashes. The event constructor
 * takes over the route's fields, so anything computed from the route must be computed before it.
 */
#include "features/routes/route_info.h"
#include "features/routes/route_info_event.h"

#include <cstdint>

namespace zanthagent::features::routes::routes {

namespace {

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
}

// Decodes the UTF-8 character starting at s[i] (the text is valid UTF-8: the reader checked it).
char32_t decode_at(std::string_view s, std::size_t i, std::size_t& len) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
        len = 1;
        return b;
    }
    // The lead byte gives the length, and the mask below keeps its payload bits: e3 80 80 has
    // length 3, 0xe3 & 0x0f is 3, and two six-bit shifts give U+3000, which counts as white space.
    len = b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : 2;
    if (i + len > s.size()) {
        len = 1;
        return 0xfffd;
    }
    char32_t c = b & (0x7f >> len);
    for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3f);
    return c;
}

// Start of the UTF-8 character that ends just before s[end].
std::size_t char_start_before(std::string_view s, std::size_t end) {
    // Needs end > 0, or the subtraction wraps; the trimming loop ensures it by running only while
    // end > begin.
    std::size_t i = end - 1;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xc0) == 0x80) --i;
    return i;
}

std::string_view trim_white_space(std::string_view s) {
    std::size_t begin = 0;
    while (begin < s.size()) {
        std::size_t len = 0;
        if (!is_white_space(decode_at(s, begin, len))) break;
        begin += len;
    }
    std::size_t end = s.size();
    while (end > begin) {
        const std::size_t start = char_start_before(s, end);
        std::size_t len = 0;
        if (!is_white_space(decode_at(s, start, len))) break;
        end = start;
    }
    // Text made only of white space leaves begin and end both at the size, which gives an empty
    // view.
    return s.substr(begin, end - begin);
}

}  // namespace

std::string_view debug_name(ParamType type) {
    switch (type) {
        case ParamType::Integer: return "Integer";
        case ParamType::Float: return "Float";
        case ParamType::String: return "String";
        case ParamType::Boolean: return "Boolean";
        case ParamType::Char: return "Char";
        case ParamType::Object: return "Object";
        case ParamType::Unknown: break;
    }
    return "Unknown";
}

std::string RouteInfo::clean_uri(std::string_view uri) {
    // White space goes first, so white space uncovered by removing a slash stays: "/a /" becomes
    // "/a ".
    return util::str::trim_from_end(std::string(trim_white_space(uri)), '/');
}

RouteInfoEvent::RouteInfoEvent(RouteInfo route, std::string id)
    : route_id(std::move(id)),
      method(std::move(route.method)),
      uri(std::move(route.uri)),
      path_params(std::move(route.path_params)),
      request_params(std::move(route.request_params)),
      params(std::move(route.legacy_params)),
      destination(std::move(route.destination)),
      view(std::move(route.view)),
      handler_method(std::move(route.handler_method)),
      request_content_type(std::move(route.request_content_type)),
      metadata(std::move(route.metadata)),
      rid(std::move(route.legacy_rid)) {}

}  // namespace zanthagent::features::routes::routes
