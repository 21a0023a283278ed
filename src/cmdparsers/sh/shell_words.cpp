#include "cmdparsers/sh/shell_words.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "cmdparsers/sh/command_words.h"
#include "cmdparsers/sh/host_values.h"
#include "cmdparsers/sh/program_word.h"
#include "cmdparsers/sh/scanner.h"

namespace zanthagent::cmdparsers::sh::words {

ShellOption shell_option(std::string_view word) {
    ShellOption option;
    if (word.starts_with("--")) {
        option.takes_value = word == "--rcfile" || word == "--init-file";
        return option;
    }
    // "o" (or "O") takes the rest of the word or the next one.
    for (std::size_t i = 1; i < word.size(); ++i) {
        if (word[0] == '-' && word[i] == 'c') {
            option.command_text = true;
            break;
        }
        option.reads_input |= word[0] == '-' && word[i] == 's';
        if (word[i] == 'o' || word[i] == 'O') {
            option.takes_value = i + 1 == word.size();
            break;
        }
    }
    return option;
}

namespace {

constexpr std::array<std::string_view, 17> kShells = {"sh",    "bash",  "dash", "ash",  "ksh", "ksh93",
                                                      "mksh",  "lksh",  "pdksh", "oksh", "zsh", "yash",
                                                      "posh",  "rbash", "csh",  "tcsh", "fish"};

// Programs that run a shell named by their first argument.
constexpr std::array<std::string_view, 2> kMultiCall = {"busybox", "toybox"};

bool is_multi_call(std::string_view name) {
    bool multi_call = false;
    for (const auto m : kMultiCall) multi_call |= name == m;
    return multi_call;
}

bool ends_command(unsigned char c) { return c == '\n' || c == '\r' || c == ';' || c == '&' || c == '|'; }

// Words of one command, redirections skipped.
class Words {
public:
    Words(std::string_view text, std::uint32_t pos) : text_(text), pos_(pos) {}

    std::optional<Span> next() {
        for (;;) {
            while (pos_ < text_.size() && scan::is_blank(static_cast<unsigned char>(text_[pos_]))) ++pos_;
            const auto op = operator_at(pos_);
            if (op == text_.size() || (op == pos_ && ends_command(static_cast<unsigned char>(text_[pos_])))) {
                return std::nullopt;
            }
            if (op != pos_ || text_[pos_] == '<' || text_[pos_] == '>') {
                pos_ = op;
                // The operator, then its target word.
                while (pos_ < text_.size() && (text_[pos_] == '<' || text_[pos_] == '>' || text_[pos_] == '&' ||
                                               text_[pos_] == '|' || text_[pos_] == '-')) {
                    ++pos_;
                }
                while (pos_ < text_.size() && scan::is_blank(static_cast<unsigned char>(text_[pos_]))) ++pos_;
                pos_ = scan::word_end(text_, pos_);
                continue;
            }
            const Span word{pos_, scan::word_end(text_, pos_)};
            pos_ = word.end;
            return word;
        }
    }

    std::uint32_t position() const { return pos_; }

    // The word after quote removal; empty for one with expansions, whose meaning is only known
    // when the shell runs.
    std::string_view value(Span word) {
        const auto v = scan::unquote(text_.substr(word.begin, word.end - word.begin), buffer_);
        return v.runtime ? std::string_view() : v.value;
    }

private:
    // Where the redirection operator of a redirection that begins at `at` is: after the number or
    // the {name} of its descriptor, or at "&>"; `at` itself when none begins there.
    std::uint32_t operator_at(std::uint32_t at) const {
        if (at >= text_.size()) return static_cast<std::uint32_t>(text_.size());
        if (text_[at] == '&') return at + 1 < text_.size() && text_[at + 1] == '>' ? at + 1 : at;
        std::uint32_t i = at;
        if (text_[at] == '{') {
            ++i;
            while (i < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[i])) || text_[i] == '_')) ++i;
            if (i == at + 1 || i >= text_.size() || text_[i] != '}') return at;
            ++i;
        } else {
            while (i < text_.size() && text_[i] >= '0' && text_[i] <= '9') ++i;
        }
        return i > at && i < text_.size() && (text_[i] == '<' || text_[i] == '>') ? i : at;
    }

    std::string_view text_;
    std::uint32_t pos_;
    std::string buffer_;
};

std::string_view last_segment(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Whether the redirection that begins at `at` of `text` opens its target for reading only: "<",
// perhaps after the descriptor's number.
bool reads_input_target(std::string_view text, std::uint32_t at) {
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    return at + 1 < text.size() && text[at] == '<' && text[at + 1] != '<' && text[at + 1] != '>' &&
           text[at + 1] != '&';
}

// Whether a word (`value` its meaning, empty when only running tells it) is a cluster of options
// whose letters only running tells: it begins with "-" and holds an expansion, or the output of a
// substitution that a token stands for. Those letters may be any: "c" or "s" among them.
bool unknown_cluster(std::string_view word, std::string_view value) {
    if (!value.empty()) {
        return value.size() > 1 && value[0] == '-' && value[1] != '-' &&
               value.find(SubstitutionTokens::kMark) != std::string_view::npos;
    }
    while (!word.empty() && (word.front() == '\'' || word.front() == '"')) word.remove_prefix(1);
    return word.size() > 1 && word[0] == '-' && word[1] != '-';
}

// Who reads the script: a shell, busybox or toybox running one, or "source" / ".".
enum class ScriptReader : std::uint8_t { Shell, MultiCall, Source };

// script_input over the words of a shell's command, read as far as they tell.
ScriptInput read_script_input(std::string_view text, CommandWords& words, ScriptReader reader,
                              std::string& buffer, const std::function<bool(std::string_view)>& vanishes,
                              const SubstitutionTokens* tokens) {
    using Kind = CommandItem::Kind;
    // What the next word is to the shell.
    enum class Next : std::uint8_t { Name, Applet, Option, OptionValue, Operand, Argument } next = Next::Name;
    bool reads_input = false;                 // "-s"
    std::optional<std::uint32_t> redirected;  // where the last redirection of the standard input begins
    bool named = false;                       // an operand named the script file
    bool argument = false;                    // a word followed it
    std::string_view file;                    // that operand's word, as written
    // A word that is one token, standing for a substitution read already.
    const auto token = [&](std::string_view word) { return tokens && tokens->at(word, 0) == word.size(); };
    // An operand where the script file is named: the standard input, or a token. False for any
    // other.
    const auto script_file = [&](std::string_view word, bool as_written) {
        if (as_written ? !token(word) : !is_standard_input(word)) return false;
        if (as_written) file = word;
        named = true;
        next = Next::Argument;
        return true;
    };
    for (auto item = words.next(); item.kind != Kind::End; item = words.next()) {
        if (item.kind == Kind::Unknown) return {};
        if (item.kind == Kind::Redirection) {
            // A target whose meaning only expansion tells is read once it gives the script.
            if (item.fd == 0) redirected = item.begin;
            continue;
        }
        if (item.as_written) {
            if (!item.assignment && vanishes && vanishes(item.value)) continue;
            // The program's word, which the caller expanded to `name`.
            if (next == Next::Name && !item.assignment && reader == ScriptReader::Source) {
                next = Next::Option;
                continue;
            }
            if (next == Next::Argument) {
                argument = true;
                continue;
            }
            if ((next == Next::Option || next == Next::Operand) && !reads_input && script_file(item.value, true)) {
                continue;
            }
            // After "-s", a word past "--", or one that begins with a plain byte other than "-"
            // and "+", is the first of the script's arguments, whatever its expansion makes of it;
            // so is one whose substitutions before that byte print nothing, as they are read.
            std::size_t first = 0;
            while (tokens && first < item.value.size()) {
                const auto length = tokens->at(item.value, first);
                if (length == 0) break;
                first += length;
            }
            if (reads_input &&
                (next == Next::Operand ||
                 (next == Next::Option && first < item.value.size() &&
                  std::string_view("-+'\"\\$`").find(item.value[first]) == std::string_view::npos))) {
                next = Next::Argument;
                argument = true;
                continue;
            }
            // Options whose letters only running tells may hold "s": the operands are then the
            // script's arguments, and it reads its input.
            if (next == Next::Option && reader != ScriptReader::Source && unknown_cluster(item.value, {})) {
                reads_input = true;
                continue;
            }
            return {};
        }
        const std::string_view value = item.value;
        switch (next) {
            case Next::Name:
                if (!item.assignment) next = reader == ScriptReader::MultiCall ? Next::Applet : Next::Option;
                break;
            case Next::Applet:
                if (!is_shell(last_segment(value))) return {};
                next = Next::Option;
                break;
            case Next::OptionValue: next = Next::Option; break;
            case Next::Option:
                if (value == "--" || (value == "-" && reader != ScriptReader::Source)) {
                    next = Next::Operand;
                } else if (value.size() < 2 || (value[0] != '-' && value[0] != '+') ||
                           (reader == ScriptReader::Source && value[0] == '+')) {
                    // A script file, unless "-s" came before.
                    if (!reads_input) {
                        if (!script_file(value, false)) return {};
                        break;
                    }
                    next = Next::Argument;
                } else if (reader == ScriptReader::Source) {
                    return {};  // "source" and "." take "--" and no option
                } else {
                    if (value == "--help" || value == "--version") return {};
                    // One with letters only running tells may hold "s".
                    if (!value.starts_with("--")) reads_input |= unknown_cluster(value, value);
                    const auto option = shell_option(value);
                    if (option.command_text) return {};
                    reads_input |= option.reads_input;
                    if (option.takes_value) next = Next::OptionValue;
                }
                break;
            case Next::Operand:
                if (!reads_input) {
                    if (!script_file(value, false)) return {};
                    break;
                }
                next = Next::Argument;
                break;
            case Next::Argument: argument = true; break;
        }
    }
    // "source" and "." without a file run nothing.
    if (reader == ScriptReader::Source && !named) return {ScriptInput::From::Nothing, {}, false, false, {}};
    const bool arguments = named ? argument : next == Next::Argument;
    if (!file.empty()) return {ScriptInput::From::File, {}, false, arguments, file};
    if (!redirected) return {ScriptInput::From::Input, {}, false, arguments, {}};
    // The word of a here-string, read again: the buffer has held later words since.
    CommandWords redirection(text, *redirected, buffer, true);
    redirection.keep_tokens(tokens);
    const auto last = redirection.next();
    if (last.here_string) return {ScriptInput::From::HereString, last.value, last.as_written, arguments, {}};
    if (last.here_document) return {ScriptInput::From::HereDocument, {}, false, arguments, {}};
    if (last.kind == Kind::Redirection && last.as_written && token(last.value) &&
        reads_input_target(text, *redirected)) {
        return {ScriptInput::From::File, {}, false, arguments, last.value};
    }
    return {};
}

// A program's word as written, `word` of `text`, as it reads when each command substitution in it
// (one of `parts`, spans of `text` in order, or a token of `tokens`) prints nothing and each
// variable that bash does not set is empty: the name it then holds, empty when no word is left,
// none when only running would tell. `copy` holds the word so read.
// Whether the word is variables alone ("$U", "${U}$V").
bool only_variables(std::string_view word) {
    std::size_t i = 0;
    while (i < word.size()) {
        if (word[i] != '$' || i + 1 >= word.size()) return false;
        const bool braced = word[i + 1] == '{';
        auto j = i + (braced ? 2 : 1);
        const auto first = j;
        while (j < word.size() && scan::is_name_char(static_cast<unsigned char>(word[j]), j == first)) ++j;
        if (j == first) return false;
        if (braced) {
            if (j >= word.size() || word[j] != '}') return false;
            ++j;
        }
        i = j;
    }
    return !word.empty();
}

std::optional<std::string_view> emptied_program(std::string_view word, const SubstitutionTokens* tokens,
                                                std::string_view text, std::span<const TextSpan> parts,
                                                std::string& copy) {
    copy.clear();
    const auto begin = static_cast<std::uint32_t>(word.data() - text.data());
    const auto end = begin + static_cast<std::uint32_t>(word.size());
    auto part = std::lower_bound(parts.begin(), parts.end(), begin,
                                 [](const TextSpan& p, std::uint32_t at) { return p.begin < at; });
    for (std::uint32_t i = begin; i < end;) {
        std::uint32_t past = 0;
        if (tokens) past = i + tokens->at(text, i);
        while (part != parts.end() && part->begin < i) ++part;
        if (past == i && part != parts.end() && part->begin == i) past = part->end;
        // One not read yet (the command's here-document comes before its name); an empty process
        // substitution, which expands to nothing.
        if (past <= i) {
            if (const auto empty = empty_process_substitution(text, i)) past = std::min(i + empty, end);
        }
        if (past <= i && (text[i] == '`' || (text[i] == '$' && i + 1 < end && text[i + 1] == '('))) {
            past = std::min(scan::part_end(text, i), end);
        }
        if (past <= i) {
            copy += text[i++];
            continue;
        }
        // Arithmetic is kept: it always expands to some text; so is a process substitution,
        // unless it holds nothing.
        const auto substitution = text.substr(i, std::min(past, end) - i);
        const bool command = substitution.starts_with('`') ||
                             (substitution.starts_with("$(") && !substitution.starts_with("$(("));
        const bool nothing = (substitution.starts_with('<') || substitution.starts_with('>')) &&
                             SubstitutionTokens::empty(substitution);
        if (!nothing) copy.append(command ? std::string_view("$()") : substitution);
        i = std::min(past, end);
    }
    expand::Variables none;
    std::string name;
    const auto expanded = expand::program_word(copy, none, true, name);
    if (!expanded && !expand::may_expand(copy)) {
        // Nothing is left to expand (an empty process substitution was all): the word as its
        // quotes are removed.
        std::string value(scan::unquote(copy, name).value);
        copy = std::move(value);
        return std::string_view(copy);
    }
    if (!expanded) {
        // A word of variables alone may be empty, and so may one of positional parameters that
        // no arguments leave as no word ("\"$@\""); the next word is then the program ("$U sh"):
        // its here-document is taken for a script (at worst, data read as one).
        const auto unset = only_variables(copy) ? std::nullopt : expand::program_word(copy, none, false, name);
        const bool may_be_empty =
            only_variables(copy) || (unset && unset->kind == expand::ProgramWord::Kind::Vanished);
        return may_be_empty ? std::optional<std::string_view>(std::string_view()) : std::nullopt;
    }
    if (expanded->kind == expand::ProgramWord::Kind::Vanished) return std::string_view();
    copy = std::move(name);
    return std::string_view(copy);
}

}  // namespace

bool sudo_value_follows(std::string_view option) {
    if (option.starts_with("--")) {
        if (option.find('=') != std::string_view::npos) return false;
        for (const std::string_view name : {"--user", "--group", "--prompt", "--role", "--type", "--host", "--chdir",
                                            "--chroot", "--close-from", "--command-timeout", "--other-user"}) {
            if (option == name) return true;
        }
        return false;
    }
    for (std::size_t i = 1; i < option.size(); ++i) {
        if (std::string_view("gpuUCrtThDR").find(option[i]) != std::string_view::npos) return i + 1 == option.size();
    }
    return false;
}

std::uint32_t shell_name_length(std::string_view text, std::uint32_t pos) {
    std::uint32_t best = 0;
    const auto rest = text.substr(pos);
    // The letters the known names begin with, one bit each.
    constexpr std::uint32_t kFirstLetters = [] {
        std::uint32_t bits = 0;
        for (const char c : std::string_view("abcdfkmoprstyz")) bits |= 1u << (c - 'a');
        return bits;
    }();
    if (rest.size() < 2) return 0;
    const unsigned char first = static_cast<unsigned char>(rest[0]);
    if (first < 'a' || first > 'z' || ((kFirstLetters >> (first - 'a')) & 1u) == 0) return 0;
    for (const auto name : kShells) {
        if (name[0] == rest[0] && name.size() > best && rest.starts_with(name)) {
            best = static_cast<std::uint32_t>(name.size());
        }
    }
    // The name is the whole word: "sh-c" is another program.
    if (best < rest.size()) {
        const auto next = static_cast<unsigned char>(rest[best]);
        if (!scan::is_blank(next) && !ends_command(next) && next != '<' && next != '>') return 0;
    }
    return best;
}

bool is_standard_input(std::string_view path) {
    return path.size() > 8 && path[0] == '/' && (path == "/dev/stdin" || path == "/dev/fd/0");
}

bool is_shell(std::string_view name) {
    // Every shell's name ends in "sh" but ksh93's.
    if (name.size() < 2 || name.size() > 5 || (!name.ends_with("sh") && name != "ksh93")) return name == kAnyShell;
    for (const auto shell : kShells) {
        if (name == shell) return true;
    }
    return false;
}

std::uint8_t shell_number(std::string_view name) {
    for (std::size_t i = 0; i < kShells.size(); ++i) {
        if (name == kShells[i]) return static_cast<std::uint8_t>(i + 1);
    }
    return 0;
}

std::string_view shell_name(std::uint8_t number) {
    return number == 0 || number > kShells.size() ? kAnyShell : kShells[number - 1];
}

std::optional<Span> command_text_word(std::string_view text, std::uint32_t pos, std::string_view name,
                                      std::uint32_t& read_to, bool* unknown_options) {
    read_to = pos;
    if (unknown_options) *unknown_options = false;
    const bool multi_call = is_multi_call(name);
    if (!multi_call && !is_shell(name)) return std::nullopt;
    Words words(text, pos);
    // Where reading stopped.
    const auto stop = [&](std::optional<Span> found) {
        read_to = words.position();
        return found;
    };
    if (multi_call) {
        const auto applet = words.next();
        if (!applet || !is_shell(last_segment(words.value(*applet)))) return stop(std::nullopt);
    }
    bool command_text = false;
    while (const auto word = words.next()) {
        const auto value = words.value(*word);
        if (unknown_cluster(text.substr(word->begin, word->end - word->begin), value)) {
            command_text = true;
            if (unknown_options) *unknown_options = true;
            continue;
        }
        if (value == "--") {
            const auto operand = words.next();
            return stop(command_text ? operand : std::nullopt);
        }
        if (value.size() < 2 || (value[0] != '-' && value[0] != '+')) return stop(command_text ? word : std::nullopt);
        if (value.starts_with("--")) {
            if (value == "--rcfile" || value == "--init-file") words.next();
            continue;
        }
        // A cluster of one-letter options; "o" (or "O") takes the rest of the word or the next one.
        for (std::size_t i = 1; i < value.size(); ++i) {
            if (value[i] == 'c' && value[0] == '-') command_text = true;
            if (value[i] == 'o' || value[i] == 'O') {
                if (i + 1 == value.size()) words.next();
                break;
            }
        }
    }
    return stop(std::nullopt);
}

bool runs_shell(std::string_view text, std::uint32_t pos, std::string& buffer, bool* same_shell, Span* shell,
                const SubstitutionTokens* tokens, std::span<const TextSpan> parts, std::uint32_t* read_to) {
    using Kind = CommandItem::Kind;
    // What the next word is: the program, or a word of the builtin or sudo that runs it.
    enum class Next : std::uint8_t {
        Program,
        SudoOption,
        SudoValue,
        SourceFile,
        ExecOption,
        ExecValue,
        CommandOption,
        Builtin,
    } next = Next::Program;
    bool sudo = false;    // sudo runs the program: no builtin of the shell
    bool passed = false;  // exec, command or builtin pass it on: a word like an assignment is its name
    std::string expanded;
    CommandWords words(text, pos, buffer, true, true);
    // Where reading stopped, told on every way out.
    struct Stopped {
        const CommandWords& words;
        std::uint32_t* at;
        ~Stopped() {
            if (at) *at = words.position();
        }
    } stopped{words, read_to};
    words.keep_tokens(tokens);
    words.keep_parts(parts);
    // A here-document may come before the program's word, whose substitutions are not read yet.
    words.keep_short_substitutions(CommandWords::kShortSubstitution);
    for (auto item = words.next(); item.kind != Kind::End; item = words.next()) {
        // Where the program's word holds a substitution too long to read through here, what it
        // prints may name a shell: the here-document may be its script.
        if (item.kind == Kind::Unknown) return next == Next::Program && words.met_long_substitution();
        if (item.kind == Kind::Redirection) continue;
        if (next == Next::SudoValue || next == Next::ExecValue) {
            next = next == Next::SudoValue ? Next::SudoOption : Next::ExecOption;
            continue;
        }
        std::string_view value = item.value;
        if (item.as_written) {
            // Only the program's word is read so, as it reads when what it substitutes is empty.
            if (next == Next::SourceFile || next == Next::Builtin || value.starts_with('-')) return false;
            // A word whose value only the host's environment tells may name a shell.
            if (!item.assignment && expand::host_names_program(value, nullptr)) {
                if (shell) *shell = {item.begin, words.position()};
                return true;
            }
            const auto program = emptied_program(value, tokens, text, parts, expanded);
            if (!program) return false;
            if (program->empty()) continue;  // no word is left: the next one is the program
            value = *program;
            item.assignment = false;
        }
        switch (next) {
            case Next::SourceFile:
                if (value == "--") continue;
                if (!is_standard_input(value)) return false;
                if (same_shell) *same_shell = true;
                return true;
            case Next::SudoOption:
                if (value.size() > 1 && value[0] == '-') {
                    if (value == "--") next = Next::Program;
                    if (sudo_value_follows(value)) next = Next::SudoValue;
                    continue;
                }
                if (item.assignment) continue;
                break;
            case Next::ExecOption:
                // exec [-cl] [-a NAME] [--]: -a takes the rest of the word or the next one.
                if (value == "--") {
                    next = Next::Program;
                    continue;
                }
                if (value.size() > 1 && value[0] == '-') {
                    for (std::size_t i = 1; i < value.size(); ++i) {
                        if (value[i] == 'a') {
                            if (i + 1 == value.size()) next = Next::ExecValue;
                            break;
                        }
                        if (value[i] != 'c' && value[i] != 'l') return false;
                    }
                    continue;
                }
                break;
            case Next::CommandOption:
                // command [-p] [--]: -v and -V print what would run.
                if (value == "--") {
                    next = Next::Program;
                    continue;
                }
                if (value.size() > 1 && value[0] == '-') {
                    if (value.find_first_not_of('p', 1) != std::string_view::npos) return false;
                    continue;
                }
                break;
            case Next::Builtin:
                // builtin [--] NAME: a builtin that runs the shell.
                if (value == "--") continue;
                if (value != "exec" && value != "command" && value != "builtin" && !is_source(value)) return false;
                break;
            case Next::Program:
                if (item.assignment && !passed) continue;
                break;
            case Next::SudoValue:
            case Next::ExecValue: break;
        }
        // The program's word.
        const auto name = last_segment(value);
        // The shell's own builtins: sudo runs no such program.
        if (!sudo) {
            if (is_source(value)) {
                if (shell) *shell = {item.begin, words.position()};
                next = Next::SourceFile;
                continue;
            }
            const auto builtin = value == "exec"      ? Next::ExecOption
                                 : value == "command" ? Next::CommandOption
                                 : value == "builtin" ? Next::Builtin
                                                      : Next::Program;
            if (builtin != Next::Program) {
                next = builtin;
                passed = true;
                continue;
            }
        }
        if (name != "sudo") {
            if (shell) *shell = {item.begin, words.position()};
            return is_shell(name);
        }
        sudo = true;
        next = Next::SudoOption;
    }
    return false;
}

ScriptInput script_input(std::string_view text, std::uint32_t begin, std::string_view name, std::string& buffer,
                         std::uint32_t& read_to, const std::function<bool(std::string_view)>& vanishes,
                         const SubstitutionTokens* tokens) {
    const bool multi_call = is_multi_call(name);
    const bool source = is_source(name);
    if (!multi_call && !source && !is_shell(name)) return {};
    CommandWords words(text, begin, buffer, true, true);
    words.keep_tokens(tokens);
    const auto reader = multi_call ? ScriptReader::MultiCall : source ? ScriptReader::Source : ScriptReader::Shell;
    const auto input = read_script_input(text, words, reader, buffer, vanishes, tokens);
    read_to = words.position();
    return input;
}

}  // namespace zanthagent::cmdparsers::sh::words
