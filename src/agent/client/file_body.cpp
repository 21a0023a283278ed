/*
 * Opens, measures, moves and closes the descriptor behind a streamed request body; a moved-from
 * object holds -1, which every close here skips.
 */
#include "agent/client/file_body.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "util/os_error.h"

namespace zanthagent::agent::client {

Result<FileBody, std::string> FileBody::open(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Err{util::os_error_text(errno)};
    return FileBody(fd);
}

FileBody::FileBody(int fd) : fd_(fd) {
    struct stat st {};
    // A pipe or a failed fstat leaves the length empty rather than 0.
    if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) length_ = static_cast<std::uint64_t>(st.st_size);
}

FileBody& FileBody::operator=(FileBody&& other) noexcept {
    // A self-move would otherwise close the descriptor and keep its stale number.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        length_ = std::exchange(other.length_, std::nullopt);
    }
    return *this;
}

FileBody::~FileBody() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace zanthagent::agent::client
