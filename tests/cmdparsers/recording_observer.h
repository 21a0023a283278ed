// Keeps what a parse tells its observer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cmdparsers/parse_observer.h"

namespace zanthagent::cmdparsers::testing {

// Totals add up over every parse that is given the same observer and are never reset, so a
// separate measurement needs a fresh one.
struct RecordingObserver : ParseObserver {
    // Holds its own copies, as the callback receives only views.
    struct Diagnostic {
        std::string target;
        std::string message;
    };
    std::vector<Diagnostic> diagnostics;
    std::size_t runs = 0;
    std::uint64_t steps = 0;
    std::uint64_t bytes_scanned = 0;

    void diagnostic(std::string_view target, std::string_view message) override {
        diagnostics.push_back({std::string(target), std::string(message)});
    }
    // Counts the call and adds its steps; the name passed first is dropped.
    void ran(std::string_view, std::uint64_t s) override {
        ++runs;
        steps += s;
    }
    void scanned(std::uint64_t bytes) override { bytes_scanned += bytes; }
};

}  // namespace zanthagent::cmdparsers::testing
