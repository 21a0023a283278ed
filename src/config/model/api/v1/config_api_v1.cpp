/*
 * Reads and writes the version 1 file through the generic JSON code, driven by the header's Record
 * tables.
 */
#include "config/model/api/v1/config_api_v1.h"

#include "json/read.h"

namespace zanthagent::config::model::api::v1 {

Result<ConfigApiV1, json::Error> read_config_file(std::string_view bytes) {
    return json::from_slice<ConfigApiV1>(bytes);
}

std::string serialize(const ConfigApiV1& file) { return json::to_string_indented(file); }

}  // namespace zanthagent::config::model::api::v1
