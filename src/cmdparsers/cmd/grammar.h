// The Windows command-line grammar: simple commands with arguments and redirections, the
// delimiters that chain them (a caret before a line break among them), and command interpreters
// (cmd, PowerShell) given a command to run, whose sub-commands are command lines of their own.
// Paths use "/" or a backslash; a slash before a word is a switch, not a path. Arguments are read
// as spans of the line; a program's name may be quoted, its meaning left to the driver. "#" opens a
// comment only in PowerShell text.
//
// A quoted sub-command runs to its closing quote; where its commands stop short of it, to the last
// quote of the text, as cmd takes the text of "/c". At the nesting limit the rest of the text is a
// deferred node that the driver parses later.
//
// Included only by the parser's source file.
#pragma once

#include "cmdparsers/cmd/rule.h"
#include "cmdparsers/peg/regions.h"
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

// A program word that holds double quotes, all of them closed: "C:\Program Files\x.exe",
// c"al"c. It ends at a blank, a delimiter or a redirection outside quotes; a caret outside quotes
// escapes the next character.
struct QuotedProgramWord {
    static constexpr bool nullable = false;
    static constexpr ByteSet first() { return ByteSet::all(); }
    static bool ends_word(unsigned char c) {
        return c == ' ' || c == '\t' || c == '\f' || c == '\0' || c == '\n' || c == '\r' || c == '&' || c == '|' ||
               c == ';' || c == '<' || c == '>';
    }
    static bool match(State& s) {
        std::uint32_t i = s.pos;
        bool quoted = false;
        bool any_quote = false;
        while (i < s.size && (quoted || !ends_word(s.data[i]))) {
            const unsigned char c = s.data[i];
            if (c == '"') {
                quoted = !quoted;
                any_quote = true;
            } else if (c == '^' && !quoted) {
                ++i;
            }
            ++i;
        }
        if (!any_quote || quoted || i > s.size) return false;
        s.pos = i;
        return true;
    }
};
struct cmd_name : RuleDef<Rule::cmd_name, Kind::Atomic, Choice<QuotedProgramWord, segment>> {};
struct cmd_path : RuleDef<Rule::cmd_path, Kind::CompoundAtomic, Seq<Opt<path>, cmd_name>> {};
struct cmd_arg : RuleDef<Rule::cmd_arg, Kind::Atomic, cmd_arg_na> {};
// The interpreter's name and its ".exe" suffix ignore case, as the file system does.
using cmd_names = IStr<"cmd">;
using powershell_names = Choice<IStr<"pwsh">, IStr<"ise">, IStr<"powershell_ise">, IStr<"powershell">>;
struct common_shells
    : RuleDef<Rule::common_shells, Kind::Atomic, Seq<Choice<cmd_names, powershell_names>, Opt<IStr<".exe">>>> {};
// A flag ends at a word boundary: "/command" is no "/c".
struct shell_subcommand_flags : RuleDef<Rule::shell_subcommand_flags, Kind::Normal,
                                        Choice<IWord<"/c">, IWord<"/k">, IWord<"-command">>> {};
struct shell_path : RuleDef<Rule::shell_path, Kind::CompoundAtomic, Seq<Opt<path>, common_shells>> {};

struct deferred_command : RuleDef<Rule::deferred_command, Kind::CompoundAtomic, ToEnd> {};

// Up to and past the last double quote of the text, or to its end where none is left.
struct ToLastQuote {
    static constexpr bool nullable = true;
    static constexpr ByteSet first() { return ByteSet::all(); }
    static bool match(State& s) {
        const auto last = s.last_of('"');
        s.pos = last != State::kNotFound && last >= s.pos ? last + 1 : s.size;
        return true;
    }
};

// A sub-command nests one level deeper. A quoted one that its commands do not read up to a closing
// quote runs to the last quote of the text. Past the run's limit it is deferred.
struct sub_command
    : RuleDef<Rule::sub_command, Kind::Atomic,
              Choice<Seq<BelowBound,
                         Bounded<Seq<quote, Star<WHITESPACE>, Opt<compound_command>, Choice<quote, ToLastQuote>>>>,
                     Seq<BelowBound, Bounded<compound_command>>,
                     Seq<AtBound, quote, deferred_command>, Seq<AtBound, NotEnd, deferred_command>>> {};
struct redirect : RuleDef<Rule::redirect, Kind::Atomic, shared::redirection<WHITESPACE, fd_redirect, cmd_arg>> {};
struct base_cmd : RuleDef<Rule::base_cmd, Kind::Normal, Seq<cmd_path, Star<cmd_arg>, Star<redirect>>> {};
// PowerShell reads "#" as a comment; cmd does not.
struct cmd_shell_path
    : RuleDef<Rule::shell_path, Kind::CompoundAtomic,
              Seq<Opt<path>, RuleDef<Rule::common_shells, Kind::Atomic, Seq<cmd_names, Opt<IStr<".exe">>>>>> {};
struct powershell_path
    : RuleDef<Rule::shell_path, Kind::CompoundAtomic,
              Seq<Opt<path>, RuleDef<Rule::common_shells, Kind::Atomic, Seq<powershell_names, Opt<IStr<".exe">>>>>> {};
struct shell_cmd
    : RuleDef<Rule::shell_cmd, Kind::Normal,
              Choice<Seq<cmd_shell_path, shell_subcommand_flags, Comments<false, sub_command>>,
                     Seq<powershell_path, shell_subcommand_flags, Comments<true, sub_command>>>> {};
struct command : RuleDef<Rule::command, Kind::Normal, Choice<shell_cmd, base_cmd>> {};
struct compound_command : Chain<Rule::compound_command, command, compound_delim> {};
// Without a shell, a program's name is read as before: the word up to a quote.
struct argv_cmd_path
    : RuleDef<Rule::cmd_path, Kind::CompoundAtomic, Seq<Opt<path>, RuleDef<Rule::cmd_name, Kind::Atomic, segment>>> {};
using non_exec = shared::NonExec<Rule, WHITESPACE, quote, argv_cmd_path>;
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
                        cmd_and_args_non_exec, non_shell_exec, deferred_command>;

}  // namespace zanthagent::cmdparsers::cmd::grammar
