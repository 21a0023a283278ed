#include "agent/client/connection_socket.h"

#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>

namespace zanthagent::agent::client::detail {

namespace {

// Input thrown away at most: a peer that keeps writing gets a reset from the shut-down socket.
constexpr int kMaxDiscardReads = 64;

}  // namespace

std::optional<SocketIdentity> identity_of(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    return SocketIdentity{st.st_dev, st.st_ino};
}

bool is_network_stream(int fd) {
    int domain = 0;
    socklen_t length = sizeof domain;
    if (::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &length) != 0) return false;
    return domain == AF_INET || domain == AF_INET6;
}

void make_unusable(int fd) {
    ::shutdown(fd, SHUT_RDWR);
    // Once shut for reading, a read does not wait: it returns held input, a pending error (taking
    // it off the socket), or nothing when nothing is left.
    char sink[4096];
    for (int i = 0; i < kMaxDiscardReads; ++i) {
        const ssize_t got = ::recv(fd, sink, sizeof sink, MSG_DONTWAIT);
        if (got == 0 || (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))) return;
    }
}

}  // namespace zanthagent::agent::client::detail
