#include "agent/logging/appender.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "util/os_error.h"

namespace zanthagent::agent::logging {

namespace fs = std::filesystem;

namespace {

bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void report(std::string_view what) {
    std::string line = "log writer: ";
    line += what;
    line += '\n';
    (void)write_all(STDERR_FILENO, line);
}

// Moves a file; a missing source counts as moved, a failed rename falls back to copy and delete.
Result<bool, std::string> move_file(const fs::path& from, const fs::path& to) {
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    if (errno == ENOENT) return true;
    std::error_code ec;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        if (ec == std::errc::no_such_file_or_directory) return true;
        return Err{ec.message()};
    }
    fs::remove(from, ec);
    if (ec) return Err{ec.message()};
    return true;
}

// Exclusively created lock file; a stale one (its writer died while rolling) is taken over.
bool take_roll_lock(const fs::path& lock) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
        if (errno != EEXIST || attempt > 0) return false;
        struct stat st {};
        if (::stat(lock.c_str(), &st) != 0) continue;  // just released: try again
        auto age = std::chrono::system_clock::now() - std::chrono::system_clock::from_time_t(st.st_mtime);
        if (age < RollingFileAppender::kStaleLock) return false;
        ::unlink(lock.c_str());
    }
    return false;
}

}  // namespace

void StdoutAppender::write(std::string_view line) {
    static std::mutex mu;
    std::lock_guard lock(mu);
    if (!write_all(STDOUT_FILENO, line)) report("failed to write to standard output");
}

fs::path archive_path(const fs::path& path, int n) {
    return fs::path(path.string() + "." + std::to_string(n));
}

Result<std::unique_ptr<RollingFileAppender>, std::string> RollingFileAppender::open(fs::path path,
                                                                                  std::uint64_t size_limit) {
    std::unique_ptr<RollingFileAppender> a(new RollingFileAppender(std::move(path), size_limit));
    std::error_code ec;
    if (a->path_.has_parent_path()) fs::create_directories(a->path_.parent_path(), ec);
    if (ec) return Err{ec.message()};
    if (!a->reopen()) return Err{util::os_error_text(errno)};
    return a;
}

RollingFileAppender::~RollingFileAppender() { close_file(); }

bool RollingFileAppender::reopen() {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) return false;
    struct stat st {};
    size_ = ::fstat(fd_, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    return true;
}

void RollingFileAppender::close_file() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void RollingFileAppender::write(std::string_view line) {
    std::lock_guard lock(mu_);
    if (fd_ < 0 && !reopen()) {
        report("failed to open " + path_.string() + ": " + util::os_error_text(errno));
        return;
    }
    if (!write_all(fd_, line)) {
        report("failed to write " + path_.string() + ": " + util::os_error_text(errno));
        return;
    }
    size_ += line.size();
    roll_if_needed();
}

void RollingFileAppender::roll_if_needed() {
    if (size_ <= limit_) return;
    // The next record reopens the path, whoever rolled it.
    close_file();
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0) return;
    if (static_cast<std::uint64_t>(st.st_size) < limit_) return;
    auto rolled = roll();
    if (!rolled) report("failed to roll " + path_.string() + ": " + rolled.error());
}

Result<bool, std::string> RollingFileAppender::roll() {
    const fs::path dir = path_.has_parent_path() ? path_.parent_path() : fs::path("/tmp");
    const fs::path lock = dir / "roll.lock";
    if (!take_roll_lock(lock)) return true;  // someone else is rolling
    struct Release {
        const fs::path& lock;
        ~Release() { ::unlink(lock.c_str()); }
    } release{lock};

    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return Err{ec.message()};
    for (int n = kArchives - 1; n >= 1; --n) {
        auto moved = move_file(archive_path(path_, n), archive_path(path_, n + 1));
        if (!moved) return moved;
    }
    return move_file(path_, archive_path(path_, 1));
}

}  // namespace zanthagent::agent::logging
