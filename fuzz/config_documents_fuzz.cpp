// Configuration documents: the configuration file and the layers read from text, and the
// environment documents read from the input's lines taken as NAME=value variables. Any input gives
// a document or one error; a read file written back reads to the same document, and a written
// layer reads back (as a held value) to the same layer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "config/model/api/v1/config_api_v1.h"
#include "config/model/api/v2/env_documents.h"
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
        auto back = zanthagent::json::from_value<v2::ConfigApiV2Overrides>(v2::serialize(*layer));
        if (!back) std::abort();
        auto expected = *layer;
        expected.applications.reset();
        if (!(*back == expected)) std::abort();
    }
    (void)v2::read_app_overrides(text);

    std::vector<v2::EnvVar> vars;
    for (std::string_view rest = text; !rest.empty();) {
        auto line = rest.substr(0, rest.find('\n'));
        rest.remove_prefix(line.size() < rest.size() ? line.size() + 1 : line.size());
        auto eq = line.find('=');
        if (eq != std::string_view::npos) vars.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
    if (auto env = v2::read_agent_env(v2::ENV_PREFIX, vars)) {
        (void)v2::write_agent_env_document(*env);
        (void)v2::ConfigApiV2Overrides::try_from_env(*env);
    }
    if (auto env = v2::read_app_env(v2::ENV_PREFIX, vars)) (void)v2::ConfigApplicationApiV2Overrides::try_from_env(*env);
    if (auto env = v2::read_agent_legacy_env(v2::LEGACY_ENV_PREFIX, vars)) {
        (void)v2::ConfigApiV2Overrides::try_from_legacy_env(*env);
    }
    if (auto env = v2::read_app_legacy_env(v2::LEGACY_ENV_PREFIX, vars)) {
        (void)v2::ConfigApplicationApiV2Overrides::try_from_legacy_env(*env);
    }
    return 0;
}
