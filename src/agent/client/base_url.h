// Service URLs: a configured URL reduced to its origin, and endpoints built on it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace zanthagent::agent::client {

// Scheme, host and port of a service, with the root path.
class BaseUrl {
public:
    BaseUrl(std::string scheme, std::string host, std::optional<std::uint16_t> port)
        : scheme_(std::move(scheme)), host_(std::move(host)), port_(port) {}

    const std::string& scheme() const { return scheme_; }
    // Lower case; an IPv6 address keeps its brackets.
    const std::string& host() const { return host_; }
    // Absent when the scheme's default port applies.
    std::optional<std::uint16_t> port() const { return port_; }

    // "https://host[:port]".
    std::string origin() const;
    // The URL itself: the origin and the root path, "https://host[:port]/".
    std::string as_str() const { return origin() + "/"; }

    // The URL of an absolute path reference ("/a/b?q=1") on this origin:
    // characters not allowed in a path or query are percent-encoded, dot
    // segments are resolved and a fragment is dropped.
    std::string join(std::string_view absolute_path) const;

    bool operator==(const BaseUrl&) const = default;

private:
    std::string scheme_;
    std::string host_;
    std::optional<std::uint16_t> port_;
};

// Parses a URL (http, https, ws, wss or ftp) and keeps only its origin: any
// path, query, fragment and user information is dropped, and so is a port
// equal to the scheme's default. The host is read as browsers read it: an
// international name in its ASCII form, an IPv6 literal checked and in its
// canonical form. Fails with "Failed to parse url: " followed by the parser's
// error ("relative URL without a base", "empty host", "invalid port number",
// "invalid IPv6 address", ...), also for a URL whose origin is opaque.
Result<BaseUrl, std::string> parse_base_url(std::string_view text);

// Builds the endpoints of one application on a service.
class EndpointBuilder {
public:
    virtual ~EndpointBuilder() = default;
    virtual const BaseUrl& base_url() const = 0;
    virtual const std::string& app_id() const = 0;

    // base + "/api/v1/app/" + app id + `path`.
    std::string build_endpoint(std::string_view path) const;
};

}  // namespace zanthagent::agent::client
