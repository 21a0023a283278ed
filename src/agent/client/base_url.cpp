#include "agent/client/base_url.h"

#include <array>
#include <charconv>
#include <vector>

namespace zanthagent::agent::client {

namespace {

struct Special {
    std::string_view scheme;
    std::uint16_t default_port;
};
constexpr std::array<Special, 5> kSpecial{{{"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443}, {"ftp", 21}}};

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
int hex_value(char c) {
    if (is_digit(c)) return c - '0';
    c = lower(c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

std::string lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = lower(c);
    return out;
}

// Leading and trailing C0 controls and spaces go; tabs and newlines anywhere go.
std::string clean(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != '\t' && c != '\n' && c != '\r') out += c;
    }
    return out;
}

std::string percent_decode(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// One part of a dotted IPv4 host: decimal, 0x hex or 0 octal.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
    if (part.empty()) return std::nullopt;
    int base = 10;
    if (part.size() >= 2 && part[0] == '0' && lower(part[1]) == 'x') {
        base = 16;
        part.remove_prefix(2);
    } else if (part.size() >= 2 && part[0] == '0') {
        base = 8;
        part.remove_prefix(1);
    }
    if (part.empty()) return 0;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value, base);
    if (ec != std::errc() || end != part.data() + part.size()) return std::nullopt;
    return value;
}

bool ends_in_number(std::string_view host) {
    if (!host.empty() && host.back() == '.') host.remove_suffix(1);
    const auto dot = host.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? host : host.substr(dot + 1);
    if (last.empty()) return false;
    bool all_digits = true;
    for (char c : last) all_digits = all_digits && is_digit(c);
    return all_digits || ipv4_number(last).has_value();
}

Result<std::string, std::string> parse_ipv4(std::string_view host) {
    if (!host.empty() && host.back() == '.') host.remove_suffix(1);
    std::vector<std::uint64_t> numbers;
    std::size_t start = 0;
    for (;;) {
        const auto dot = host.find('.', start);
        const auto part = host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        const auto n = ipv4_number(part);
        if (!n) return Err{std::string("invalid IPv4 address")};
        numbers.push_back(*n);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (numbers.size() > 4) return Err{std::string("invalid IPv4 address")};
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255) return Err{std::string("invalid IPv4 address")};
    }
    const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
    if (numbers.back() >= limit) return Err{std::string("invalid IPv4 address")};
    std::uint64_t address = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        if (!out.empty()) out += '.';
        out += std::to_string((address >> shift) & 0xff);
    }
    return out;
}

Result<std::string, std::string> parse_host(std::string_view raw) {
    if (raw.empty()) return Err{std::string("empty host")};
    if (raw.front() == '[') {
        if (raw.back() != ']' || raw.size() < 3) return Err{std::string("invalid IPv6 address")};
        for (char c : raw.substr(1, raw.size() - 2)) {
            if (hex_value(c) < 0 && c != ':' && c != '.') return Err{std::string("invalid IPv6 address")};
        }
        return lower_ascii(raw);
    }
    std::string host = lower_ascii(percent_decode(raw));
    if (host.empty()) return Err{std::string("empty host")};
    for (unsigned char c : host) {
        if (c >= 0x80) return Err{std::string("invalid international domain name")};
        if (c <= 0x20 || c == 0x7f || std::string_view("#%/:<>?@[\\]^|").find(static_cast<char>(c)) != std::string_view::npos) {
            return Err{std::string("invalid domain character")};
        }
    }
    if (ends_in_number(host)) return parse_ipv4(host);
    return host;
}

// Characters a path (or, with `query`, a query) leaves as they are.
std::string percent_encode(std::string_view s, bool query) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size());
    for (unsigned char c : s) {
        const bool encode = c <= 0x20 || c >= 0x7f || c == '"' || c == '#' || c == '<' || c == '>' ||
                            (query ? c == '\'' : (c == '?' || c == '`' || c == '{' || c == '}'));
        if (encode) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xf];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool is_dot(std::string_view segment) { return segment == "." || lower_ascii(segment) == "%2e"; }
bool is_double_dot(std::string_view segment) {
    const auto s = lower_ascii(segment);
    return s == ".." || s == ".%2e" || s == "%2e." || s == "%2e%2e";
}

// Resolves "." and ".." segments of an absolute path.
std::string resolve_dots(std::string_view path) {
    std::vector<std::string_view> kept;
    std::size_t start = 1;  // past the leading '/'
    for (;;) {
        const auto slash = path.find('/', start);
        const bool last = slash == std::string_view::npos;
        const auto segment = path.substr(start, last ? std::string_view::npos : slash - start);
        if (is_double_dot(segment)) {
            if (!kept.empty()) kept.pop_back();
            if (last) kept.emplace_back();
        } else if (is_dot(segment)) {
            if (last) kept.emplace_back();
        } else {
            kept.push_back(segment);
        }
        if (last) break;
        start = slash + 1;
    }
    std::string out;
    for (const auto segment : kept) {
        out += '/';
        out += segment;
    }
    return out.empty() ? "/" : out;
}

}  // namespace

std::string BaseUrl::origin() const {
    std::string out;
    out.reserve(scheme_.size() + host_.size() + 9);
    out.append(scheme_).append("://").append(host_);
    if (port_) out.append(":").append(std::to_string(*port_));
    return out;
}

std::string BaseUrl::join(std::string_view reference) const {
    if (const auto hash = reference.find('#'); hash != std::string_view::npos) reference = reference.substr(0, hash);
    std::optional<std::string_view> query;
    if (const auto q = reference.find('?'); q != std::string_view::npos) {
        query = reference.substr(q + 1);
        reference = reference.substr(0, q);
    }
    std::string path = percent_encode(reference, false);
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
    std::string out = origin() + resolve_dots(path);
    if (query) {
        out += '?';
        out += percent_encode(*query, true);
    }
    return out;
}

Result<BaseUrl, std::string> parse_base_url(std::string_view text) {
    auto fail = [](std::string_view why) { return Err{"Failed to parse url: " + std::string(why)}; };
    const std::string input = clean(text);
    std::string_view rest = input;

    std::size_t i = 0;
    if (rest.empty() || !is_alpha(rest[0])) return fail("relative URL without a base");
    while (i < rest.size() && (is_alpha(rest[i]) || is_digit(rest[i]) || rest[i] == '+' || rest[i] == '-' || rest[i] == '.')) ++i;
    if (i == rest.size() || rest[i] != ':') return fail("relative URL without a base");
    const std::string scheme = lower_ascii(rest.substr(0, i));
    rest.remove_prefix(i + 1);

    const Special* special = nullptr;
    for (const auto& s : kSpecial) {
        if (s.scheme == scheme) special = &s;
    }
    // Any other scheme has an opaque origin, which serialises as "null".
    if (special == nullptr) return fail("relative URL without a base");

    while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
    std::string_view authority = rest.substr(0, rest.find_first_of("/\\?#"));
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);

    std::string_view host_part = authority;
    std::optional<std::string_view> port_part;
    const auto bracket = authority.rfind(']');
    const auto colon = authority.rfind(':');
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
        host_part = authority.substr(0, colon);
        port_part = authority.substr(colon + 1);
    }
    auto host = parse_host(host_part);
    if (!host) return fail(host.error());

    std::optional<std::uint16_t> port;
    if (port_part && !port_part->empty()) {
        std::uint32_t value = 0;
        for (char c : *port_part) {
            if (!is_digit(c)) return fail("invalid port number");
            value = value * 10 + static_cast<std::uint32_t>(c - '0');
            if (value > 65535) return fail("invalid port number");
        }
        if (value != special->default_port) port = static_cast<std::uint16_t>(value);
    }
    return BaseUrl(scheme, std::move(*host), port);
}

std::string EndpointBuilder::build_endpoint(std::string_view path) const {
    std::string reference = "/api/v1/app/";
    reference += app_id();
    reference += path;
    return base_url().join(reference);
}

}  // namespace zanthagent::agent::client
