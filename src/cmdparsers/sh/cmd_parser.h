// The POSIX shell command-line grammar, run from any of its rules.
#pragma once

#include <string_view>

#include "cmdparsers/peg/parser.h"
#include "cmdparsers/sh/rule.h"

namespace zanthagent::cmdparsers::sh {

using ParseTree = peg::ParseTree<Rule>;
using NodeRef = peg::NodeRef<Rule>;
using ParseError = peg::ParseError<Rule>;

class CmdParser {
public:
    // The tree of `start`'s match from the first byte of `text` (possibly of a prefix only), or the
    // furthest failure. An empty text, or one that begins with whitespace (unless its first word is
    // sudo), fails for both entry rules.
    static peg::ParseResult<Rule> parse(Rule start, std::string_view text, peg::Limits limits = {});
};

}  // namespace zanthagent::cmdparsers::sh
