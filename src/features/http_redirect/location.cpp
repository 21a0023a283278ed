/*
 * Finds the host that a redirect location leads to, following a browser's reading rather than a
 * strict grammar. browser_normalized cleans the raw text first; location_host then splits off the
 * scheme and hands the rest to the reader for web, "file:" or other addresses. Those readers share
 * parse_host, and local_host uses it too, so that the server's own name and a location's host can
 * be compared as plain strings. Faults come back as a result kind with a text, not as exceptions.
 */
#include "features/http_redirect/location.h"

#include <algorithm>
#include <cstdint>

#include "util/str.h"
#include "util/web_host.h"

namespace zanthagent::features::http_redirect {
namespace {

using util::net::HostError;

constexpr std::string_view kInvalidPort = "InvalidPort";

LocationHost invalid(std::string_view fault) { return {LocationHost::Kind::Invalid, std::string(fault)}; }
LocationHost invalid(HostError fault) { return invalid(util::net::host_error_name(fault)); }
LocationHost host(std::string value) { return {LocationHost::Kind::Host, std::move(value)}; }

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
// A backslash counts as a slash because browsers treat the two alike in web addresses.
bool is_slash(char c) { return c == '/' || c == '\\'; }
bool is_scheme_char(char c) { return is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.'; }

std::size_t skip_slashes(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && is_slash(s[i])) ++i;
    return i;
}

// The length of the scheme when the text starts with one followed by ":".
std::optional<std::size_t> scheme_length(std::string_view s) {
    if (s.empty() || !is_alpha(s[0])) return std::nullopt;
    for (std::size_t i = 1; i < s.size(); ++i) {
        // The first colon ends the scheme, so "example.com:80/x" has the scheme "example.com" and
        // not a host. In "a/b:c" the slash comes first, and there is no scheme.
        if (s[i] == ':') return i;
        if (!is_scheme_char(s[i])) return std::nullopt;
    }
    return std::nullopt;
}

// The comparison is exact, so the caller passes the scheme in lower case. "file" is missing
// because location_host handles it before asking.
bool is_web_scheme(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp";
}

// The host of an authority, as a browser reads it for a web address (`web`) or for another
// scheme, whose host is taken as written.
LocationHost parse_host(std::string_view text, bool web) {
    // The text must not be empty, since its first character is read; the callers test for that. A
    // bracketed address is parsed the same way for every scheme.
    if (web || text.front() == '[') {
        auto parsed = util::net::parse_web_host(text);
        return parsed ? host(std::move(parsed).value()) : invalid(parsed.error());
    }
    for (unsigned char c : text) {
        if (util::net::is_forbidden_host_char(c)) return invalid(HostError::InvalidDomainCharacter);
    }
    return host(util::str::to_lower_ascii(text));
}

// The host of the authority at the start of `rest` (user information and port dropped).
LocationHost authority_host(std::string_view rest, bool web) {
    // A backslash ends the authority only in a web address; for other schemes it stays in the
    // text.
    const auto end = rest.find_first_of(web ? std::string_view("/\\?#") : std::string_view("/?#"));
    std::string_view authority = rest.substr(0, end);
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::size_t colon = std::string_view::npos;
    bool in_brackets = false;
    // Colons inside brackets belong to the address: "[::1]:8080" splits into the host "[::1]" and
    // the port "8080".
    for (std::size_t i = 0; i < authority.size() && colon == std::string_view::npos; ++i) {
        if (authority[i] == '[') in_brackets = true;
        if (authority[i] == ']') in_brackets = false;
        if (authority[i] == ':' && !in_brackets) colon = i;
    }
    const std::string_view host_text = authority.substr(0, colon);
    if (colon != std::string_view::npos) {
        const std::string_view port = authority.substr(colon + 1);
        std::uint32_t value = 0;  // held below 70000, so long runs of digits cannot overflow it
        for (char c : port) {
            if (!is_digit(c)) return invalid(kInvalidPort);
            // Once past the limit the value stays at 70000 and is refused below: "655360" goes
            // from 65536 to 70000. An empty port, as in "host:", leaves 0 and is accepted.
            value = std::min<std::uint32_t>(value * 10 + static_cast<std::uint32_t>(c - '0'), 70000);
        }
        if (value > 65535) return invalid(kInvalidPort);
    }
    // The port has been checked by now, so ":99999" is reported as a port fault and not as an
    // empty host.
    if (host_text.empty()) return web ? invalid(HostError::EmptyHost) : LocationHost{LocationHost::Kind::NoHost, {}};
    return parse_host(host_text, web);
}

// "file:" addresses name a host only in "file://host/...", never "localhost" or a drive letter.
LocationHost file_host(std::string_view rest) {
    if (rest.size() < 2 || !is_slash(rest[0]) || !is_slash(rest[1])) return {LocationHost::Kind::NoHost, {}};
    rest.remove_prefix(2);
    const std::string_view text = rest.substr(0, rest.find_first_of("/\\?#"));
    const bool drive = text.size() == 2 && is_alpha(text[0]) && (text[1] == ':' || text[1] == '|');
    if (text.empty() || drive) return {LocationHost::Kind::NoHost, {}};
    auto parsed = parse_host(text, true);
    if (parsed.kind == LocationHost::Kind::Host && parsed.value == "localhost") return {LocationHost::Kind::NoHost, {}};
    return parsed;
}

}  // namespace

std::string browser_normalized(std::string_view location) {
    // The cast keeps UTF-8 bytes from being trimmed, as they would be negative where char is
    // signed.
    auto is_c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!location.empty() && is_c0_or_space(location.front())) location.remove_prefix(1);
    while (!location.empty() && is_c0_or_space(location.back())) location.remove_suffix(1);
    std::string out;
    out.reserve(location.size());
    for (char c : location) {
        if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
    }
    return out;
}

LocationHost location_host(std::string_view location) {
    const auto scheme_end = scheme_length(location);
    if (!scheme_end) {
        // A reference to another host: two slashes (either way round) or more.
        const std::size_t slashes = skip_slashes(location);
        // "/path" and "path" stay on the current host, while "//a.com" and "/\a.com" name another
        // one.
        if (slashes < 2) return {LocationHost::Kind::Relative, {}};
        return authority_host(location.substr(slashes), true);
    }
    const std::string scheme = util::str::to_lower_ascii(location.substr(0, *scheme_end));
    std::string_view rest = location.substr(*scheme_end + 1);
    if (scheme == "file") return file_host(rest);
    if (is_web_scheme(scheme)) return authority_host(rest.substr(skip_slashes(rest)), true);
    if (rest.starts_with("//")) return authority_host(rest.substr(2), false);
    return {LocationHost::Kind::NoHost, {}};
}

// The returned view can point into the argument, so the text must outlive it. Without a comma only
// "data:" is returned, which keeps malformed content out of the target.
std::string_view get_data_and_content_type(std::string_view location) {
    const auto comma = location.find(',');
    return comma == std::string_view::npos ? std::string_view("data:") : location.substr(0, comma);
}

std::optional<std::string> strip_port(const std::optional<std::string>& server) {
    if (!server) return std::nullopt;
    const std::string_view s = *server;
    if (s.starts_with('[')) {
        const auto close = s.find(']');
        return std::string(close == std::string_view::npos ? s : s.substr(0, close + 1));
    }
    // Two or more colons without brackets mean a bare IPv6 address, which is kept whole: "::1"
    // stays, while "host:80" becomes "host".
    if (std::count(s.begin(), s.end(), ':') >= 2) return std::string(s);
    return std::string(s.substr(0, s.find(':')));
}

std::string local_host(std::string_view local_server) {
    // Dereferencing is allowed because strip_port returns nothing only when it is given nothing.
    std::string name = *strip_port(util::str::to_lower_unicode(local_server));
    // A bare "::1" becomes "[::1]", the form in which a location writes such an address.
    if (!name.empty() && name.front() != '[' && name.find(':') != std::string::npos) name = '[' + name + ']';
    if (name.empty()) return name;
    // Read like a location's host, so that both are compared in one form.
    LocationHost parsed = parse_host(name, true);
    // A name that cannot be parsed is compared as it stands, in lower case and without its port.
    return parsed.kind == LocationHost::Kind::Host ? std::move(parsed.value) : name;
}

}  // namespace zanthagent::features::http_redirect
