// The POSIX shell command-line grammar: simple commands with arguments and redirections, the
// delimiters that chain them, shells started with "-c" or "-s" and sudo with its options, whose
// sub-commands are command lines of their own. Only as much shell syntax as is needed to find each
// command's name and argument count; nothing is unquoted or unescaped.
//
// Included only by the parser's source file.
#pragma once

#include "cmdparsers/sh/rule.h"
#include "cmdparsers/shared_rules.h"

namespace zanthagent::cmdparsers::sh::grammar {

using namespace peg;
using shared::digit;
using shared::newline;

struct command;
struct compound_command;

struct WHITESPACE : RuleDef<Rule::WHITESPACE, Kind::Silent, AtomicBody<One<' ', '\t', '\f', '\0'>>> {};
struct COMMENT : RuleDef<Rule::COMMENT, Kind::Silent, AtomicBody<shared::comment>> {};
struct quote : RuleDef<Rule::quote, Kind::Silent, One<'\'', '"'>> {};
struct file_separator : RuleDef<Rule::file_separator, Kind::Silent, One<'/'>> {};
struct compound_delim
    : RuleDef<Rule::compound_delim, Kind::Silent,
              Choice<Str<"||">, Str<"&&">, Str<"|">, Str<"&">, Str<";">, Str<"\n">, Str<"\r\n">, Str<"\r">>> {};
struct fd_redirect : RuleDef<Rule::fd_redirect, Kind::Silent, shared::redirection_operator> {};

// Words and paths are tried several times at one position (as a sudo, shell or program path, as
// a file, path or word argument); each remembers its last outcome.
struct segment
    : RuleDef<Rule::segment, Kind::Atomic,
              Memo<0, shared::word<WHITESPACE, quote, file_separator, compound_delim, fd_redirect>>> {};
struct dir_name : RuleDef<Rule::dir_name, Kind::Silent, Choice<Str<"~">, Str<"..">, Str<".">>> {};
struct dir : RuleDef<Rule::dir, Kind::Atomic, Seq<Opt<Choice<dir_name, segment>>, file_separator>> {};
struct path : RuleDef<Rule::path, Kind::Atomic, Memo<1, Plus<dir>>> {};
struct file : RuleDef<Rule::file, Kind::Atomic, Seq<path, segment>> {};
struct arg : RuleDef<Rule::arg, Kind::Normal, Choice<file, path, segment>> {};
struct cmd_arg_na : RuleDef<Rule::cmd_arg_na, Kind::NonAtomic, Choice<arg, Seq<quote, Star<arg>, quote>>> {};
struct cmd_name : RuleDef<Rule::cmd_name, Kind::Atomic, segment> {};
struct cmd_path : RuleDef<Rule::cmd_path, Kind::CompoundAtomic, Seq<Opt<path>, cmd_name>> {};
struct cmd_arg : RuleDef<Rule::cmd_arg, Kind::Atomic, cmd_arg_na> {};
struct common_shells : RuleDef<Rule::common_shells, Kind::Normal,
                               Choice<Str<"sh">, Str<"bash">, Str<"ksh">, Str<"tcsh">, Str<"zsh">, Str<"csh">>> {};
struct shell_subcommand_flags : RuleDef<Rule::shell_subcommand_flags, Kind::Normal, Choice<Str<"-c">, Str<"-s">>> {};
struct shell_path : RuleDef<Rule::shell_path, Kind::CompoundAtomic, Seq<Opt<path>, common_shells>> {};
struct sudo : RuleDef<Rule::sudo, Kind::Normal, Str<"sudo">> {};
struct sudo_path : RuleDef<Rule::sudo_path, Kind::Normal, Seq<Opt<path>, sudo>> {};
struct sudo_arg_taking_flags
    : RuleDef<Rule::sudo_arg_taking_flags, Kind::Normal,
              Choice<Str<"-g">, Str<"-p">, Str<"-u">, Str<"-U">, Str<"-C">, Str<"-r">, Str<"-t">, Str<"-T">, Str<"-h">>> {};
using alnum = Choice<Range<'a', 'z'>, Range<'A', 'Z'>, digit>;
struct sudo_arg_val_nq
    : RuleDef<Rule::sudo_arg_val_nq, Kind::Atomic, Seq<alnum, Star<Choice<alnum, One<'_', '-', '.'>>>>> {};
struct sudo_arg_val
    : RuleDef<Rule::sudo_arg_val, Kind::Atomic, Choice<Seq<quote, sudo_arg_val_nq, quote>, sudo_arg_val_nq>> {};
struct sudo_args
    : RuleDef<Rule::sudo_args, Kind::Atomic,
              Choice<Seq<sudo_arg_taking_flags, WHITESPACE, sudo_arg_val>, Seq<Str<"-">, Plus<Alphabetic>>,
                     Seq<Str<"--">, Choice<Seq<Plus<Alphabetic>, Str<"=">, sudo_arg_val>, Star<Alphabetic>>>>> {};
// A sub-command nests one level deeper; past the run's limit it does not match, so the shell or
// sudo around it reads as a simple command.
struct sub_command : RuleDef<Rule::sub_command, Kind::Atomic, shared::sub_command<quote, compound_command>> {};
struct redirect : RuleDef<Rule::redirect, Kind::Atomic, shared::redirection<WHITESPACE, fd_redirect, cmd_arg>> {};
struct base_cmd : RuleDef<Rule::base_cmd, Kind::Normal, Seq<cmd_path, Star<cmd_arg>, Star<redirect>>> {};
struct shell_cmd : RuleDef<Rule::shell_cmd, Kind::Normal, Seq<shell_path, shell_subcommand_flags, sub_command>> {};
struct sudo_cmd : RuleDef<Rule::sudo_cmd, Kind::Normal, Seq<sudo_path, Star<sudo_args>, sub_command>> {};
struct command : RuleDef<Rule::command, Kind::Normal, Choice<sudo_cmd, shell_cmd, base_cmd>> {};
struct compound_command : Chain<Rule::compound_command, command, compound_delim> {};
using non_exec = shared::NonExec<Rule, WHITESPACE, quote, cmd_path>;
using cmd_arg_base_nosp_atomic_nondelim = non_exec::any_char;
using cmd_arg_nosp_quoted_nondelim = non_exec::quoted;
using cmd_arg_nosp_unquoted_nondelim = non_exec::unquoted;
using cmd_arg_non_exec = non_exec::arg;
using cmd_and_args_non_exec = non_exec::command;
struct non_shell_exec
    : RuleDef<Rule::non_shell_exec, Kind::Normal, Choice<sudo_cmd, shell_cmd, cmd_and_args_non_exec>> {};

inline void skip(State& s) { skip_whitespace<WHITESPACE, COMMENT>(s); }

using Rules = RuleTable<WHITESPACE, COMMENT, quote, file_separator, compound_delim, fd_redirect, segment, dir_name, dir,
                        path, file, arg, cmd_arg_na, cmd_name, cmd_path, cmd_arg, common_shells,
                        shell_subcommand_flags, shell_path, sudo, sudo_path, sudo_arg_taking_flags, sudo_arg_val_nq,
                        sudo_arg_val, sudo_args, sudo_cmd, sub_command, redirect, base_cmd, shell_cmd, command,
                        compound_command, cmd_arg_base_nosp_atomic_nondelim, cmd_arg_nosp_quoted_nondelim,
                        cmd_arg_nosp_unquoted_nondelim, cmd_arg_non_exec, cmd_and_args_non_exec, non_shell_exec>;

}  // namespace zanthagent::cmdparsers::sh::grammar
