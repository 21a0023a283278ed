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

// Failure lines go to the host's standard error, prefixed with "log writer: ".
ThrottledLine::Sink standard_error() {
    return [](std::string_view text) {
        std::string line = "log writer: ";
        line += text;
        line += '\n';
        (void)write_all(STDERR_FILENO, line, PipeEnd::MayRaiseSigpipe);
    };
}

constexpr std::string_view kHeldBackWord = "more";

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

StdoutAppender::StdoutAppender() : failures_(standard_error(), "failed to write to standard output", kHeldBackWord) {}

StdoutAppender::~StdoutAppender() { failures_.flush(); }

void StdoutAppender::write(std::string_view line) {
    static std::mutex mu;
    std::lock_guard lock(mu);
    if (!write_all(STDOUT_FILENO, line, PipeEnd::MayRaiseSigpipe)) failures_.note();
}

fs::path archive_path(const fs::path& path, int n) {
    return fs::path(path.string() + "." + std::to_string(n));
}

RollingFileAppender::RollingFileAppender(fs::path path, std::uint64_t limit, ThrottledLine::Now now)
    : path_(std::move(path)),
      limit_(limit),
      failures_(standard_error(), "failed to write " + path_.string(), kHeldBackWord, std::move(now)) {}

Result<std::unique_ptr<RollingFileAppender>, std::string> RollingFileAppender::open(fs::path path,
                                                                                  std::uint64_t size_limit,
                                                                                  ThrottledLine::Now now) {
    std::unique_ptr<RollingFileAppender> a(new RollingFileAppender(std::move(path), size_limit, std::move(now)));
    std::error_code ec;
    if (a->path_.has_parent_path()) fs::create_directories(a->path_.parent_path(), ec);
    if (ec) return Err{ec.message()};
    if (!a->reopen()) return Err{util::os_error_text(errno)};
    return a;
}

RollingFileAppender::~RollingFileAppender() {
    close_file();
    failures_.flush();
}

bool RollingFileAppender::reopen() {
    // Non-blocking: a pipe without a reader fails with ENXIO instead of waiting for one, and a write
    // a lagging reader has no room for fails instead of waiting. Regular files are not affected.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (fd_ < 0) return false;
    struct stat st {};
    const bool known = ::fstat(fd_, &st) == 0;
    size_ = known ? static_cast<std::uint64_t>(st.st_size) : 0;
    end_ = known && !S_ISFIFO(st.st_mode) && !S_ISSOCK(st.st_mode) ? PipeEnd::None : PipeEnd::MayRaiseSigpipe;
    return true;
}

void RollingFileAppender::close_file() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void RollingFileAppender::write(std::string_view line) {
    std::lock_guard lock(mu_);
    if (fd_ < 0 && !reopen()) {
        failed("failed to open ", util::os_error_text(errno));
        return;
    }
    if (!write_all(fd_, line, end_)) {
        failed("failed to write ", util::os_error_text(errno));
        return;
    }
    size_ += line.size();
    roll_if_needed();
}

void RollingFileAppender::roll_if_needed() {
    if (size_ <= limit_) return;
    // The next record reopens the path, whoever rolled it.
    close_file();
    // Devices and pipes have no size to roll by (and a device must never be moved away).
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    if (static_cast<std::uint64_t>(st.st_size) < limit_) return;
    auto rolled = roll();
    if (!rolled) failed("failed to roll ", rolled.error());
}

void RollingFileAppender::failed(std::string_view what, std::string_view cause) {
    std::string text(what);
    text += path_.string();
    text += ": ";
    text += cause;
    failures_.note(text);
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
