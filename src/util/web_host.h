// The host of a web address (http, https, ws, wss, ftp, file) read as browsers read it: percent-
// decoded, international names in their ASCII form, numeric and dotted IPv4 forms as dotted
// decimal, IPv6 literals checked and in their canonical form. The redirect check and the service
// URLs read hosts with it, so a host means the same machine to both.
#pragma once

#include <string>
#include <string_view>

#include "util/result.h"

namespace zanthagent::util::net {

enum class HostError { EmptyHost, IdnaError, InvalidIpv4Address, InvalidIpv6Address, InvalidDomainCharacter };

// "EmptyHost", "IdnaError", "InvalidIpv4Address", "InvalidIpv6Address", "InvalidDomainCharacter".
std::string_view host_error_name(HostError error);
// "empty host", "invalid international domain name", "invalid IPv4 address", "invalid IPv6
// address", "invalid domain character".
std::string_view host_error_text(HostError error);

// Characters no host of any address may hold: NUL, tab, line feed, carriage return, space and
// # / : < > ? @ [ \ ] ^ |.
bool is_forbidden_host_char(unsigned char c);

// The host part of an authority (without user information and port): lower-case ASCII, an IPv6
// literal as "[" + its canonical groups + "]".
Result<std::string, HostError> parse_web_host(std::string_view text);

}  // namespace zanthagent::util::net
