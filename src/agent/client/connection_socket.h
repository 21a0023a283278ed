// What the HTTP engine asks of a socket curl holds.
#pragma once

#include <optional>
#include <sys/types.h>

namespace zanthagent::agent::client::detail {

// The file a descriptor names; two sockets open at the same time differ in their inode.
struct SocketIdentity {
    dev_t device;
    ino_t inode;

    friend bool operator==(const SocketIdentity&, const SocketIdentity&) = default;
};

std::optional<SocketIdentity> identity_of(int fd);

}  // namespace zanthagent::agent::client::detail
