/*
 * Turns the text of a host into one canonical spelling, or into an error. Text that opens with a
 * bracket goes to the IPv6 parser alone. Other text is percent-decoded, then lower-cased if it is
 * ASCII or converted by ICU if it is not, and then checked for forbidden characters. The IPv4 test
 * comes last, on the converted text, so an encoded or full-width spelling of an address ends up
 * the same as the plain one. The converting helpers report failure as an empty optional, and
 * parse_web_host picks the HostError for it.
 */
#include "util/web_host.h"

#include <unicode/uidna.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "util/net_addr.h"
#include "util/str.h"

namespace zanthagent::util::net {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Gives -1 for a character that is no hexadecimal digit. The decimal and octal readers share it
// and compare the result with their radix.
int hex_value(char c) {
    if (is_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Characters no domain of a web address may hold.
bool is_forbidden_domain_char(unsigned char c) { return is_forbidden_host_char(c) || c < 0x20 || c == '%' || c == 0x7f; }

std::string percent_decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Both digits must be present, otherwise the percent sign is kept as it stands: "%4" and
        // "%zz" stay unchanged, while "%41" becomes 4 * 16 + 1 = 65, an "A". The output is not
        // decoded again, so "%2541" ends as "%41".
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
    // Opened on the first call and kept for the life of the process; the language makes this
    // initialization safe between threads. If opening fails, the null pointer stays and each later
    // conversion fails too.
    static const UIDNA* const idna = [] {
        UErrorCode error = U_ZERO_ERROR;
        UIDNA* opened = uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ, &error);
        return U_SUCCESS(error) ? opened : nullptr;
    }();
    // The size limit also keeps the int32_t casts below in range: the first buffer has at most
    // 65536 * 4 + 16 bytes.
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
            // On overflow ICU returns the length it needs, so the second attempt has room for that
            // and for a terminating NUL.
            out.assign(static_cast<std::size_t>(length) + 1, '\0');
            continue;
        }
        // ICU reports problems with the name itself in info.errors and leaves the error code a
        // success, so both must be checked.
        if (U_FAILURE(error) || (info.errors & ~kIgnored) != 0) return std::nullopt;
        out.resize(static_cast<std::size_t>(length));
        return out;
    }
    return std::nullopt;
}

// One part of a numeric IPv4 host: decimal, octal with a leading 0, hexadecimal with 0x.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
    // Makes "1..2" fail as an address, because its middle part is empty.
    if (part.empty()) return std::nullopt;
    int radix = 10;
    // A bare "0x" leaves no digits after the prefix and reads as 0. A single "0" is too short for
    // either prefix and stays decimal, and "010" is octal 8.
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
        // The value before this step is at most 2^32, so multiplying by 16 and adding a digit
        // cannot overflow 64 bits.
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
    // One trailing dot is allowed, so "1.2.3.4." still has four parts. The list keeps at least one
    // part, even for an empty domain, which is what lets ends_in_number call back().
    if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
    return parts;
}

// Whether the domain's last label is a number, which makes the whole domain an IPv4 address.
bool ends_in_number(std::string_view domain) {
    const auto parts = ipv4_parts(domain);
    const std::string_view last = parts.back();
    // Digits that are not a valid number count as well: "08" is no octal value, yet a host ending
    // in it must fail as an address and not pass as a name.
    if (!last.empty() && std::all_of(last.begin(), last.end(), is_digit)) return true;
    return ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4_host(std::string_view domain) {
    const auto parts = ipv4_parts(domain);
    if (parts.size() > 4) return std::nullopt;
    std::uint64_t address = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto number = ipv4_number(parts[i]);
        if (!number) return std::nullopt;
        // Each part before the last fills one byte from the top, and the last part fills all the
        // bytes that are left: "127.1" is 127 << 24 plus 1, which gives 127.0.0.1.
        if (i + 1 < parts.size()) {
            if (*number > 255) return std::nullopt;
            address |= *number << (8 * (3 - i));
        } else {
            // With four parts the last must be below 2^8, with one part below 2^32. The value to
            // which ipv4_number caps large input is 2^32 itself, so it is refused here too.
            if (*number >= (1ull << (8 * (5 - parts.size())))) return std::nullopt;
            address += *number;
        }
    }
    const std::array<std::uint8_t, 4> bytes = {static_cast<std::uint8_t>(address >> 24),
                                               static_cast<std::uint8_t>(address >> 16),
                                               static_cast<std::uint8_t>(address >> 8),
                                               static_cast<std::uint8_t>(address)};
    return format_ipv4(bytes);
}

}  // namespace

std::string_view host_error_name(HostError error) {
    switch (error) {
        case HostError::EmptyHost: return "EmptyHost";
        case HostError::IdnaError: return "IdnaError";
        case HostError::InvalidIpv4Address: return "InvalidIpv4Address";
        case HostError::InvalidIpv6Address: return "InvalidIpv6Address";
        case HostError::InvalidDomainCharacter: return "InvalidDomainCharacter";
    }
    return "";
}

std::string_view host_error_text(HostError error) {
    switch (error) {
        case HostError::EmptyHost: return "empty host";
        case HostError::IdnaError: return "invalid international domain name";
        case HostError::InvalidIpv4Address: return "invalid IPv4 address";
        case HostError::InvalidIpv6Address: return "invalid IPv6 address";
        case HostError::InvalidDomainCharacter: return "invalid domain character";
    }
    return "";
}

bool is_forbidden_host_char(unsigned char c) {
    switch (c) {
        case 0: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':': case '<': case '>':
        case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
            return true;
        default:
            return false;
    }
}

Result<std::string, HostError> parse_web_host(std::string_view text) {
    if (text.empty()) return Err{HostError::EmptyHost};
    if (text.front() == '[') {
        if (text.size() < 2 || text.back() != ']') return Err{HostError::InvalidIpv6Address};
        const auto groups = parse_ipv6(text.substr(1, text.size() - 2));
        if (!groups) return Err{HostError::InvalidIpv6Address};
        std::string out = "[";
        out += format_ipv6_groups(*groups);
        out += ']';
        return out;
    }
    std::string domain = percent_decode(text);
    // The cast matters where char is signed, since bytes from 0x80 up would be negative there and
    // pass as ASCII.
    const bool ascii = std::all_of(domain.begin(), domain.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        str::make_lower_ascii(domain);
    } else {
        if (!str::is_valid_utf8(domain)) return Err{HostError::IdnaError};
        auto converted = domain_to_ascii(domain);
        if (!converted) return Err{HostError::IdnaError};
        domain = std::move(*converted);
    }
    // Checked again because the conversion can remove characters: a host made only of a soft
    // hyphen becomes empty.
    if (domain.empty()) return Err{HostError::EmptyHost};
    // Runs after decoding so that "a%2Fb" is refused for the slash it hides. A percent sign left
    // over from a broken escape in an ASCII host is refused here as well.
    for (unsigned char c : domain) {
        if (is_forbidden_domain_char(c)) return Err{HostError::InvalidDomainCharacter};
    }
    if (ends_in_number(domain)) {
        auto address = parse_ipv4_host(domain);
        if (!address) return Err{HostError::InvalidIpv4Address};
        return std::move(*address);
    }
    return domain;
}

}  // namespace zanthagent::util::net
