// Configuration documents read from text: the configuration file and the layers. Any input gives a
// document or one error; a read file written back reads to the same document, and a written
// layer reads back (as a held value) to the same layer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "config/model/api/v1/config_api_v1.h"
#include "config/model/api/v2/overrides.h"
#include "json/read.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zanthagent::config::model::api;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto file = v1::read_config_file(text)) {
        auto written = v1::serialize(*file);
        auto back = v1::read_config_file(written);
        if (!back || !(*back == *file) || v1::serialize(*back) != written) std::abort();
    }
    if (auto layer = v2::read_agent_overrides(text)) {
        auto value = v2::serialize(*layer);
        if (!value) std::abort();
        auto back = zanthagent::json::from_value<v2::ConfigApiV2Overrides>(*value);
        if (!back) std::abort();
        auto expected = *layer;
        expected.applications.reset();
        if (!(*back == expected)) std::abort();
    }
    (void)v2::read_app_overrides(text);
    return 0;
}
