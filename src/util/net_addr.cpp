/*
 * Turns address texts into numeric groups and back, so that different spellings of an address come
 * out as one text. IPv4 is held as four bytes and IPv6 as eight 16-bit groups. The entry points
 * try the forms with a port first, then the bare forms, and format whatever parsed. The parsers
 * answer absent on malformed input, and parse_ip_and_port_as_str turns that into its single error
 * text.
 */
#include "util/net_addr.h"

#include <vector>

#include "util/str.h"

namespace zanthagent::util::net {

namespace {

constexpr std::string_view kParseError = "unable to parse as IP Address or Socket Address";

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One to five digits up to 65535.
std::optional<std::uint16_t> parse_port(std::string_view s) {
    // Five digits at most keep v at 99999 or less, so the sum cannot overflow before the range
    // test below.
    if (s.empty() || s.size() > 5) return std::nullopt;
    std::uint32_t v = 0;
    for (char c : s) {
        if (!str::is_ascii_digit(c)) return std::nullopt;
        v = v * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (v > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(v);
}

// Colon-separated groups of one to four hex digits; the last may be a dotted IPv4 tail when
// `allow_v4_tail`.
bool parse_groups(std::string_view s, bool allow_v4_tail, std::vector<std::uint16_t>& out) {
    // Nothing stands on a side of "::" that is empty, as in "::1". For a text without "::", the
    // caller's test for eight groups rejects the empty case.
    if (s.empty()) return true;
    for (;;) {
        auto colon = s.find(':');
        std::string_view group = s.substr(0, colon);
        const bool last = colon == std::string_view::npos;
        if (last && allow_v4_tail && group.find('.') != std::string_view::npos) {
            auto v4 = parse_ipv4(group);
            if (!v4) return false;
            out.push_back(static_cast<std::uint16_t>((*v4)[0] << 8 | (*v4)[1]));
            out.push_back(static_cast<std::uint16_t>((*v4)[2] << 8 | (*v4)[3]));
            return true;
        }
        // An empty group means a stray colon: "1:" leaves an empty last group and fails here. The
        // limit of four digits also makes v fit 16 bits.
        if (group.empty() || group.size() > 4) return false;
        std::uint16_t v = 0;
        for (char c : group) {
            int h = hex_value(c);
            if (h < 0) return false;
            v = static_cast<std::uint16_t>(v << 4 | h);
        }
        out.push_back(v);
        if (last) return true;
        s.remove_prefix(colon + 1);
    }
}

}  // namespace

std::optional<std::array<std::uint8_t, 4>> parse_ipv4(std::string_view text) {
    std::array<std::uint8_t, 4> out{};
    for (std::size_t i = 0; i < 4; ++i) {
        auto dot = text.find('.');
        // The first three parts need a dot after them and the fourth must have none: "1.2.3" fails
        // at i = 2, "1.2.3.4.5" at i = 3.
        if ((i < 3) == (dot == std::string_view::npos)) return std::nullopt;
        std::string_view part = text.substr(0, dot);
        if (part.empty() || part.size() > 3) return std::nullopt;
        unsigned v = 0;
        for (char c : part) {
            if (!str::is_ascii_digit(c)) return std::nullopt;
            v = v * 10 + static_cast<unsigned>(c - '0');
        }
        if (v > 255) return std::nullopt;
        out[i] = static_cast<std::uint8_t>(v);
        if (i < 3) text.remove_prefix(dot + 1);
    }
    return out;
}

std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view text) {
    std::vector<std::uint16_t> head, tail;
    auto gap = text.find("::");
    if (gap == std::string_view::npos) {
        if (!parse_groups(text, true, head) || head.size() != 8) return std::nullopt;
    } else {
        std::string_view after = text.substr(gap + 2);
        if (after.find("::") != std::string_view::npos) return std::nullopt;
        // The part before "::" may not hold a dotted tail, because that form is allowed only at
        // the end of the whole address.
        if (!parse_groups(text.substr(0, gap), false, head) || !parse_groups(after, true, tail)) return std::nullopt;
        // "::" stands for at least one group.
        if (head.size() + tail.size() > 7) return std::nullopt;
    }
    std::array<std::uint16_t, 8> out{};
    for (std::size_t i = 0; i < head.size(); ++i) out[i] = head[i];
    // The tail is aligned to the end and the groups between stay zero: in "1::2:3" the head fills
    // group 0 and the tail groups 6 and 7.
    for (std::size_t i = 0; i < tail.size(); ++i) out[8 - tail.size() + i] = tail[i];
    return out;
}

std::string format_ipv4(const std::array<std::uint8_t, 4>& a) {
    std::string out;
    for (std::size_t i = 0; i < 4; ++i) {
        if (i) out += '.';
        out += std::to_string(a[i]);
    }
    return out;
}

std::string format_ipv6(const std::array<std::uint16_t, 8>& g) {
    auto dotted_tail = [&] {
        return format_ipv4({static_cast<std::uint8_t>(g[6] >> 8), static_cast<std::uint8_t>(g[6] & 0xff),
                            static_cast<std::uint8_t>(g[7] >> 8), static_cast<std::uint8_t>(g[7] & 0xff)});
    };
    bool first_five_zero = g[0] == 0 && g[1] == 0 && g[2] == 0 && g[3] == 0 && g[4] == 0;
    if (first_five_zero && g[5] == 0) {
        if (g[6] == 0 && g[7] == 0) return "::";
        if (g[6] == 0 && g[7] == 1) return "::1";
        return "::" + dotted_tail();
    }
    if (first_five_zero && g[5] == 0xffff) return "::ffff:" + dotted_tail();
    return format_ipv6_groups(g);
}

std::string format_ipv6_groups(const std::array<std::uint16_t, 8>& g) {
    // The first longest run of two or more zero groups.
    std::size_t best_start = 8, best_len = 0;
    for (std::size_t i = 0; i < 8;) {
        if (g[i] != 0) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < 8 && g[j] == 0) ++j;
        // Strictly greater, so the earlier of two equally long runs is kept.
        if (j - i > best_len) {
            best_start = i;
            best_len = j - i;
        }
        i = j;
    }
    // A single zero group is written as "0". A start of 8 is never reached by the loop below,
    // which switches the shortening off.
    if (best_len < 2) best_start = 8;

    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < 8; ++i) {
        if (i == best_start) {
            out += "::";
            i += best_len - 1;
            continue;
        }
        // "::" already brings the colon for the group after the run. For 1:0:0:2:0:0:0:3 the run
        // starts at 4 with length 3, so group 7 follows without a separator and the result is
        // "1:0:0:2::3".
        if (i > 0 && i != best_start + best_len) out += ':';
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            int nibble = (g[i] >> shift) & 0xf;
            // Leading zero nibbles are skipped, but the last one is written even when the group is
            // 0.
            if (nibble != 0 || started || shift == 0) {
                out += kHex[nibble];
                started = true;
            }
        }
    }
    return out;
}

// A failed form with a port is no error yet, as the text may still be a bare address: "::1" enters
// the branch for the last colon, fails there as IPv4 and is then parsed as IPv6. A bracketed text
// without a valid port ends in the error, since neither bare parser accepts brackets.
Result<IpAndPort, std::string> parse_ip_and_port_as_str(std::string_view text) {
    if (!text.empty() && text.front() == '[') {
        auto close = text.find(']');
        if (close != std::string_view::npos && text.substr(close + 1).starts_with(":")) {
            auto v6 = parse_ipv6(text.substr(1, close - 1));
            auto port = parse_port(text.substr(close + 2));
            if (v6 && port) return IpAndPort{format_ipv6(*v6), port};
        }
    } else if (auto colon = text.rfind(':'); colon != std::string_view::npos) {
        auto v4 = parse_ipv4(text.substr(0, colon));
        auto port = parse_port(text.substr(colon + 1));
        if (v4 && port) return IpAndPort{format_ipv4(*v4), port};
    }
    if (auto v4 = parse_ipv4(text)) return IpAndPort{format_ipv4(*v4), std::nullopt};
    if (auto v6 = parse_ipv6(text)) return IpAndPort{format_ipv6(*v6), std::nullopt};
    return Err{std::string(kParseError)};
}

std::optional<std::string> parse_reverse_proxy_header(std::optional<std::string_view> value) {
    if (!value) return std::nullopt;
    // Without a comma, find answers npos and substr takes the whole value.
    std::string_view first = value->substr(0, value->find(','));
    auto parsed = parse_ip_and_port_as_str(str::trim_unicode_whitespace(first));
    if (!parsed) return std::nullopt;
    return std::move(parsed->ip);
}

}  // namespace zanthagent::util::net
