// What the walk (walker.h) needs of a grammar, and the values the two pass between them.
//
// G describes a grammar:
//   using Rule = ...;  using Dialect = ...;             its rules and the readings of its texts
//   static constexpr std::string_view target;           the diagnostics' log target
//   static peg::ParseResult<Rule> parse(Rule, std::string_view, Dialect, peg::LineEnds*);
//   static bool read_forms(std::string_view, Dialect, TextChunks&, std::uint64_t& scanned,
//                          const SubstitutionTokens&);
//                                                        false: no compound form, read it whole
//   static std::string_view own_text(std::string_view chunk, std::string& buffer);  a backquoted text's meaning
//   static constexpr bool shell_invocation(Rule);       nodes walked as a shell with a sub-command
//   static constexpr bool shell_path(Rule);             the program path inside such a node
//   static constexpr bool shell_name(Rule);             the name inside that path
//   static constexpr bool shell_argument(Rule);         children counted as the shell's arguments
//   static bool turns_xtrace_on(std::string_view option); a shell's option that has it trace commands
//   static std::uint32_t skip_blank_lines(std::string_view, std::uint32_t, Dialect);
//   static Delimiter next_delimiter(std::string_view, std::uint32_t at, Dialect, std::uint64_t& scanned);
//   static constexpr bool reads_from_stop;              whether its reader may start where the grammar stopped
//   static bool join_lines(std::string_view, Dialect, std::string& buffer);  the text with its
//                                                        line continuations removed, built in
//                                                        `buffer`; false when it holds none
//   static bool splits_words(unsigned char);            a byte between words, for a line read as words
//   static std::string_view decoded(std::string_view word, std::string& buffer);  a word with its
//                                                        quotes removed once, expansions as written
//   static void at_any_depth(std::string_view word, bool separating, std::string& out);  the word
//                                                        as it may read at any depth of quoting
//   static bool names_with(char);                       a byte program names are made of
//   static std::string_view program_name(std::string_view word, std::string& buffer);
//   using Variables = ...;                              what the line's texts may give a value, with
//                                                        add_text(std::string_view[, bool arithmetic_command]),
//                                                        add_joined_text(text, joined copy, bool),
//                                                        read_texts() (before one changes),
//                                                        add_unknown_script() (a "source" the walk
//                                                        cannot tell),
//                                                        reading_sourced_script(bool) (around the
//                                                        reading of a "source"'s printers),
//                                                        runtime_names() and
//                                                        assume_runtime_unset(bool) (variables that
//                                                        only running may set),
//                                                        positional_may_be_empty(),
//                                                        assume_no_positional(bool) and
//                                                        set_scope(std::string_view scope,
//                                                                  std::string_view function,
//                                                                  [std::span<const TextInWords>]),
//                                                        shell_zero(std::string_view word) (a
//                                                                  word given for a shell's "$0"),
//                                                        set_shell({number, zero_given}, {calling
//                                                                  shell's}, bool expanded) (the
//                                                                  shell they run in, see
//                                                                  Item::shell),
//                                                        function_body(std::string_view stretch,
//                                                                      std::string_view function),
//                                                        scanned() (the bytes its readings passed over)
//   static bool may_expand(std::string_view word);      a program's word the shell may expand
//   static std::optional<ExpandedName> expand_program(std::string_view word, Variables&,
//                                                     bool positional_set, std::string& buffer);
//   static bool expand_words(std::string_view word, Variables&, bool positional_set,
//                            std::vector<std::string>& out);  the words the shell makes of a word,
//                                                        quotes kept; false when only running tells
//   static std::optional<std::string_view> word_meaning(std::string_view word, std::string& buffer);
//                                                        a word after quote removal, if known
//   static bool without_output(std::string_view word, const SubstitutionTokens&,
//                              const std::vector<std::string_view>& substitutions, std::string& out);
//                                                        the word as it reads when each command
//                                                        substitution in it (or token standing for
//                                                        one) prints nothing; false when it holds
//                                                        none whose output only running would tell
//   static SudoArgument sudo_argument(std::string_view word);  what a word is to sudo
//   static bool sudo_setting(std::string_view word, std::string& buffer);  a word only running would
//                                                        tell that sudo takes for a setting
//   static std::optional<SudoWords> sudo_words(std::string_view text, std::uint32_t after_name,
//                                              const Node& sub_command, std::string& buffer);
//                                                        sudo's words when it reads them otherwise
//                                                        than the grammar (none: as the grammar does)
//   static std::uint32_t command_end(std::string_view text, std::uint32_t pos, std::string& buffer,
//                                    const SubstitutionTokens* tokens);
//                                                        where the command whose words go on at pos ends
//   static std::uint32_t command_words(std::string_view text, std::uint32_t pos, std::string& buffer,
//                                      std::vector<TextSpan>& words);  the same, with its words
//   static bool may_vanish(std::string_view word, Variables&, bool positional_set);  a program's
//                                                        word that may expand to no word, or to one
//   static bool gives_positional(std::string_view, std::uint32_t pos, Variables*, bool* zero);
//                                                        a shell whose command text ends at pos is
//                                                        given positional parameters (`zero`: a
//                                                        word for its "$0" at least)
//   static std::uint8_t shell_of(std::string_view program);  the shell a program names, by
//                                                        number (0: one it cannot tell)
//   static constexpr std::string_view any_shell;         the name of a shell the walk cannot tell
//   static constexpr std::string_view any_shell_word;    the same as a program's word
//   static bool host_names_program(std::string_view word, std::string_view name, Variables&);
//                                                        a program's word whose value only the
//                                                        host's environment tells, which may name
//                                                        any program, a shell too (`name`: the
//                                                        program it was read as)
//   static Dialect sub_command_dialect(std::string_view shell, Dialect outer);
//   static bool reads_otherwise(std::string_view text, Dialect outer, Dialect dialect);  a text the
//                                                        grammar read in place as `outer` reads it,
//                                                        which a shell of `dialect` reads otherwise
//   static constexpr bool arithmetic_command(Dialect);  whether the dialect reads "((" as arithmetic
//   static std::string_view content_of(std::string_view sub_command);  the text inside its quotes
//   static std::string_view deferred_text(std::string_view sub_command, std::string_view deferred,
//                                         std::string& buffer);
//   static std::optional<std::string_view> escapes_dropped(std::string_view sub_command,
//                                                           std::string_view deferred, std::string& scratch,
//                                                           std::string& buffer);  the deferred text
//                                                        where an expansion escaped as written is not
//   static std::optional<std::string_view> command_text(std::string_view text, std::uint32_t after_name,
//                                                       std::string_view name, std::string& buffer,
//                                                       std::uint32_t& read_to, bool& unknown_options);
//                                                        a shell's command text; `unknown_options`:
//                                                        its options only running tells may hold
//                                                        none, the shell may read its input instead
//   static bool prints(std::string_view name);          a program that prints its arguments
//   static bool may_run_script(std::string_view name);  false for a program that certainly runs no
//                                                        command text and reads no script
//   static bool sources(std::string_view name);         a builtin that runs a script file in the
//                                                        shell that runs it ("source")
//   static bool reads_input(std::string_view flag);     whether a shell given this flag reads its
//                                                        script from its input
//   static std::optional<std::string_view> here_string(std::string_view word, Variables&,
//                                                      bool positional_set, std::string& buffer);
//                                                        the text a here-string's word gives
//   static std::optional<std::uint32_t> printed_into(std::string_view text, std::uint32_t begin,
//                                                    std::string& buffer, std::uint32_t& read_to,
//                                                    bool named, std::uint32_t& ended);
//                                                        a printing command, beginning at `begin`
//                                                        (past its name when `named`), piped into
//                                                        the next: where that begins; else where
//                                                        it ends in `ended` when its output goes
//                                                        where its chunk's does (UINT32_MAX when
//                                                        it does not)
//   static std::optional<std::string_view> input_script(std::string_view text, std::uint32_t begin,
//                                                       std::string_view name, std::string_view& printer,
//                                                       Variables&, bool positional_set,
//                                                       std::string& buffer, std::size_t limit,
//                                                       std::uint32_t& read_to, bool& too_long,
//                                                       bool& arguments, const SubstitutionTokens&,
//                                                       const std::vector<std::string_view>& substitutions,
//                                                       const PrintedInto&);
//                                                        the script a shell (or a builtin that
//                                                        sources) reads from its input when the line
//                                                        gives it, or from a file a process
//                                                        substitution that prints it fills (the text
//                                                        each token stands for in `substitutions`,
//                                                        the printers whose output fills it by where
//                                                        that text begins);
//                                                        `printer` the command piped into it (or
//                                                        empty), on return the one that printed the
//                                                        script; at most `limit` bytes built;
//                                                        `arguments`: the script is given positional
//                                                        parameters
//   (both read the command's words up to `read_to`)
//   static bool texts_with_values(std::string_view words, Variables&, bool positional_set,
//                                 bool command_text, std::vector<std::string>& out);
//                                                        the texts the calling shell makes of the
//                                                        words with the values the line gives,
//                                                        where those read otherwise than the
//                                                        words as written
//   static bool body_with_values(std::string_view body, Variables&, bool positional_set,
//                                std::vector<std::string>& out);  the same for a here-document's
//                                                        body that a shell reads
//   static bool outer_expands(std::string_view words);  the calling shell expands in the words
//   static bool expands_name_in(std::string_view words, std::string_view word);  the calling shell
//                                                        expands in the words a name the word refers to
//   static void alias_value(std::string& kept, std::size_t from, Dialect dialect);  an alias's value
//                                                        as that shell reads it where its name is
//   static bool runs_program(std::string_view name);   a program that runs the program in its
//                                                        words (read as a builtin's, see below)
//   static bool reads_builtin(std::string_view name);  a builtin whose words the walk may read, or a runner
//                                                        (told cheaply)
//   static bool reads_builtin_words(std::string_view name, std::string_view words,
//                                   std::string_view rest);  whether they are to be read (`words`
//                                                        as far as the grammar read them, `rest`
//                                                        the text after those)
//   static void builtin_runs(std::string_view text, std::uint32_t after_name, std::string_view name,
//                            const SubstitutionTokens&, BuiltinRuns& out);
//                                                        what that builtin runs (see builtin_runs.h)
//   static void argument_runs(std::string_view text, std::uint32_t after_name, std::string_view name,
//                             const SubstitutionTokens&, BuiltinRuns& out);
//                                                        the same for a runner given its arguments
//                                                        without a shell
//   static void test_runs(std::string_view words, const SubstitutionTokens&, BuiltinRuns& out);
//                                                        the same for a test command's words (a
//                                                        chunk marked `test`)
//   static void evaluated_runs(std::string_view text, Variables&, bool positional_set, BuiltinRuns& runs);
//                                                        what evaluating runs.evaluated (words of
//                                                        `text`) again runs, added to runs.texts
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zanthagent::cmdparsers {

// A program's word as the shell expands it when the line alone tells: the program's name (with
// its directory), the words a brace expansion added after it, or no word at all. `as_words`: the
// word expands further than is read (defaults nested deep, braces making many words); it is its own
// name, and each word it holds may be the program.
struct ExpandedName {
    std::string_view name;
    std::uint32_t more = 0;
    bool vanished = false;
    bool as_words = false;
};

// sudo's words as sudo reads them: how many of them are options (each with its value), and where
// the command it runs begins, if any.
struct SudoWords {
    std::uint32_t options = 0;
    std::optional<std::uint32_t> command;
};

// What a word before the command that sudo runs is to sudo.
enum class SudoArgument : std::uint8_t {
    Option,          // an option
    OptionAndValue,  // an option whose value is the next word
    LastOption,      // "--": the next word is the command
    Setting,         // a variable of the command's environment ("NAME=value")
    Command,         // the command
};

// Words longer than this, that a calling shell expanded a text from, are taken to expand every
// name: a text read at each of many nested levels is not scanned whole at each.
inline constexpr std::size_t kToldExpansionWords = 4096;

}  // namespace zanthagent::cmdparsers
