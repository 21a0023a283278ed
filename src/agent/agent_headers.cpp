// The agent's response-header, redirect and script-tag operations.
#include "agent/agent.h"
#include "events/sanitizer.h"
#include "features/headers/headers.h"
#include "util/str.h"

namespace zanthagent::agent {
namespace {

// Headers are only computed for pages: a content type whose first token is empty or one of the
// page types. The token runs to the next ";" or white space, Unicode white space included.
bool is_page_content_type(std::string_view content_type) {
    // Holds the lowered text for the whole function, because `token` is a view into it. Worked
    // through, " Text/HTML; charset=utf-8" is lowered, trimmed and cut at the ";" to "text/html",
    // which is a page. "; charset=utf-8" leaves an empty token and counts as a page too, while
    // "application/json" does not.
    const std::string lower = util::str::to_lower_unicode(content_type);
    std::string_view token = util::str::trim_unicode_whitespace(lower);
    token = token.substr(0, token.find(';'));
    token = token.substr(0, util::str::find_unicode_whitespace(token));
    return token.empty() || token == "html" || token == "text" || token == "text/html" ||
           token == "application/xhtml+xml";
}

// Adds one kind's headers and errors behind those already gathered, so the response keeps the
// order of the calls. The results are consumed.
void append_kind(features::headers::HeaderResults results, exports::internal::HeadersRsp& rsp,
                 std::vector<std::string>& errors) {
    auto [headers, kind_errors] = features::headers::destructure_results(std::move(results));
    for (auto& [name, value] : headers) rsp.headers.push_back({name, std::move(value)});
    for (auto& error : kind_errors) errors.push_back(std::move(error));
}

}  // namespace

exports::internal::HeadersRsp Agent::get_headers(exports::internal::HeadersReq req) {
    exports::internal::HeadersRsp rsp;
    // A request without a content type is treated as a page. For a type that is not a page the
    // response goes back empty, with `errors` left unset.
    if (req.content_type && !is_page_content_type(*req.content_type)) return rsp;
    std::optional<std::string> sid;
    // The header code gets the keyed hash, not the session id itself. Without a session id, `sid`
    // stays absent.
    if (req.session_id) sid = events::sanitizer::hmac_str(*req.session_id, config_.applications.first.hmac_key);
    // Fetched once, so that all three kinds below are read from the same state object.
    const auto state = features_->headers();
    std::vector<std::string> errors;
    if (const auto& csp = state->csp()) {
        append_kind(features::headers::partition_header_results(*csp, req.method, req.path, sid, req.route_id), rsp,
                    errors);
    }
    if (const auto& clickjacking = state->clickjacking()) {
        append_kind(features::headers::partition_header_results(*clickjacking, sid, req.route_id), rsp, errors);
    }
    if (const auto& secure = state->secure_headers()) {
        append_kind(features::headers::partition_header_results(*secure), rsp, errors);
    }
    // Set only when something failed, so a caller can take an absent list as "no errors".
    if (!errors.empty()) rsp.errors = std::move(errors);
    return rsp;
}

exports::internal::HttpRedirectRsp Agent::check_http_redirect(exports::internal::HttpRedirectReq req) {
    const auto state = features_->http_redirect();
    exports::internal::HttpRedirectRsp rsp;
    // Only a refusal is written; an allowed redirect returns the response as it was constructed.
    if (!state->allow_redirect(req.location_header, req.local_server, req, req.status_code)) rsp.block = true;
    return rsp;
}

std::optional<std::string> Agent::js_agent_script_tag(std::string_view method, std::string_view path) const {
    return features_->js_agent()->script_tag_for(method, path);
}

}  // namespace zanthagent::agent
