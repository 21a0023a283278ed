// The POSIX shell command-line grammar: simple commands with arguments and redirections, the
// delimiters that chain them, shells started with a command text ("-c", also in option clusters
// such as "-ec" and after other options) or "-s", and sudo with its options, whose sub-commands
// are command lines of their own. Only as much shell syntax as is needed to find each command's
// name and argument count. Arguments are read as spans of the line; a program's name is read as
// the shell reads the word (quotes, backslashes, expansions), its meaning left to the driver.
// Variable assignments and redirections before a program's name are read too. The shell's compound
// forms are cut away before the grammar runs (compound_forms.h): a text it reads holds plain
// commands only, with the substitutions in their words read already replaced by tokens.
//
// A quoted sub-command is the text up to the quote that closes it for the shell, read as a text of
// its own; at the nesting limit, where quote removal changes its text, or where it may hold
// compound forms, the sub-command is a deferred node whose text the driver parses later.
//
// Included only by the parser's source file.
#pragma once

#include <array>

#include "cmdparsers/peg/regions.h"
#include "cmdparsers/sh/cmd_parser.h"
#include "cmdparsers/sh/compound_forms.h"
#include "cmdparsers/sh/continuations.h"
#include "cmdparsers/sh/rule.h"
#include "cmdparsers/sh/scanner.h"
#include "cmdparsers/sh/shell_words.h"
#include "cmdparsers/shared_rules.h"

namespace zanthagent::cmdparsers::sh::grammar {

using namespace peg;
using shared::digit;
using shared::newline;

struct command;
struct compound_command;

struct WHITESPACE : RuleDef<Rule::WHITESPACE, Kind::Silent, AtomicBody<One<' ', '\t', '\f', '\0'>>> {};
// A "#" that opens a comment: one right after a quote is still in the word the quote belongs to
// ('a'#b is one word).
struct CommentStart {
    static constexpr bool nullable = false;
    static constexpr ByteSet first() { return ByteSet::of({'#'}); }
    static bool match(State& s) {
        if (s.at_end() || s.data[s.pos] != '#') return false;
        if (s.pos > 0 && (s.data[s.pos - 1] == '\'' || s.data[s.pos - 1] == '"')) return false;
        ++s.pos;
        return true;
    }
};
struct COMMENT : RuleDef<Rule::COMMENT, Kind::Silent, AtomicBody<Seq<CommentStart, RestOfLine>>> {};
struct quote : RuleDef<Rule::quote, Kind::Silent, One<'\'', '"'>> {};
struct file_separator : RuleDef<Rule::file_separator, Kind::Silent, One<'/'>> {};
struct compound_delim
    : RuleDef<Rule::compound_delim, Kind::Silent,
              Choice<Str<"||">, Str<"&&">, Str<"|&">, Str<"|">, Str<"&">, Str<";">, Str<"\n">, Str<"\r\n">, Str<"\r">>> {};
// "&>" and "&>>" send both outputs to a file in bash; dash reads "&" (a command run in the
// background) and then ">" or ">>".
struct BothOutputs {
    static constexpr bool nullable = false;
    static constexpr ByteSet first() { return ByteSet::of({'&'}); }
    static bool match(State& s) { return s.dialect == kBashDialect && Choice<Str<"&>>">, Str<"&>">>::match(s); }
};
// The shell's redirection operators, longest first ("&>>" before "&>", "<<<" before "<<").
using redirection_operator = Choice<Str<"<>">, Str<"<&">, BothOutputs, Str<">&">, Str<">|">, Str<">>">,
                                    Str<">">, Str<"<<<">, Str<"<<-">, Str<"<<">, Str<"<">>;
struct fd_redirect : RuleDef<Rule::fd_redirect, Kind::Silent, redirection_operator> {};

// Words and paths are tried several times at one position (as a sudo, shell or program path, as
// a file, path or word argument); each remembers its last outcome.
// A backslash escapes any character after it (a quote, a delimiter), which stays in the word.
struct segment
    : RuleDef<Rule::segment, Kind::Atomic,
              Memo<0, Seq<NotAt<Seq<Plus<digit>, fd_redirect>>,
                          Plus<Choice<Seq<Str<"\\">, Any>,
                                      Seq<NotAt<Choice<quote, file_separator, compound_delim, fd_redirect, WHITESPACE>>,
                                          Any>>>>>> {};
struct dir_name : RuleDef<Rule::dir_name, Kind::Silent, Choice<Str<"~">, Str<"..">, Str<".">>> {};
struct dir : RuleDef<Rule::dir, Kind::Atomic, Seq<Opt<Choice<dir_name, segment>>, file_separator>> {};
struct path : RuleDef<Rule::path, Kind::Atomic, Memo<1, Plus<dir>>> {};
struct file : RuleDef<Rule::file, Kind::Atomic, Seq<path, segment>> {};
struct arg : RuleDef<Rule::arg, Kind::Normal, Choice<file, path, segment>> {};
// The quote that closes the quote at `at` for the shell (scan::kNone when none does). A quoted
// shell text is looked at as a word and as a sub-command at the same place: its last closing quote
// is remembered (memo slot 5) until the text's end moves.
inline std::uint32_t closing_quote(State& s, std::uint32_t at) {
    auto& e = s.memo[5];
    if (e.at != at) e = {at, scan::closing_quote(text_of(s), at), true};
    return e.end;
}

// A quote, words and a quote. The argument runs to the quote that closes the first one for the
// shell, so that nothing in the quotes is read as a delimiter, a comment or a quote: further on when
// a quote of the other kind stands inside it ("it's", "'#") or a double quote nests in an
// expansion, sooner when the words read a backslash in single quotes as an escape ('\'' is a
// backslash in quotes, then a quote that opens).
struct QuotedWords {
    static constexpr bool nullable = false;
    static constexpr ByteSet first() { return ByteSet::of({'\'', '"'}); }
    static bool match(State& s) {
        const auto mark = s.mark();
        const auto start = s.pos;
        if (!Seq<quote, Star<arg>, quote>::match(s)) {
            // Operators and quotes of the other kind inside the quotes are the word's own bytes
            // (';', "a|b"): the words are read up to the quote that closes it.
            if (start >= s.size || (s.data[start] != '\'' && s.data[start] != '"')) return false;
            s.reset(mark);
            const auto close = s.data[start] == '\''
                                   ? static_cast<std::uint32_t>(std::min<std::size_t>(
                                         text_of(s).find('\'', start + 1), scan::kNone))
                                   : closing_quote(s, start);
            if (close == scan::kNone) return false;
            ++s.pos;
            (void)match_within<Star<arg>>(s, close);
            s.pos = close + 1;
            return true;
        }
        if (s.data[start] == '\'') {
            // Single quotes end at the next one: words read past it are read again up to it.
            const auto close = text_of(s).find('\'', start + 1);
            if (close != std::string_view::npos && close + 1 != s.pos) {
                if (close + 1 < s.pos) {
                    s.reset(mark);
                    ++s.pos;
                    (void)match_within<Star<arg>>(s, static_cast<std::uint32_t>(close));
                }
                s.pos = static_cast<std::uint32_t>(close) + 1;
            }
        } else {
            // The shell's double quotes run on past quotes nested in an expansion ("${x:-"a"}"):
            // the words are read again up to the quote that closes them for the shell.
            const auto close = closing_quote(s, start);
            if (close != scan::kNone && close >= s.pos) {
                s.reset(mark);
                ++s.pos;
                (void)match_within<Star<arg>>(s, close);
                s.pos = close + 1;
            }
        }
        return true;
    }
};
struct cmd_arg_na : RuleDef<Rule::cmd_arg_na, Kind::NonAtomic, Choice<arg, QuotedWords>> {};

// The long words read by this thread's run of the grammar: forgotten when a run begins.
inline scan::LongWords& long_words() {
    thread_local scan::LongWords words;
    return words;
}

// The end of the shell word at the position. The bytes read count as the run's work.
inline std::uint32_t shell_word_end(State& s) {
    // Most words are short: read at once.
    const auto text = text_of(s);
    bool ended = false;
    const auto end = scan::short_word_end(text, s.pos, ended);
    if (ended) {
        s.steps += end - s.pos;
        return end;
    }
    return long_words().word_end(text, s.pos, s.steps);
}

// A whole shell word as the shell reads it (quotes, escapes and expansions included), which is not
// a file-descriptor number before a redirection operator.
struct ShellWord {
    static constexpr bool nullable = false;
    static constexpr ByteSet first() { return ByteSet::all(); }
    static bool match(State& s) {
        if (s.at_end() || !NotAt<Seq<Plus<digit>, fd_redirect>>::match(s)) return false;
        const auto end = shell_word_end(s);
        if (end == s.pos) return false;
        s.pos = end;
        return true;
    }
};
using word = Memo<3, ShellWord>;

// A word whose meaning, after quote removal and without its directory, is the program Name.
template <Text Name>
struct WordNaming {
    static constexpr bool nullable = false;
    static constexpr ByteSet first() { return ByteSet::all(); }
    static bool match(State& s) {
        // Only a word that begins with the name's first letter, a quote (also "$'"), a backslash or
        // a directory can mean it.
        const unsigned char c = s.at_end() ? 0 : s.data[s.pos];
        if (c != static_cast<unsigned char>(Name.chars[0]) && c != '\'' && c != '"' && c != '\\' && c != '.' &&
            c != '~' && c != '$') {
            return false;
        }
        const auto start = s.pos;
        if (!word::match(s)) return false;
        std::string buffer;
        const auto value = scan::unquote(text_of(s).substr(start, s.pos - start), buffer);
        auto name = value.value;
        if (const auto slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
        if (value.runtime || name != std::string_view(Name.chars, Name.size)) {
            s.pos = start;
            return false;
        }
        return true;
    }
};

// A directory part of a program's path: any word (also one that begins with "~" or a dot) or
// nothing, then "/". Every directory that `path` reads is one of these, so the path read there
// already (remembered) is taken first and the rest read only when the word holds another "/".
using directories = Plus<Seq<Opt<segment>, file_separator>>;
struct ProgramPath {
    static constexpr bool nullable = false;
    static constexpr ByteSet first() { return ByteSet::all(); }
    static bool match(State& s) {
        const auto start = s.pos;
        (void)path::match(s);
        const auto from = s.pos;
        // A word that ends in "/" names no program as written, but expansions may part it into
        // words ("rm${IFS}-rf${IFS}/"): it is the name, read whole.
        const auto ends_expanded = [&](std::uint32_t end) {
            return s.data[end - 1] == '/' && text_of(s).substr(start, end - start).find_first_of("$`") != std::string_view::npos;
        };
        if (!word::match(s)) {
            if (from > start && ends_expanded(from)) {
                s.pos = start;
                return false;
            }
            return s.pos > start;
        }
        const auto end = s.pos;
        s.pos = from;
        if (ends_expanded(end)) {
            s.pos = start;
            return false;
        }
        // Words are short: a plain loop finds a "/" sooner than a call would.
        for (auto i = from; i < end; ++i) {
            if (s.data[i] == '/') {
                (void)directories::match(s);
                break;
            }
        }
        return s.pos > start;
    }
};
struct program_path : RuleDef<Rule::path, Kind::Atomic, Memo<2, ProgramPath>> {};
struct cmd_name : RuleDef<Rule::cmd_name, Kind::Atomic, word> {};
// A variable assignment before a program: a name, a subscript or not, "+" or not, "=" and a value
// word, which may be empty ("X=1", "X+=1", "a[k]=1", "a[i + 1]+=x"; a compound value "(...)" is
// a token here). Such a word is never the program.
using letter = Choice<Range<'a', 'z'>, Range<'A', 'Z'>>;
using alnum = Choice<letter, digit>;
// Whether the text at the position begins an assignment word. The bytes read count as the run's
// work.
inline bool assignment_ahead(State& s) {
    // Most words begin with no name: given up at once.
    if (s.pos >= s.size || !scan::is_name_char(s.data[s.pos], true)) return false;
    std::uint32_t read_to = 0;
    const bool ahead = scan::assignment_value(text_of(s), s.pos, read_to) != scan::kNone;
    s.steps += read_to - s.pos;
    return ahead;
}
// An assignment word's name, subscript and "=" (or "+=").
struct AssignmentName {
    static constexpr bool nullable = false;
    static constexpr ByteSet first() { return ByteSet::all(); }
    static bool match(State& s) {
        if (s.at_end() || !scan::is_name_char(s.data[s.pos], true)) return false;
        const auto value = scan::assignment_value(text_of(s), s.pos);
        if (value == scan::kNone) return false;
        s.steps += value - s.pos;
        s.pos = value;
        return true;
    }
};
using assignment = AtomicBody<Seq<AssignmentName, Opt<word>>>;
struct NoAssignment {
    static constexpr bool nullable = true;
    static constexpr ByteSet first() { return ByteSet::all(); }
    static bool match(State& s) { return !assignment_ahead(s); }
};
struct cmd_path : RuleDef<Rule::cmd_path, Kind::CompoundAtomic, Seq<NoAssignment, Opt<program_path>, cmd_name>> {};
// An argument with $'...' or $"..." in it, a backslash that escapes a quote, a delimiter, a
// redirection or a line break ("a\;b", "a\&b"), or a double quote with a backslash inside, is one
// word, whatever the quotes hold.
struct QuotedOrEscapedWord {
    static constexpr bool nullable = false;
    static constexpr ByteSet first() { return ByteSet::all(); }
    static bool escapes_break(unsigned char c) {
        return c == '\n' || c == '\r' || c == ';' || c == '&' || c == '|' || c == '<' || c == '>' || c == '\'' ||
               c == '"';
    }
    // What a byte of the word is to the scan: passed over, the word's end, or looked at.
    enum Byte : std::uint8_t { kPass, kEnd, kLook };
    static constexpr std::array<std::uint8_t, 256> kBytes = [] {
        std::array<std::uint8_t, 256> t{};
        for (const unsigned char c : {' ', '\t', '\f', '\0', '\n', '\r', ';', '&', '|', '<', '>', '\''}) t[c] = kEnd;
        for (const unsigned char c : {'\\', '$', '"'}) t[c] = kLook;
        return t;
    }();
    static bool match(State& s) {
        std::uint32_t i = s.pos;
        for (; i + 1 < s.size; ++i) {
            // Most words hold none of the bytes looked at: passed over at once.
            while (kBytes[s.data[i]] == kPass) {
                if (++i + 1 >= s.size) return false;
            }
            const unsigned char c = s.data[i];
            if (c == '\\') {
                if (escapes_break(s.data[i + 1])) return match_word(s);
                ++i;
                continue;
            }
            if (c == '$' && (s.data[i + 1] == '\'' || s.data[i + 1] == '"')) return match_word(s);
            if (c == '"') {
                for (std::uint32_t j = i + 1; j < s.size && s.data[j] != '"'; ++j) {
                    if (s.data[j] == '\\') return match_word(s);
                }
                return false;
            }
            if (scan::is_blank(c) || c == '\n' || c == '\r' || c == ';' || c == '&' || c == '|' || c == '<' || c == '>' ||
                c == '\'' || c == '"') {
                return false;
            }
        }
        return false;
    }
    [[gnu::noinline]] static bool match_word(State& s) {
        const auto end = shell_word_end(s);
        if (end == s.pos) return false;
        s.pos = end;
        return true;
    }
};
// A double quote and the quote that closes it for the shell; no match when it is never closed.
struct DoubleQuotedPart {
    static constexpr bool nullable = false;
    static constexpr ByteSet first() { return ByteSet::of({'"'}); }
    static bool match(State& s) {
        if (s.at_end() || s.data[s.pos] != '"') return false;
        const auto close = closing_quote(s, s.pos);
        s.steps += (close == scan::kNone ? s.size : close) - s.pos;
        if (close == scan::kNone) return false;
        s.pos = close + 1;
        return true;
    }
};
using double_quoted_part = Memo<4, DoubleQuotedPart>;
// An argument that begins with double-quoted text holding escapes ('\"', "\\", "\$"): one word up
// to where the shell ends it, its escaped quotes and the pipes and semicolons between them text.
// (Read as plain arguments, an escaped quote would close the text early and what follows it would
// pass for commands.)
struct EscapedQuotedWord {
    static constexpr bool nullable = false;
    static constexpr ByteSet first() { return ByteSet::of({'"'}); }
    static bool match(State& s) {
        const auto start = s.pos;
        if (!double_quoted_part::match(s)) return false;
        const auto content = text_of(s).substr(start + 1, s.pos - start - 2);
        s.pos = start;
        if (!scan::has_double_quote_escape(content)) return false;
        return QuotedOrEscapedWord::match_word(s);
    }
};
// No double quote that is never closed at the position: after one, the shell reads nothing, and
// nor does the grammar (the driver's reader looks at the rest).
struct NoUnclosedDoubleQuote {
    static constexpr bool nullable = true;
    static constexpr ByteSet first() { return ByteSet::all(); }
    static bool match(State& s) {
        if (s.at_end() || s.data[s.pos] != '"') return true;
        const auto start = s.pos;
        const bool closed = double_quoted_part::match(s);
        s.pos = start;
        return closed;
    }
};
// An argument of plain bytes (letters, digits and the punctuation of paths and options) up to where
// the word ends, when its argument node keeps no children: the alternatives below would read it
// whole, so it is taken at once. Not when its directories would stop them short: one that begins
// with "~" or "." other than "~", "." or ".." ends the argument before its "/" ("~x/y" is "~x" and
// "/y"), and digits alone before a redirection are no word.
struct PlainWord {
    static constexpr bool nullable = false;
    static constexpr ByteSet first() { return ByteSet::all(); }
    enum Byte : std::uint8_t { kOther, kPlain, kSlash, kEnd };
    static constexpr std::array<std::uint8_t, 256> kBytes = [] {
        std::array<std::uint8_t, 256> t{};
        for (unsigned c = 'a'; c <= 'z'; ++c) t[c] = kPlain;
        for (unsigned c = 'A'; c <= 'Z'; ++c) t[c] = kPlain;
        for (unsigned c = '0'; c <= '9'; ++c) t[c] = kPlain;
        for (const unsigned char c : {'-', '.', '_', '%', '+', ',', '=', ':', '@', '~'}) t[c] = kPlain;
        t['/'] = kSlash;
        for (const unsigned char c : {' ', '\t', '\f', '\0', '\n', '\r', ';', '&', '|', '<', '>'}) t[c] = kEnd;
        return t;
    }();
    static bool match(State& s) {
        if (!((s.leaves >> static_cast<unsigned>(Rule::cmd_arg)) & 1U)) return false;
        const auto start = s.pos;
        std::uint32_t i = start;
        std::uint32_t part = start;  // where the directory or name being read begins
        bool digits = true;          // the name holds digits only
        for (; i < s.size; ++i) {
            const unsigned char c = s.data[i];
            const auto kind = kBytes[c];
            if (kind == kPlain) {
                digits = digits && c >= '0' && c <= '9';
                continue;
            }
            if (kind == kSlash) {
                if (!plain_directory(s, part, i)) return false;
                part = i + 1;
                digits = true;
                continue;
            }
            if (kind == kOther) return false;
            break;
        }
        if (i == start) return false;
        if (digits && i > part && i < s.size && (s.data[i] == '<' || s.data[i] == '>' || s.data[i] == '&')) return false;
        s.steps += i - start;
        s.pos = i;
        return true;
    }
    // Whether the directory [from, to) is read whole as one.
    static bool plain_directory(const State& s, std::uint32_t from, std::uint32_t to) {
        if (from == to) return true;
        const unsigned char c = s.data[from];
        if (c != '.' && c != '~') return true;
        const auto n = to - from;
        return (n == 1) || (n == 2 && c == '.' && s.data[from + 1] == '.');
    }
};
struct cmd_arg : RuleDef<Rule::cmd_arg, Kind::Atomic,
                         Choice<PlainWord, QuotedOrEscapedWord, EscapedQuotedWord,
                                Seq<NoUnclosedDoubleQuote, cmd_arg_na>>> {};

// The shell's name, the longest one known that the text begins with.
struct ShellName {
    static constexpr bool nullable = false;
    static constexpr ByteSet first() { return ByteSet::all(); }
    static bool match(State& s) {
        if (s.at_end()) return false;
        const auto n = words::shell_name_length(text_of(s), s.pos);
        s.pos += n;
        return n != 0;
    }
};
struct common_shells : RuleDef<Rule::common_shells, Kind::Normal, ShellName> {};

// Where a word ends: at the end, a blank, a line break, a delimiter or a redirection.
struct WordEnd {
    static constexpr bool nullable = true;
    static constexpr ByteSet first() { return ByteSet::all(); }
    static bool match(State& s) {
        if (s.at_end()) return true;
        const unsigned char c = s.data[s.pos];
        return scan::is_blank(c) || c == '\n' || c == '\r' || c == ';' || c == '&' || c == '|' || c == '<' || c == '>';
    }
};
// An option cluster that holds "c": the shell runs its first operand as a command line.
using command_text_cluster = Seq<Str<"-">, Star<Seq<NotAt<Str<"c">>, letter>>, Str<"c">, Star<letter>, WordEnd>;
struct shell_subcommand_flags : RuleDef<Rule::shell_subcommand_flags, Kind::Normal,
                                        Choice<AtomicBody<command_text_cluster>, Str<"-c">, Str<"-s">>> {};
// Any other option before it: "-o" and "+o" (also "-O", "+O") with their value, "--rcfile" and
// "--init-file" with theirs, or a word that begins with "-" or "+". Counted like the flag.
using option_value = Seq<Plus<WHITESPACE>, word>;
struct shell_option
    : RuleDef<Rule::shell_subcommand_flags, Kind::Atomic,
              Seq<NotAt<Choice<command_text_cluster, Str<"-c">, Str<"-s">>>,
                  Choice<Seq<One<'-', '+'>, One<'o', 'O'>, WordEnd, option_value>,
                         Seq<Choice<Str<"--rcfile">, Str<"--init-file">>, WordEnd, option_value>,
                         Seq<One<'-', '+'>, word>>>> {};
struct shell_path : RuleDef<Rule::shell_path, Kind::CompoundAtomic, Seq<Opt<path>, common_shells>> {};

struct sudo : RuleDef<Rule::sudo, Kind::Normal, WordNaming<"sudo">> {};
struct sudo_path : RuleDef<Rule::sudo_path, Kind::Normal, Seq<Opt<path>, sudo>> {};
struct sudo_arg_taking_flags
    : RuleDef<Rule::sudo_arg_taking_flags, Kind::Normal,
              Choice<Str<"-g">, Str<"-p">, Str<"-u">, Str<"-U">, Str<"-C">, Str<"-r">, Str<"-t">, Str<"-T">, Str<"-h">>> {};
struct sudo_arg_val_nq
    : RuleDef<Rule::sudo_arg_val_nq, Kind::Atomic, Seq<alnum, Star<Choice<alnum, One<'_', '-', '.'>>>>> {};
// A value is any word that is no comment.
struct sudo_arg_val : RuleDef<Rule::sudo_arg_val, Kind::Atomic, Seq<NotAt<Str<"#">>, word>> {};

// A cluster of one-letter sudo options read as sudo reads it: the first option that takes a value
// takes the rest of the word, or the next word when the word ends there ("-iu root", "-uroot").
struct SudoShortOptions {
    static constexpr bool nullable = false;
    static constexpr ByteSet first() { return ByteSet::of({'-'}); }
    static bool valued(unsigned char c) {
        constexpr std::string_view kValued = "gpuUCrtThDR";
        return kValued.find(static_cast<char>(c)) != std::string_view::npos;
    }
    static bool match(State& s) {
        const auto start = s.mark();
        if (s.at_end() || s.data[s.pos] != '-' || s.left() < 2 || s.data[s.pos + 1] == '-') return false;
        ++s.pos;
        while (!WordEnd::match(s)) {
            const unsigned char c = s.data[s.pos++];
            if (!valued(c)) continue;
            if (!WordEnd::match(s)) {
                s.pos = word_end(s);
                return true;
            }
            if (option_value::match(s)) return true;
            s.reset(start);
            return false;
        }
        return true;
    }
    static std::uint32_t word_end(State& s) {
        return shell_word_end(s);
    }
};
// Long options: "--", "--name=value", a name that takes a value followed by it, or any other name.
using long_name = Plus<Choice<alnum, Str<"-">>>;
using valued_long_name = Choice<Str<"user">, Str<"group">, Str<"prompt">, Str<"role">, Str<"type">, Str<"host">,
                                Str<"chdir">, Str<"chroot">, Str<"close-from">, Str<"command-timeout">,
                                Str<"other-user">>;
struct sudo_args
    : RuleDef<Rule::sudo_args, Kind::Atomic,
              Choice<Seq<sudo_arg_taking_flags, Plus<WHITESPACE>, sudo_arg_val>, SudoShortOptions,
                     Seq<Str<"--">, Choice<Seq<long_name, Str<"=">, Opt<sudo_arg_val>>,
                                           Seq<valued_long_name, WordEnd, Plus<WHITESPACE>, sudo_arg_val>,
                                           Seq<Opt<long_name>, WordEnd>>>>> {};

struct deferred_command : RuleDef<Rule::deferred_command, Kind::CompoundAtomic, ToEnd> {};

// The text between a quote and the quote that closes it for the shell, where the word ends, as a
// text of its own: read by Inline one nesting level deeper, or left whole to a deferred node at the
// nesting limit or when quote removal changes it.
template <class Inline>
struct QuotedSubCommand {
    static constexpr bool nullable = false;
    static constexpr ByteSet first() { return ByteSet::of({'\'', '"'}); }
    static bool match(State& s) {
        if (s.at_end()) return false;
        const unsigned char q = s.data[s.pos];
        if (q != '\'' && q != '"') return false;
        const auto text = text_of(s);
        const auto close = closing_quote(s, s.pos);
        if (close == scan::kNone || scan::word_end(text, close + 1) != close + 1) return false;
        const auto start = s.mark();
        // A text with compound forms is read as a text of its own, cut into its plain chunks; one
        // with line continuations once they are removed.
        const auto content = text.substr(s.pos + 1, close - s.pos - 1);
        const bool deferred = s.nesting >= s.max_nesting || (q == '"' && scan::has_double_quote_escape(content)) ||
                              forms::may_hold_forms(content) || scan::may_continue_lines(content);
        ++s.pos;
        bool ok;
        if (deferred) {
            ok = match_within<deferred_command>(s, close);
        } else {
            ++s.nesting;
            ok = match_within<Inline>(s, close);
            --s.nesting;
        }
        if (!ok) {
            s.reset(start);
            return false;
        }
        s.pos = close + 1;
        return true;
    }
};
// Blanks, line breaks and comments at the start of a sub-command.
struct LeadingBlanks {
    static constexpr bool nullable = true;
    static constexpr ByteSet first() { return ByteSet::all(); }
    static bool match(State& s) {
        s.pos = scan::skip_blank_lines(text_of(s), s.pos);
        return true;
    }
};

// Blanks, then where a command ends: the end of the text, a line break, a delimiter, a closing
// parenthesis or a comment.
struct AtCommandEnd {
    static constexpr bool nullable = true;
    static constexpr ByteSet first() { return ByteSet::all(); }
    static bool match(State& s) {
        std::uint32_t i = s.pos;
        while (i < s.size && scan::is_blank(s.data[i])) ++i;
        if (i >= s.size) return true;
        const unsigned char c = s.data[i];
        return c == '\n' || c == '\r' || c == ';' || c == '&' || c == '|' || c == ')' || c == '#';
    }
};

// A sub-command nests one level deeper; past the run's limit it is deferred.
using quoted_sub_command = QuotedSubCommand<Seq<LeadingBlanks, Opt<compound_command>>>;
using nested_sub_command = Choice<Seq<BelowBound, Bounded<compound_command>>, Seq<AtBound, NotEnd, deferred_command>>;
using sub_command_body = Choice<quoted_sub_command, nested_sub_command>;
// sudo runs its words as they stand: a quoted text is its whole sub-command only as its last word
// ("sudo 'bash' -c x" runs bash with two arguments).
struct sub_command
    : RuleDef<Rule::sub_command, Kind::Atomic, Choice<Seq<quoted_sub_command, AtCommandEnd>, nested_sub_command>> {};

// A shell's command text that is one word with quotes or backslashes in it, other than one quoted
// part alone: the shell runs what the word means ('who\a''mi' is who\ami, which runs whoami), so the
// word is deferred, to be parsed once its quotes are removed. (sudo runs its words as they are, so
// this is for shells only.)
struct EscapedWord {
    static constexpr bool nullable = false;
    static constexpr ByteSet first() { return ByteSet::all(); }
    static bool match(State& s) {
        if (s.at_end()) return false;
        const auto text = text_of(s);
        std::uint32_t end;
        if (s.data[s.pos] == '\'' || s.data[s.pos] == '"') {
            // A word that begins with a closed quote goes on where the quote closes.
            const auto close = closing_quote(s, s.pos);
            if (close == scan::kNone) return false;
            end = scan::word_end(text, close + 1);
            if (close + 1 == end) return false;
        } else {
            end = scan::word_end(text, s.pos);
        }
        if (text.substr(s.pos, end - s.pos).find_first_of("'\"\\") == std::string_view::npos) return false;
        if (!match_within<deferred_command>(s, end)) return false;
        s.pos = end;
        return true;
    }
};
struct shell_sub_command : RuleDef<Rule::sub_command, Kind::Atomic, Choice<EscapedWord, sub_command_body>> {};
// A redirection: the descriptor it sets (a number, or "{name}" for one the shell picks and names),
// the operator, and its target; after ">&" or "<&" the target may be a descriptor's number, "-" or
// both ("2>&1>f" is two redirections); any other target is a whole shell word, quoted parts and
// all ("<<E\"\"" ends its here-document at E). "<(" and ">(" open process substitutions, no redirection.
using descriptor = Choice<Plus<digit>, Seq<Str<"{">, Choice<letter, Str<"_">>, Star<Choice<alnum, Str<"_">>>, Str<"}">>>;
using duplicated = Seq<Choice<Str<">&">, Str<"<&">>, Star<WHITESPACE>, Choice<Str<"-">, Seq<Plus<digit>, Opt<Str<"-">>>>,
                       NotAt<NotAt<Choice<WordEnd, fd_redirect>>>>;
// Only a digit, "{", "<", ">" or "&" can begin a redirection: any other word is given up at once.
struct RedirectAhead {
    static constexpr bool nullable = true;
    static constexpr ByteSet first() { return ByteSet::all(); }
    static bool match(State& s) {
        if (s.at_end()) return false;
        const unsigned char c = s.data[s.pos];
        return c == '<' || c == '>' || c == '&' || c == '{' || (c >= '0' && c <= '9');
    }
};
// The target: arguments up to where the word ends, or, where the argument rules cannot read it
// whole ("<<';'", "<a';'"), the shell word.
struct redirect_target
    : RuleDef<Rule::cmd_arg, Kind::Atomic,
              Choice<Seq<cmd_arg, Star<Seq<NotAt<WordEnd>, cmd_arg>>, NotAt<NotAt<WordEnd>>>, word>> {};
struct redirect : RuleDef<Rule::redirect, Kind::Atomic,
                          Seq<RedirectAhead, NotAt<Seq<One<'<', '>'>, Str<"(">>>, Opt<descriptor>,
                              Choice<duplicated, Seq<fd_redirect, Star<WHITESPACE>, redirect_target>>>> {};

using prefix = Choice<redirect, assignment>;
// Only a digit, "{", "<", ">", "&" or an assignment can begin a prefix.
struct PrefixAhead {
    static constexpr bool nullable = true;
    static constexpr ByteSet first() { return ByteSet::all(); }
    static bool match(State& s) {
        return RedirectAhead::match(s) || assignment_ahead(s);
    }
};

// Redirections may stand anywhere among the arguments.
struct base_cmd : RuleDef<Rule::base_cmd, Kind::Normal, Seq<cmd_path, Star<Choice<redirect, cmd_arg>>>> {};
// "--" after the flag ends the options; the operand after it is the command text.
using end_of_options = AtomicBody<Seq<Str<"--">, WordEnd>>;
struct shell_cmd : RuleDef<Rule::shell_cmd, Kind::Normal,
                           Seq<shell_path, Star<Choice<redirect, shell_option>>, shell_subcommand_flags, Opt<end_of_options>,
                               shell_sub_command>> {};
struct sudo_cmd : RuleDef<Rule::sudo_cmd, Kind::Normal, Seq<sudo_path, Star<sudo_args>, sub_command>> {};
// Prefixes, when there are any, and the command (no blank is skipped before a command).
using plain_command = Choice<sudo_cmd, shell_cmd, base_cmd>;
struct command
    : RuleDef<Rule::command, Kind::Normal, Choice<Seq<PrefixAhead, Plus<prefix>, plain_command>, plain_command>> {};
struct compound_command : Chain<Rule::compound_command, command, compound_delim> {};
// Without a shell, a program's name is read as before: the word up to a quote.
struct argv_cmd_path : RuleDef<Rule::cmd_path, Kind::CompoundAtomic, Seq<Opt<path>, RuleDef<Rule::cmd_name, Kind::Atomic, segment>>> {};
using non_exec = shared::NonExec<Rule, WHITESPACE, quote, argv_cmd_path>;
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
                        cmd_arg_nosp_unquoted_nondelim, cmd_arg_non_exec, cmd_and_args_non_exec, non_shell_exec,
                        deferred_command>;

}  // namespace zanthagent::cmdparsers::sh::grammar
