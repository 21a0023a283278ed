// An open file streamed as a request body.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "util/result.h"

namespace zanthagent::agent::client {

// Owns a readable file descriptor.
class FileBody {
public:
    // Opens `path` for reading; the error is the operating system's text.
    static Result<FileBody, std::string> open(const std::string& path);
    // Takes ownership of `fd`.
    explicit FileBody(int fd) : fd_(fd) {}
    FileBody(FileBody&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileBody& operator=(FileBody&& other) noexcept;
    FileBody(const FileBody&) = delete;
    FileBody& operator=(const FileBody&) = delete;
    ~FileBody();

    int fd() const { return fd_; }
    // The file's size, when its metadata can be read.
    std::optional<std::uint64_t> length() const;

private:
    int fd_;
};

}  // namespace zanthagent::agent::client
