/*
 * Binds the shared parser engine to the Windows rule table and its whitespace and comment skipper,
 * for any start rule.
 */
#include "cmdparsers/cmd/cmd_parser.h"

#include "cmdparsers/cmd/grammar.h"

namespace zanthagent::cmdparsers::peg {

template <>
ParseResult<cmd::Rule> Parser<cmd::Rule>::parse(cmd::Rule start, std::string_view text, Limits limits) {
    return run<cmd::Rule, cmd::grammar::Rules>(start, text, &cmd::grammar::skip, limits, false);
}

}  // namespace zanthagent::cmdparsers::peg
