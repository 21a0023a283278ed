// An open file streamed as a request body.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "util/result.h"

namespace zanthagent::agent::client {

// Owns a readable file descriptor. Opening it reads the file's metadata, so opening is file work
// to be kept off an event loop's thread, like reading.
class FileBody {
public:
    // Opens `path` for reading; the error is the operating system's text.
    static Result<FileBody, std::string> open(const std::string& path);
    // Takes ownership of `fd`.
    explicit FileBody(int fd);
    FileBody(FileBody&& other) noexcept
        : fd_(std::exchange(other.fd_, -1)), length_(std::exchange(other.length_, std::nullopt)) {}
    FileBody& operator=(FileBody&& other) noexcept;
    FileBody(const FileBody&) = delete;
    FileBody& operator=(const FileBody&) = delete;
    ~FileBody();

    int fd() const { return fd_; }
    // The size of a regular file, when its metadata could be read on opening.
    std::optional<std::uint64_t> length() const { return length_; }

private:
    int fd_;
    std::optional<std::uint64_t> length_;
};

}  // namespace zanthagent::agent::client
