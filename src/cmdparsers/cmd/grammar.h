// The Windows command-line grammar: simple commands with arguments and redirections, the
// delimiters that chain them (a caret before a line break among them), and command interpreters
// (cmd, PowerShell) given a command to run, whose sub-commands are command lines of their own.
// Paths use "/" or a backslash; a slash before a word is a switch, not a path. Nothing is unquoted
// or unescaped.
//
// Included only by the parser's source file.
#pragma once

#include "cmdparsers/cmd/rule.h"
#include "cmdparsers/shared_rules.h"

namespace zanthagent::cmdparsers::cmd::grammar {

using namespace peg;
using shared::newline;

struct command;
struct compound_command;

struct WHITESPACE : RuleDef<Rule::WHITESPACE, Kind::Silent, AtomicBody<Choice<One<' ', '\t', '\f', '\0'>, newline>>> {};
struct COMMENT : RuleDef<Rule::COMMENT, Kind::Silent, AtomicBody<shared::comment>> {};
struct quote : RuleDef<Rule::quote, Kind::Silent, One<'"'>> {};
struct file_separator : RuleDef<Rule::file_separator, Kind::Silent, One<'/', '\\'>> {};
struct carroted_new_line : RuleDef<Rule::carroted_new_line, Kind::Atomic, Seq<Str<"^">, newline>> {};
struct compound_delim : RuleDef<Rule::compound_delim, Kind::Silent,
                                Choice<Str<"||">, Str<"&&">, Str<"|">, Str<"&">, Str<";">, carroted_new_line>> {};
struct fd_redirect : RuleDef<Rule::fd_redirect, Kind::Silent, shared::redirection_operator> {};

// Words and paths are tried several times at one position (as a sudo, shell or program path, as
// a file, path or word argument); each remembers its last outcome.
struct segment
    : RuleDef<Rule::segment, Kind::Atomic,
              Memo<0, shared::word<WHITESPACE, quote, file_separator, compound_delim, fd_redirect>>> {};
struct root_path : RuleDef<Rule::root_path, Kind::Silent, Str<"\\">> {};
struct dir_name : RuleDef<Rule::dir_name, Kind::Silent, Choice<Str<"~">, Str<"..">, Str<".">>> {};
struct dir : RuleDef<Rule::dir, Kind::Atomic, Seq<Star<Choice<dir_name, segment>>, file_separator>> {};
struct path : RuleDef<Rule::path, Kind::Atomic, Memo<1, Seq<NotAt<Str<"/">>, Plus<dir>>>> {};
struct file : RuleDef<Rule::file, Kind::Atomic, Seq<path, segment>> {};
struct slash_arg : RuleDef<Rule::slash_arg, Kind::Atomic, Seq<Str<"/">, segment>> {};
struct arg : RuleDef<Rule::arg, Kind::Normal, Choice<file, path, slash_arg, segment>> {};
struct cmd_arg_na : RuleDef<Rule::cmd_arg_na, Kind::NonAtomic, Choice<arg, Seq<quote, Star<arg>, quote>>> {};
struct cmd_name : RuleDef<Rule::cmd_name, Kind::Atomic, segment> {};
struct cmd_path : RuleDef<Rule::cmd_path, Kind::CompoundAtomic, Seq<Opt<path>, cmd_name>> {};
struct cmd_arg : RuleDef<Rule::cmd_arg, Kind::Atomic, cmd_arg_na> {};
// The interpreter's name and its ".exe" suffix ignore case, as the file system does.
struct common_shells
    : RuleDef<Rule::common_shells, Kind::Atomic,
              Seq<Choice<IStr<"cmd">, IStr<"pwsh">, IStr<"ise">, IStr<"powershell_ise">, IStr<"powershell">>,
                  Opt<IStr<".exe">>>> {};
// A flag ends at a word boundary: "/command" is no "/c".
struct shell_subcommand_flags : RuleDef<Rule::shell_subcommand_flags, Kind::Normal,
                                        Choice<IWord<"/c">, IWord<"/k">, IWord<"-command">>> {};
struct shell_path : RuleDef<Rule::shell_path, Kind::CompoundAtomic, Seq<Opt<path>, common_shells>> {};
// A sub-command nests one level deeper; past the run's limit it does not match, so the
// interpreter around it reads as a simple command.
struct sub_command : RuleDef<Rule::sub_command, Kind::Atomic, shared::sub_command<quote, compound_command>> {};
struct redirect : RuleDef<Rule::redirect, Kind::Atomic, shared::redirection<WHITESPACE, fd_redirect, cmd_arg>> {};
struct base_cmd : RuleDef<Rule::base_cmd, Kind::Normal, Seq<cmd_path, Star<cmd_arg>, Star<redirect>>> {};
struct shell_cmd : RuleDef<Rule::shell_cmd, Kind::Normal, Seq<shell_path, shell_subcommand_flags, sub_command>> {};
struct command : RuleDef<Rule::command, Kind::Normal, Choice<shell_cmd, base_cmd>> {};
struct compound_command : Chain<Rule::compound_command, command, compound_delim> {};
using non_exec = shared::NonExec<Rule, WHITESPACE, quote, cmd_path>;
using cmd_arg_base_nosp_atomic_nondelim = non_exec::any_char;
using cmd_arg_nosp_quoted_nondelim = non_exec::quoted;
using cmd_arg_nosp_unquoted_nondelim = non_exec::unquoted;
using cmd_arg_non_exec = non_exec::arg;
using cmd_and_args_non_exec = non_exec::command;
struct non_shell_exec : RuleDef<Rule::non_shell_exec, Kind::Normal, Choice<shell_cmd, cmd_and_args_non_exec>> {};

inline void skip(State& s) { skip_whitespace<WHITESPACE, COMMENT>(s); }

using Rules = RuleTable<WHITESPACE, COMMENT, quote, file_separator, carroted_new_line, compound_delim, fd_redirect,
                        segment, root_path, dir_name, dir, path, file, slash_arg, arg, cmd_arg_na, cmd_name, cmd_path,
                        cmd_arg, common_shells, shell_subcommand_flags, shell_path, sub_command, redirect, base_cmd,
                        shell_cmd, command, compound_command, cmd_arg_base_nosp_atomic_nondelim,
                        cmd_arg_nosp_quoted_nondelim, cmd_arg_nosp_unquoted_nondelim, cmd_arg_non_exec,
                        cmd_and_args_non_exec, non_shell_exec>;

}  // namespace zanthagent::cmdparsers::cmd::grammar
