// Writing a whole log line to a descriptor from inside the host's process.
#pragma once

#include <string_view>

namespace zanthagent::agent::logging {

// How a write may end besides success or an error.
enum class PipeEnd {
    // A regular file or device: a write never raises SIGPIPE.
    None,
    // A pipe or socket: a write after its reader has gone fails with EPIPE and raises SIGPIPE in the
    // writing thread, which by default ends the host's process. The signal is held back in the
    // calling thread around the write and taken back when this write raised it; neither the process's
    // signal dispositions nor a SIGPIPE the host had pending are touched.
    MayRaiseSigpipe,
};

// Writes all of `data`, going on after interrupted and partial writes. Any other failure ends it
// with false and errno set: on a non-blocking descriptor a write that would wait fails with EAGAIN.
bool write_all(int fd, std::string_view data, PipeEnd end);

}  // namespace zanthagent::agent::logging
