// IP address texts: parsing with or without a port into the address's canonical text, and the
// client address of a reverse-proxy header.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace zanthagent::util::net {

struct IpAndPort {
    // The canonical text of the address, not the input.
    std::string ip;
    std::optional<std::uint16_t> port;

    bool operator==(const IpAndPort&) const = default;
};

// "a.b.c.d:port" or "[v6]:port", else a bare IPv4 (four parts of one to three digits, leading
// zeros allowed) or IPv6 address; nothing around it. Fails with "unable to parse as IP Address or
// Socket Address".
Result<IpAndPort, std::string> parse_ip_and_port_as_str(std::string_view text);

// The first entry of the header's list, trimmed, parsed as above; its port is dropped. No address
// when there is no value or the first entry does not parse (later entries are not tried).
std::optional<std::string> parse_reverse_proxy_header(std::optional<std::string_view> value);

std::optional<std::array<std::uint8_t, 4>> parse_ipv4(std::string_view text);
std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view text);
// Dotted decimal without leading zeros.
std::string format_ipv4(const std::array<std::uint8_t, 4>& a);
// Lower-case groups without leading zeros, the first longest run of two or more zero groups as
// "::"; "::" and "::1"; "::a.b.c.d" when the first six groups are zero; "::ffff:a.b.c.d" for an
// IPv4-mapped address.
std::string format_ipv6(const std::array<std::uint16_t, 8>& a);
// The same without the dotted forms: every address as hexadecimal groups ("::2", "::ffff:7f00:1"),
// as browsers show an IPv6 host.
std::string format_ipv6_groups(const std::array<std::uint16_t, 8>& a);

}  // namespace zanthagent::util::net
