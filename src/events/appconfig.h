// The configuration-setting event ("app_config_setting"): one setting of the agent, reported at
// start-up.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "agent/logging/logger_delegate.h"
#include "events/event.h"
#include "json/record.h"

namespace zanthagent::events::appconfig {

class AppConfigSettingEvent final : public Event {
public:
    static constexpr std::string_view kEventType = "app_config_setting";

    std::string_view event_type = kEventType;
    std::string_view package = "zanth";
    std::string_view section = "config";
    std::string name;
    std::string value;  // the setting's value as text
    std::optional<std::string> prefix;

    // The value as text: "true"/"false", decimal digits, the text itself, or the level's name in
    // capitals ("DEBUG").
    AppConfigSettingEvent(std::string_view name, bool value);
    AppConfigSettingEvent(std::string_view name, std::uint64_t value);
    AppConfigSettingEvent(std::string_view name, std::string value);
    AppConfigSettingEvent(std::string_view name, const char* value) : AppConfigSettingEvent(name, std::string(value)) {}
    AppConfigSettingEvent(std::string_view name, agent::logging::Level value);

    Result<std::string, std::string> to_json() const override;
    Result<nlohmann::json, std::string> to_value() const override;
    void sanitize(std::string_view) override {}
};

}  // namespace zanthagent::events::appconfig

namespace zanthagent::json {

template <>
struct Record<events::appconfig::AppConfigSettingEvent> {
    using T = events::appconfig::AppConfigSettingEvent;
    static constexpr std::string_view name = "AppConfigSettingEvent";
    static constexpr auto fields = std::make_tuple(
        required<events::FixedText>("event_type", &T::event_type),
        required<events::FixedText>("package", &T::package), required<events::FixedText>("section", &T::section),
        required("name", &T::name), required("value", &T::value), optional("prefix", &T::prefix));
};

}  // namespace zanthagent::json
