// The security-header, redirect and script-tag exports.
#include "exports/internal/bodies.h"

namespace zanthagent::exports::internal {

// HeadersRsp carries its errors as a list, so the lambda wraps the single message in a vector of
// one. Once the request is read, the agent's own response is returned unchanged.
HeadersRsp get_headers(AgentHandle handle, Input request) {
    auto failed = [](std::string error) {
        HeadersRsp rsp;
        rsp.errors = std::vector<std::string>{std::move(error)};
        return rsp;
    };
    EnteredAgent agent = enter_agent(handle);
    if (agent == nullptr) return failed(no_agent_error());
    auto req = read_document<HeadersReq>(request, {"headers_req_bytes", "HeadersReq"});
    if (!req) return failed(std::move(req).error());
    return agent->get_headers(std::move(req).value());
}

HttpRedirectRsp check_http_redirect(AgentHandle handle, Input request) {
    EnteredAgent agent = enter_agent(handle);
    // On failure the first member stays empty and only the error is set.
    if (agent == nullptr) return {std::nullopt, no_agent_error()};
    auto req = read_document<HttpRedirectReq>(request, {"http_redirect_req", "HttpRedirectReq"});
    if (!req) return {std::nullopt, std::move(req).error()};
    return agent->check_http_redirect(std::move(req).value());
}

JsAgentRsp get_js_agent_script_tag(AgentHandle handle, Input request) {
    EnteredAgent agent = enter_agent(handle);
    if (agent == nullptr) return {std::nullopt, no_agent_error()};
    auto req = read_document<JsAgentReq>(request, {"jsagent_req_bytes", "JsAgentReq"});
    if (!req) return {std::nullopt, std::move(req).error()};
    // The agent supplies just the tag and the response is built here. Whatever it returns goes out
    // without an error, so errors from this export concern only the agent handle or the request
    // document.
    return {agent->js_agent_script_tag(req->method, req->path), std::nullopt};
}

}  // namespace zanthagent::exports::internal
