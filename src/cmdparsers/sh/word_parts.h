// The parts of a shell word that the readers of expansions step over: quoted stretches and
// expansions, empty command substitutions, and the word a default gives.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zanthagent::cmdparsers::sh::expand {

// The end of the quoted part or expansion that begins at i (a quote, "$'", "${", "$(", a
// backquote), for a brace expansion's reading; i + 1 when none begins there.
std::uint32_t past_quoted(std::string_view w, std::uint32_t i);

// The length of the empty command substitution at i ("$()", "$( )", "` `"), or 0.
std::uint32_t empty_substitution(std::string_view w, std::uint32_t i);

// The word a default gives ("${NAME:-word}" from after the operator), its empty substitutions
// left out, into `out`; false when it holds an expansion. `end` is where it ends ("}").
bool default_word(std::string_view w, std::uint32_t from, std::string& out, std::uint32_t& end);

}  // namespace zanthagent::cmdparsers::sh::expand
