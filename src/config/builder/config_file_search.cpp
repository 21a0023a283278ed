// Finding and reading the configuration file.
#include <cerrno>

#include "config/builder/agent_config_builder.h"
#include "json/error.h"
#include "util/document_file.h"
#include "util/str.h"

namespace zanthagent::config::builder {

namespace {

using agent::logging::Level;
using model::api::v1::CONFIG_FILE_NAME;

// Wraps the appending helper so that its result can be used inside a string expression.
std::string debug_quoted(std::string_view text) {
    std::string out;
    json::append_debug_quoted(out, text);
    return out;
}

}  // namespace

// Used for messages and for text properties. The configuration file itself is opened by the
// original path, because replaced bytes would name a different file.
std::string path_text(const std::filesystem::path& path) { return util::str::to_utf8_lossy(path.native()); }

std::string nul_character_message(std::string_view property) {
    return "Property '" + std::string(property) + "' contains a NUL character";
}

AgentConfigBuilder::AgentConfigBuilder() : env_(environment::EnvSnapshot::capture()) {}

AgentConfigBuilder::AgentConfigBuilder(environment::EnvSnapshot env) : env_(std::move(env)) {}

AgentConfigError AgentConfigBuilder::error(std::string message) {
    // The flag is copied as it stands, so an error raised before the environment is read carries
    // the initial true.
    AgentConfigError e{std::move(message), enabled, std::move(warnings)};
    // A moved-from vector has unspecified content. Clearing it ensures that a later error carries
    // only warnings added after this one.
    warnings.clear();
    return e;
}

// Each rule sets two names: label for the log message, and config_file_property_ for the NUL error
// in load_config_file. This must therefore run before that call if the error is to name the right
// property.
std::optional<std::filesystem::path> AgentConfigBuilder::get_config_file_path() {
    std::optional<std::filesystem::path> path;
    std::string_view label;
    if (overrides && overrides->config_file_dir) {
        path = std::filesystem::path(*overrides->config_file_dir) / CONFIG_FILE_NAME;
        label = "overrides";
        config_file_property_ = "config_file_dir";
    } else if (auto config = env_.raw("ZANTH_AGENT_CONFIG")) {
        buffer(Level::Info, "Environment variable ZANTH_AGENT_CONFIG set to " +
                                debug_quoted(util::str::to_utf8_lossy(*config)));
        // The variable names the file itself, so CONFIG_FILE_NAME is not appended: /etc/z.json is
        // taken as it stands, whereas a ZANTH_AGENT_HOME of /opt/z leads to CONFIG_FILE_NAME
        // inside /opt/z. The lossy text above serves the message only.
        path = std::filesystem::path(std::string(*config));
        label = "env";
        config_file_property_ = "ZANTH_AGENT_CONFIG";
    } else if (auto home = env_.raw("ZANTH_AGENT_HOME")) {
        buffer(Level::Info, "Legacy environment variable ZANTH_AGENT_HOME set to " +
                                debug_quoted(util::str::to_utf8_lossy(*home)));
        path = std::filesystem::path(std::string(*home)) / CONFIG_FILE_NAME;
        label = "env";
        config_file_property_ = "ZANTH_AGENT_HOME";
    } else if (default_config_file_dir) {
        path = *default_config_file_dir / CONFIG_FILE_NAME;
        label = "agent-specific default";
        config_file_property_ = "default_config_file_dir";
    }
    if (!path) {
        warnings.emplace_back(kNoConfigPathWarning);
        return std::nullopt;
    }
    buffer(Level::Info, "Config file path set to " + path_text(*path) + " by " + std::string(label));
    return path;
}

std::optional<AgentConfigError> AgentConfigBuilder::load_config_file(const std::filesystem::path& path) {
    // The path as the caller gave it: cut at a NUL it would name another file.
    if (path.native().find('\0') != std::string::npos) return error(nul_character_message(config_file_property_));
    auto bytes = util::read_document_file(path);
    if (!bytes) {
        const util::DocumentFileError& failed = bytes.error();
        using Kind = util::DocumentFileError::Kind;
        // Only a file that does not exist is tolerated. Another open failure, such as EACCES, ends
        // the build, so an existing file that cannot be opened is not passed over.
        if (failed.kind == Kind::Open && failed.os_error == ENOENT) {
            warnings.push_back("Config file not found at path " + debug_quoted(path_text(path)));
            return std::nullopt;
        }
        const std::string_view step =
            failed.kind == Kind::Read ? "Failed to parse the config file: " : "Failed to open the config file: ";
        return error(std::string(step) + failed.describe(path));
    }
    auto file = model::api::v1::read_config_file(*bytes);
    if (!file) return error("Failed to parse the config file: " + file.error().to_string());
    // Assigned only after a successful parse, so a failure leaves the earlier value in place.
    config_file = std::move(file).value();
    return std::nullopt;
}

}  // namespace zanthagent::config::builder
