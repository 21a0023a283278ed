// The Windows command-line grammar, run from any of its rules.
#pragma once

#include <string_view>

#include "cmdparsers/cmd/rule.h"
#include "cmdparsers/peg/parser.h"

namespace zanthagent::cmdparsers::cmd {

using ParseTree = peg::ParseTree<Rule>;
using NodeRef = peg::NodeRef<Rule>;
using ParseError = peg::ParseError<Rule>;

class CmdParser {
public:
    // The tree of `start`'s match from the first byte of `text` (possibly of a prefix only), or the
    // furthest failure. An empty text, one that begins with whitespace and one whose program name
    // begins with a double quote fail for both entry rules.
    static peg::ParseResult<Rule> parse(Rule start, std::string_view text, peg::Limits limits = {});
};

}  // namespace zanthagent::cmdparsers::cmd
