// The built-in default layers: the lowest source of every configuration. They are parsed anew at
// every build; nothing can change them, higher layers only override their values.
#pragma once

#include <string_view>

#include "config/model/api/v2/overrides.h"

namespace zanthagent::config::model::api::v2 {

// Agent level: the 29 settings the resolved agent-level document requires.
extern const std::string_view AGENT_DEFAULTS_JSON;
// Application level: 8 of the 12 settings; the keys and the application id have no default.
extern const std::string_view APP_DEFAULTS_JSON;

Result<ConfigApiV2Overrides, json::Error> default_agent_overrides();
Result<ConfigApplicationApiV2Overrides, json::Error> default_app_overrides();

}  // namespace zanthagent::config::model::api::v2
