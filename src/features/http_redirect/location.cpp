#include "features/http_redirect/location.h"

#include <unicode/uidna.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "util/net_addr.h"
#include "util/str.h"

namespace zanthagent::features::http_redirect {
namespace {

constexpr std::string_view kEmptyHost = "EmptyHost";
constexpr std::string_view kInvalidPort = "InvalidPort";
constexpr std::string_view kInvalidIpv6 = "InvalidIpv6Address";
constexpr std::string_view kInvalidIpv4 = "InvalidIpv4Address";
constexpr std::string_view kInvalidDomainCharacter = "InvalidDomainCharacter";
constexpr std::string_view kIdnaError = "IdnaError";

LocationHost invalid(std::string_view fault) { return {LocationHost::Kind::Invalid, std::string(fault)}; }
LocationHost host(std::string value) { return {LocationHost::Kind::Host, std::move(value)}; }

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_slash(char c) { return c == '/' || c == '\\'; }
bool is_scheme_char(char c) { return is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.'; }

int hex_value(char c) {
    if (is_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Characters no host may hold (a percent sign is allowed in hosts of other schemes).
bool is_forbidden_host_char(unsigned char c) {
    switch (c) {
        case 0: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':': case '<': case '>':
        case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
            return true;
        default:
            return false;
    }
}

// Characters no domain of a web address may hold.
bool is_forbidden_domain_char(unsigned char c) {
    return is_forbidden_host_char(c) || c < 0x20 || c == '%' || c == 0x7f;
}

std::size_t skip_slashes(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && is_slash(s[i])) ++i;
    return i;
}

// The length of the scheme when the text starts with one followed by ":".
std::optional<std::size_t> scheme_length(std::string_view s) {
    if (s.empty() || !is_alpha(s[0])) return std::nullopt;
    for (std::size_t i = 1; i < s.size(); ++i) {
        if (s[i] == ':') return i;
        if (!is_scheme_char(s[i])) return std::nullopt;
    }
    return std::nullopt;
}

bool is_web_scheme(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp";
}

std::string percent_decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2])));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// International domain names in their ASCII form, as browsers look them up (full-width dots and
// other look-alike separators become dots).
std::optional<std::string> domain_to_ascii(std::string_view domain) {
    static const UIDNA* const idna = [] {
        UErrorCode error = U_ZERO_ERROR;
        UIDNA* opened = uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ, &error);
        return U_SUCCESS(error) ? opened : nullptr;
    }();
    if (idna == nullptr || domain.size() > 0x10000) return std::nullopt;
    // Length rules of the name system do not apply to web addresses.
    constexpr std::uint32_t kIgnored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                       UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                       UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
    std::string out(domain.size() * 4 + 16, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode error = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        const int32_t length = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()),
                                                      out.data(), static_cast<int32_t>(out.size()), &info, &error);
        if (error == U_BUFFER_OVERFLOW_ERROR) {
            out.assign(static_cast<std::size_t>(length) + 1, '\0');
            continue;
        }
        if (U_FAILURE(error) || (info.errors & ~kIgnored) != 0) return std::nullopt;
        out.resize(static_cast<std::size_t>(length));
        return out;
    }
    return std::nullopt;
}

// One part of a numeric IPv4 host: decimal, octal with a leading 0, hexadecimal with 0x.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
    if (part.empty()) return std::nullopt;
    int radix = 10;
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        radix = 16;
        part.remove_prefix(2);
    } else if (part.size() >= 2 && part[0] == '0') {
        radix = 8;
        part.remove_prefix(1);
    }
    std::uint64_t value = 0;
    for (char c : part) {
        const int digit = hex_value(c);
        if (digit < 0 || digit >= radix) return std::nullopt;
        value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
        if (value > 0xFFFFFFFFull) value = 0x100000000ull;  // too large either way; stay bounded
    }
    return value;
}

std::vector<std::string_view> ipv4_parts(std::string_view domain) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const auto dot = domain.find('.', start);
        parts.push_back(domain.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
    return parts;
}

// Whether the domain's last label is a number, which makes the whole domain an IPv4 address.
bool ends_in_number(std::string_view domain) {
    const auto parts = ipv4_parts(domain);
    const std::string_view last = parts.back();
    if (!last.empty() && std::all_of(last.begin(), last.end(), is_digit)) return true;
    return ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view domain) {
    const auto parts = ipv4_parts(domain);
    if (parts.size() > 4) return std::nullopt;
    std::uint64_t address = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto number = ipv4_number(parts[i]);
        if (!number) return std::nullopt;
        if (i + 1 < parts.size()) {
            if (*number > 255) return std::nullopt;
            address |= *number << (8 * (3 - i));
        } else {
            if (*number >= (1ull << (8 * (5 - parts.size())))) return std::nullopt;
            address += *number;
        }
    }
    const std::array<std::uint8_t, 4> bytes = {static_cast<std::uint8_t>(address >> 24),
                                               static_cast<std::uint8_t>(address >> 16),
                                               static_cast<std::uint8_t>(address >> 8),
                                               static_cast<std::uint8_t>(address)};
    return util::net::format_ipv4(bytes);
}

// "[" + the address as browsers show it + "]".
std::optional<std::string> bracketed_ipv6(std::string_view address) {
    const auto groups = util::net::parse_ipv6(address);
    if (!groups) return std::nullopt;
    std::string out = "[";
    out += util::net::format_ipv6_groups(*groups);
    out += ']';
    return out;
}

// The host of an authority, as a browser reads it for a web address (`web`) or for another
// scheme, whose host is taken as written.
LocationHost parse_host(std::string_view text, bool web) {
    if (text.front() == '[') {
        if (text.size() < 2 || text.back() != ']') return invalid(kInvalidIpv6);
        auto address = bracketed_ipv6(text.substr(1, text.size() - 2));
        return address ? host(std::move(*address)) : invalid(kInvalidIpv6);
    }
    if (!web) {
        for (unsigned char c : text) {
            if (is_forbidden_host_char(c)) return invalid(kInvalidDomainCharacter);
        }
        return host(util::str::to_lower_ascii(text));
    }
    std::string domain = percent_decode(text);
    const bool ascii = std::all_of(domain.begin(), domain.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        util::str::make_lower_ascii(domain);
    } else {
        if (!util::str::is_valid_utf8(domain)) return invalid(kIdnaError);
        auto converted = domain_to_ascii(domain);
        if (!converted) return invalid(kIdnaError);
        domain = std::move(*converted);
    }
    if (domain.empty()) return invalid(kEmptyHost);
    for (unsigned char c : domain) {
        if (is_forbidden_domain_char(c)) return invalid(kInvalidDomainCharacter);
    }
    if (ends_in_number(domain)) {
        auto address = parse_ipv4(domain);
        return address ? host(std::move(*address)) : invalid(kInvalidIpv4);
    }
    return host(std::move(domain));
}

// The host of the authority at the start of `rest` (user information and port dropped).
LocationHost authority_host(std::string_view rest, bool web) {
    const auto end = rest.find_first_of(web ? std::string_view("/\\?#") : std::string_view("/?#"));
    std::string_view authority = rest.substr(0, end);
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::size_t colon = std::string_view::npos;
    bool in_brackets = false;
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
            value = std::min<std::uint32_t>(value * 10 + static_cast<std::uint32_t>(c - '0'), 70000);
        }
        if (value > 65535) return invalid(kInvalidPort);
    }
    if (host_text.empty()) return web ? invalid(kEmptyHost) : LocationHost{LocationHost::Kind::NoHost, {}};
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
    if (std::count(s.begin(), s.end(), ':') >= 2) return std::string(s);
    return std::string(s.substr(0, s.find(':')));
}

std::string local_host(std::string_view local_server) {
    std::string name = *strip_port(util::str::to_lower_unicode(local_server));
    if (!name.empty() && name.front() != '[' && name.find(':') != std::string::npos) name = '[' + name + ']';
    if (name.empty()) return name;
    // Read like a location's host, so that both are compared in one form.
    LocationHost parsed = parse_host(name, true);
    return parsed.kind == LocationHost::Kind::Host ? std::move(parsed.value) : name;
}

}  // namespace zanthagent::features::http_redirect
