// The redirect event ("redirect"): a response that redirects, reported by the redirect check.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "events/event.h"
#include "json/record.h"

namespace zanthagent::events::redirect {

class HTTPRedirectEvent final : public Event {
public:
    static constexpr std::string_view kEventType = "redirect";

    std::string_view event_type = kEventType;
    std::optional<std::string> to;           // the redirect target
    std::optional<std::string> from;         // full URI of the redirecting request
    std::optional<std::string> from_domain;  // local server name without port
    std::optional<std::string> remote_addr;
    std::optional<std::string> method;
    std::optional<std::string> rid;
    std::optional<std::string> sid;
    std::uint32_t status_code = 0;

    HTTPRedirectEvent() = default;
    // From the redirecting request's items, the location, the local domain and the status code
    // (0 when none is given).
    HTTPRedirectEvent(std::string method, std::optional<std::string> remote_addr, std::optional<std::string> full_uri,
                      std::optional<std::string> route_id, std::optional<std::string> session_id,
                      std::optional<std::string> location, std::optional<std::string> local_domain,
                      std::optional<std::uint32_t> status_code);
    // The same from a request document with the members method, remote_addr, full_uri, route_id and
    // session_id.
    template <class Request>
        requires requires(const Request& r) {
            r.method;
            r.remote_addr;
            r.full_uri;
            r.route_id;
            r.session_id;
        }
    HTTPRedirectEvent(const Request& request, std::optional<std::string> location,
                      std::optional<std::string> local_domain, std::optional<std::uint32_t> status_code)
        : HTTPRedirectEvent(request.method, request.remote_addr, request.full_uri, request.route_id,
                            request.session_id, std::move(location), std::move(local_domain), status_code) {}

    // "HTTPRedirectEvent { event_type: \"redirect\", to: Some(\"...\"), ... }", for the log.
    std::string debug_text() const;

    Result<std::string, std::string> to_json() const override;
    Result<nlohmann::json, std::string> to_value() const override;
    // Hashes `sid` and sanitises `from`; `to` and `from_domain` stay as they are.
    void sanitize(std::string_view hmac_key) override;
};

}  // namespace zanthagent::events::redirect

namespace zanthagent::json {

template <>
struct Record<events::redirect::HTTPRedirectEvent> {
    using T = events::redirect::HTTPRedirectEvent;
    static constexpr std::string_view name = "HTTPRedirectEvent";
    static constexpr auto fields = std::make_tuple(
        required<events::FixedText>("event_type", &T::event_type), optional("to", &T::to),
        optional("from", &T::from), optional("from_domain", &T::from_domain), optional("remote_addr", &T::remote_addr),
        optional("method", &T::method), optional("rid", &T::rid), optional("sid", &T::sid),
        required("status_code", &T::status_code));
};

}  // namespace zanthagent::json
