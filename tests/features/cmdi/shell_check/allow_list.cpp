// The allow-list of the shell check's lines (allowed_line): what a line may hold so that, run in the
// check's scratch directory with only the stand-ins on its PATH, it can start nothing else and
// reach nothing outside. The generator makes only allowed lines; the shrinker, which deletes pieces
// of a failing line, checks each candidate, so the rules hold for any text made of a line's
// characters, not only for the forms the generator writes.
//
// - No builtin that changes the shell's directory, its limits, its table of programs, exported
//   names or other processes (`set` only where it is a word of its own: taskset, typeset are not).
// - No "/" but that of /dev/stdin, and no escape or variable that prints or holds one ($'\057',
//   "\x2f", $_): a path outside the scratch directory would reach real programs or files.
// - `source` and `.` read only /dev/stdin or a process substitution; `shopt` only turns on
//   expand_aliases.
// - `command -p` looks its program up in the system's directories: after it come only builtins,
//   whatever words that may expand to nothing stand between `command` and its options.
// - No output redirection into an expansion: $BASH holds the path of a shell (the system's, where
//   bash finds no stand-in under its name), and a value may hold it.
#include <array>
#include <string_view>

#include "line_generator.h"

namespace zanthagent::features::cmdi::shell_check {
namespace {

constexpr std::array<std::string_view, 14> kForbidden = {"kill", "hash",  "enable", "ulimit", "export", "readonly", "unset",
                                                         "cd",   "pushd", "popd",   "umask",  "wait",   "disown",   "set "};

// What may follow `command -p`: builtins, and those that look their own program up in PATH.
constexpr std::array<std::string_view, 7> kAfterStandardPath = {"echo", "printf", "true", "false", ":", "eval", "exec"};

constexpr std::string_view kStdin = "/dev/stdin";

bool is_name_byte(char c) {
    return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Skips blanks and line continuations from `at`.
std::size_t skip_blanks(std::string_view line, std::size_t at) {
    while (at < line.size()) {
        if (line[at] == ' ' || line[at] == '\t') {
            ++at;
        } else if (line[at] == '\\' && at + 1 < line.size() && line[at + 1] == '\n') {
            at += 2;
        } else {
            break;
        }
    }
    return at;
}

// The word that starts at `at` (its end stored in `end`), its quotes and backslashes dropped: the
// word as the shell would read it where it holds no expansion. A word holding an expansion keeps
// its "$" and reads as none of the names it is compared with.
std::string word_at(std::string_view line, std::size_t at, std::size_t& end) {
    std::string out;
    char quote = 0;
    for (; at < line.size(); ++at) {
        const char c = line[at];
        if (quote != 0) {
            if (c == quote) {
                quote = 0;
            } else if (c == '\\' && quote == '"' && at + 1 < line.size()) {
                out += line[++at];
            } else {
                out += c;
            }
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n' || std::string_view(";&|()<>").find(c) != std::string_view::npos) break;
        if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '$' && at + 1 < line.size() && line[at + 1] == '\'') {
            continue;  // $'...' reads as its quoted text where it holds no escape
        } else if (c == '\\' && at + 1 < line.size()) {
            out += line[++at];
        } else {
            out += c;
        }
    }
    end = at;
    return out;
}

// Where a builtin's name that ends at `at` is followed by a blank (past the quotes that close it):
// the start of the next word, or npos when the name runs on into a longer word.
std::size_t after_name(std::string_view line, std::size_t at) {
    while (at < line.size() && (line[at] == '\'' || line[at] == '"')) ++at;
    const std::size_t next = skip_blanks(line, at);
    if (next == at && at < line.size() && line[at] != '\n') return std::string_view::npos;
    return next;
}

// Every "/" belongs to /dev/stdin standing at the start of a word.
bool only_stdin_paths(std::string_view line) {
    for (std::size_t at = line.find('/'); at != std::string_view::npos; at = line.find('/', at + 1)) {
        if (line.substr(at, kStdin.size()) != kStdin) return false;
        if (at > 0 && std::string_view(" \t\n<>'\"\\").find(line[at - 1]) == std::string_view::npos) return false;
        at += kStdin.size() - 1;
    }
    return true;
}

// No escape that writes a "/" ("\057", "\57", "\x2f", "\u002f") and no expansion of "$_", which
// holds a path.
bool no_hidden_slash(std::string_view line) {
    for (std::size_t at = 0; at + 1 < line.size(); ++at) {
        if (line[at] == '$') {
            std::size_t name = at + 1;
            if (line[name] == '{') ++name;
            if (name < line.size() && line[name] == '_' && (name + 1 >= line.size() || !is_name_byte(line[name + 1]))) {
                return false;
            }
            continue;
        }
        if (line[at] != '\\') continue;
        std::size_t digits = at + 1;
        if (line[digits] == 'x' || line[digits] == 'u' || line[digits] == 'U') {
            ++digits;
            while (digits < line.size() && line[digits] == '0') ++digits;
            if (line.substr(digits, 2) == "2f" || line.substr(digits, 2) == "2F") return false;
            continue;
        }
        while (digits < line.size() && line[digits] == '0') ++digits;
        if (line.substr(digits, 2) == "57") return false;
    }
    return true;
}

// `source` and `.` read /dev/stdin or a process substitution, nothing else.
bool sources_only_stdin(std::string_view line) {
    const auto reads_allowed = [&](std::size_t name_end) {
        const std::size_t next = after_name(line, name_end);
        if (next == std::string_view::npos) return true;  // a longer word: not the builtin
        if (line.substr(next, 2) == "<(") return true;
        std::size_t end = 0;
        return word_at(line, next, end) == kStdin;
    };
    for (std::size_t at = line.find("source"); at != std::string_view::npos; at = line.find("source", at + 1)) {
        if (!reads_allowed(at + 6)) return false;
    }
    for (std::size_t at = line.find('.'); at != std::string_view::npos; at = line.find('.', at + 1)) {
        const bool word_start =
            at == 0 || std::string_view(" \t\n;&|(){}`'\"").find(line[at - 1]) != std::string_view::npos;
        if (word_start && !reads_allowed(at + 1)) return false;
    }
    return true;
}

// `shopt` only as `shopt -s expand_aliases`.
bool shopt_only_aliases(std::string_view line) {
    constexpr std::string_view kAllowed = "shopt -s expand_aliases";
    for (std::size_t at = line.find("shopt"); at != std::string_view::npos; at = line.find("shopt", at + 1)) {
        if (line.substr(at, kAllowed.size()) != kAllowed) return false;
        const std::size_t end = at + kAllowed.size();
        if (end < line.size() && is_name_byte(line[end])) return false;
    }
    return true;
}

// After `command` with the option -p (and without -v or -V) comes a builtin or nothing.
bool standard_path_runs_builtins(std::string_view line) {
    for (std::size_t at = line.find("command"); at != std::string_view::npos; at = line.find("command", at + 1)) {
        std::size_t next = after_name(line, at + 7);
        if (next == std::string_view::npos) continue;
        bool standard_path = false;
        bool describes = false;
        std::string word;
        for (;;) {
            std::size_t end = next;
            word = word_at(line, next, end);
            next = skip_blanks(line, end);
            // A word holding an expansion may give nothing: the options may come after it.
            if (word.find('$') != std::string::npos && next < line.size() && next > end) continue;
            if (word.size() < 2 || word[0] != '-') break;
            if (word == "--") {
                word = word_at(line, next, end);
                break;
            }
            standard_path |= word.find('p') != std::string::npos;
            describes |= word.find_first_of("vV") != std::string::npos;
        }
        if (!standard_path || describes || word.empty()) continue;
        bool builtin = false;
        for (const auto name : kAfterStandardPath) builtin |= word == name;
        if (!builtin) return false;
    }
    return true;
}

// No `>`, `>>`, `>|`, `&>`, `>&` or `<>` whose target starts with an expansion, however quoted or
// escaped (a script quoted for a shell the line starts redirects once unquoted).
bool writes_only_plain_files(std::string_view line) {
    for (std::size_t at = line.find('>'); at != std::string_view::npos; at = line.find('>', at + 1)) {
        std::size_t next = at + 1;
        while (next < line.size() && (line[next] == '>' || line[next] == '|' || line[next] == '&')) ++next;
        while (next < line.size() && std::string_view(" \t\n\\'\"").find(line[next]) != std::string_view::npos) ++next;
        if (next < line.size() && (line[next] == '$' || line[next] == '`')) return false;
    }
    return true;
}

}  // namespace

bool allowed_line(std::string_view line) {
    for (const auto word : kForbidden) {
        for (std::size_t at = line.find(word); at != std::string_view::npos; at = line.find(word, at + 1)) {
            // "set " ends other programs' names (taskset, typeset): only the builtin's word is out.
            if (word == "set " && at > 0 && is_name_byte(line[at - 1])) continue;
            return false;
        }
    }
    return only_stdin_paths(line) && no_hidden_slash(line) && sources_only_stdin(line) && shopt_only_aliases(line) &&
           standard_path_runs_builtins(line) && writes_only_plain_files(line);
}

}  // namespace zanthagent::features::cmdi::shell_check
