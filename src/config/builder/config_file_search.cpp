// Finding and reading the configuration file.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "config/builder/agent_config_builder.h"
#include "json/error.h"
#include "util/os_error.h"
#include "util/str.h"

namespace zanthagent::config::builder {

namespace {

using agent::logging::Level;
using model::api::v1::CONFIG_FILE_NAME;

std::string debug_quoted(std::string_view text) {
    std::string out;
    json::append_debug_quoted(out, text);
    return out;
}

}  // namespace

std::string path_text(const std::filesystem::path& path) { return util::str::to_utf8_lossy(path.native()); }

AgentConfigBuilder::AgentConfigBuilder() : env_(environment::EnvSnapshot::capture()) {}

AgentConfigBuilder::AgentConfigBuilder(environment::EnvSnapshot env) : env_(std::move(env)) {}

AgentConfigError AgentConfigBuilder::error(std::string message) {
    AgentConfigError e{std::move(message), enabled, std::move(warnings)};
    warnings.clear();
    return e;
}

std::optional<std::filesystem::path> AgentConfigBuilder::get_config_file_path() {
    std::optional<std::filesystem::path> path;
    std::string_view label;
    if (overrides && overrides->config_file_dir) {
        path = std::filesystem::path(*overrides->config_file_dir) / CONFIG_FILE_NAME;
        label = "overrides";
    } else if (auto config = env_.raw("ZANTH_AGENT_CONFIG")) {
        buffer(Level::Info, "Environment variable ZANTH_AGENT_CONFIG set to " +
                                debug_quoted(util::str::to_utf8_lossy(*config)));
        path = std::filesystem::path(std::string(*config));
        label = "env";
    } else if (auto home = env_.raw("ZANTH_AGENT_HOME")) {
        buffer(Level::Info, "Legacy environment variable ZANTH_AGENT_HOME set to " +
                                debug_quoted(util::str::to_utf8_lossy(*home)));
        path = std::filesystem::path(std::string(*home)) / CONFIG_FILE_NAME;
        label = "env";
    } else if (default_config_file_dir) {
        path = *default_config_file_dir / CONFIG_FILE_NAME;
        label = "agent-specific default";
    }
    if (!path) {
        warnings.emplace_back(kNoConfigPathWarning);
        return std::nullopt;
    }
    buffer(Level::Info, "Config file path set to " + path_text(*path) + " by " + std::string(label));
    return path;
}

std::optional<AgentConfigError> AgentConfigBuilder::load_config_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT) {
            warnings.push_back("Config file not found at path " + debug_quoted(path_text(path)));
            return std::nullopt;
        }
        return error("Failed to open the config file: " + util::os_error_text(err));
    }
    std::string bytes;
    char buf[16384];
    int read_error = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) read_error = errno;
        if (n <= 0) break;
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (read_error != 0) return error("Failed to parse the config file: " + util::os_error_text(read_error));
    auto file = model::api::v1::read_config_file(bytes);
    if (!file) return error("Failed to parse the config file: " + file.error().to_string());
    config_file = std::move(file).value();
    return std::nullopt;
}

}  // namespace zanthagent::config::builder
