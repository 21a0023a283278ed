/*
 * Builds the script element that loads the browser-side agent and decides for each request whether
 * to hand it out. JSAgent holds a policy together with the tag built from it; update_policy
 * returns a new object and script_tag_for only reads. The decision goes through is_enabled, which
 * lower-cases the path and tries the policy's exclusions in turn until one matches. Unicode
 * lower-casing is put off until an entry needs it.
 */
#include "features/jsagent/jsagent.h"

#include <utility>

#include "util/str.h"

namespace zanthagent::features::jsagent {

namespace {

// Escapes a value for a double-quoted HTML attribute.
void append_attribute_value(std::string& out, std::string_view value) {
    // A single pass over the bytes, so the ampersand that starts an escape is not escaped again.
    // UTF-8 sequences pass unchanged, since their bytes are all above 0x7f.
    for (const char c : value) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
}

// Full Unicode lower-casing, worked out once per request and only when an entry asks for it;
// ASCII text without capitals (the usual path or method) is used as it is.
class LoweredOnce {
public:
    explicit LoweredOnce(std::string_view text) : text_(text) {}
    // After get(), text_ may point into this object's own storage_, so a copy would hold a view of
    // another object's string.
    LoweredOnce(const LoweredOnce&) = delete;
    LoweredOnce& operator=(const LoweredOnce&) = delete;
    std::string_view get() {
        if (!done_) {
            done_ = true;
            bool plain = true;
            for (const char c : text_) plain = plain && static_cast<unsigned char>(c) < 0x80 && !(c >= 'A' && c <= 'Z');
            if (!plain) {
                storage_ = util::str::to_lower_unicode(text_);
                text_ = storage_;
            }
        }
        return text_;
    }

private:
    std::string_view text_;
    std::string storage_;
    bool done_ = false;
};

bool excludes(const policies::jsagent::ExcludePath& entry, LoweredOnce& method, std::string_view lowered_path,
              LoweredOnce& exact_path) {
    // The entry's text is compared as it stands with lower-cased input, so an entry method "GET"
    // never equals "get".
    if (entry.method && *entry.method != "*" && *entry.method != method.get()) return false;
    if (entry.exact && (*entry.exact == "*" || *entry.exact == exact_path.get())) return true;
    if (entry.starts_with && lowered_path.starts_with(*entry.starts_with)) return true;
    // An entry with a method but no path condition ends here with false and excludes nothing.
    return entry.regex && entry.regex->is_match(lowered_path);
}

}  // namespace

std::optional<std::string> create_js_agent_tag(const std::optional<std::string>& api_key,
                                               std::string_view js_agent_api_url, std::string_view js_agent_url,
                                               std::string_view app_id) {
    // Only a missing key gives no tag; an empty one still yields a tag with an empty zanthapikey.
    if (!api_key) return std::nullopt;
    std::string tag = "<script src=\"";
    append_attribute_value(tag, js_agent_url);
    tag += "\" zanthappid=\"";
    append_attribute_value(tag, app_id);
    tag += "\" zanthapikey=\"";
    append_attribute_value(tag, *api_key);
    tag += "\" zanthbaseurl=\"";
    append_attribute_value(tag, js_agent_api_url);
    tag += "\"></script>";
    return tag;
}

bool is_enabled(const policies::jsagent::JsAgentPolicy& policy, std::string_view method, std::string_view path) {
    if (!policy.enabled) return false;
    if (!policy.excludes || policy.excludes->empty()) return true;
    const std::string lowered_path = util::str::to_lower_ascii(path);
    LoweredOnce lowered_method(method);
    // Starts from the ASCII-lowered path, so "/Login" is already "/login" and needs no second
    // conversion; lowered_path must outlive this view.
    LoweredOnce exact_path(lowered_path);
    for (const auto& entry : *policy.excludes) {
        if (excludes(entry, lowered_method, lowered_path, exact_path)) return false;
    }
    return true;
}

JSAgent JSAgent::new_(std::string js_agent_url, std::string js_agent_api_url, std::string app_id) {
    JSAgent agent;
    agent.js_agent_url_ = std::move(js_agent_url);
    agent.js_agent_api_url_ = std::move(js_agent_api_url);
    agent.app_id_ = std::move(app_id);
    return agent;
}

JSAgent JSAgent::update_policy(std::optional<policies::jsagent::JsAgentPolicy> policy) const {
    JSAgent next;
    next.js_agent_url_ = js_agent_url_;
    next.js_agent_api_url_ = js_agent_api_url_;
    next.app_id_ = app_id_;
    // next starts without a tag, so one from the previous policy cannot survive a disabled or
    // keyless one.
    if (policy && policy->enabled) {
        next.script_tag_ = create_js_agent_tag(policy->api_key, js_agent_api_url_, js_agent_url_, app_id_);
    }
    next.policy_ = std::move(policy);
    return next;
}

std::optional<std::string> JSAgent::script_tag_for(std::string_view method, std::string_view path) const {
    if (!policy_ || !is_enabled(*policy_, method, path) || !script_tag_) return std::nullopt;
    return script_tag_;
}

}  // namespace zanthagent::features::jsagent
