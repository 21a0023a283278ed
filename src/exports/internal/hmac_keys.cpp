// generate_config_file_hmac_keys: new HMAC keys for the applications of the configuration file that
// have none. Progress goes to standard output, line by line.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include "config/builder/agent_config_builder.h"
#include "events/sanitizer.h"
#include "exports/internal/bodies.h"
#include "exports/internal/builder_from_request.h"
#include "util/os_error.h"

namespace zanthagent::exports::internal {

namespace {

using config::error::AgentConfigError;

void print_line(std::string line) {
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

AgentConfigError os_error(int err) { return AgentConfigError{util::os_error_text(err), true, {}}; }

bool write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Replaces the content of an existing file without ever leaving it truncated or half written: the
// text goes to a temporary file in the same directory, which is flushed to disk, given the
// original's mode (and owner, where allowed) and renamed over it. A link is followed, so the file it
// names is the one replaced.
//
// The rename needs only a writable directory, so the file is first opened for writing (neither
// created nor truncated): a caller that may not write the file itself gets that refusal, and the
// file stays as it was.
std::optional<AgentConfigError> replace_file(const std::filesystem::path& path, std::string_view text) {
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return os_error(errno);
    struct stat original {};
    const int stat_error = ::fstat(fd, &original) != 0 ? errno : 0;
    ::close(fd);
    if (stat_error != 0) return os_error(stat_error);
    std::error_code ec;
    std::filesystem::path target = std::filesystem::is_symlink(path, ec) ? std::filesystem::canonical(path, ec) : path;
    if (ec) return AgentConfigError{ec.message(), true, {}};

    std::string temp = target.native() + ".tmp.XXXXXX";
    fd = ::mkstemp(temp.data());
    if (fd < 0) return os_error(errno);
    int err = 0;
    if (!write_all(fd, text)) err = errno != 0 ? errno : EIO;
    if (err == 0 && ::fchmod(fd, original.st_mode & 07777) != 0) err = errno;
    if (err == 0) (void)!::fchown(fd, original.st_uid, original.st_gid);
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && ::rename(temp.c_str(), target.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(temp.c_str());
        return os_error(err);
    }
    return std::nullopt;
}

std::optional<AgentConfigError> generate_keys(const CreateAgentReq& request) {
    config::builder::AgentConfigBuilder builder = builder_from_request(request);

    const auto path = builder.get_config_file_path();
    if (!path) return builder.error("Failed to get a config file path");
    if (auto failed = builder.load_config_file(*path)) return failed;
    if (!builder.config_file) return builder.error("Failed to load the config file");

    for (auto& app : builder.config_file->applications) {
        const std::string name = app.app_id.value_or("<unknown>");
        if (app.hmac_key) {
            print_line("App " + name + " already has an HMAC key, skipping");
            continue;
        }
        print_line("Generating key for app " + name);
        auto key = events::sanitizer::generate_hmac_key();
        if (!key) return builder.error(std::move(key).error());
        app.hmac_key = std::move(key).value();
    }
    if (auto failed = replace_file(*path, config::model::api::v1::serialize(*builder.config_file))) return failed;
    print_line("Config file " + config::builder::path_text(*path) + " was updated");
    return std::nullopt;
}

}  // namespace

MaybeErrorRsp generate_config_file_hmac_keys(Input request) {
    if (request.is_null()) return {"create agent request was null"};
    auto req = json::from_slice<CreateAgentReq>(request.text());
    if (!req) return {"Failed to deserialize the create agent request: " + req.error().to_string()};
    if (auto failed = generate_keys(*req)) {
        // Reported on standard output like the progress, and in the answer so that a caller that
        // reads only the answer learns that the file was not updated.
        std::string text = "Failed to generate an HMAC key: " + failed->to_string();
        print_line(text);
        return {std::move(text)};
    }
    return {};
}

}  // namespace zanthagent::exports::internal
