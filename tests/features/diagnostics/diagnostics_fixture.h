// A private temporary directory and a configuration whose log and cache directories live in it.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "config/model/internal/agent_config.h"

namespace zanthagent::features::diagnostics {

namespace fs = std::filesystem;

// Each instance owns one fresh directory and removes the whole tree when it goes, so logs, caches
// and archives written below `path` need no cleanup of their own.
struct TempDir {
    fs::path path;
    TempDir() {
        // mkdtemp writes the unique name over the six X's in place, hence a string of our own with
        // a mutable buffer.
        std::string pattern = (fs::temp_directory_path() / "zanth_diag_test_XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempDir() {
        // With an error code, a failed removal cannot throw out of the destructor.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

inline void write_file(const fs::path& path, const std::string& text) {
    // Creates missing parents first, so a test can name a nested file directly; the stream closes
    // at the end of its statement, so the text is readable on return.
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The output of a shell command.
inline std::string command_output(const std::string& command) {
    std::string out;
    // If popen fails, the pointer is null: the loop is skipped, pclose is not called and the
    // result is empty. The command's exit status is dropped, so a failure shows only as missing
    // output.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::array<char, 4096> buf{};
    while (pipe && std::fgets(buf.data(), buf.size(), pipe.get())) out += buf.data();
    return out;
}

// 2021-03-05 14:07:09 UTC.
inline const auto kRequested = std::chrono::system_clock::time_point(std::chrono::seconds(1614953229));

inline config::model::internal::AgentConfig config_with_secrets() {
    // Every value set as a secret contains the word "secret", which the redaction test searches
    // the packaged configuration for. A further secret added here needs that word too, or the
    // search cannot notice it.
    config::model::internal::AgentConfig config;
    config.applications.first.app_id = "app-1";
    config.applications.first.api_key = "secret-api-key";
    config.applications.first.hmac_key = "secret-hmac-key";
    config.applications.first.password_hmac_key = "secret-password-key";
    config.proxy_config.proxy_password = "secret-proxy-password";
    return config;
}

}  // namespace zanthagent::features::diagnostics
