/*
 * Supplies the Windows side of the command-line walk, whose steps are templates shared with other
 * drivers. The three functions at the end start that walk, on a text or on a node already parsed,
 * and it calls back into the hooks of one policy type. Parsing, blank lines, delimiters and
 * program names go on to the grammar and the scanner. Many of the other hooks are constant: they
 * answer no, give nothing or hand their input back, so variables, builtins and scripts on standard
 * input contribute no commands here.
 */
#include "cmdparsers/cmd/driver.h"

#include "cmdparsers/cmd/scanner.h"
#include "cmdparsers/walker.h"

namespace zanthagent::cmdparsers::cmd {
namespace {

// Used as a template argument and called through static members, so it holds no state between
// calls. Hooks with nothing to do still keep their full signatures, with the unused parameters
// unnamed, because the walk is written against them.
struct Windows {
    using Rule = cmd::Rule;
    using Dialect = scan::Dialect;
    using Delimiter = scan::Delimiter;
    static constexpr std::string_view target = kLogTarget;
    // The grammar pairs double quotes as cmd does, so reading may start where it stopped.
    static constexpr bool reads_from_stop = true;

    // Builds the limits afresh for each call, so no setting carries over from one text or dialect
    // to the next.
    static peg::ParseResult<Rule> parse(Rule start, std::string_view text, Dialect dialect, peg::LineEnds* line_ends) {
        peg::Limits limits;
        limits.line_ends = line_ends;
        // Arguments are only counted: what lies below them is not kept.
        limits.leaves = peg::rule_bits(Rule::cmd_arg, Rule::cmd_arg_non_exec);
        // This sets how "#" reads in the outer text only. The grammar's shell_cmd rule sets it
        // anew for a sub-command, off after cmd and on after PowerShell.
        limits.comments = dialect == Dialect::PowerShell;
        return CmdParser::parse(start, text, limits);
    }
    static constexpr bool shell_invocation(Rule r) { return r == Rule::shell_cmd; }
    // The grammar has separate path rules for cmd and for PowerShell, but both yield shell_path
    // nodes, so one test covers them.
    static constexpr bool shell_path(Rule r) { return r == Rule::shell_path; }
    static constexpr bool shell_name(Rule r) { return r == Rule::common_shells; }
    // The flag (/c, /k or -command) is a node of its own rule and not a cmd_arg, so both rules
    // have to be named.
    static constexpr bool shell_argument(Rule r) { return r == Rule::cmd_arg || r == Rule::shell_subcommand_flags; }

    static std::uint32_t skip_blank_lines(std::string_view text, std::uint32_t pos, Dialect dialect) {
        return scan::skip_blank_lines(text, pos, dialect);
    }
    // Command lines of cmd and PowerShell are read whole.
    static bool read_forms(std::string_view, Dialect, TextChunks&, std::uint64_t&, const SubstitutionTokens&) {
        return false;
    }
    static std::string_view own_text(std::string_view chunk, std::string&) { return chunk; }
    static Delimiter next_delimiter(std::string_view text, std::uint32_t at, Dialect dialect,
                                    std::uint64_t& scanned) {
        return scan::next_delimiter(text, at, dialect, scanned);
    }
    // A caret before a line break is read by the grammar itself.
    static bool join_lines(std::string_view, Dialect, std::string&) { return false; }
    // Blanks, line breaks, operators and parentheses part the words of a line read as words.
    static bool splits_words(unsigned char c) {
        // Judges a single byte and knows nothing of quotes or carets: the blank in "C:\Program
        // Files" counts as a split as well.
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '&' || c == '|' || c == '<' || c == '>' ||
               c == '(' || c == ')' || c == ';';
    }
    static std::string_view decoded(std::string_view word, std::string&) { return word; }
    static void at_any_depth(std::string_view, bool, std::string&) {}
    // Slashes, backslashes, colons and quotes are left out, so a name does not reach across path
    // parts: in bin\x.exe the backslash fails the test.
    static bool names_with(char c) {
        // Where char is signed, a byte such as 0xC3 would be -61 and fail the last test below; as
        // unsigned it is 195 and passes, which keeps non-ASCII names whole.
        const auto u = static_cast<unsigned char>(c);
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '-' ||
               u == '.' || u == '+' || u == '@' || u == '$' || u == '~' || u >= 0x80;
    }
    // The grammar hands over a program word with its quotes and carets still in it, as in c"al"c,
    // so the name has to be worked out here. Keep both word and buffer alive and unchanged while
    // the returned view is in use.
    static std::string_view program_name(std::string_view word, std::string& buffer) {
        return scan::program_name(word, buffer);
    }
    // The interpreters expand no part of a program's name that the line alone would tell.
    struct Variables {
        // What is added to this type is dropped and its questions get a constant no, so neither
        // the order nor the number of calls matters.
        void add_text(std::string_view, bool = false) {}
        void add_joined_text(std::string_view, std::string_view, bool = false) {}
        void read_texts() {}
        void add_unknown_script() {}
        void reading_sourced_script(bool) {}
        bool runtime_names() { return false; }
        void assume_runtime_unset(bool) {}
        bool positional_may_be_empty() { return false; }
        bool positional_may_be_set() { return false; }
        void assume_no_positional(bool) {}
        void set_scope(std::string_view, std::string_view, std::span<const TextInWords> = {}) {}
        struct Shell {
            std::uint8_t number = 0;
            bool zero_given = false;
        };
        void set_shell(Shell, Shell, bool) {}
        void shell_zero(std::string_view) {}
        void function_body(std::string_view, std::string_view) {}
        // Nothing that is added gets read, so there is no work to count.
        std::uint64_t scanned() const { return 0; }
    };
    // Answers no for every word. The expansion hooks that follow agree with it: they report no
    // result and leave their output vectors untouched.
    static bool may_expand(std::string_view) { return false; }
    static std::optional<ExpandedName> expand_program(std::string_view, Variables&, bool, std::string&) {
        return std::nullopt;
    }
    static bool expand_words(std::string_view, Variables&, bool, std::vector<std::string>&) { return false; }
    static bool value_readings(std::string_view, Variables&, bool, std::vector<std::vector<std::string>>&) {
        return false;
    }
    static std::size_t value_work_left(Variables&) { return 0; }
    static bool texts_with_values(std::string_view, Variables&, bool, bool, std::vector<std::string>&) {
        return false;
    }
    static bool body_with_values(std::string_view, Variables&, bool, std::vector<std::string>&) { return false; }
    // Unlike its neighbours this one returns a value: the word stands for itself, with any quotes
    // kept, and the optional is engaged even for an empty word.
    static std::optional<std::string_view> word_meaning(std::string_view word, std::string&) { return word; }
    static SudoArgument sudo_argument(std::string_view) { return SudoArgument::Command; }
    static bool sudo_setting(std::string_view, std::string&) { return false; }
    static bool without_output(std::string_view, const SubstitutionTokens&, const std::vector<std::string_view>&,
                               std::string&) {
        return false;
    }
    static bool gives_positional(std::string_view, std::uint32_t, Variables* = nullptr, bool* = nullptr) {
        return false;
    }
    // Their programs' words are not expanded: none names a shell it cannot tell.
    static std::uint8_t shell_of(std::string_view) { return 0; }
    static constexpr std::string_view any_shell = {};
    static constexpr std::string_view any_shell_word = {};
    static bool host_names_program(std::string_view, std::string_view, Variables&) { return false; }
    static bool script_arguments(std::string_view, std::uint32_t, std::string_view, std::string&) { return false; }
    // Hands the start position back, so the stretch read is empty. command_words below does the
    // same and adds no words to its vector.
    static std::uint32_t command_end(std::string_view, std::uint32_t pos, std::string&, const SubstitutionTokens*) {
        return pos;
    }
    static std::uint32_t command_words(std::string_view, std::uint32_t pos, std::string&, std::vector<TextSpan>&) {
        return pos;
    }
    static bool may_vanish(std::string_view, Variables&, bool) { return false; }
    // No sudo on Windows.
    static std::optional<SudoWords> sudo_words(std::string_view, std::uint32_t, const NodeRef&, std::string&) {
        return std::nullopt;
    }
    // Neither reads "((" as arithmetic.
    static constexpr bool arithmetic_command(Dialect) { return false; }
    static constexpr bool reads_otherwise(std::string_view, Dialect, Dialect) { return false; }
    static std::optional<std::string_view> here_string(std::string_view, Variables&, bool, std::string&) {
        return std::nullopt;
    }
    // A sub-command of cmd is cmd text; of any other interpreter, PowerShell text.
    static Dialect sub_command_dialect(std::string_view shell, Dialect) {
        // Setting bit 0x20 lowers an ASCII letter ('C' 0x43 becomes 'c' 0x63), so CMD.EXE matches
        // too. Three letters are enough because the grammar's other interpreter names begin with
        // "p" or "i". The shell must come as a bare name, since a leading path would hide it, and
        // the size test has to stay first to keep the indexing in range.
        const bool cmd = shell.size() >= 3 && (shell[0] | 0x20) == 'c' && (shell[1] | 0x20) == 'm' &&
                         (shell[2] | 0x20) == 'd';
        // The outer dialect plays no part: powershell started from cmd text still gets its
        // sub-command read as PowerShell.
        return cmd ? Dialect::Cmd : Dialect::PowerShell;
    }
    // A quoted sub-command may run to the end of the text without a closing quote.
    static std::string_view content_of(std::string_view sub_command) {
        // The size test keeps a lone quote from counting as its own closing quote.
        const bool closed = sub_command.size() >= 2 && sub_command.back() == '"';
        // The first character is dropped unseen, so the caller must pass text that begins with the
        // opening quote; an empty view would make substr throw. "dir" with both quotes has 5
        // characters and gives substr(1, 3), dir; without the closing quote it has 4 and gives
        // substr(1, 3) again. A lone quote gives an empty view.
        return sub_command.substr(1, sub_command.size() - (closed ? 2 : 1));
    }
    static std::optional<std::string_view> without_positional(std::string_view, std::string&, std::string&) {
        return std::nullopt;
    }
    // The grammar leaves what lies past its nesting limit as a deferred node. That text is taken
    // up again exactly as written, with no layer of quotes or escapes removed.
    static std::string_view deferred_text(std::string_view, std::string_view deferred, std::string&) {
        return deferred;
    }
    static std::optional<std::string_view> escapes_dropped(std::string_view, std::string_view, std::string&,
                                                           std::string&) {
        return std::nullopt;
    }
    static void alias_value(std::string&, std::size_t, Dialect) {}
    static bool outer_expands(std::string_view) { return false; }
    static bool expands_name_in(std::string_view, std::string_view) { return false; }
    // The interpreters' own commands are read by the grammar alone.
    static bool reads_builtin(std::string_view) { return false; }
    static bool runs_program(std::string_view) { return false; }
    static bool reads_builtin_words(std::string_view, std::string_view, std::string_view) { return false; }
    // Leaves the BuiltinRuns as it was passed in, neither filled nor cleared, so entries from an
    // earlier use would remain. The three other hooks that take one behave the same way.
    static void builtin_runs(std::string_view, std::uint32_t, std::string_view, const SubstitutionTokens&,
                             BuiltinRuns&) {}
    static void argument_runs(std::string_view, std::uint32_t, std::string_view, const SubstitutionTokens&,
                              BuiltinRuns&) {}
    static void test_runs(std::string_view, const SubstitutionTokens&, BuiltinRuns&) {}
    static void evaluated_runs(std::string_view, Variables&, bool, BuiltinRuns&) {}
    static bool turns_xtrace_on(std::string_view) { return false; }
    // A command text is found by the grammar alone, and scripts given to an interpreter on its
    // standard input are not read.
    static bool prints(std::string_view) { return false; }
    static bool may_run_script(std::string_view) { return false; }
    static bool sources(std::string_view) { return false; }
    // The reference parameters are not written, so they mean nothing after an empty result. The
    // same holds for printed_into and input_script below.
    static std::optional<std::string_view> command_text(std::string_view, std::uint32_t, std::string_view,
                                                        std::string&, std::uint32_t&, bool&) {
        return std::nullopt;
    }
    static bool reads_input(std::string_view) { return false; }
    static std::optional<std::uint32_t> printed_into(std::string_view, std::uint32_t, std::string&, std::uint32_t&,
                                                     bool, std::uint32_t&) {
        return std::nullopt;
    }
    static std::optional<std::string_view> input_script(std::string_view, std::uint32_t, std::string_view,
                                                        std::string_view&, Variables&, bool, std::string&, std::size_t,
                                                        std::uint32_t&, bool&, bool&, const SubstitutionTokens&,
                                                        const std::vector<std::string_view>&, const PrintedInto&) {
        return std::nullopt;
    }
};

}  // namespace

std::vector<ParsedCommand> parse(std::string_view text, bool non_shell_exec, ParseObserver* observer) {
    return parse_command_line<Windows>(text, non_shell_exec, observer);
}

// Starts from a node of a tree that is already parsed, where parse starts from text; the shell_
// tests of Windows tell what kind of node it is.
std::vector<ParsedCommand> navigate_ast(const NodeRef& node, ParseObserver* observer) {
    return navigate_node<Windows>(node, observer);
}

// Returns one command where the two functions above return a list: a base_cmd node holds a single
// program with its arguments and redirections, and no delimiter.
ParsedCommand handle_base_cmd(const NodeRef& node, ParseObserver* observer) {
    return base_command<Windows>(node, observer);
}

}  // namespace zanthagent::cmdparsers::cmd
