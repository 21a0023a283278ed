// Windows command text read the way its interpreter reads it: for cmd, double quotes that switch
// quoting on and off and the caret that escapes the next character; for a PowerShell sub-command,
// single and double quotes, the backquote escape and "#" comments. Each function walks the text
// once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zanthagent::cmdparsers::cmd::scan {

inline constexpr std::uint32_t kNone = UINT32_MAX;

// Which interpreter reads the text.
enum class Dialect : std::uint8_t { Cmd, PowerShell };

// The first position at or after `pos` that is no blank or line break (nor, in PowerShell text, a
// comment).
std::uint32_t skip_blank_lines(std::string_view text, std::uint32_t pos, Dialect dialect);

// A command delimiter: "&", "&&", "|" or "||" (in PowerShell text also ";" and line breaks).
struct Delimiter {
    std::uint32_t pos = kNone;
    std::uint32_t length = 0;
    bool found() const { return pos != kNone; }
};

// The first delimiter at or after `at` outside quotes, for a text read from its first byte.
// `scanned` grows by the bytes read.
Delimiter next_delimiter(std::string_view text, std::uint32_t at, Dialect dialect, std::uint64_t& scanned);

// The program a name word runs: double quotes removed and carets outside them taken as escapes,
// then the last part after "\" or "/". A view of `word` when nothing is removed, else of `buffer`.
std::string_view program_name(std::string_view word, std::string& buffer);

}  // namespace zanthagent::cmdparsers::cmd::scan
