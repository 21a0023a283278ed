// What the HTTP engine asks of a socket curl holds, and what it does to a kept connection that must
// not be reused.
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

// An IPv4 or IPv6 socket: one of curl's connections rather than a local pipe of its own.
bool is_network_stream(int fd);

// Shuts the connection down both ways and throws away the input it holds, so that a check for a
// peer that closed (a peek that reads nothing) finds it closed. The descriptor stays open.
void make_unusable(int fd);

}  // namespace zanthagent::agent::client::detail
