/*
 * Replaces a file by writing a hidden temporary file beside it and renaming that over the target.
 * Failures travel as error codes taken from errno, and a step runs only if the one before it
 * succeeded, except the final cleanup.
 */
#include "policies/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace zanthagent::policies {

namespace {

// Call directly after the failed system call, since a later call may overwrite errno.
std::error_code last_error() { return {errno, std::generic_category()}; }

std::error_code write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        // A write may take fewer bytes than asked; the loop goes on with the rest.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

std::error_code write_new_file(const std::filesystem::path& path, std::string_view contents) {
    // O_EXCL: never reuse or follow whatever is at the path.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return last_error();
    std::error_code ec = write_all(fd, contents);
    // Flushed before the caller renames, so the target's name is not given to data still
    // unwritten.
    if (!ec && ::fsync(fd) != 0) ec = last_error();
    // Closes even after an earlier error, which is the one kept.
    if (::close(fd) != 0 && !ec) ec = last_error();
    return ec;
}

}  // namespace

// For "/a/b.json", process 12 and thread 34 this gives "/a/.b.json-12-34.tmp". Sharing the
// directory matters because rename cannot cross file systems.
std::filesystem::path temp_file_path_for(const std::filesystem::path& file) {
    std::string name = ".";
    name += file.filename().native();
    name += '-';
    name += std::to_string(::getpid());
    name += '-';
    name += std::to_string(::gettid());
    name += ".tmp";
    return file.parent_path() / name;
}

std::error_code remove_temp_file(const std::filesystem::path& path) {
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return {};
    return last_error();
}

std::error_code replace_file(const std::filesystem::path& file, std::string_view contents,
                             const std::function<void()>& before_rename) {
    const std::filesystem::path dir = file.parent_path();
    std::error_code ec;
    if (!dir.empty()) std::filesystem::create_directories(dir, ec);
    if (ec) return ec;
    const std::filesystem::path temp = temp_file_path_for(file);
    // A leftover here would make the exclusive open fail.
    ec = remove_temp_file(temp);
    if (!ec) ec = write_new_file(temp, contents);
    if (!ec) {
        if (before_rename) before_rename();
        if (::rename(temp.c_str(), file.c_str()) != 0) ec = last_error();
    }
    // Nothing is left after a rename; after a failure this removes what was written.
    std::error_code cleanup = remove_temp_file(temp);
    return cleanup ? cleanup : ec;
}

}  // namespace zanthagent::policies
