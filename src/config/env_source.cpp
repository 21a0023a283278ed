/*
 * Produces lists of text variables from the process environment or from fixed values, each behind
 * a callable that gives a fresh list per call.
 */
#include "config/env_source.h"

#include <cstring>
#include <string_view>

#include "util/str.h"

extern char** environ;

namespace zanthagent::config::environment {

EnvVars process_env_vars() {
    EnvVars out;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        std::string_view entry(*e);
        // Splits at the first '=', so A=b=c gives the name A and the value b=c.
        auto eq = entry.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view name = entry.substr(0, eq);
        std::string_view value = entry.substr(eq + 1);
        if (!util::str::is_valid_utf8(name) || !util::str::is_valid_utf8(value)) continue;
        out.emplace_back(std::string(name), std::string(value));
    }
    return out;
}

EnvSource process_env() {
    return [] { return process_env_vars(); };
}

EnvSource fixed_env(EnvVars vars) {
    return [vars = std::move(vars)] { return vars; };
}

}  // namespace zanthagent::config::environment
