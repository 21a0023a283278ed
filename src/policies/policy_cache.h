// The agent's held policy set and the cache file through which it survives a restart of the host
// application ("zanth.cache." + application id in the cache directory).
//
// A PolicyCache value never changes: `update` returns a successor. The cache and its successors
// share one store that serialises updates, so updates running at once on several threads (the
// host's and the background thread) each merge into the set left by the one before: no merge is
// lost, and each rewrite of the file holds every merge made so far.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "agent/logging/logger_delegate.h"
#include "policies/policies_data_untyped.h"

namespace zanthagent::policies {

class PolicyCache {
public:
    // Reads the preload file when one is given (the cache file is then not read, even when the
    // preload file is missing), else the cache file. Absent exactly when neither a cache directory
    // nor a preload file is given; then nothing is read or logged. The cache file path comes from
    // the cache directory alone; the preload file is never written.
    static std::optional<PolicyCache> new_(const std::optional<std::filesystem::path>& cache_dir,
                                           std::optional<std::filesystem::path> preload_file, std::string_view app_id,
                                           agent::logging::Logger logger);

    // The directory joined with "zanth.cache." + the application id (used verbatim).
    static std::filesystem::path generate_cache_file_path(const std::filesystem::path& cache_dir,
                                                          std::string_view app_id);

    // Reads a policy file; every failure is logged and yields no set.
    static std::optional<PoliciesDataUntyped> read_policies_cache_checked(const std::filesystem::path& path,
                                                                          const agent::logging::Logger& logger);

    // Merges the received set into the held set (held set as the older operand) and rewrites the
    // cache file when nothing was held or the received `last_id` differs from the held one. Write
    // failures are logged (once until a write succeeds again); the successor holds the merged set
    // either way.
    PolicyCache update(PoliciesDataUntyped received) const;

    // Removes a leftover temporary file; nothing there is success.
    static std::error_code cleanup_temp_file(const std::filesystem::path& path);
    // The temporary file through which the calling thread rewrites `cache_file`.
    static std::filesystem::path temp_file_path(const std::filesystem::path& cache_file);
    // "." + the cache file's name + "-" + process id + ".tmp": the process-wide temporary name that
    // agents writing one rewrite at a time use. A file left there by a process that died with this
    // id is removed before each rewrite.
    static std::filesystem::path process_temp_file_path(const std::filesystem::path& cache_file);

    // The held set; null until something was read or received.
    const PoliciesDataUntyped* held_policies() const { return held_.get(); }
    const std::optional<std::filesystem::path>& cache_file_path() const { return cache_file_path_; }
    const agent::logging::Logger& logger() const { return logger_; }
    // Whether a failed rewrite was logged and no rewrite has succeeded since.
    bool write_error_logged() const { return write_error_logged_; }

private:
    struct Store;

    PolicyCache() = default;

    std::shared_ptr<const PoliciesDataUntyped> held_;
    std::optional<std::filesystem::path> cache_file_path_;
    agent::logging::Logger logger_;
    bool write_error_logged_ = false;
    std::shared_ptr<Store> store_;
};

}  // namespace zanthagent::policies
