#include "policies/policy_cache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "json/error.h"
#include "json/indent.h"
#include "policies/replace_file.h"
#include "util/os_error.h"

namespace zanthagent::policies {

namespace {

using agent::logging::Level;

constexpr std::string_view kTarget = "zanthagent::policies";

bool enabled(const agent::logging::Logger& logger, Level level) { return logger && logger->enabled(level); }

void log(const agent::logging::Logger& logger, Level level, std::string_view message) {
    if (logger) logger->log(level, kTarget, message);
}

// Some("path") or None, as the debug messages show an optional path.
std::string optional_path_text(const std::optional<std::filesystem::path>& path) {
    if (!path) return "None";
    std::string out = "Some(";
    json::append_debug_quoted(out, path->native());
    out += ')';
    return out;
}

std::string quoted_path(const std::filesystem::path& path) {
    std::string out;
    json::append_debug_quoted(out, path.native());
    return out;
}

// The cache file's content: the set's document, indented, members in declaration order.
std::string cache_file_content(const PoliciesDataUntyped& set) { return json::indent(set.to_json_text()); }

}  // namespace

struct PolicyCache::Store {
    std::mutex mu;
    // The set left by the latest update of this cache.
    std::shared_ptr<const PoliciesDataUntyped> held;
    bool write_error_logged = false;
};

std::filesystem::path PolicyCache::generate_cache_file_path(const std::filesystem::path& cache_dir,
                                                            std::string_view app_id) {
    std::string name = "zanth.cache.";
    name += app_id;
    return cache_dir / name;
}

std::optional<PoliciesDataUntyped> PolicyCache::read_policies_cache_checked(const std::filesystem::path& path,
                                                                            const agent::logging::Logger& logger) {
    // Only these mean that nothing is at the path (links followed). Anything else (a link loop, a
    // path too long, a directory that may not be searched) leaves the open below to fail and be
    // reported as the read error it is.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
        if (enabled(logger, Level::Debug)) {
            log(logger, Level::Debug, "Policy cache file does not exist at " + path.native());
        }
        return std::nullopt;
    }
    if (enabled(logger, Level::Debug)) log(logger, Level::Debug, "Reading policy cache from: " + quoted_path(path));
    auto set = read_policy_cache_file(path.native());
    if (!set) {
        log(logger, Level::Error, "Error reading policy cache file " + set.error().to_string());
        return std::nullopt;
    }
    if (enabled(logger, Level::Trace)) {
        log(logger, Level::Trace, "Policy loaded from disk: Ok(\n    " + set->debug_string_pretty(1) + ",\n)");
    }
    return std::move(set).value();
}

std::optional<PolicyCache> PolicyCache::new_(const std::optional<std::filesystem::path>& cache_dir,
                                             std::optional<std::filesystem::path> preload_file,
                                             std::string_view app_id, agent::logging::Logger logger) {
    if (!cache_dir && !preload_file) return std::nullopt;
    PolicyCache cache;
    if (cache_dir) cache.cache_file_path_ = generate_cache_file_path(*cache_dir, app_id);
    const std::filesystem::path& source = preload_file ? *preload_file : *cache.cache_file_path_;
    if (auto set = read_policies_cache_checked(source, logger)) {
        cache.held_ = std::make_shared<const PoliciesDataUntyped>(std::move(*set));
    }
    if (enabled(logger, Level::Debug)) {
        log(logger, Level::Debug, "Zanth cache file path is " + optional_path_text(cache.cache_file_path_));
    }
    cache.logger_ = std::move(logger);
    cache.store_ = std::make_shared<Store>();
    cache.store_->held = cache.held_;
    return cache;
}

PolicyCache PolicyCache::update(PoliciesDataUntyped received) const {
    std::lock_guard lock(store_->mu);
    // Merge into what the latest update left, which may be newer than this value's own set.
    std::shared_ptr<const PoliciesDataUntyped> held = store_->held;
    bool write = true;
    PoliciesDataUntyped merged;
    if (!held) {
        merged = std::move(received);
    } else {
        write = held->last_id != received.last_id;
        merged = PoliciesDataUntyped::add(held->clone(), std::move(received));
        if (!write && enabled(logger_, Level::Debug)) log(logger_, Level::Debug, "Skipping writing to cache");
    }

    const bool writable = cache_file_path_ && !cache_file_path_->filename().empty();
    if (write && writable) {
        const std::filesystem::path& file = *cache_file_path_;
        // Left by a rewrite that died in an earlier process with this id.
        std::error_code ec = remove_temp_file(process_temp_file_path(file));
        if (!ec) {
            ec = replace_file(file, cache_file_content(merged), [&] {
                if (enabled(logger_, Level::Debug)) {
                    log(logger_, Level::Debug, "Writing policy cache to: " + optional_path_text(cache_file_path_));
                }
            });
        }
        if (ec) {
            if (!store_->write_error_logged) {
                log(logger_, Level::Error, "Error writing policy cache: " + util::os_error_text(ec.value()));
            }
            store_->write_error_logged = true;
        } else {
            // Logged once per run of failures: a later failure after this success is news again.
            store_->write_error_logged = false;
        }
    }

    store_->held = std::make_shared<const PoliciesDataUntyped>(std::move(merged));
    PolicyCache next;
    next.held_ = store_->held;
    next.cache_file_path_ = cache_file_path_;
    next.logger_ = logger_;
    next.write_error_logged_ = store_->write_error_logged;
    next.store_ = store_;
    return next;
}

std::error_code PolicyCache::cleanup_temp_file(const std::filesystem::path& path) { return remove_temp_file(path); }

std::filesystem::path PolicyCache::temp_file_path(const std::filesystem::path& cache_file) {
    return temp_file_path_for(cache_file);
}

std::filesystem::path PolicyCache::process_temp_file_path(const std::filesystem::path& cache_file) {
    std::string name = ".";
    name += cache_file.filename().native();
    name += '-';
    name += std::to_string(::getpid());
    name += ".tmp";
    return cache_file.parent_path() / name;
}

}  // namespace zanthagent::policies
