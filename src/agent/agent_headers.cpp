// The agent's response-header, redirect and script-tag operations.
#include "agent/agent.h"

namespace zanthagent::agent {

exports::internal::HeadersRsp Agent::get_headers(exports::internal::HeadersReq) { return {}; }

exports::internal::HttpRedirectRsp Agent::check_http_redirect(exports::internal::HttpRedirectReq) { return {}; }

std::optional<std::string> Agent::js_agent_script_tag(std::string_view, std::string_view) const {
    return std::nullopt;
}

}  // namespace zanthagent::agent
