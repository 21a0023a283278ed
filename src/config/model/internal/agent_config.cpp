/*
 * Turns a resolved configuration document into an `AgentConfig`, or into a one-line error at the
 * first check that fails. The document is taken by value and emptied as the build proceeds:
 * strings and sets are moved out, so a member already moved must not be read again further down.
 * Log settings and the application list are checked before anything is moved, while the preload
 * policy check comes late. The finished configuration gets a fresh random UUID and is then written
 * to the debug log through the redacting `log_text`.
 */
#include "config/model/internal/agent_config.h"

#include <random>
#include <utility>

#include "config/model/internal/agent_config_json.h"
#include "config/model/internal/log_config_from_api.h"
#include "json/error.h"
#include "util/ecs.h"

namespace zanthagent::config::model::internal {

namespace {

constexpr std::string_view kTarget = "zanthagent::config::model::internal";

// Moves the strings across instead of copying them. Elements of a set are const through its
// iterators, so each node is extracted first, which gives a mutable value.
TextHashSet to_hash_set(api::v2::TextSet set) {
    TextHashSet out;
    out.reserve(set.size());
    for (auto it = set.begin(); it != set.end();) {
        // The post-increment steps `it` to the next element before the current one is extracted;
        // extraction invalidates iterators to the extracted element.
        auto node = set.extract(it++);
        out.insert(std::move(node.value()));
    }
    return out;
}

// "Host identifier set to " and the identifier quoted as a debug rendering shows it.
std::string host_identifier_message(std::string_view id) {
    std::string out = "Host identifier set to ";
    json::append_debug_quoted(out, id);
    return out;
}

}  // namespace

// Fills the 16 bytes from two 64-bit draws, then overwrites the version and variant bits. Each
// thread has its own engine, seeded on that thread's first call, so no lock is needed.
Uuid Uuid::new_v4() {
    thread_local std::mt19937_64 engine{[] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }()};
    Uuid out;
    for (std::size_t i = 0; i < out.bytes.size(); i += 8) {
        std::uint64_t word = engine();
        // Lowest byte first: bits 0-7 of the word go to byte i, bits 56-63 to byte i + 7.
        for (std::size_t j = 0; j < 8; ++j) out.bytes[i + j] = static_cast<std::uint8_t>(word >> (8 * j));
    }
    // The high half of byte 6 becomes 4, the version: 0xAB turns into 0x4B.
    out.bytes[6] = static_cast<std::uint8_t>((out.bytes[6] & 0x0F) | 0x40);
    // The top two bits of byte 8 become binary 10, so its first hex digit is 8, 9, a or b: 0xFF
    // turns into 0xBF.
    out.bytes[8] = static_cast<std::uint8_t>((out.bytes[8] & 0x3F) | 0x80);
    return out;
}

std::string Uuid::to_string() const {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Hyphens before bytes 4, 6, 8 and 10 give groups of 8-4-4-4-12 digits: 32 digits and 4
        // hyphens, the 36 reserved.
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(kHex[bytes[i] >> 4]);
        out.push_back(kHex[bytes[i] & 0x0F]);
    }
    return out;
}

Result<AgentConfig, std::string> AgentConfig::try_from_config_api(api::v2::ConfigApiV2 config, AgentType agent_type,
                                                                  std::string agent_version,
                                                                  const agent::logging::Logger& logger) {
    auto log_config = log_config_try_from(config);
    if (!log_config) return Err{std::move(log_config).error()};
    // `Applications` can't be empty, and both `front()` and `size() - 1` below depend on this
    // check.
    if (config.applications.empty()) return Err{std::string("No valid apps found")};

    AgentConfig out;
    out.agent_type = agent_type;
    out.agent_version = std::move(agent_version);
    out.log_config = std::move(log_config).value();
    out.applications.first =
        Application::from_config_app_api(std::move(config.applications.front()), agent_type, logger);
    out.applications.rest.reserve(config.applications.size() - 1);
    // Starts at 1 because element 0 was moved into `first`; document order is kept.
    for (std::size_t i = 1; i < config.applications.size(); ++i) {
        out.applications.rest.push_back(
            Application::from_config_app_api(std::move(config.applications[i]), agent_type, logger));
    }
    out.endpoint_config = EndpointConfig{std::move(config.api_url), std::move(config.input_url),
                                         std::move(config.js_agent_url), std::move(config.js_agent_api_url)};
    out.host_identifier =
        config.host_identifier ? std::move(*config.host_identifier) : util::ecs::get_host_or_container_id(logger);
    // Logged before the preload check, so this line can appear for a build that still returns an
    // error.
    logger->log(agent::logging::Level::Info, kTarget, host_identifier_message(out.host_identifier));
    out.proxy_config = ProxyConfig{std::move(config.proxy_host), std::move(config.proxy_password), config.proxy_port,
                                   std::move(config.proxy_username)};
    out.send_mode = config.demo_mode ? SendMode::Demo : SendMode::Normal;
    out.dotnet_config.iis_url_rewrite = config.iis_url_rewrite;
    out.iis_config.inspect_multipart_posts = config.inspect_multipart_posts;
    out.jvm_config = JvmConfig{to_hash_set(std::move(config.disabled_class_instrumentation)),
                               config.enable_event_sources,
                               config.package_tracker_interval_ms,
                               config.servlet_filter_diag,
                               config.servlet_partial_pages,
                               config.tomcat_specific_redirects};
    out.node_config.max_event_batch_size = config.max_event_batch_size;
    out.python_config.enable_event_manager = config.enable_event_manager;
    out.ruby_config = RubyConfig{config.enable_policy_polling, config.enable_event_manager};

    // A file name needs a directory: "/etc/p" and "a.json" give "/etc/p/a.json". A directory
    // without a file name is accepted and leaves the path unset.
    if (config.preload_policy_filename) {
        if (!config.preload_policy_file_dir) {
            return Err{"Preload policy filename set to " + *config.preload_policy_filename +
                       " but no preload policy directory found"};
        }
        out.preload_policy_file_path =
            std::filesystem::path(*config.preload_policy_file_dir) / std::filesystem::path(*config.preload_policy_filename);
    }
    if (config.cache_dir) out.cache_dir = std::filesystem::path(*config.cache_dir);
    out.disabled_instrumentation = to_hash_set(std::move(config.disabled_instrumentation));
    out.enabled = config.enabled;
    out.instrument = config.instrument;
    out.max_routes = config.max_routes;
    out.push_enablements = config.push_enablements;
    out.send_events = config.send_events;
    out.update_policy = config.update_policy;
    out.policy_versions = policies::PolicyVersions::default_policy_versions();
    out.agent_uuid = Uuid::new_v4();
    // The level is tested first because `log_text` copies and serializes the whole configuration.
    if (logger->enabled(agent::logging::Level::Debug)) {
        logger->log(agent::logging::Level::Debug, kTarget, "Loaded agent config: \n\n" + log_text(out) + "\n");
    }
    return out;
}

}  // namespace zanthagent::config::model::internal
