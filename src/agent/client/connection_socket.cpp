#include "agent/client/connection_socket.h"

#include <sys/stat.h>

namespace zanthagent::agent::client::detail {

std::optional<SocketIdentity> identity_of(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    return SocketIdentity{st.st_dev, st.st_ino};
}

}  // namespace zanthagent::agent::client::detail
