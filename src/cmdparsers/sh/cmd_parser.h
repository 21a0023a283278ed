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

}  // namespace zanthagent::cmdparsers::sh

namespace zanthagent::cmdparsers::peg {
template <>
ParseResult<sh::Rule> Parser<sh::Rule>::parse(sh::Rule start, std::string_view text, Limits limits);
}  // namespace zanthagent::cmdparsers::peg
