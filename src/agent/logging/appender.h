// Where log lines go: standard output, or a log file rolled by size.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "agent/logging/descriptor_write.h"
#include "agent/logging/throttled_line.h"
#include "util/result.h"

namespace zanthagent::agent::logging {

class Appender {
public:
    virtual ~Appender() = default;
    // Writes one finished line. A line that cannot be written is lost, and the failure is printed
    // on standard error ("log writer: ..."): the first after a quiet second at once, later ones
    // counted and shown as " (N more)" on the next line printed or when the appender closes.
    virtual void write(std::string_view line) = 0;
};

// Writes to the host's standard output as it is: the library never changes the flags of a
// descriptor it does not own, so a standard output that does not take data holds the writer up.
class StdoutAppender final : public Appender {
public:
    StdoutAppender();
    ~StdoutAppender() override;

    void write(std::string_view line) override;

private:
    ThrottledLine failures_;
};

// Appends to a file and rolls it into path.1 .. path.9 once it grows past the size limit. Several
// appenders, in this process or others, may share a directory; they coordinate rolls only through
// the lock file "roll.lock" next to the log file.
//
// The log may also be a device or a pipe, and neither opening nor writing waits for it: the file is
// opened non-blocking, so a pipe without a reader fails the open, and a record that a lagging
// reader has no room for fails like any failed write (a record longer than the pipe takes at once
// may be cut). Only regular files are rolled.
class RollingFileAppender final : public Appender {
public:
    static constexpr int kArchives = 9;
    // A lock file older than this was left by a writer that died while rolling.
    static constexpr std::chrono::seconds kStaleLock{60};

    // Creates the directory and opens the file for appending. `now` times the failure lines
    // (steady_clock::now unless a test gives its own).
    static Result<std::unique_ptr<RollingFileAppender>, std::string> open(std::filesystem::path path,
                                                                         std::uint64_t size_limit,
                                                                         ThrottledLine::Now now = {});
    ~RollingFileAppender() override;

    void write(std::string_view line) override;

    const std::filesystem::path& path() const { return path_; }

private:
    RollingFileAppender(std::filesystem::path path, std::uint64_t limit, ThrottledLine::Now now);
    bool reopen();
    void close_file();
    void roll_if_needed();
    Result<bool, std::string> roll();
    void failed(std::string_view what, std::string_view cause);

    std::mutex mu_;
    std::filesystem::path path_;
    std::uint64_t limit_;
    int fd_ = -1;
    PipeEnd end_ = PipeEnd::None;
    std::uint64_t size_ = 0;
    ThrottledLine failures_;
};

// path + "." + n, the path as text with characters that are not valid text replaced.
std::filesystem::path archive_path(const std::filesystem::path& path, int n);

}  // namespace zanthagent::agent::logging
