// One revision's POSIX command-line reader behind functions of standard types only, so that the
// reader of this tree and that of another revision link into one program. reader_side.cpp is
// compiled once against each tree, with ZANTH_READER_SIDE naming the namespace it defines; the other
// revision's code is compiled with its top namespace renamed, so no name of the two is shared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Each side reads `line` as a shell command line (sh::parse(line, false)).
namespace reader_now {
// The number of commands found; what the timing calls.
std::size_t read(std::string_view line);
// Each command's name and argument count, in the reader's order.
std::vector<std::pair<std::string, std::uint32_t>> commands(std::string_view line);
}  // namespace reader_now

namespace reader_then {
std::size_t read(std::string_view line);
std::vector<std::pair<std::string, std::uint32_t>> commands(std::string_view line);
}  // namespace reader_then
