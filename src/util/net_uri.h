// Service URLs composed from a configured base URL, and the URI parser behind them. The parser
// takes the forms an HTTP client takes as a request target: an absolute URI (scheme "://"
// authority, then an optional path and query), a bare authority ("host:port"), or a path alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace zanthagent::util::net {

class Uri {
public:
    // "" when the URI has no scheme.
    const std::string& scheme() const { return scheme_; }
    // As written: user information, host and port; "" when there is none.
    const std::string& authority() const { return authority_; }
    // The host without user information and port; an IPv6 literal keeps its brackets.
    std::string_view host() const;
    // The port when the authority carries one that reads as a number from 0 to 65535.
    std::optional<std::uint16_t> port() const;
    // Path and query; a fragment is dropped.
    const std::string& path_and_query() const { return path_and_query_; }
    // The whole URI: scheme "://" authority, then path and query.
    std::string to_string() const;

    friend Result<Uri, std::string> parse_uri(std::string_view text);

private:
    std::string scheme_;
    std::string authority_;
    std::string path_and_query_;
};

// The parser's description of a fault: "empty string", "uri too long", "scheme too long",
// "invalid format", "invalid uri character", "invalid authority" or "invalid port".
Result<Uri, std::string> parse_uri(std::string_view text);

// Scheme, "//", host and port of the base, then "/agents/api/v1/apps/" + app id +
// "/policies/latest". The base's own path, query and user information are dropped; the
// application id is inserted as it is.
Result<Uri, std::string> create_policies_url(std::string_view base_url, std::string_view app_id);
// The same with "/api/v1/app/" + app id + "/server_agent".
Result<Uri, std::string> create_input_url(std::string_view base_url, std::string_view app_id);

}  // namespace zanthagent::util::net
