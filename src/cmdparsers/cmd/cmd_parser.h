// The Windows command-line grammar, run from any of its rules. An empty text, one that begins with
// whitespace and one whose program name begins with a double quote fail for both entry rules.
#pragma once

#include "cmdparsers/cmd/rule.h"
#include "cmdparsers/peg/parser.h"

namespace zanthagent::cmdparsers::cmd {

using CmdParser = peg::Parser<Rule>;
using ParseTree = peg::ParseTree<Rule>;
using NodeRef = peg::NodeRef<Rule>;
using ParseError = peg::ParseError<Rule>;

}  // namespace zanthagent::cmdparsers::cmd

namespace zanthagent::cmdparsers::peg {
template <>
ParseResult<cmd::Rule> Parser<cmd::Rule>::parse(cmd::Rule start, std::string_view text, Limits limits);
}  // namespace zanthagent::cmdparsers::peg
