/*
 * Binds the generic parser to the shell grammar's rules and skip function, calling forget() on
 * long_words() before each run.
 */
#include "cmdparsers/sh/cmd_parser.h"

#include "cmdparsers/sh/grammar.h"

namespace zanthagent::cmdparsers::peg {

template <>
ParseResult<sh::Rule> Parser<sh::Rule>::parse(sh::Rule start, std::string_view text, Limits limits) {
    sh::grammar::long_words().forget();
    return run<sh::Rule, sh::grammar::Rules>(start, text, &sh::grammar::skip, limits, true);
}

}  // namespace zanthagent::cmdparsers::peg
