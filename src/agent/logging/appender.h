// Where log lines go: standard output, or a log file rolled by size.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "util/result.h"

namespace zanthagent::agent::logging {

class Appender {
public:
    virtual ~Appender() = default;
    // Writes one finished line; failures are reported on standard error and the line is lost.
    virtual void write(std::string_view line) = 0;
};

class StdoutAppender final : public Appender {
public:
    void write(std::string_view line) override;
};

// Appends to a file and rolls it into path.1 .. path.9 once it grows past the size limit. Several
// appenders, in this process or others, may share a directory; they coordinate rolls only through
// the lock file "roll.lock" next to the log file.
class RollingFileAppender final : public Appender {
public:
    static constexpr int kArchives = 9;
    // A lock file older than this was left by a writer that died while rolling.
    static constexpr std::chrono::seconds kStaleLock{60};

    // Creates the directory and opens the file for appending.
    static Result<std::unique_ptr<RollingFileAppender>, std::string> open(std::filesystem::path path,
                                                                         std::uint64_t size_limit);
    ~RollingFileAppender() override;

    void write(std::string_view line) override;

    const std::filesystem::path& path() const { return path_; }

private:
    RollingFileAppender(std::filesystem::path path, std::uint64_t limit) : path_(std::move(path)), limit_(limit) {}
    bool reopen();
    void close_file();
    void roll_if_needed();
    Result<bool, std::string> roll();

    std::mutex mu_;
    std::filesystem::path path_;
    std::uint64_t limit_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// path + "." + n, the path as text with characters that are not valid text replaced.
std::filesystem::path archive_path(const std::filesystem::path& path, int n);

}  // namespace zanthagent::agent::logging
