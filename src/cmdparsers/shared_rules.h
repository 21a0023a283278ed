// Pieces that the POSIX and the Windows command-line grammars share: line breaks, redirection
// operators, and the bodies of the rules that read alike in both, given each grammar's own
// whitespace, quote, separator and delimiter rules.
#pragma once

#include "cmdparsers/peg/combinators.h"
#include "cmdparsers/peg/regions.h"

namespace zanthagent::cmdparsers::shared {

using namespace peg;

using newline = Choice<Str<"\n">, Str<"\r\n">, Str<"\r">>;
using digit = Range<'0', '9'>;

// Tried in this order, so "<<<" before "<<" before "<"; "|&" and "&>>" are no operators.
using redirection_operator = Choice<Str<"<>">, Str<"<&">, Str<"&>">, Str<">&">, Str<">|">, Str<">>">, Str<">">,
                                    Str<"<<<">, Str<"<<">, Str<"<">>;

using comment = Seq<Str<"#">, RestOfLine>;

// A word: a backslash with the whitespace character after it, or any character that starts no
// quote, separator, delimiter, redirection operator or whitespace. A run of digits that begins the
// word and runs into a redirection operator is not part of it but the operator's file-descriptor
// number ("2>&1"); any other character before an operator stays in the word ("ls>out" names "ls").
template <class Whitespace, class Quote, class Separator, class Delimiter, class Redirection>
using word = Seq<NotAt<Seq<Plus<digit>, Redirection>>,
                 Plus<Choice<Seq<Str<"\\">, Whitespace>,
                             Seq<NotAt<Choice<Quote, Separator, Delimiter, Redirection, Whitespace>>, Any>>>>;

// A redirection: its file-descriptor digits, the operator, optional whitespace and the target.
template <class Whitespace, class Redirection, class Target>
using redirection = Seq<Star<digit>, Redirection, Star<Whitespace>, Target>;

// A quoted or bare sub-command, one nesting level deeper.
template <class Quote, class CompoundCommand>
using sub_command = Bounded<Choice<Seq<Quote, CompoundCommand, Quote>, CompoundCommand>>;

// A program started without a shell: its path, then arguments that are a quote, at most one
// non-whitespace character and a quote, or any run of non-whitespace characters. Nothing there
// is a delimiter or a redirection.
template <class R, class Whitespace, class Quote, class CmdPath>
struct NonExec {
    struct any_char : RuleDef<R::cmd_arg_base_nosp_atomic_nondelim, Kind::Silent, Seq<NotAt<Whitespace>, Any>> {};
    struct quoted : RuleDef<R::cmd_arg_nosp_quoted_nondelim, Kind::Atomic, Seq<Quote, Opt<any_char>, Quote>> {};
    struct unquoted : RuleDef<R::cmd_arg_nosp_unquoted_nondelim, Kind::Atomic, Plus<any_char>> {};
    struct arg : RuleDef<R::cmd_arg_non_exec, Kind::Atomic, Choice<quoted, unquoted>> {};
    struct command : RuleDef<R::cmd_and_args_non_exec, Kind::Normal, Seq<CmdPath, Star<arg>>> {};
};

}  // namespace zanthagent::cmdparsers::shared
