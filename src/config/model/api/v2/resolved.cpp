/*
 * Turns merged JSON values into the typed configuration structs and writes two of them back. The
 * field tables in the header carry the rules for missing members; the functions here only choose
 * the type and pass errors on.
 */
#include "config/model/api/v2/resolved.h"

#include "json/read.h"

namespace zanthagent::config::model::api::v2 {

Result<ConfigApiV2, json::Error> read_config_api(const nlohmann::json& merged) {
    return json::from_value<ConfigApiV2>(merged);
}

Result<ConfigApplicationApiV2, json::Error> read_config_app_api(const nlohmann::json& merged) {
    return json::from_value<ConfigApplicationApiV2>(merged);
}

Result<LogConfigApiV2, json::Error> read_log_config_api(const nlohmann::json& merged) {
    return json::from_value<LogConfigApiV2>(merged);
}

nlohmann::json serialize(const ConfigApiV2& config) { return json::to_value(config); }

nlohmann::json serialize(const ConfigApplicationApiV2& app) { return json::to_value(app); }

}  // namespace zanthagent::config::model::api::v2
