#include "agent/logging/descriptor_write.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace zanthagent::agent::logging {

namespace {

sigset_t sigpipe_only() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    return set;
}

// Keeps the SIGPIPE of the writes made while it lives from reaching the calling thread. A SIGPIPE
// already pending is left alone (one raised now merges into it, and the host sees the one it had);
// otherwise one raised by these writes is taken back before the thread's mask is restored.
class SigpipeHeldBack {
public:
    SigpipeHeldBack() {
        sigset_t pending;
        sigemptyset(&pending);
        // Pending means blocked in this thread already: a raised one can do no harm either.
        if (::sigpending(&pending) != 0 || sigismember(&pending, SIGPIPE) == 1) return;
        const sigset_t pipe = sigpipe_only();
        held_ = ::pthread_sigmask(SIG_BLOCK, &pipe, &before_) == 0;
    }
    SigpipeHeldBack(const SigpipeHeldBack&) = delete;
    SigpipeHeldBack& operator=(const SigpipeHeldBack&) = delete;
    ~SigpipeHeldBack() {
        if (!held_) return;
        const int saved = errno;
        if (raised_) {
            const sigset_t pipe = sigpipe_only();
            const timespec none{};
            while (::sigtimedwait(&pipe, nullptr, &none) < 0 && errno == EINTR) {
            }
        }
        if (sigismember(&before_, SIGPIPE) != 1) ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
        errno = saved;
    }

    void raised() { raised_ = true; }

private:
    bool held_ = false;
    bool raised_ = false;
    sigset_t before_{};
};

bool write_loop(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

bool write_all(int fd, std::string_view data, PipeEnd end) {
    if (end == PipeEnd::None) return write_loop(fd, data);
    SigpipeHeldBack held_back;
    if (write_loop(fd, data)) return true;
    if (errno == EPIPE) held_back.raised();
    return false;
}

}  // namespace zanthagent::agent::logging
