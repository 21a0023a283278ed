/*
 * Copies the process environment into owned strings and answers lookups by a linear walk in
 * environment order. The constructor also fills the text list, leaving out a variable when its
 * name or its value is not UTF-8, while raw and text still find it.
 */
#include "config/environment/snapshot.h"

#include "util/str.h"

extern char** environ;

namespace zanthagent::config::environment {

EnvSnapshot::EnvSnapshot(EnvVars raw) : raw_(std::move(raw)) {
    for (const auto& [name, value] : raw_) {
        if (util::str::is_valid_utf8(name) && util::str::is_valid_utf8(value)) text_.emplace_back(name, value);
    }
}

EnvSnapshot EnvSnapshot::capture() {
    EnvVars vars;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        std::string_view entry(*e);
        const auto eq = entry.find('=');
        if (eq == std::string_view::npos) continue;
        // Only the first '=' splits, so A=b=c gives the name A and the value b=c.
        vars.emplace_back(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
    }
    return EnvSnapshot(std::move(vars));
}

EnvSnapshot EnvSnapshot::of(EnvVars vars) { return EnvSnapshot(std::move(vars)); }

std::optional<std::string_view> EnvSnapshot::raw(std::string_view name) const {
    for (const auto& [n, v] : raw_) {
        if (n == name) return std::string_view(v);
    }
    return std::nullopt;
}

std::optional<std::string> EnvSnapshot::text(std::string_view name) const {
    auto v = raw(name);
    if (!v) return std::nullopt;
    return util::str::to_utf8_lossy(*v);
}

}  // namespace zanthagent::config::environment
