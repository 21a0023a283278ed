/*
 * Reduces URL text to a scheme, host and optional port, then builds request URLs on that origin.
 * Parsing works on views into one trimmed copy of the input, peeling off scheme, user information
 * and port before util::net checks the host. Joining goes the other way: it cuts the reference
 * into path and query, encodes each by its own rules, resolves dot segments in the path and
 * appends the result to the origin. Endpoint building only assembles a reference and hands it to
 * the join.
 */
#include "agent/client/base_url.h"

#include <array>
#include <vector>

#include "util/web_host.h"

namespace zanthagent::agent::client {

namespace {

// A scheme that parsing accepts, in lower case, and the port that is left out of the result when a
// URL names it.
struct Special {
    std::string_view scheme;
    std::uint16_t default_port;
};
constexpr std::array<Special, 5> kSpecial{{{"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443}, {"ftp", 21}}};

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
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

// Characters a path (or, with `query`, a query) leaves as they are.
std::string percent_encode(std::string_view s, bool query) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size());
    // Unsigned, so that bytes from 0x80 up give a valid index after the shift: 0xC3 becomes "%C3".
    for (unsigned char c : s) {
        // '%' is not in the set, so input that is already encoded, such as "%20", passes
        // unchanged.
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

// The encoded spellings count too, in either case, since percent_encode leaves them as they are.
bool is_dot(std::string_view segment) { return segment == "." || lower_ascii(segment) == "%2e"; }
bool is_double_dot(std::string_view segment) {
    const auto s = lower_ascii(segment);
    return s == ".." || s == ".%2e" || s == "%2e." || s == "%2e%2e";
}

// Resolves "." and ".." segments of an absolute path.
std::string resolve_dots(std::string_view path) {
    // Views into `path`, joined again before returning: "/a/b/../c" keeps a and c and gives
    // "/a/c".
    std::vector<std::string_view> kept;
    std::size_t start = 1;  // past the leading '/'
    for (;;) {
        const auto slash = path.find('/', start);
        const bool last = slash == std::string_view::npos;
        const auto segment = path.substr(start, last ? std::string_view::npos : slash - start);
        if (is_double_dot(segment)) {
            // With nothing left to remove, ".." stays at the root.
            if (!kept.empty()) kept.pop_back();
            // An empty last segment keeps the trailing slash: "/a/b/.." gives "/a/".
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
    // 9 covers "://", the port's colon and up to five digits.
    out.reserve(scheme_.size() + host_.size() + 9);
    out.append(scheme_).append("://").append(host_);
    if (port_) out.append(":").append(std::to_string(*port_));
    return out;
}

std::string BaseUrl::join(std::string_view reference) const {
    // The fragment goes first, so a '?' inside it is not taken for the start of a query.
    if (const auto hash = reference.find('#'); hash != std::string_view::npos) reference = reference.substr(0, hash);
    // Stays unset without a '?', so "/a?" keeps its bare '?' and "/a" gains none.
    std::optional<std::string_view> query;
    if (const auto q = reference.find('?'); q != std::string_view::npos) {
        query = reference.substr(q + 1);
        reference = reference.substr(0, q);
    }
    std::string path = percent_encode(reference, false);
    // Must come before resolve_dots, which splits at '/' only. Backslashes in the query stay.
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
    // Text without a colon, such as "example.com", ends here; "localhost:8080" gets past, but
    // fails below as the unknown scheme "localhost".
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
    // Cut before looking for '@', so that one in a path or query is not read as user information.
    std::string_view authority = rest.substr(0, rest.find_first_of("/\\?#"));
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);

    std::string_view host_part = authority;
    std::optional<std::string_view> port_part;
    // A colon counts as the port separator only after the last ']': "[::1]:8080" splits into
    // "[::1]" and "8080", while "[::1]" stays whole.
    const auto bracket = authority.rfind(']');
    const auto colon = authority.rfind(':');
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
        host_part = authority.substr(0, colon);
        port_part = authority.substr(colon + 1);
    }
    auto host = util::net::parse_web_host(host_part);
    if (!host) return fail(util::net::host_error_text(host.error()));

    std::optional<std::uint16_t> port;
    // A colon with nothing after it, as in "host:", means no port.
    if (port_part && !port_part->empty()) {
        std::uint32_t value = 0;
        for (char c : *port_part) {
            if (!is_digit(c)) return fail("invalid port number");
            value = value * 10 + static_cast<std::uint32_t>(c - '0');
            // Checked at each digit, so `value` never exceeds 655359 and cannot overflow, however
            // long the digits run.
            if (value > 65535) return fail("invalid port number");
        }
        if (value != special->default_port) port = static_cast<std::uint16_t>(value);
    }
    return BaseUrl(scheme, std::move(*host), port);
}

std::string EndpointBuilder::build_endpoint(std::string_view path) const {
    std::string reference = "/api/v1/app/";
    // Nothing separates the id from `path`, so `path` brings its own '/': id "42" and "/run" give
    // "/api/v1/app/42/run".
    reference += app_id();
    reference += path;
    return base_url().join(reference);
}

}  // namespace zanthagent::agent::client
