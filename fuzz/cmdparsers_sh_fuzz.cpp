// The POSIX command-line grammar and its parse driver on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "cmdparsers/sh/driver.h"
#include "cmdparsers_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zanthagent::cmdparsers;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    fuzzing::check<sh::CmdParser, sh::Rule>(text, &sh::parse);
    return 0;
}
