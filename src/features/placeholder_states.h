// Stand-in states for the features whose own modules are not part of the library yet. Each class
// has the name and the construction and update operations that the feature set calls (see
// features/update_features.cpp) and answers as a feature without policy does: nothing matched.
// A feature's own type replaces its stand-in through one line of features/feature_states.h; the
// stand-in is then deleted from here.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "agent/logging/logger_delegate.h"
#include "config/model/internal/agent_config.h"
#include "features/file_access/types.h"
#include "features/patterns/pattern_matcher.h"
#include "features/slot.h"
#include "policies/appfirewall.h"
#include "policies/clickjacking.h"
#include "policies/cmdi.h"
#include "policies/cspheaders.h"
#include "policies/file_access.h"
#include "policies/jsagent.h"
#include "policies/patches.h"
#include "policies/regex_policy.h"
#include "policies/secure_headers.h"
#include "util/path.h"

namespace zanthagent::features::placeholders {

using UtcTime = std::chrono::system_clock::time_point;

// The pattern table the remaining stand-ins hold.
using PatternMatcher = features::patterns::PatternMatcher;

// features::jsagent::JSAgent.
class JSAgent {
public:
    static JSAgent new_(std::string js_agent_url, std::optional<std::string> js_agent_api_url, std::string app_id) {
        JSAgent agent;
        agent.js_agent_url_ = std::move(js_agent_url);
        agent.js_agent_api_url_ = std::move(js_agent_api_url);
        agent.app_id_ = std::move(app_id);
        return agent;
    }
    JSAgent update_policy(const policies::jsagent::JsAgentPolicy& policy) const {
        JSAgent next = *this;
        next.enabled_ = policy.enabled;
        return next;
    }
    bool enabled() const { return enabled_; }

private:
    std::string js_agent_url_;
    std::optional<std::string> js_agent_api_url_;
    std::string app_id_;
    bool enabled_ = false;
};

}  // namespace zanthagent::features::placeholders
