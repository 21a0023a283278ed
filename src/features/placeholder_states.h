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
#include "policies/patches.h"
#include "policies/regex_policy.h"
#include "policies/secure_headers.h"
#include "util/path.h"

namespace zanthagent::features::placeholders {

using UtcTime = std::chrono::system_clock::time_point;

// The pattern table the remaining stand-ins hold.
using PatternMatcher = features::patterns::PatternMatcher;

// features::http_redirect::HTTPRedirect.
template <class EventSender>
class HTTPRedirect {
public:
    struct Settings {
        std::vector<std::string> whitelist;
        bool enabled = false;
        bool block = false;
        bool data_scheme_allowed = false;
    };
    static HTTPRedirect new_(Settings settings, EventSender event_sender, agent::logging::Logger logger) {
        return HTTPRedirect(std::move(settings), std::move(event_sender), std::move(logger));
    }
    const Settings& settings() const { return settings_; }
    const EventSender& event_sender() const { return event_sender_; }
    const agent::logging::Logger& logger() const { return logger_; }

private:
    HTTPRedirect(Settings settings, EventSender event_sender, agent::logging::Logger logger)
        : settings_(std::move(settings)), event_sender_(std::move(event_sender)), logger_(std::move(logger)) {}
    Settings settings_;
    EventSender event_sender_;
    agent::logging::Logger logger_;
};

}  // namespace zanthagent::features::placeholders
