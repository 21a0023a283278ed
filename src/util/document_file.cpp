/*
 * Opens a path once and does the later checks and reads on that descriptor: fstat gives type and
 * size, then the content is gathered piece by piece into one string. Each failure leaves as a
 * DocumentFileError, whose kind later decides whether describe uses the errno text or quotes the
 * path. Both open and read are repeated when a signal interrupts them.
 */
#include "util/document_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "json/error.h"
#include "util/os_error.h"
#include "util/str.h"

namespace zanthagent::util {

namespace {

using Kind = DocumentFileError::Kind;

// Closes the descriptor on each return of read_document_file. Copying is deleted because a second
// owner would close the same number twice.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { ::close(fd_); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

Err<DocumentFileError> fail(Kind kind, int os_error = 0) { return Err{DocumentFileError{kind, os_error}}; }

}  // namespace

std::string DocumentFileError::describe(const std::filesystem::path& path) const {
    switch (kind) {
        case Kind::Open:
        case Kind::Read:
            return os_error_text(os_error);
        case Kind::NotRegular:
        case Kind::TooLarge:
            break;
    }
    std::string out;
    json::append_debug_quoted(out, str::to_utf8_lossy(path.native()));
    out += kind == Kind::NotRegular ? " is not a regular file" : " is larger than 64 MiB";
    return out;
}

Result<std::string, DocumentFileError> read_document_file(const std::filesystem::path& path) {
    const std::string& name = path.native();
    // open takes a C string that ends at the first NUL, so without this test a path "a", NUL, "b"
    // would open "a".
    if (name.find('\0') != std::string::npos) return fail(Kind::Open, EINVAL);
    // Without O_NONBLOCK, opening a FIFO waits for a writer. Only a regular file is read below,
    // and there the flag changes nothing.
    int fd = -1;
    do {
        fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return fail(Kind::Open, errno);
    const Descriptor file(fd);

    struct stat st {};
    if (::fstat(file.get(), &st) != 0) return fail(Kind::Open, errno);
    if (!S_ISREG(st.st_mode)) return fail(Kind::NotRegular);
    if (static_cast<std::uintmax_t>(st.st_size) > kMaxDocumentFileSize) return fail(Kind::TooLarge);

    std::string out;
    out.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    // Runs to end of file, not to st_size, which only sizes the first allocation: a file that
    // reports 0 bytes, as many under /proc do, is still read whole.
    for (;;) {
        const ssize_t n = ::read(file.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(Kind::Read, errno);
        if (n == 0) break;
        // The file may grow while it is read.
        if (out.size() + static_cast<std::size_t>(n) > kMaxDocumentFileSize) return fail(Kind::TooLarge);
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

}  // namespace zanthagent::util
