// The POSIX shell command-line grammar, run from any of its rules. An empty text, or one that
// begins with whitespace (unless its first word is sudo), fails for both entry rules.
#pragma once

#include "cmdparsers/sh/rule.h"
#include "cmdparsers/peg/parser.h"

namespace zanthagent::cmdparsers::sh {

using CmdParser = peg::Parser<Rule>;
using ParseTree = peg::ParseTree<Rule>;
using NodeRef = peg::NodeRef<Rule>;
using ParseError = peg::ParseError<Rule>;

// The readings of the grammar (peg::Limits::dialect): bash's, and dash's, which the texts that sh
// and dash run follow.
inline constexpr std::uint8_t kBashDialect = 0;
inline constexpr std::uint8_t kDashDialect = 1;

}  // namespace zanthagent::cmdparsers::sh

namespace zanthagent::cmdparsers::peg {
template <>
ParseResult<sh::Rule> Parser<sh::Rule>::parse(sh::Rule start, std::string_view text, Limits limits);
}  // namespace zanthagent::cmdparsers::peg
