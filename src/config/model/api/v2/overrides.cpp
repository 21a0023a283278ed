/*
 * Binds the generic JSON reader and writer to the two layer types; the Record specialisations in
 * the header decide which members are accepted and written, so a new setting needs no change here.
 */
#include "config/model/api/v2/overrides.h"

#include "json/read.h"

namespace zanthagent::config::model::api::v2 {

Result<ConfigApiV2Overrides, json::Error> read_agent_overrides(std::string_view text) {
    return json::from_slice<ConfigApiV2Overrides>(text);
}

Result<ConfigApplicationApiV2Overrides, json::Error> read_app_overrides(std::string_view text) {
    return json::from_slice<ConfigApplicationApiV2Overrides>(text);
}

nlohmann::json serialize(const ConfigApiV2Overrides& layer) { return json::to_value(layer); }

nlohmann::json serialize(const ConfigApplicationApiV2Overrides& layer) { return json::to_value(layer); }

}  // namespace zanthagent::config::model::api::v2
