/*
 * Parses a URI into scheme, authority and path with query, and builds the service's URLs from a
 * configured base. parse_uri checks the characters and the shape of the authority before it stores
 * a part, and the accessors split the stored authority again on each call. compose takes only
 * scheme, host and port from the base, appends a fixed path around the app id and parses the
 * result once more. Failures are returned as short texts.
 */
#include "util/net_uri.h"

#include "util/str.h"

namespace zanthagent::util::net {

namespace {

constexpr std::size_t kMaxLength = 65534;
constexpr std::size_t kMaxSchemeLength = 64;

bool is_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool is_scheme_char(char c) { return is_alnum(c) || c == '+' || c == '-' || c == '.'; }

// Unreserved, sub-delimiters, percent signs, and the delimiters of user information, port and
// IPv6 literals.
bool is_authority_char(char c) {
    if (is_alnum(c)) return true;
    switch (c) {
        case '-': case '.': case '_': case '~': case '!': case '$': case '&': case '\'': case '(': case ')':
        case '*': case '+': case ',': case ';': case '=': case ':': case '@': case '[': case ']': case '%':
            return true;
        default: return false;
    }
}

// Visible ASCII except the characters that never stand unescaped in a request target.
bool is_path_char(char c) {
    auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7f) return false;
    switch (c) {
        case '"': case '<': case '>': case '\\': case '^': case '`': case '|': return false;
        default: return true;
    }
}

// Index of the first '/', '?' or '#', or the full length when there is none.
std::size_t authority_end(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && s[i] != '/' && s[i] != '?' && s[i] != '#') ++i;
    return i;
}

// The part after the last '@'.
std::string_view host_and_port(std::string_view authority) {
    // The last '@' counts, so user information may itself contain one: "a@b@h:1" leaves "h:1".
    auto at = authority.rfind('@');
    return at == std::string_view::npos ? authority : authority.substr(at + 1);
}

// Splits host and port text; false when the authority is malformed.
bool split_host_port(std::string_view hp, std::string_view& host, std::string_view& port, bool& has_port) {
    has_port = false;
    std::string_view rest;
    if (!hp.empty() && hp.front() == '[') {
        auto close = hp.find(']');
        if (close == std::string_view::npos) return false;
        // The brackets stay part of the host, so compose can put an IPv6 host back into a URL
        // unchanged.
        host = hp.substr(0, close + 1);
        rest = hp.substr(close + 1);
        if (host.substr(1).find('[') != std::string_view::npos) return false;
    } else {
        // Outside brackets the first colon ends the host, and the check at the end refuses a
        // second one. An IPv6 address without brackets is therefore malformed: "::1" gives the
        // port text ":1".
        auto colon = hp.find(':');
        host = hp.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : hp.substr(colon);
        if (host.find_first_of("[]") != std::string_view::npos) return false;
    }
    if (rest.empty()) return true;
    if (rest.front() != ':') return false;
    port = rest.substr(1);
    // True for "h:" as well, where the port text is empty; Uri::port answers none for that.
    has_port = true;
    return port.find_first_of(":[]") == std::string_view::npos;
}

std::optional<std::string> check_authority(std::string_view authority) {
    for (char c : authority) {
        if (!is_authority_char(c)) return "invalid uri character";
    }
    std::string_view hp = host_and_port(authority);
    // Refuses an authority that ends in '@' or is empty, and brackets within the user information,
    // where they would not enclose an address.
    if (hp.empty() || authority.substr(0, authority.size() - hp.size()).find_first_of("[]") != std::string_view::npos) {
        return "invalid authority";
    }
    std::string_view host, port;
    bool has_port = false;
    if (!split_host_port(hp, host, port, has_port)) return "invalid authority";
    // Only digits are checked here. The range is left to Uri::port, which answers none for 99999.
    for (char c : port) {
        if (!str::is_ascii_digit(c)) return "invalid port";
    }
    return std::nullopt;
}

std::optional<std::string> check_path(std::string_view path) {
    for (char c : path) {
        if (!is_path_char(c)) return "invalid uri character";
    }
    return std::nullopt;
}

std::string_view without_fragment(std::string_view s) { return s.substr(0, s.find('#')); }

// User information, path and query of the base are dropped: a base with port 8080 and path "/x"
// keeps the port, but the new path starts directly at path_start.
Result<Uri, std::string> compose(std::string_view base_url, std::string_view path_start, std::string_view app_id,
                                 std::string_view path_end) {
    auto base = parse_uri(base_url);
    if (!base) return Err{std::move(base.error())};
    std::string text;
    if (!base->scheme().empty()) {
        text += base->scheme();
        text += ':';
    }
    text += "//";
    text += base->host();
    if (auto port = base->port()) {
        text += ':';
        text += std::to_string(*port);
    }
    text += path_start;
    text += app_id;
    text += path_end;
    // Parsing the joined text applies the character and length checks to app_id too; one with a
    // space fails with "invalid uri character".
    return parse_uri(text);
}

}  // namespace

// The view points into authority_, so it must not be used after the Uri is gone or changed.
std::string_view Uri::host() const {
    std::string_view host, port;
    bool has_port = false;
    if (!split_host_port(host_and_port(authority_), host, port, has_port)) return {};
    return host;
}

std::optional<std::uint16_t> Uri::port() const {
    std::string_view host, port;
    bool has_port = false;
    if (!split_host_port(host_and_port(authority_), host, port, has_port) || !has_port || port.empty()) {
        return std::nullopt;
    }
    std::uint32_t v = 0;
    for (char c : port) {
        v = v * 10 + static_cast<std::uint32_t>(c - '0');
        // Testing inside the loop keeps v at 655359 or less, so a port text of any length cannot
        // overflow it.
        if (v > 65535) return std::nullopt;
    }
    return static_cast<std::uint16_t>(v);
}

std::string Uri::to_string() const {
    std::string out;
    if (!scheme_.empty()) {
        out += scheme_;
        out += "://";
    }
    out += authority_;
    out += path_and_query_;
    return out;
}

Result<Uri, std::string> parse_uri(std::string_view text) {
    if (text.empty()) return Err{std::string("empty string")};
    if (text.size() > kMaxLength) return Err{std::string("uri too long")};
    Uri uri;
    // A text that starts with '/' is wholly a path, even when it starts with "//"; scheme and
    // authority stay empty.
    if (text.front() == '/' || text == "*") {
        auto path = without_fragment(text);
        if (auto e = check_path(path)) return Err{std::move(*e)};
        uri.path_and_query_ = path;
        return uri;
    }
    std::size_t i = 0;
    while (i < text.size() && is_scheme_char(text[i])) ++i;
    // The full "://" is required because a colon alone may introduce a port: "h:80" stops the scan
    // at the colon and is then read as a bare authority.
    const bool has_scheme = i > 0 && i < text.size() && is_alnum(text[0]) && text.substr(i).starts_with("://");
    if (!has_scheme) {
        // Only a bare authority may stand without a scheme.
        std::size_t end = authority_end(text);
        if (auto e = check_authority(text.substr(0, end))) return Err{std::move(*e)};
        // The authority is checked first, so "a b/c" reports the bad character, while "h/c"
        // arrives here and is refused for its path.
        if (end != text.size()) return Err{std::string("invalid format")};
        uri.authority_ = text;
        return uri;
    }
    if (i > kMaxSchemeLength) return Err{std::string("scheme too long")};
    uri.scheme_ = text.substr(0, i);
    std::string_view rest = text.substr(i + 3);
    std::size_t end = authority_end(rest);
    if (end == 0) return Err{std::string("invalid format")};
    if (auto e = check_authority(rest.substr(0, end))) return Err{std::move(*e)};
    uri.authority_ = rest.substr(0, end);
    // The fragment is cut off before the check, so its characters are not examined and to_string
    // does not give it back.
    auto path = without_fragment(rest.substr(end));
    if (auto e = check_path(path)) return Err{std::move(*e)};
    uri.path_and_query_ = path;
    return uri;
}

Result<Uri, std::string> create_policies_url(std::string_view base_url, std::string_view app_id) {
    return compose(base_url, "/agents/api/v1/apps/", app_id, "/policies/latest");
}

Result<Uri, std::string> create_input_url(std::string_view base_url, std::string_view app_id) {
    return compose(base_url, "/api/v1/app/", app_id, "/server_agent");
}

}  // namespace zanthagent::util::net
