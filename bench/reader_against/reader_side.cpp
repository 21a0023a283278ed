/*
 * Both functions run the same parse and differ only in what they keep: a count for timing, or
 * owned copies of names for comparison.
 */
#include "reader_side.h"

#include "cmdparsers/sh/driver.h"

namespace ZANTH_READER_SIDE {

namespace sh = zanthagent::cmdparsers::sh;

std::size_t read(std::string_view line) { return sh::parse(line, false).size(); }

std::vector<std::pair<std::string, std::uint32_t>> commands(std::string_view line) {
    std::vector<std::pair<std::string, std::uint32_t>> out;
    for (const auto& c : sh::parse(line, false)) out.emplace_back(std::string(c.command), c.arg_count);
    return out;
}

}  // namespace ZANTH_READER_SIDE
