#include "cmdparsers/cmd/cmd_parser.h"

#include "cmdparsers/cmd/grammar.h"

namespace zanthagent::cmdparsers::cmd {

peg::ParseResult<Rule> CmdParser::parse(Rule start, std::string_view text, peg::Limits limits) {
    return peg::run<Rule, grammar::Rules>(start, text, &grammar::skip, limits);
}

}  // namespace zanthagent::cmdparsers::cmd
