// The JavaScript agent feature: the script tag that loads the browser-side agent, handed to the
// host for pages that the "jsagentinjection" policy does not exclude.
//
// The tag is built once per policy and kept; a request only runs the exclusion test. Every value
// put into the tag is escaped for a double-quoted HTML attribute, so no configured URL, application
// id or policy key can end the attribute or the element.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "policies/jsagent.h"

namespace zanthagent::features::jsagent {

// The element `<script src=".." zanthappid=".." zanthapikey=".." zanthbaseurl=".."></script>`;
// none without an API key.
std::optional<std::string> create_js_agent_tag(const std::optional<std::string>& api_key,
                                               std::string_view js_agent_api_url, std::string_view js_agent_url,
                                               std::string_view app_id);

// Whether the policy lets the tag into the response of this request: it is enabled and none of
// its exclusions covers the method and path.
bool is_enabled(const policies::jsagent::JsAgentPolicy& policy, std::string_view method, std::string_view path);

class JSAgent {
public:
    // The state before any policy: no tag.
    static JSAgent new_(std::string js_agent_url, std::string js_agent_api_url, std::string app_id);

    // The same endpoints and application with `policy`; the tag is prepared when the policy is
    // enabled and carries an API key.
    JSAgent update_policy(std::optional<policies::jsagent::JsAgentPolicy> policy) const;

    // The tag for the response of this request, if any.
    std::optional<std::string> script_tag_for(std::string_view method, std::string_view path) const;

    const std::optional<policies::jsagent::JsAgentPolicy>& policy() const { return policy_; }
    const std::optional<std::string>& script_tag() const { return script_tag_; }

private:
    std::optional<policies::jsagent::JsAgentPolicy> policy_;
    std::string js_agent_url_;
    std::string js_agent_api_url_;
    std::string app_id_;
    std::optional<std::string> script_tag_;
};

}  // namespace zanthagent::features::jsagent
