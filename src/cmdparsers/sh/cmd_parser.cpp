#include "cmdparsers/sh/cmd_parser.h"

#include "cmdparsers/sh/grammar.h"

namespace zanthagent::cmdparsers::sh {

peg::ParseResult<Rule> CmdParser::parse(Rule start, std::string_view text, peg::Limits limits) {
    return peg::run<Rule, grammar::Rules>(start, text, &grammar::skip, limits);
}

}  // namespace zanthagent::cmdparsers::sh
