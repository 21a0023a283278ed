// Building one diagnostics package: a private working directory (mode 0700) receives copies of
// the log and cache directories (links are never followed) and the redacted configuration; the
// tree is written as a gzip-compressed tar file created exclusively with mode 0600, read back to
// check it, and the working directory is removed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "features/diagnostics/diagnostics.h"

namespace zanthagent::features::diagnostics {

namespace {

namespace fs = std::filesystem;
using agent::logging::Level;

// Names both the directory filled on disk and the root of every path in the archive, so unpacking
// yields a single directory.
constexpr std::string_view kTopDirectory = "zanth_diagnostics";
// How many names a build tries for its archive.
constexpr unsigned kArchiveNames = 100;

std::string errno_text(int err) { return std::system_category().message(err); }

// Closes a descriptor on every path.
struct Fd {
    // -1 means no descriptor is held. Whoever closes the descriptor by hand must put -1 back, or
    // the destructor closes the number a second time.
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// Loops because a write may take only part of the data: if 4 of 10 bytes go out, the next round
// starts at byte 4 with 6 left. On failure errno still tells the caller why.
bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Copies one regular file without following a link at its place; the copy is new (O_EXCL).
bool copy_file(const fs::path& from, const fs::path& to, std::string& error) {
    Fd in{::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
    // The comma expression stores the message and then returns false; the same form is used for
    // failures throughout.
    if (in.fd < 0) return error = from.string() + ": " + errno_text(errno), false;
    Fd out{::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
    if (out.fd < 0) return error = to.string() + ": " + errno_text(errno), false;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(in.fd, buf, sizeof buf);
        // Copying runs to the end of the file as found while reading, not to a size taken
        // beforehand, so a log that grows meanwhile is still copied.
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return error = from.string() + ": " + errno_text(errno), false;
        }
        if (!write_all(out.fd, buf, static_cast<std::size_t>(n))) {
            return error = to.string() + ": " + errno_text(errno), false;
        }
    }
}

// Copies the directory tree below `from` into `to` (created); links and special files inside the
// tree are skipped, never followed. Walked with the iterator's own stack, not a frame per level.
bool copy_tree(const fs::path& from, const fs::path& to, std::string& error) {
    // Fails if `to` already exists, so a copy never mixes with earlier content. A later failure
    // leaves what was copied so far in place.
    if (::mkdir(to.c_str(), 0700) != 0) return error = to.string() + ": " + errno_text(errno), false;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
        // Asks about the entry itself rather than a link's target, so a link is neither a
        // directory nor a regular file below and falls through both branches.
        const auto status = it->symlink_status(ec);
        if (ec) break;
        // Moves the entry's place under `from` to the same place under `to`: with "/a/logs" and
        // "/w/logs", "/a/logs/x/y.log" becomes "/w/logs/x/y.log". The iterator gives a directory
        // before its contents, so the parent already exists.
        const fs::path target = to / it->path().lexically_relative(from);
        if (fs::is_directory(status)) {
            if (::mkdir(target.c_str(), 0700) != 0) return error = target.string() + ": " + errno_text(errno), false;
        } else if (fs::is_regular_file(status)) {
            if (!copy_file(it->path(), target, error)) return false;
        }
    }
    // Catches a failed open of `from`, a failed step and a failed status query, each of which ends
    // the loop with `ec` set.
    if (ec) return error = from.string() + ": " + ec.message(), false;
    return true;
}

// Adds a directory entry named `name` to the archive.
bool add_directory(archive* a, const std::string& name, std::string& error) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, name.c_str());
    archive_entry_set_filetype(entry, AE_IFDIR);
    archive_entry_set_perm(entry, 0700);
    const bool ok = archive_write_header(a, entry) == ARCHIVE_OK;
    archive_entry_free(entry);
    if (!ok) return error = archive_error_string(a) ? archive_error_string(a) : "tar header", false;
    return true;
}

// Adds the regular file at `path` to the archive under `name`.
bool add_file(archive* a, const fs::path& path, const std::string& name, std::string& error) {
    Fd in{::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
    struct stat st {};
    if (in.fd < 0 || ::fstat(in.fd, &st) != 0) return error = path.string() + ": " + errno_text(errno), false;
    archive_entry* file = archive_entry_new();
    archive_entry_set_pathname(file, name.c_str());
    archive_entry_set_filetype(file, AE_IFREG);
    archive_entry_set_perm(file, 0600);
    // The tar header carries the size and precedes the data, so it must be known now; the loop
    // below then writes exactly that many bytes.
    archive_entry_set_size(file, st.st_size);
    archive_entry_set_mtime(file, st.st_mtime, 0);
    const bool header_ok = archive_write_header(a, file) == ARCHIVE_OK;
    archive_entry_free(file);
    if (!header_ok) return error = archive_error_string(a) ? archive_error_string(a) : "tar header", false;
    char buf[65536];
    la_int64_t left = st.st_size;
    while (left > 0) {
        // Never asks for more than the declared size: with 70000 bytes the reads ask for at most
        // 65536 and then for what is left.
        const ssize_t n = ::read(in.fd, buf, static_cast<std::size_t>(std::min<la_int64_t>(left, sizeof buf)));
        if (n <= 0) return error = path.string() + ": file shrank while archived", false;
        if (archive_write_data(a, buf, static_cast<std::size_t>(n)) < 0) {
            return error = archive_error_string(a) ? archive_error_string(a) : "tar data", false;
        }
        left -= n;
    }
    return true;
}

// Adds the tree below `dir` to the archive under `name`: each directory before what it holds.
bool add_tree(archive* a, const fs::path& dir, const std::string& name, std::string& error) {
    if (!add_directory(a, name, error)) return false;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const auto status = it->symlink_status(ec);
        if (ec) break;
        // Archive paths are built from `name`, not from the disk, so the random working directory
        // name does not appear in them.
        const std::string child = name + "/" + it->path().lexically_relative(dir).string();
        if (fs::is_directory(status)) {
            if (!add_directory(a, child, error)) return false;
        } else if (fs::is_regular_file(status)) {
            if (!add_file(a, it->path(), child, error)) return false;
        }
    }
    if (ec) return error = dir.string() + ": " + ec.message(), false;
    return true;
}

// Writes the whole tree through `fd`, which stays open: the caller closes it and checks the
// result.
bool write_archive(int fd, const fs::path& top, std::string& error) {
    archive* a = archive_write_new();
    archive_write_add_filter_gzip(a);
    // Restricted pax uses plain ustar headers and adds extended ones only for entries that need
    // them, such as very long paths.
    archive_write_set_format_pax_restricted(a);
    bool ok = archive_write_open_fd(a, fd) == ARCHIVE_OK && add_tree(a, top, std::string(kTopDirectory), error);
    if (!ok && error.empty()) error = archive_error_string(a) ? archive_error_string(a) : "archive";
    // Closing flushes the compressor and writes the archive's end, so it can fail after every
    // entry went in. An earlier error keeps its message. The text must be read before the handle
    // is freed.
    if (archive_write_close(a) != ARCHIVE_OK && ok) {
        ok = false;
        error = archive_error_string(a) ? archive_error_string(a) : "archive close";
    }
    archive_write_free(a);
    return ok;
}

// Reads the closed archive back to its end.
bool check_archive(const fs::path& path, std::string& error) {
    archive* a = archive_read_new();
    archive_read_support_filter_gzip(a);
    archive_read_support_format_tar(a);
    int r = archive_read_open_filename(a, path.c_str(), 65536);
    archive_entry* entry = nullptr;
    while (r == ARCHIVE_OK && (r = archive_read_next_header(a, &entry)) == ARCHIVE_OK) r = archive_read_data_skip(a);
    // Only reaching the end of the archive counts; even a warning stops the loop and fails the
    // check.
    const bool ok = r == ARCHIVE_EOF;
    if (!ok) error = archive_error_string(a) ? archive_error_string(a) : "unreadable archive";
    archive_read_free(a);
    return ok;
}

bool write_text_file(const fs::path& path, const std::string& text, std::string& error) {
    Fd out{::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
    if (out.fd < 0) return error = errno_text(errno), false;
    if (!write_all(out.fd, text.data(), text.size())) return error = errno_text(errno), false;
    return true;
}

}  // namespace

// Picks the system's temporary directory and leaves the rest to the other overload.
std::optional<fs::path> Diagnostics::build_package(UtcTime requested) const {
    std::error_code ec;
    auto temp = fs::temp_directory_path(ec);
    if (ec) {
        logger_->log(Level::Error, kTarget,
                     "Failed to create temp directory, aborting diagnostics package: " + ec.message());
        logger_->log(Level::Error, kTarget, "Failed to create a diagnostics package");
        return std::nullopt;
    }
    return build_package(requested, temp);
}

// Failing to copy a directory or to write the configuration only costs that item and a warning.
// Without a working directory or a complete, readable archive there is no package.
std::optional<fs::path> Diagnostics::build_package(UtcTime requested, const fs::path& temp_dir) const {
    // Only logs and gives the empty answer; once the working directory exists, callers must run
    // remove_work first.
    auto abort = [&](const std::string& message) -> std::optional<fs::path> {
        logger_->log(Level::Error, kTarget, message);
        logger_->log(Level::Error, kTarget, "Failed to create a diagnostics package");
        return std::nullopt;
    };
    // A new private directory for each build: nothing left by another process is reused.
    logger_->log(Level::Debug, kTarget, "Creating temp directory");
    std::string pattern = (temp_dir / "zanth_diagnostics_XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable buffer ending in a null byte.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr) {
        return abort("Failed to create temp directory, aborting diagnostics package: " + errno_text(errno));
    }
    const fs::path work(buf.data());
    const fs::path top = work / std::string(kTopDirectory);
    // Returns the error instead of logging it, since only the successful path reports it.
    auto remove_work = [&] {
        std::error_code rm;
        fs::remove_all(work, rm);
        return rm;
    };
    if (::mkdir(top.c_str(), 0700) != 0) {
        // Taken before the cleanup, whose own system calls may overwrite errno.
        const std::string error = errno_text(errno);
        remove_work();
        return abort("Failed to create temp directory, aborting diagnostics package: " + error);
    }

    // Puts a copy of `source` in its own subdirectory `name` of the tree. An unset source logs
    // `skip` and leaves no subdirectory.
    auto copy_item = [&](const std::optional<fs::path>& source, std::string_view name, std::string_view label,
                         std::string_view skip) {
        if (!source) {
            logger_->log(Level::Debug, kTarget, std::string(skip));
            return;
        }
        const fs::path sub = top / std::string(name);
        if (::mkdir(sub.c_str(), 0700) != 0) {
            logger_->log(Level::Warn, kTarget,
                         "Failed to create " + std::string(label) + " temp directory, skipping: " + errno_text(errno));
            return;
        }
        logger_->log(Level::Debug, kTarget, "Copying " + std::string(label) + " to temp directory");
        std::string error;
        // A path ending in a slash has an empty filename, so the last name comes from its parent:
        // "/var/log/zanth/" gives "zanth", just as "/var/log/zanth" does.
        fs::path last = source->filename().empty() ? source->parent_path().filename() : source->filename();
        if (!copy_tree(*source, sub / last, error)) {
            logger_->log(Level::Warn, kTarget,
                         "Failed to copy " + std::string(label) + " to temp directory, skipping: " + error);
        }
    };
    copy_item(log_dir_, "agent_logs", "agent logs", "No log dir configured, skipping logs");
    copy_item(cache_dir_, "cache", "cache", "No cache dir configured, skipping cache");

    logger_->log(Level::Debug, kTarget, "Writing agent config JSON to temp directory");
    std::string error;
    if (!write_text_file(top / "agent_config.json", config_json_, error)) {
        logger_->log(Level::Warn, kTarget, "Failed to create agent config file, skipping: " + error);
    }
    logger_->log(Level::Debug, kTarget,
                 "No agent type-specific config supplied, skipping agent type-specific config");

    // The name carries the request time to the second: a later request in the same second, or a
    // file already there under that name, takes the next free numbered name. The file is always
    // new, never one already there.
    logger_->log(Level::Debug, kTarget, "Creating archive file");
    fs::path archive_path;
    Fd out;
    // Number 0 is the plain name, followed by suffixes 1 to 99. Exclusive creation tests and
    // claims a name in one step, so two builds cannot take the same file.
    for (unsigned number = 0; number < kArchiveNames && out.fd < 0; ++number) {
        archive_path = temp_dir / archive_name(requested, agent_uuid_.to_string(), number);
        out.fd = ::open(archive_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // Only a taken name is worth another try; an error such as a full disk or missing
        // permission would most likely repeat.
        if (out.fd < 0 && errno != EEXIST) break;
    }
    if (out.fd < 0) {
        const std::string open_error = errno_text(errno);
        remove_work();
        return abort("Failed to create archive file, aborting diagnostics package: " + open_error);
    }
    logger_->log(Level::Debug, kTarget, "Compressing and adding files to archive");
    const bool written = write_archive(out.fd, top, error);
    // Closed by hand because a delayed write error may show only here. The exchange empties `out`
    // first, so its destructor does not close the number again.
    const bool closed = ::close(std::exchange(out.fd, -1)) == 0;
    if (written && !closed) error = errno_text(errno);
    // The order matters: the archive is read back only once it was written and closed without
    // error.
    if (!written || !closed || !check_archive(archive_path, error)) {
        std::error_code rm;
        // A broken archive is deleted, so a failed build does not leave its file under a valid
        // package name. Failure to delete it is ignored.
        fs::remove(archive_path, rm);
        remove_work();
        return abort("Failed to compress and add files to archive, aborting diagnostics package: " + error);
    }
    logger_->log(Level::Debug, kTarget, "Removing temp directory");
    // A leftover working directory is only worth a warning, as the archive lies beside it in
    // `temp_dir` and is already checked.
    if (auto rm = remove_work()) logger_->log(Level::Warn, kTarget, "Failed to remove temp directory: " + rm.message());
    logger_->log(Level::Info, kTarget, "Successfully created diagnostics package at " + archive_path.string());
    // The file now belongs to the caller; nothing here deletes it after success.
    return archive_path;
}

}  // namespace zanthagent::features::diagnostics
