// The five configuration sources, by name. The numbers are the stored form, not the precedence
// (which is Defaults, File, LegacyEnvironment, Environment, Overrides, lowest first).
#pragma once

#include <cstdint>
#include <string_view>

namespace zanthagent::config::source {

enum class PropertySourceKind : std::uint8_t {
    Defaults = 0,
    Environment = 1,
    File = 2,
    LegacyEnvironment = 3,
    Overrides = 4,
};

constexpr std::string_view to_string(PropertySourceKind kind) {
    switch (kind) {
        case PropertySourceKind::Defaults: return "Defaults";
        case PropertySourceKind::Environment: return "Environment";
        case PropertySourceKind::File: return "File";
        case PropertySourceKind::LegacyEnvironment: return "LegacyEnvironment";
        case PropertySourceKind::Overrides: return "Overrides";
    }
    return "Defaults";
}

}  // namespace zanthagent::config::source
