#include "cmdparsers/sh/driver.h"

#include <algorithm>

#include "cmdparsers/sh/ansi_c_quote.h"
#include "cmdparsers/sh/builtins.h"
#include "cmdparsers/sh/runners.h"
#include "cmdparsers/sh/command_words.h"
#include "cmdparsers/sh/compound_forms.h"
#include "cmdparsers/sh/continuations.h"
#include "cmdparsers/sh/evaluated_values.h"
#include "cmdparsers/sh/host_values.h"
#include "cmdparsers/sh/printed_text.h"
#include "cmdparsers/sh/program_word.h"
#include "cmdparsers/sh/scanner.h"
#include "cmdparsers/sh/shell_words.h"
#include "cmdparsers/sh/value_text.h"
#include "cmdparsers/sh/word_parts.h"
#include "cmdparsers/walker.h"

namespace zanthagent::cmdparsers::sh {
namespace {

std::string_view last_segment(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

struct Posix {
    using Rule = sh::Rule;
    // Shell text as bash reads it (a command line, and the texts bash runs), or as dash does (the
    // texts sh and dash run: on Debian sh is dash), which has no arithmetic command "((".
    enum class Dialect : std::uint8_t { Bash, Dash };
    using Delimiter = scan::Delimiter;
    static constexpr std::string_view target = kLogTarget;
    // Where the grammar stops, the shell may be inside a quote that the grammar paired otherwise:
    // reading starts where the command began.
    static constexpr bool reads_from_stop = false;

    static peg::ParseResult<Rule> parse(Rule start, std::string_view text, Dialect dialect, peg::LineEnds* line_ends) {
        peg::Limits limits;
        limits.line_ends = line_ends;
        limits.dialect = dialect == Dialect::Dash ? kDashDialect : kBashDialect;
        // Arguments are only counted: what lies below them is not kept.
        limits.leaves = peg::rule_bits(Rule::cmd_arg, Rule::cmd_arg_non_exec);
        return CmdParser::parse(start, text, limits);
    }
    static bool read_forms(std::string_view text, Dialect dialect, TextChunks& out, std::uint64_t& scanned,
                           const SubstitutionTokens& tokens) {
        scanned += text.size();
        return forms::read(text, out, tokens, dialect == Dialect::Dash ? forms::Shell::Dash : forms::Shell::Bash,
                           scanned);
    }
    static std::string_view own_text(std::string_view chunk, std::string& buffer) {
        return forms::unescape_backquoted(chunk, buffer);
    }
    static constexpr bool shell_invocation(Rule r) { return r == Rule::shell_cmd || r == Rule::sudo_cmd; }
    static constexpr bool shell_path(Rule r) { return r == Rule::shell_path || r == Rule::sudo_path; }
    static constexpr bool shell_name(Rule r) { return r == Rule::common_shells || r == Rule::sudo; }
    // "-x" (in a cluster of letters) or "-o xtrace".
    static bool turns_xtrace_on(std::string_view option) {
        if (option.size() < 2 || option[0] != '-' || (option.size() == 2 && option[1] != 'x')) return false;
        if (option[1] == 'o' && option.size() > 2 && scan::is_blank(static_cast<unsigned char>(option[2]))) {
            std::size_t value = 3;
            while (value < option.size() && scan::is_blank(static_cast<unsigned char>(option[value]))) ++value;
            return option.substr(value) == "xtrace";
        }
        for (std::size_t i = 1; i < option.size(); ++i) {
            const char c = option[i];
            if (c == 'x') return true;
            if (c < 'a' || c > 'z') return false;
        }
        return false;
    }
    static constexpr bool shell_argument(Rule r) {
        return r == Rule::cmd_arg || r == Rule::shell_subcommand_flags || r == Rule::sudo_args;
    }

    static std::uint32_t skip_blank_lines(std::string_view text, std::uint32_t pos, Dialect) {
        return scan::skip_blank_lines(text, pos);
    }
    static Delimiter next_delimiter(std::string_view text, std::uint32_t at, Dialect dialect, std::uint64_t& scanned) {
        return scan::next_delimiter(text, at, scanned, dialect == Dialect::Bash);
    }
    static bool join_lines(std::string_view text, Dialect dialect, std::string& buffer) {
        return scan::join_lines(text, buffer, dialect == Dialect::Bash);
    }
    // Blanks, line breaks, operators, the parentheses of forms and substitutions, and backquotes
    // part the words of a line read as words.
    static bool splits_words(unsigned char c) {
        return scan::is_blank(c) || c == '\n' || c == '\r' || c == ';' || c == '&' || c == '|' || c == '<' ||
               c == '>' || c == '(' || c == ')' || c == '`';
    }
    static std::string_view decoded(std::string_view word, std::string& buffer) {
        return scan::unquote(word, buffer).value;
    }
    static void at_any_depth(std::string_view word, bool separating, std::string& out) {
        scan::append_at_any_depth(word, separating, out);
    }
    static bool names_with(char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '-' ||
               u == '.' || u == '+' || u == '@' || u >= 0x80;
    }
    // The program a word runs: quotes removed, without its directory; a word with an expansion
    // stays as written.
    static std::string_view program_name(std::string_view word, std::string& buffer) {
        if (scan::plain_word(word)) return last_segment(word);
        const auto name = scan::unquote(word, buffer);
        return name.runtime ? word : last_segment(name.value);
    }
    using Variables = expand::Variables;
    static bool may_expand(std::string_view word) { return expand::may_expand(word); }
    static std::optional<ExpandedName> expand_program(std::string_view word, Variables& variables,
                                                      bool positional_set, std::string& buffer) {
        const auto expanded = expand::program_word(word, variables, positional_set, buffer);
        if (!expanded) return std::nullopt;
        if (expanded->kind == expand::ProgramWord::Kind::Unread) return ExpandedName{word, 0, false, true};
        return ExpandedName{expanded->name, expanded->more, expanded->kind == expand::ProgramWord::Kind::Vanished};
    }
    // The words the shell makes of a program's word before running it, quotes kept.
    static bool expand_words(std::string_view word, Variables& variables, bool positional_set,
                             std::vector<std::string>& out) {
        return expand::argument_words(word, variables, positional_set, true, out);
    }
    // The words a program's word makes with each value the line gives its variables (values.h).
    static bool value_readings(std::string_view word, Variables& variables, bool positional_set,
                               std::vector<std::vector<std::string>>& out) {
        return expand::value_readings(word, variables, positional_set, out);
    }
    static std::size_t value_work_left(Variables& variables) { return variables.value_budget(); }
    static bool without_output(std::string_view word, const SubstitutionTokens& tokens,
                               const std::vector<std::string_view>& substitutions, std::string& out) {
        return expand::without_output(word, tokens, substitutions, out);
    }
    // A word after quote removal; none when it holds an expansion.
    static std::optional<std::string_view> word_meaning(std::string_view word, std::string& buffer) {
        const auto meaning = scan::unquote(word, buffer);
        if (meaning.runtime) return std::nullopt;
        return meaning.value;
    }
    // What a word (after expansion and quote removal) before the command sudo runs is to sudo.
    static SudoArgument sudo_argument(std::string_view word) {
        if (word == "--") return SudoArgument::LastOption;
        if (word.size() > 1 && word[0] == '-') {
            return words::sudo_value_follows(word) ? SudoArgument::OptionAndValue : SudoArgument::Option;
        }
        // A setting of the command's environment: a name and "=".
        return words::is_assignment(word) ? SudoArgument::Setting : SudoArgument::Command;
    }
    // A word whose meaning only running the line would tell all of, which begins with a name and
    // "=" once its quotes are removed ("B=$(id)", "\"A=$X\""): whatever it expands to, sudo takes it
    // for a setting of the command's environment.
    static bool sudo_setting(std::string_view word, std::string& buffer) {
        return words::is_assignment(scan::unquote(word, buffer).value);
    }
    // sudo's words when they hold quotes, escapes or expansions before the command's name, read as
    // sudo reads them once the shell has removed and expanded those: options (a value-taking one
    // with its value), settings of the command's environment (whose values may hold any
    // expansion), "--", then the command. A quoted sub-command alone after the options stays the
    // grammar's.
    static std::optional<SudoWords> sudo_words(std::string_view text, std::uint32_t after_name,
                                               const NodeRef& sub_command, std::string& buffer) {
        const auto inner = sub_command.first_child();
        if (!inner || inner->begin() > sub_command.begin()) return std::nullopt;
        const auto first_end = scan::word_end(text, sub_command.begin());
        if (first_end <= after_name ||
            text.substr(after_name, first_end - after_name).find_first_of("'\"\\$`") == std::string_view::npos) {
            return std::nullopt;
        }
        SudoWords out;
        std::optional<words::CommandWords> words;
        words.emplace(text, after_name, buffer, true);
        bool value_next = false;
        bool options = true;
        std::string setting;
        using Kind = words::CommandItem::Kind;
        for (auto item = words->next(); item.kind != Kind::End; item = words->next()) {
            if (item.kind == Kind::Unknown) {
                // A word the reader does not read through (one with a substitution of commands or
                // arithmetic): an option's value or a setting is passed, and reading goes on after
                // it; any other such word is the command.
                const auto end = scan::word_end(text, item.begin);
                if (end <= item.begin) break;
                if (!std::exchange(value_next, false)) {
                    if (!sudo_setting(text.substr(item.begin, end - item.begin), setting)) {
                        out.command = item.begin;
                        break;
                    }
                    options = false;
                }
                words.emplace(text, end, buffer, true);
                continue;
            }
            if (item.kind != Kind::Word) continue;
            if (std::exchange(value_next, false)) continue;
            const auto argument = !item.as_written              ? sudo_argument(item.value)
                                  : sudo_setting(item.value, setting) ? SudoArgument::Setting
                                                                      : SudoArgument::Command;
            if (options && argument != SudoArgument::Command && argument != SudoArgument::Setting) {
                ++out.options;
                value_next = argument == SudoArgument::OptionAndValue;
                options = argument != SudoArgument::LastOption;
                continue;
            }
            options = false;
            if (argument == SudoArgument::Setting) continue;
            out.command = item.begin;
            break;
        }
        return out;
    }
    // Where the command whose words go on at `pos` ends for the shell (or, at what only running
    // would tell, where reading stopped); `tokens` stand for substitutions read already.
    static std::uint32_t command_end(std::string_view text, std::uint32_t pos, std::string& buffer,
                                     const SubstitutionTokens* tokens) {
        return read_command(text, pos, buffer, tokens, nullptr);
    }
    // The same, with the words read on the way, as written.
    static std::uint32_t command_words(std::string_view text, std::uint32_t pos, std::string& buffer,
                                       std::vector<TextSpan>& out) {
        return read_command(text, pos, buffer, nullptr, &out);
    }
    static std::uint32_t read_command(std::string_view text, std::uint32_t pos, std::string& buffer,
                                      const SubstitutionTokens* tokens, std::vector<TextSpan>* out) {
        words::CommandWords words(text, pos, buffer, true);
        words.keep_tokens(tokens);
        using Kind = words::CommandItem::Kind;
        for (auto item = words.next();; item = words.next()) {
            if (item.kind == Kind::End) return item.begin;
            if (item.kind == Kind::Unknown) return words.position();
            if (out && item.kind == Kind::Word) out->push_back({item.begin, words.position()});
        }
    }
    // A program's word that may expand to no word, where nothing the line gives its variables a
    // value: the next word is then the program.
    static bool may_vanish(std::string_view word, Variables& variables, bool positional_set) {
        return expand::may_vanish(word, variables, positional_set);
    }
    // Whether a shell whose command text ends at `pos` is given positional parameters: a word for
    // its "$0", then at least one more before the command ends. With `values`, those words are kept
    // as the values the line gives "$0" and the parameters.
    static bool gives_positional(std::string_view text, std::uint32_t pos, Variables* values = nullptr,
                                 bool* zero = nullptr) {
        std::string buffer;
        words::CommandWords words(text, pos, buffer, true);
        // A word with a short substitution is kept as written: its value reads it as printing nothing.
        words.keep_short_substitutions(words::CommandWords::kShortSubstitution);
        std::vector<std::string_view> list;
        std::uint32_t count = 0;
        bool unknown = false;
        for (auto item = words.next(); item.kind != words::CommandItem::Kind::End; item = words.next()) {
            if (item.kind == words::CommandItem::Kind::Unknown) {
                unknown = true;
                break;
            }
            if (item.kind != words::CommandItem::Kind::Word) continue;
            const auto word = text.substr(item.begin, scan::word_end(text, item.begin) - item.begin);
            if (expand::only_substitutions(word)) continue;
            if (++count == 2 && !values) return true;
            if (!values) continue;
            if (count == 1) {
                values->shell_zero(word);
            } else {
                list.push_back(word);
            }
        }
        if (values && count > 0) values->shell_positional(list);
        if (zero) *zero = count > 0;
        return unknown || count >= 2;
    }
    // The shell started as `program`, by number: its name is "$0" where no word gives it.
    static std::uint8_t shell_of(std::string_view program) { return words::shell_number(program); }
    static constexpr std::string_view any_shell = words::kAnyShell;
    static constexpr std::string_view any_shell_word = "'*sh*'";  // the same, as a word that names it
    static_assert(any_shell_word.substr(1, any_shell_word.size() - 2) == any_shell);
    // (A word read as a shell's name already has its scripts read.)
    static bool host_names_program(std::string_view word, std::string_view name, Variables& variables) {
        return !words::is_shell(name) && expand::host_names_program(word, &variables);
    }
    // The operands after "-s" of the shell whose word begins at `begin` of `text`, kept as the
    // values the line gives the positional parameters of the script it reads ("sh -s a b").
    static void script_operands(std::string_view text, std::uint32_t begin, Variables& variables) {
        std::string buffer;
        words::CommandWords words(text, begin, buffer, true);
        words.keep_short_substitutions(words::CommandWords::kShortSubstitution);
        std::vector<std::string_view> list;
        bool named = false;
        bool reads_input = false;  // "-s"
        bool operands = false;     // past the options
        bool option_value = false;  // the word after "-o", "-O", "--rcfile" or "--init-file"
        for (auto item = words.next(); item.kind != words::CommandItem::Kind::End; item = words.next()) {
            if (item.kind == words::CommandItem::Kind::Unknown) return;
            if (item.kind != words::CommandItem::Kind::Word) continue;
            if (!named) {
                named = true;
                continue;
            }
            const auto word = text.substr(item.begin, scan::word_end(text, item.begin) - item.begin);
            if (!operands) {
                const std::string_view value = item.value;
                if (option_value) {
                    option_value = false;
                    continue;
                }
                if (value == "--" || value == "-") {
                    operands = true;
                    continue;
                }
                if (value.size() > 1 && (value[0] == '-' || value[0] == '+')) {
                    const auto option = words::shell_option(value);
                    reads_input |= option.reads_input;
                    option_value = option.takes_value;
                    continue;
                }
                if (!reads_input) return;  // a script file's name: its operands are read with it
                operands = true;
            }
            list.push_back(word);
        }
        if (reads_input) variables.shell_positional(list);
    }
    // Whether the shell `name`, whose word begins at `begin` of `text`, gives the script it reads
    // positional parameters ("sh -s a b").
    static bool script_arguments(std::string_view text, std::uint32_t begin, std::string_view name,
                                 std::string& buffer) {
        std::uint32_t read_to = begin;
        return words::script_input(text, begin, name, buffer, read_to).arguments;
    }
    // Whether a text that `outer`'s grammar read in place means something else to a shell of
    // `dialect`: "&>" is a redirection to bash alone.
    static bool reads_otherwise(std::string_view text, Dialect outer, Dialect dialect) {
        return outer != dialect && text.find("&>") != std::string_view::npos;
    }
    // Whether a text read as `dialect` takes "((" for arithmetic: dash reads two subshells.
    static constexpr bool arithmetic_command(Dialect dialect) { return dialect == Dialect::Bash; }
    // The texts a shell runs are read as that shell reads them: sh and the shells like dash that
    // have no arithmetic command (busybox's sh is ash) as dash, bash and the shells that have one
    // as bash; sudo's command as the text it lies in.
    static Dialect sub_command_dialect(std::string_view shell, Dialect outer) {
        if (shell.empty() || shell.size() > 7) return outer;
        if (shell == "sh" || shell == "dash" || shell == "ash" || shell == "posh" || shell == "busybox") {
            return Dialect::Dash;
        }
        return words::is_shell(shell) ? Dialect::Bash : outer;
    }
    // Quoted sub-commands are always closed.
    static std::string_view content_of(std::string_view sub_command) {
        return sub_command.substr(1, sub_command.size() - 2);
    }
    // The text a deferred sub-command means: a double-quoted one unescaped, one word with quotes
    // removed (expansions kept as written, for the reading of the text to expand), anything else
    // as it stands.
    static std::string_view deferred_text(std::string_view sub_command, std::string_view deferred,
                                          std::string& buffer) {
        if (deferred.data() != sub_command.data()) {
            return sub_command.front() == '"' ? scan::unescape_double_quoted(deferred, buffer) : deferred;
        }
        if (scan::word_end(deferred, 0) == deferred.size()) return scan::unquote(deferred, buffer).value;
        return deferred;
    }
    // The deferred text once more, where the calling shell leaves an escaping backslash before an
    // expansion it makes (drop_escaping_pairs), with that backslash left out: built in `buffer`
    // (`scratch` is used on the way). None when it leaves none.
    static std::optional<std::string_view> escapes_dropped(std::string_view sub_command, std::string_view deferred,
                                                           std::string& scratch, std::string& buffer) {
        const bool in_double = deferred.data() != sub_command.data();
        if (in_double && sub_command.front() != '"') return std::nullopt;
        if (!in_double && scan::word_end(deferred, 0) != deferred.size()) return std::nullopt;
        if (!drop_escaping_pairs(deferred, in_double, scratch)) return std::nullopt;
        const auto text = in_double ? scan::unescape_double_quoted(scratch, buffer) : scan::unquote(scratch, buffer).value;
        if (text.data() != buffer.data()) buffer = std::string(text);
        return std::string_view(buffer).substr(0, text.size());
    }
    // The calling shell makes one backslash of each "\\" pair. Where an odd number of them comes
    // right before a "$" it expands, the new shell would take the last for an escape of the "$",
    // where it escapes the first byte of the value (or, the value empty, the byte after it). One
    // pair is left out there, into `out`, so that the new shell reads the expansion; the escape
    // only quoted a byte of a name. False when the word holds no such run. `in_double`: the word
    // is the content of double quotes.
    static bool drop_escaping_pairs(std::string_view word, bool in_double, std::string& out) {
        out.clear();
        std::size_t copied = 0;
        any_outer_expansion(
            word,
            [&](std::size_t at) {
                std::size_t run = 0;  // the backslashes before it, all pairs: the "$" is not escaped
                while (run < at && word[at - 1 - run] == '\\') ++run;
                // (A command substitution's output stands for itself in the text built: the
                // backslash escapes its first byte there already.)
                if (word[at] == '$' && word[at + 1] != '(' && run % 4 == 2) {
                    out.append(word.substr(copied, at - 2 - copied));
                    copied = at;
                }
                return false;
            },
            in_double);
        if (copied == 0) return false;
        out.append(word.substr(copied));
        return true;
    }
    // The text of a deferred sub-command (as deferred_text means it) once the calling shell has
    // expanded its positional parameters in the word to nothing, where it has none; built in
    // `buffer` (`scratch` is used on the way). None when the word holds none of them, or is no
    // one word.
    static std::optional<std::string_view> without_positional(std::string_view sub_command, std::string& scratch,
                                                               std::string& buffer) {
        if (!drop_positional(sub_command, scratch)) return std::nullopt;
        const std::string_view bare = scratch;
        std::string_view text;
        if (bare.size() >= 2 && bare.front() == '"' && bare.back() == '"' && sub_command.front() == '"') {
            text = scan::unescape_double_quoted(bare.substr(1, bare.size() - 2), buffer);
        } else if (scan::word_end(bare, 0) == bare.size()) {
            text = scan::unquote(bare, buffer).value;
        } else {
            return std::nullopt;
        }
        if (text.data() != buffer.data()) buffer.assign(text);
        return std::string_view(buffer);
    }
    // The word with the positional parameters the calling shell expands in it ("$@", "$*", "$1" …
    // "$9", "${N}"), outside single quotes, left out, into `out`; false when it holds none.
    static bool drop_positional(std::string_view word, std::string& out) {
        out.clear();
        bool removed = false;
        bool in_double = false;
        const auto n = word.size();
        for (std::size_t i = 0; i < n;) {
            const char c = word[i];
            if (c == '\\') {
                out.append(word.substr(i, 2));
                i += 2;
                continue;
            }
            if (c == '"') in_double = !in_double;
            if (!in_double && (c == '\'' || (c == '$' && i + 1 < n && word[i + 1] == '\''))) {
                const auto end = expand::past_quoted(word, static_cast<std::uint32_t>(i));
                out.append(word.substr(i, end - i));
                i = end;
                continue;
            }
            if (c == '$' && i + 1 < n) {
                const char p = word[i + 1];
                if (p == '@' || p == '*' || (p >= '1' && p <= '9')) {
                    i += 2;
                    removed = true;
                    continue;
                }
                if (p == '{' && i + 3 < n && word[i + 3] == '}' &&
                    (word[i + 2] == '@' || word[i + 2] == '*' || (word[i + 2] >= '1' && word[i + 2] <= '9'))) {
                    i += 4;
                    removed = true;
                    continue;
                }
            }
            out += c;
            ++i;
        }
        return removed;
    }
    // Whether `found` holds for an expansion the calling shell makes in `words` as written: the
    // index of each "$" or backquote outside single quotes and not escaped. `in_double`: the words
    // are the content of double quotes.
    template <class Found>
    static bool any_outer_expansion(std::string_view words, Found found, bool in_double = false) {
        const auto n = words.size();
        for (std::size_t i = 0; i < n; ++i) {
            const char c = words[i];
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                in_double = !in_double;
            } else if (!in_double && (c == '\'' || (c == '$' && i + 1 < n && words[i + 1] == '\''))) {
                i = expand::past_quoted(words, static_cast<std::uint32_t>(i)) - 1;
            } else if ((c == '`' || (c == '$' && i + 1 < n)) && found(i)) {
                return true;
            }
        }
        return false;
    }
    // (A shell's command text is read with a backslash the calling shell keeps before an expansion
    // left out: see escapes_dropped.)
    static bool texts_with_values(std::string_view words, Variables& variables, bool positional_set,
                                  bool command_text, std::vector<std::string>& out) {
        return expand::texts_with_values(words, variables, positional_set, command_text, out);
    }
    static bool body_with_values(std::string_view body, Variables& variables, bool positional_set,
                                 std::vector<std::string>& out) {
        return expand::body_with_values(body, variables, positional_set, out);
    }
    // Whether the calling shell expands something in `words`: a value it puts there is shell text
    // to whoever reads them.
    static bool outer_expands(std::string_view words) {
        return words.size() > kToldExpansionWords || any_outer_expansion(words, [](std::size_t) { return true; });
    }
    // Whether the calling shell expands in `words` a name that `word` refers to ("$X", "${X:-y}",
    // "$1"); a word whose names cannot be told counts as one, and so does a substitution in the
    // words, which may print anything.
    static bool expands_name_in(std::string_view words, std::string_view word) {
        if (words.size() > kToldExpansionWords) return true;
        // The name of the reference whose "$" is at `i` of `text`, empty where none is told.
        const auto name_at = [](std::string_view text, std::size_t i) {
            auto k = i + 1;
            if (k < text.size() && text[k] == '{') ++k;
            if (k < text.size() && (text[k] == '!' || text[k] == '#') && k + 1 < text.size() &&
                (scan::is_name_char(static_cast<unsigned char>(text[k + 1]), false))) {
                ++k;
            }
            const auto from = k;
            if (k < text.size() && !scan::is_name_char(static_cast<unsigned char>(text[k]), true) &&
                std::string_view("@*#?-$!0123456789").find(text[k]) != std::string_view::npos) {
                return text.substr(k, 1);
            }
            while (k < text.size() && scan::is_name_char(static_cast<unsigned char>(text[k]), false)) ++k;
            return text.substr(from, k - from);
        };
        bool any = false;
        for (std::size_t i = 0; i < word.size(); ++i) {
            if (word[i] != '$') continue;
            const auto name = name_at(word, i);
            if (name.empty()) return true;
            any = true;
            if (any_outer_expansion(words, [&](std::size_t at) {
                    return words[at] == '`' || words[at + 1] == '(' || name_at(words, at) == name;
                })) {
                return true;
            }
        }
        return !any;
    }
    // An alias's value, from `from` of `kept`, as the shell of `dialect` reads it where its name is.
    static void alias_value(std::string& kept, std::size_t from, Dialect dialect) {
        if (dialect == Dialect::Bash) builtins::here_documents_read_on(kept, from);
    }
    // A builtin whose words the walk reads, or a program that runs the program in its words.
    static bool reads_builtin(std::string_view name) {
        return builtins::read_runs(name) != builtins::kNothing || runners::find(name) != nullptr;
    }
    // A program that runs the program in its words, with or without a shell.
    static bool runs_program(std::string_view name) { return runners::find(name) != nullptr; }
    static bool reads_builtin_words(std::string_view name, std::string_view words, std::string_view rest) {
        return runners::find(name) != nullptr || builtins::reads_words(name, words, rest);
    }
    static void builtin_runs(std::string_view text, std::uint32_t after_name, std::string_view name,
                             const SubstitutionTokens& tokens, BuiltinRuns& out) {
        builtins::read(text, after_name, name, tokens, out);
    }
    static void argument_runs(std::string_view text, std::uint32_t after_name, std::string_view name,
                              const SubstitutionTokens& tokens, BuiltinRuns& out) {
        builtins::read_arguments(text, after_name, name, tokens, out);
    }
    static void test_runs(std::string_view words, const SubstitutionTokens& tokens, BuiltinRuns& out) {
        builtins::read_test(words, tokens, out);
    }
    static void evaluated_runs(std::string_view text, Variables& variables, bool positional_set, BuiltinRuns& runs) {
        expand::evaluated_runs(text, variables, positional_set, runs);
    }
    static bool prints(std::string_view name) { return printed::is_printer(name); }
    static bool may_run_script(std::string_view name) { return words::may_run_shell(name); }
    static bool sources(std::string_view name) { return words::is_source(name); }
    static std::optional<std::string_view> command_text(std::string_view text, std::uint32_t after_name,
                                                        std::string_view name, std::string& buffer,
                                                        std::uint32_t& read_to, bool& unknown_options) {
        const auto word = words::command_text_word(text, after_name, name, read_to, &unknown_options);
        if (!word) return std::nullopt;
        return scan::unquote(text.substr(word->begin, word->end - word->begin), buffer).value;
    }
    // Of the flags that give a shell its sub-command, "-s" makes it read its script from its input.
    static bool reads_input(std::string_view flag) { return flag == "-s"; }
    static std::optional<std::uint32_t> printed_into(std::string_view text, std::uint32_t begin, std::string& buffer,
                                                     std::uint32_t& read_to, bool named, std::uint32_t& ended) {
        return printed::piped(text, begin, buffer, read_to, named, &ended);
    }
    // A here-string's text: its word expanded as one, neither split nor expanded as a pattern; with
    // the values the line gives its variables, as those put them in.
    static std::optional<std::string_view> here_string(std::string_view word, Variables& variables,
                                                       bool positional_set, std::string& buffer) {
        std::vector<std::string> expanded;
        if (!expand::argument_words(word, variables, positional_set, false, expanded) || expanded.size() > 1) {
            if (!expand::words_read_again(word, variables, positional_set, expanded)) return std::nullopt;
            buffer.clear();
            for (const auto& text : expanded) {
                if (!buffer.empty()) buffer += ' ';
                buffer += text;
            }
            return std::string_view(buffer);
        }
        if (expanded.empty()) return std::string_view();
        std::string meaning;
        const auto value = words::CommandWords::meaning(expanded.front(), false, meaning);
        if (!value) return std::nullopt;
        buffer.assign(*value);
        return std::string_view(buffer);
    }
    // The printing commands whose output fills the file of the process substitution that a word
    // stands for, when it is one whole token.
    static std::optional<std::string_view> substituted_printer(std::string_view word, const SubstitutionTokens& tokens,
                                                               const std::vector<std::string_view>& substitutions,
                                                               const PrintedInto& printed) {
        std::uint32_t id = 0;
        if (tokens.at(word, 0, &id) != word.size() || id >= substitutions.size()) return std::nullopt;
        const auto text = substitutions[id];
        if (!text.starts_with("<(")) return std::nullopt;
        const auto found = printed.find(text.data());
        if (found == printed.end()) return std::nullopt;
        return std::string_view(*found->second);
    }
    // Whether the word is one token that stands for a command substitution, which may print
    // nothing.
    static bool may_print_nothing(std::string_view word, const SubstitutionTokens& tokens,
                                  const std::vector<std::string_view>& substitutions) {
        std::uint32_t id = 0;
        if (tokens.at(word, 0, &id) != word.size() || id >= substitutions.size()) return false;
        const auto text = substitutions[id];
        return text.starts_with('`') || (text.starts_with("$(") && !text.starts_with("$(("));
    }
    static std::optional<std::string_view> input_script(std::string_view text, std::uint32_t begin,
                                                        std::string_view name, std::string_view& printer,
                                                        Variables& variables, bool positional_set,
                                                        std::string& buffer, std::size_t limit, std::uint32_t& read_to,
                                                        bool& too_long, bool& arguments,
                                                        const SubstitutionTokens& tokens,
                                                        const std::vector<std::string_view>& substitutions,
                                                        const PrintedInto& printed) {
        using From = words::ScriptInput::From;
        // One reference captured, so that the test fits std::function's own room: nothing is
        // allocated for it on each shell command.
        struct Expansion {
            Variables& variables;
            bool positional_set;
            std::vector<std::string> words;
        } expansion{variables, positional_set, {}};
        const auto vanishes = [&expansion](std::string_view word) {
            expansion.words.clear();
            return expand::argument_words(word, expansion.variables, expansion.positional_set, true, expansion.words) &&
                   expansion.words.empty();
        };
        const auto input = words::script_input(text, begin, name, buffer, read_to, vanishes, &tokens);
        arguments = input.arguments;
        if (arguments) script_operands(text, begin, variables);
        if (input.from == From::Nothing) return std::string_view();
        // A here-document's body is read as the script where the document is, with the caller's
        // parameters: one given its own is left to running.
        if (input.from == From::HereDocument) {
            if (input.arguments) return std::nullopt;
            return std::string_view();
        }
        if (input.from == From::HereString) {
            // The command's words, which the script is read in place of.
            if (read_to > begin && read_to <= text.size()) printer = text.substr(begin, read_to - begin);
            if (!input.as_written) return input.here_string;
            if (const auto script = here_string(input.here_string, variables, positional_set, buffer)) return script;
            // Its command substitutions may print nothing ("t$(x)ouch"): the script so read.
            std::string emptied;
            if (!expand::without_output(input.here_string, tokens, substitutions, emptied)) return std::nullopt;
            return here_string(emptied, variables, positional_set, buffer);
        }
        if (input.from == From::File) {
            // A file a process substitution fills: what its printing commands print.
            const auto substituted = substituted_printer(input.file, tokens, substitutions, printed);
            if (substituted) {
                printer = *substituted;
            } else if (input.arguments || printer.empty() || !may_print_nothing(input.file, tokens, substitutions)) {
                return std::nullopt;
            }
            // (A command substitution that prints nothing names no file: the shell reads its
            // input.)
        } else if (input.from != From::Input || printer.empty()) {
            return std::nullopt;
        }
        switch (printed::print(printer, variables, positional_set, buffer, limit)) {
            case printed::Printed::Text: return buffer;
            case printed::Printed::TooLong: too_long = true; return std::nullopt;
            case printed::Printed::Unknown: return std::nullopt;
        }
        return std::nullopt;
    }
};

}  // namespace

std::vector<ParsedCommand> parse(std::string_view text, bool non_shell_exec, ParseObserver* observer) {
    return parse_command_line<Posix>(text, non_shell_exec, observer);
}

std::vector<ParsedCommand> navigate_ast(const NodeRef& node, ParseObserver* observer) {
    return navigate_node<Posix>(node, observer);
}

ParsedCommand handle_base_cmd(const NodeRef& node, ParseObserver* observer) {
    return base_command<Posix>(node, observer);
}

}  // namespace zanthagent::cmdparsers::sh
