// The Windows command-line grammar and its parse driver on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "cmdparsers/cmd/driver.h"
#include "cmdparsers_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zanthagent::cmdparsers;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    fuzzing::check<cmd::CmdParser, cmd::Rule>(text, &cmd::parse);
    return 0;
}
