// What a caller may learn of a command-line parse besides its result: the driver's diagnostics
// (unexpected nodes, texts that do not parse) and the work of each grammar run and text reading. Diagnostics are
// only rendered when an observer is given; the library's own callers give none, so an unparsable
// command line costs no formatting and writes no log line.
#pragma once

#include <cstdint>
#include <string_view>

namespace zanthagent::cmdparsers {

class ParseObserver {
public:
    virtual ~ParseObserver() = default;
    // A diagnostic at level Error for the module's log target.
    virtual void diagnostic(std::string_view target, std::string_view message) = 0;
    // One run of the grammar over `text`, which took `steps` rule invocations.
    virtual void ran(std::string_view text, std::uint64_t steps) {
        (void)text;
        (void)steps;
    }
    // A reading of `bytes` bytes by the grammar's reader of shell text (to resume after a stretch
    // the grammar could not read).
    virtual void scanned(std::uint64_t bytes) { (void)bytes; }
};

}  // namespace zanthagent::cmdparsers
