/*
 * Maps the items of a redirecting request onto the event's fields, then writes, logs or sanitises
 * them. Sanitising rewrites only the session identifier and the source URI.
 */
#include "events/redirect.h"

#include "events/debug_text.h"

namespace zanthagent::events::redirect {

// `method` is optional in the class but is set on this path, even to an empty text. A missing
// status code becomes 0 and is still written, as "status_code":0.
HTTPRedirectEvent::HTTPRedirectEvent(std::string method_, std::optional<std::string> remote_addr_,
                                     std::optional<std::string> full_uri, std::optional<std::string> route_id,
                                     std::optional<std::string> session_id, std::optional<std::string> location,
                                     std::optional<std::string> local_domain,
                                     std::optional<std::uint32_t> status_code_)
    : to(std::move(location)),
      from(std::move(full_uri)),
      from_domain(std::move(local_domain)),
      remote_addr(std::move(remote_addr_)),
      method(std::move(method_)),
      rid(std::move(route_id)),
      sid(std::move(session_id)),
      status_code(status_code_.value_or(0)) {}

// The qualified name is needed: a plain debug_text would find this member, which takes no
// argument.
std::string HTTPRedirectEvent::debug_text() const { return events::debug_text(*this); }

Result<std::string, std::string> HTTPRedirectEvent::to_json() const { return record_to_json(*this); }

Result<nlohmann::json, std::string> HTTPRedirectEvent::to_value() const { return record_to_value(*this); }

void HTTPRedirectEvent::sanitize(std::string_view hmac_key) {
    sanitizer::sanitize_session_id(sid, hmac_key);
    sanitizer::sanitize_uri_field(from);
}

}  // namespace zanthagent::events::redirect
