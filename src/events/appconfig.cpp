/*
 * Holds every setting as text: the bool, integer and level constructors convert their value and
 * delegate to the string one.
 */
#include "events/appconfig.h"

namespace zanthagent::events::appconfig {

AppConfigSettingEvent::AppConfigSettingEvent(std::string_view name_, std::string value_)
    : name(name_), value(std::move(value_)) {}

AppConfigSettingEvent::AppConfigSettingEvent(std::string_view name_, bool value_)
    : AppConfigSettingEvent(name_, std::string(value_ ? "true" : "false")) {}

// A plain int converts equally well to bool and to std::uint64_t, so such a call is ambiguous and
// does not compile; callers must pass std::uint64_t itself.
AppConfigSettingEvent::AppConfigSettingEvent(std::string_view name_, std::uint64_t value_)
    : AppConfigSettingEvent(name_, std::to_string(value_)) {}

AppConfigSettingEvent::AppConfigSettingEvent(std::string_view name_, agent::logging::Level value_)
    : AppConfigSettingEvent(name_, std::string(agent::logging::level_name(value_))) {}

Result<std::string, std::string> AppConfigSettingEvent::to_json() const { return record_to_json(*this); }

Result<nlohmann::json, std::string> AppConfigSettingEvent::to_value() const { return record_to_value(*this); }

}  // namespace zanthagent::events::appconfig
