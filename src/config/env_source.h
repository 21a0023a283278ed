// Where environment variables come from: the process environment, or a fixed list (tests).
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace zanthagent::config::environment {

// (name, value) pairs in the order in which the environment lists them.
using EnvVars = std::vector<std::pair<std::string, std::string>>;
using EnvSource = std::function<EnvVars()>;

// The process environment as it is now. A variable whose name or value is not UTF-8 text is left
// out: the configuration documents hold text only.
EnvVars process_env_vars();
EnvSource process_env();
// Always the given variables.
EnvSource fixed_env(EnvVars vars);

}  // namespace zanthagent::config::environment
