// Where a redirect goes: the host that a browser would take from a Location header value, and the
// local server name that the host reports, split from its port.
//
// Browsers resolve a location against the page that redirects (an http or https page), and read it
// leniently: they drop leading and trailing control characters and spaces, remove tabs and line
// breaks anywhere, take a backslash for a slash, and read "//host", "/\host" or "\\host" as a
// reference to another host. The host is judged as the browser would go there, so none of these
// spellings passes for a link on the same site.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zanthagent::features::http_redirect {

// The location as a browser reads it: without leading and trailing bytes 0x00 to 0x20 and without
// any tab, line feed or carriage return.
std::string browser_normalized(std::string_view location);

// What a (normalised, lower-cased) location names.
struct LocationHost {
    enum class Kind {
        Relative,  // a path on the same site: no scheme and no network-path prefix
        Invalid,   // unreadable; `value` names the fault
        NoHost,    // an address without a host (mailto:, javascript:, file:///...)
        Host,      // `value` is the host, lower-cased; an IPv6 literal in brackets, in canonical form
    };
    Kind kind = Kind::Relative;
    std::string value;

    bool operator==(const LocationHost&) const = default;
};

LocationHost location_host(std::string_view location);

// The part of a "data:" location before its first ",", or "data:" when it has no comma.
std::string_view get_data_and_content_type(std::string_view location);

// The server name without its port: the text before the first ":", except that a bracketed IPv6
// literal ("[::1]:8080") keeps its brackets and a bare IPv6 address (two colons or more, no
// brackets) is kept whole. Nothing for nothing.
std::optional<std::string> strip_port(const std::optional<std::string>& server);

// The local server name as a location's host is compared with it: lower-cased, without its port,
// an IPv6 address bracketed and in canonical form.
std::string local_host(std::string_view local_server);

}  // namespace zanthagent::features::http_redirect
