#include "cmdparsers/sh/builtins.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>

#include "cmdparsers/sh/command_words.h"
#include "cmdparsers/sh/scanner.h"
#include "cmdparsers/sh/shell_words.h"
#include "cmdparsers/sh/subscripts.h"

namespace zanthagent::cmdparsers::sh::builtins {
namespace {

constexpr Builtin kBuiltins[] = {
    // Builtins of bash and dash.
    {".", kFile, true, true},
    {":", kNothing, true, true},
    {"[", kSubscripts, true, true},  // -v NAME
    {"alias", kAlias, true, true},
    {"bg", kNothing, true, true},
    {"break", kNothing, true, true},
    {"cd", kNothing, true, true},
    {"command", kCommand, true, true},
    {"continue", kNothing, true, true},
    {"echo", kNothing, true, true},
    {"eval", kText, true, true},
    {"exec", kCommand, true, true},
    {"exit", kNothing, true, true},
    {"export", kNothing, true, true},  // a name with a subscript is refused before it is read
    {"false", kNothing, true, true},
    {"fc", kNothing, true, true},  // edits and runs commands of the history, which a script has none of
    {"fg", kNothing, true, true},
    {"getopts", kNothing, true, true},  // its name is refused with a subscript
    {"hash", kNothing, true, true},
    {"jobs", kCommand, true, true},  // -x COMMAND (bash)
    {"kill", kNothing, true, true},
    {"local", kSubscripts, true, true},
    {"printf", kSubscripts, true, true},  // -v NAME (bash)
    {"pwd", kNothing, true, true},
    {"read", kSubscripts, true, true},
    {"readonly", kNothing, true, true},  // as export
    {"return", kNothing, true, true},
    {"set", kOptions, true, true},
    {"shift", kNothing, true, true},
    {"test", kSubscripts, true, true},  // -v NAME
    {"times", kNothing, true, true},
    {"trap", kText, true, true},
    {"true", kNothing, true, true},
    {"type", kNothing, true, true},
    {"ulimit", kNothing, true, true},
    {"umask", kNothing, true, true},
    {"unalias", kNothing, true, true},
    {"unset", kSubscripts, true, true},  // where the name is an array's
    {"wait", kSubscripts, true, true},   // -p NAME (bash)
    // Builtins of bash alone.
    {"bind", kNothing, true, false},  // -x runs a command at a key of an interactive shell's line editor
    {"builtin", kCommand, true, false},
    {"caller", kNothing, true, false},
    {"compgen", kText, true, false},  // -C COMMAND, -W WORDLIST; -F runs a function the line defines
    {"complete", kNothing, true, false},  // -C and -F run when an interactive shell completes a word
    {"compopt", kNothing, true, false},
    {"declare", kSubscripts, true, false},
    {"dirs", kNothing, true, false},
    {"disown", kNothing, true, false},
    {"enable", kFile, true, false},  // -f FILE loads a shared object
    {"help", kNothing, true, false},
    {"history", kNothing, true, false},
    {"let", kSubscripts, true, false},
    {"logout", kNothing, true, false},
    {"mapfile", kText, true, false},  // -C CALLBACK
    {"popd", kNothing, true, false},
    {"pushd", kNothing, true, false},
    {"readarray", kText, true, false},  // as mapfile
    {"shopt", kNothing, true, false},
    {"source", kFile, true, false},
    {"suspend", kNothing, true, false},
    {"typeset", kSubscripts, true, false},
    // Builtins of dash alone.
    {"chdir", kNothing, false, true},
    // Keywords of bash (dash reads its own as keywords too).
    {"!", kKeyword, true, false},
    {"[[", kKeyword, true, false},
    {"]]", kKeyword, true, false},
    {"case", kKeyword, true, false},
    {"coproc", kKeyword, true, false},
    {"do", kKeyword, true, false},
    {"done", kKeyword, true, false},
    {"elif", kKeyword, true, false},
    {"else", kKeyword, true, false},
    {"esac", kKeyword, true, false},
    {"fi", kKeyword, true, false},
    {"for", kKeyword, true, false},
    {"function", kKeyword, true, false},
    {"if", kKeyword, true, false},
    {"in", kKeyword, true, false},
    {"select", kKeyword, true, false},
    {"then", kKeyword, true, false},
    {"time", kKeyword, true, false},
    {"until", kKeyword, true, false},
    {"while", kKeyword, true, false},
    {"{", kKeyword, true, false},
    {"}", kKeyword, true, false},
};

constexpr std::uint8_t kRead = kCommand | kText | kSubscripts | kAlias | kOptions;

// A name's first and last bytes and its length, mixed into one of 1024 bits.
constexpr std::uint32_t name_bit(std::string_view name) {
    return (static_cast<unsigned char>(name.front()) * 31u + static_cast<unsigned char>(name.back()) * 7u +
            static_cast<std::uint32_t>(name.size())) &
           1023u;
}
// For each of those bits, the entry of the table (plus one) of the name whose words the walk reads,
// if one has it: no two of them do.
constexpr auto kReadEntries = [] {
    std::array<std::uint8_t, 1024> out{};
    for (std::size_t i = 0; i < std::size(kBuiltins); ++i) {
        if ((kBuiltins[i].runs & kRead) == 0) continue;
        auto& entry = out[name_bit(kBuiltins[i].name)];
        if (entry != 0) throw "two names whose words the walk reads share a bit";
        entry = static_cast<std::uint8_t>(i + 1);
    }
    return out;
}();

// The table's entries in the order of their names.
constexpr auto kByName = [] {
    std::array<std::uint8_t, std::size(kBuiltins)> out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(i);
    std::sort(out.begin(), out.end(), [](std::uint8_t a, std::uint8_t b) { return kBuiltins[a].name < kBuiltins[b].name; });
    return out;
}();

const Builtin* find(std::string_view name) {
    const auto at = std::lower_bound(kByName.begin(), kByName.end(), name,
                                     [](std::uint8_t k, std::string_view n) { return kBuiltins[k].name < n; });
    return at != kByName.end() && kBuiltins[*at].name == name ? &kBuiltins[*at] : nullptr;
}

std::string_view last_segment(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool has_quote(std::string_view word) { return word.find_first_of("'\"\\") != std::string_view::npos; }

// Whether words may give the integer attribute: an option word with an "i" ("-i", "-ai").
bool gives_integers(std::string_view words) {
    for (auto at = words.find('-'); at != std::string_view::npos; at = words.find('-', at + 1)) {
        if (at > 0 && !scan::is_blank(static_cast<unsigned char>(words[at - 1]))) continue;
        auto end = at + 1;
        while (end < words.size() && scan::is_name_char(static_cast<unsigned char>(words[end]))) ++end;
        if (words.substr(at + 1, end - at - 1).find('i') != std::string_view::npos) return true;
    }
    return false;
}

// The length of the redirection operator at `at` ("<", ">" or "&>" first): "<<<", "<<-", "<<", "<>",
// "<&", "<", ">>", ">|", ">&", ">", "&>>" or "&>". A descriptor after "<&" or ">&" ("-", "2") is its
// target.
std::uint32_t redirection_length(std::string_view text, std::uint32_t at) {
    const auto next = [&](std::uint32_t k) { return at + k < text.size() ? text[at + k] : '\0'; };
    if (text[at] == '&') return next(2) == '>' ? 3 : 2;
    if (text[at] == '<') {
        if (next(1) == '<') return next(2) == '<' || next(2) == '-' ? 3 : 2;
        return next(1) == '>' || next(1) == '&' ? 2 : 1;
    }
    return next(1) == '>' || next(1) == '|' || next(1) == '&' ? 2 : 1;
}

// The words of the command whose words go on at `pos`, as the shell parts them (redirections and
// their targets left out), into `out`; where the shell ends the command.
std::uint32_t command_words(std::string_view text, std::uint32_t pos, std::vector<TextSpan>& out) {
    const auto n = static_cast<std::uint32_t>(text.size());
    const auto at = [&](std::uint32_t i, char c) { return i < n && text[i] == c; };
    std::uint32_t i = pos;
    for (;;) {
        while (i < n) {
            if (scan::is_blank(static_cast<unsigned char>(text[i]))) {
                ++i;
            } else if (at(i, '\\') && at(i + 1, '\n')) {
                i += 2;
            } else {
                break;
            }
        }
        if (i >= n) return n;
        const char c = text[i];
        if (c == '\n' || c == '\r' || c == ';' || c == '|' || c == '#' || c == ')') return i;
        if (c == '&' && !at(i + 1, '>')) return i;
        // A redirection: its operator, after the number or the {name} of its descriptor, then its
        // target.
        std::uint32_t op = i;
        while (op < n && text[op] >= '0' && text[op] <= '9') ++op;
        if (c == '{') {
            std::uint32_t j = i + 1;
            while (j < n && scan::is_name_char(static_cast<unsigned char>(text[j]), j == i + 1)) ++j;
            if (j > i + 1 && at(j, '}')) op = j + 1;
        }
        if (at(op, '<') || at(op, '>') || (op == i && c == '&')) {
            op += redirection_length(text, op);
            while (op < n && scan::is_blank(static_cast<unsigned char>(text[op]))) ++op;
            i = op < n && !scan::ends_word(static_cast<unsigned char>(text[op])) ? scan::word_end(text, op) : op;
            continue;
        }
        const auto end = std::max(scan::word_end(text, i), i + 1);
        out.push_back({i, end});
        i = end;
    }
}

class Reader {
public:
    Reader(std::string_view text, const SubstitutionTokens& tokens, BuiltinRuns& out)
        : text_(text), tokens_(tokens), out_(out) {}

    // The builtin `name` whose words are the command's from the first on.
    void read(std::string_view name) {
        std::string builtin(name);
        std::size_t k = 0;
        for (;;) {
            std::optional<std::size_t> next;
            if (builtin == "exec") {
                next = options(k, "cl", "a", [&](char, std::string_view value, std::size_t) {
                    out_.command_name.emplace(value);
                });
            } else if (builtin == "command") {
                next = command(k);
            } else if (builtin == "builtin") {
                next = builtin_name(k);
            } else if (builtin == "jobs") {
                next = jobs(k);
            } else if (builtin == "eval") {
                next = eval(k);
            } else if (builtin == "trap") {
                trap(k);
            } else if (builtin == "mapfile" || builtin == "readarray") {
                callback(k, "t", "dunOCcs", 'C', "", " 0 ''");
            } else if (builtin == "compgen") {
                callback(k, "abcdefgjkprsuvDEI", "oAGWPSXFC", 'C', "W", " compgen '' ''");
            } else if (builtin == "alias") {
                aliases(k);
            } else if (builtin == "sudo") {
                next = sudo(k, out_.programs.back().count);
            } else if (builtin == "set") {
                trace(k);
            } else if ((read_runs(builtin) & kSubscripts) != 0) {
                read_subscripts(builtin, k);
            }
            if (!next || *next >= words().size()) return;
            // Options only running tells may take the next word for a value, or none: the command
            // may begin at any word after them.
            if (std::exchange(unknown_options_, false) && *next + 1 < words().size()) {
                out_.possible_programs = words()[*next + 1].begin;
            }
            // The command: another builtin that passes its words on, or sudo, is read on here.
            const auto word = *next;
            const auto meaning = scan::unquote(word_at(word), out_.meaning);
            if (meaning.runtime) {
                out_.command = words()[word].begin;
                return;
            }
            const auto value = meaning.value;
            // A program's name that reads like an assignment is no assignment here.
            if (words::is_assignment(value)) {
                add_program(word);
                return;
            }
            const bool sudo = last_segment(value) == "sudo";
            if (!sudo && (value.find('/') != std::string_view::npos || value == "printf" || read_runs(value) == 0)) {
                out_.command = words()[word].begin;
                return;
            }
            add_program(word);
            builtin = sudo ? "sudo" : value;
            k = word + 1;
        }
    }

    // A test command's words ("[[ … ]]"), as bash evaluates them.
    void test_command() { tested(0, words().size(), true); }

private:
    const std::vector<TextSpan>& words() const { return out_.words; }
    std::string_view word_at(std::size_t k) const {
        const auto& w = out_.words[k];
        return text_.substr(w.begin, w.end - w.begin);
    }
    // The word's meaning after quote removal, none when it holds an expansion.
    std::optional<std::string_view> meaning(std::size_t k) {
        const auto m = scan::unquote(word_at(k), out_.meaning);
        if (m.runtime) return std::nullopt;
        return m.value;
    }
    // Its meaning with its expansions as written.
    std::string_view as_written(std::size_t k) { return scan::unquote(word_at(k), out_.meaning).value; }

    // The last word with a quote or a backslash in it (none: before the first), found once.
    std::ptrdiff_t last_quoted() {
        if (!last_quoted_) {
            last_quoted_ = -1;
            for (std::size_t i = words().size(); i-- > 0;) {
                if (has_quote(word_at(i))) {
                    last_quoted_ = static_cast<std::ptrdiff_t>(i);
                    break;
                }
            }
        }
        return *last_quoted_;
    }

    void add_program(std::size_t k) {
        out_.programs.push_back({words()[k], static_cast<std::uint32_t>(words().size() - k - 1)});
    }
    // A text, from `parts` joined, read from the words [first, last].
    void add_text(std::initializer_list<std::string_view> parts, std::size_t first, std::size_t last) {
        BuiltinRuns::Text text;
        text.source = {words()[first].begin, words()[last].end};
        const auto view = parts.size() == 1 ? *parts.begin() : std::string_view();
        const std::less_equal<const char*> le;
        if (!view.empty() && le(text_.data(), view.data()) &&
            le(view.data() + view.size(), text_.data() + text_.size())) {
            const auto at = static_cast<std::uint32_t>(view.data() - text_.data());
            text.value = {at, at + static_cast<std::uint32_t>(view.size())};
        } else {
            text.built = true;
            const auto begin = static_cast<std::uint32_t>(out_.buffer.size());
            for (const auto part : parts) out_.buffer.append(part);
            text.value = {begin, static_cast<std::uint32_t>(out_.buffer.size())};
        }
        out_.texts.push_back(text);
    }

    // Option words as bash's builtins read them, from words[k] on: "-" and letters, of `flags` or
    // of `valued` (whose value is the rest of the word, or the next word), up to "--" or the first
    // other word ("-" alone among them). Each valued letter's value goes to on(letter, value, word).
    // The first operand; none at an unknown letter or a value missing. A cluster whose letters only
    // running tells (an expansion's, a substitution's output a token stands for) is the operand,
    // and unknown_options_ tells that it may as well be options of any kind.
    template <class On>
    std::optional<std::size_t> options(std::size_t k, std::string_view flags, std::string_view valued, On&& on) {
        for (; k < words().size(); ++k) {
            // A word with an expansion is an operand, but where a valued letter comes before it:
            // the expansion is part of the value ("-C\"$x\"").
            const auto word = scan::unquote(word_at(k), out_.meaning);
            const auto m = word.value;
            if (m.size() < 2 || m[0] != '-') return k;
            if (m == "--" && !word.runtime) return k + 1;
            const std::string cluster(m);
            for (std::size_t i = 1; i < cluster.size(); ++i) {
                const char letter = cluster[i];
                if (flags.find(letter) != std::string_view::npos) continue;
                if (valued.find(letter) == std::string_view::npos) {
                    if (!word.runtime && m.find(SubstitutionTokens::kMark) == std::string_view::npos) {
                        return std::nullopt;
                    }
                    unknown_options_ = true;
                    return k;
                }
                if (i + 1 < cluster.size()) {
                    on(letter, std::string_view(cluster).substr(i + 1), k);
                } else {
                    if (++k >= words().size()) return std::nullopt;
                    on(letter, as_written(k), k);
                }
                break;
            }
        }
        return k;
    }
    std::optional<std::size_t> options(std::size_t k, std::string_view flags, std::string_view valued) {
        return options(k, flags, valued, [](char, std::string_view, std::size_t) {});
    }

    // command [-pvV] [--] COMMAND...: -v and -V print what runs.
    std::optional<std::size_t> command(std::size_t k) {
        const auto operand = options(k, "pvV", "");
        for (std::size_t i = k; operand && i < *operand; ++i) {
            const auto m = meaning(i);
            if (m && *m != "--" && m->find_first_of("vV") != std::string_view::npos) return std::nullopt;
        }
        return operand;
    }

    // builtin [--] NAME...: runs NAME where it is a builtin.
    std::optional<std::size_t> builtin_name(std::size_t k) {
        const auto operand = options(k, "", "");
        if (!operand || *operand >= words().size()) return std::nullopt;
        const auto name = meaning(*operand);
        if (name) {
            const auto* found = find(*name);
            if (!found || !found->bash || found->runs == kKeyword) return std::nullopt;
        }
        return operand;
    }

    // jobs -x COMMAND...: the command, once its job names are replaced. -l, -p or -n before -x
    // is an error.
    std::optional<std::size_t> jobs(std::size_t k) {
        bool runs = false;
        bool listed = false;
        const auto operand = options(k, "lpnrsx", "");
        for (std::size_t i = k; operand && i < *operand; ++i) {
            const auto m = meaning(i);
            for (const char c : m && *m != "--" ? m->substr(1) : std::string_view()) {
                if (c == 'x' && listed) return std::nullopt;
                runs |= c == 'x';
                listed |= c == 'l' || c == 'p' || c == 'n';
            }
        }
        if (!runs) return std::nullopt;
        return operand;
    }

    // eval [--] WORDS...: the words joined by blanks, after quote removal. Words without quotes
    // mean what they say: they are read on as the command itself.
    std::optional<std::size_t> eval(std::size_t k) {
        if (k < words().size()) {
            const auto m = meaning(k);
            if (m && *m == "--") {
                ++k;
            } else if (m && m->size() > 1 && (*m)[0] == '-') {
                return std::nullopt;  // no option but "--"
            }
        }
        if (k >= words().size()) return std::nullopt;
        if (static_cast<std::ptrdiff_t>(k) > last_quoted()) {
            out_.command_is_text = true;
            return k;
        }
        const auto begin = static_cast<std::uint32_t>(out_.buffer.size());
        for (std::size_t i = k; i < words().size(); ++i) {
            if (i > k) out_.buffer += ' ';
            out_.buffer.append(as_written(i));
        }
        BuiltinRuns::Text text;
        text.source = {words()[k].begin, words().back().end};
        text.built = true;
        text.value = {begin, static_cast<std::uint32_t>(out_.buffer.size())};
        text.from_words = true;
        out_.texts.push_back(text);
        return std::nullopt;
    }

    // trap [-lp] [--] ACTION CONDITION...: the action, for any condition. An action alone, "-",
    // an empty one or a signal's number resets the conditions instead; -l and -p print.
    void trap(std::size_t k) {
        const auto operand = options(k, "", "");
        if (!operand || *operand + 1 >= words().size()) return;
        const auto action = scan::unquote(word_at(*operand), out_.meaning);
        const auto value = action.value;
        if (!action.runtime) {
            if (value.empty() || value == "-") return;
            // A number names a signal up to the last one's (64).
            std::uint32_t number = 0;
            bool digits = true;
            for (const char c : value) {
                digits &= c >= '0' && c <= '9';
                if (digits) number = std::min<std::uint32_t>(number * 10 + static_cast<std::uint32_t>(c - '0'), 1000);
            }
            if (digits && number <= 64) return;
        }
        add_text({value}, *operand, *operand);
        out_.texts.back().from_words = true;
        // Run as the shell exits: where the shell's positional parameters are, not the function's
        // that sets it; with other conditions, where those are as well.
        bool at_exit = true;
        bool also_at_exit = false;
        for (auto i = *operand + 1; i < words().size(); ++i) {
            const auto condition = scan::unquote(word_at(i), out_.meaning);
            const bool exits = !condition.runtime && (condition.value == "0" || condition.value == "EXIT" ||
                                                      condition.value == "exit" || condition.value == "SIGEXIT");
            at_exit &= exits;
            also_at_exit |= exits || condition.runtime;
        }
        out_.texts.back().at_exit = at_exit;
        out_.texts.back().also_at_exit = also_at_exit && !at_exit;
    }

    // The command of the option `letter` (the shell runs it with `arguments` added), and the word
    // list of the option `list`, whose substitutions the shell runs; the last of each counts.
    void callback(std::size_t k, std::string_view flags, std::string_view valued, char letter, std::string_view list,
                  std::string_view arguments) {
        std::string command;
        std::string words_list;
        std::optional<std::size_t> command_word;
        std::optional<std::size_t> list_word;
        const auto operand = options(k, flags, valued, [&](char l, std::string_view value, std::size_t word) {
            if (l == letter) {
                command.assign(value);
                command_word = word;
            } else if (list.find(l) != std::string_view::npos) {
                words_list.assign(value);
                list_word = word;
            }
        });
        if (!operand) return;
        if (command_word && !command.empty()) add_text({command, arguments}, *command_word, *command_word);
        if (list_word && has_substitution(words_list)) add_text({"_=\"", words_list, "\""}, *list_word, *list_word);
    }

    // alias [-p] NAME=VALUE...: each value (empty ones too), run where its name is.
    void aliases(std::size_t k) {
        const auto operand = options(k, "p", "");
        if (!operand) return;
        for (std::size_t i = *operand; i < words().size(); ++i) {
            const auto value = as_written(i);
            const auto eq = value.find('=');
            if (eq == 0 || eq == std::string_view::npos) continue;
            BuiltinRuns::Text text;
            text.source = words()[i];
            text.built = true;
            text.is_alias = true;
            const auto begin = static_cast<std::uint32_t>(out_.buffer.size());
            out_.buffer.append(value);
            text.alias = {begin, begin + static_cast<std::uint32_t>(eq)};
            text.value = {begin + static_cast<std::uint32_t>(eq) + 1, static_cast<std::uint32_t>(out_.buffer.size())};
            out_.texts.push_back(text);
        }
    }

    // sudo's words as sudo reads them: options (a value-taking one with its value) and settings
    // of the command's environment, then the command. Its count: the options and the command.
    std::optional<std::size_t> sudo(std::size_t k, std::uint32_t& count) {
        count = 0;
        bool options = true;
        for (; k < words().size(); ++k) {
            const auto m = meaning(k);
            if (!m) break;
            if (options && *m == "--") {
                ++count;
                options = false;
                continue;
            }
            if (options && m->size() > 1 && (*m)[0] == '-') {
                ++count;
                if (words::sudo_value_follows(*m)) ++k;
                continue;
            }
            options = false;
            if (!words::is_assignment(*m)) break;
        }
        if (k >= words().size()) return std::nullopt;
        ++count;
        return k;
    }

    // Whether a text holds a command substitution of its own (no token of one read already).
    bool has_substitution(std::string_view text) const {
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '`') return true;
            if (text[i] == '$' && i + 1 < text.size() && text[i + 1] == '(') {
                if (const auto token = tokens_.at(text, i)) {
                    i += token - 1;
                    continue;
                }
                return true;
            }
        }
        return false;
    }

    // The words whose subscripts bash evaluates as the builtin reads them (see subscripts.h).
    // Only a word with quotes holds a substitution of its own there: an unquoted one ran in the
    // shell that read the command, which reads it elsewhere.
    void read_subscripts(std::string_view builtin, std::size_t k) {
        const auto operands = [&](std::size_t first, auto&& each) {
            for (std::size_t i = first; i < words().size(); ++i) each(i);
        };
        switch (builtin[0]) {
            case 'l':
                if (builtin == "let") {
                    operands(k, [&](std::size_t i) { arithmetic(i, Evaluation::kExpandedArithmetic); });
                } else {
                    declared(k);
                }
                return;
            case 'd':
            case 't':
                if (builtin == "test") {
                    tested(k, words().size(), false);
                } else {
                    declared(k);
                }
                return;
            case '[':
                // "[" reads nothing unless its last word is "]".
                if (k < words().size() && meaning(words().size() - 1) == std::string_view("]")) {
                    tested(k, words().size() - 1, false);
                }
                return;
            case 'p':
                // printf -v NAME FORMAT...: the last -v names the variable; a format must follow.
                named_by_option(k, "", "v", true);
                return;
            case 'r': {
                // read's names; with -a only an array's, which takes no subscript.
                bool array = false;
                const auto operand = options(k, "ers", "adinNptu", [&](char l, std::string_view, std::size_t) {
                    array |= l == 'a';
                });
                if (operand && !array) operands(*operand, [&](std::size_t i) { name(i); });
                return;
            }
            case 'u': {
                // unset's names: of functions (-f) or of references (-n) take no subscript.
                const auto operand = options(k, "fnv", "");
                for (std::size_t i = k; operand && i < *operand; ++i) {
                    const auto m = meaning(i);
                    if (m && *m != "--" && m->find_first_of("fn") != std::string_view::npos) return;
                }
                if (operand) operands(*operand, [&](std::size_t i) { name(i); });
                return;
            }
            case 'w':
                // wait -p NAME: the last one names the variable.
                named_by_option(k, "fn", "p", false);
                return;
            default: return;
        }
    }

    // set's options, up to its first operand: xtrace ("-x", "-o xtrace") has the shell expand PS4
    // as a prompt before each command it runs.
    void trace(std::size_t k) {
        for (; k < words().size(); ++k) {
            const auto m = meaning(k);
            if (!m || m->size() < 2 || *m == "--" || ((*m)[0] != '-' && (*m)[0] != '+')) return;
            const bool named = m->find('o', 1) != std::string_view::npos;
            bool on = (*m)[0] == '-' && m->find('x', 1) != std::string_view::npos;
            if (named && k + 1 < words().size()) {
                ++k;
                on |= (*m)[0] == '-' && meaning(k) == std::string_view("xtrace");
            }
            if (on) {
                out_.evaluated.push_back({words()[k], Evaluation::kTrace});
                return;
            }
        }
    }

    // declare, typeset and local: the subscripts of the names they assign; the values, as
    // arithmetic, of integers (-i); the words of arrays' values (-a, -A: "NAME=(WORDS)"), which
    // the builtin expands. Functions (-f, -F), references (-n) and printing (-p) evaluate nothing.
    void declared(std::size_t k) {
        bool integer = false;
        bool arrays = false;
        bool keyed = false;  // -A: subscripts are keys, not arithmetic
        std::size_t i = k;
        for (; i < words().size(); ++i) {
            const auto m = meaning(i);
            if (!m || m->size() < 2 || ((*m)[0] != '-' && (*m)[0] != '+')) break;
            if (*m == "--") {
                ++i;
                break;
            }
            for (const char c : m->substr(1)) {
                if (std::string_view("aAfFgiIlnprtux").find(c) == std::string_view::npos) return;
                if ((*m)[0] == '-' && (c == 'f' || c == 'F' || c == 'n' || c == 'p')) return;
                if (c == 'i') integer = (*m)[0] == '-';
                arrays |= (*m)[0] == '-' && (c == 'a' || c == 'A');
                keyed |= (*m)[0] == '-' && c == 'A';
            }
        }
        for (; i < words().size(); ++i) {
            // An integer's values are evaluated, this word's and every other the line gives it; an
            // indexed array's subscript is arithmetic.
            if (integer) {
                out_.evaluated.push_back({words()[i], Evaluation::kInteger});
            } else if (!keyed && word_at(i).find('[') != std::string_view::npos) {
                out_.evaluated.push_back({words()[i], Evaluation::kDeclaration});
            }
            if (!has_quote(word_at(i))) continue;
            const auto assignment = subscripts::of_assignment(as_written(i));
            if (!assignment) continue;
            const auto value = assignment->value;
            const bool words_value = arrays && value.size() > 1 && value.front() == '(' && value.back() == ')';
            const auto arithmetic = integer && !words_value ? subscripts::of_arithmetic(value) : std::nullopt;
            if (assignment->subscript && has_substitution(*assignment->subscript)) {
                add_subscript(*assignment->subscript, i);
            }
            if (arithmetic && has_substitution(*arithmetic)) add_subscript(*arithmetic, i);
            if (words_value && has_substitution(value)) add_text({"_=", value}, i, i);
        }
    }

    // test, "[" and "[[", over the words [k, end): the name after each -v, and where `arithmetic`,
    // the operands of the operators that compare numbers.
    void tested(std::size_t k, std::size_t end, bool arithmetic_operators) {
        for (std::size_t i = k; i < end; ++i) {
            const auto m = meaning(i);
            if (!m) continue;
            if (*m == "-v" && i + 1 < end) {
                name(i + 1);
            } else if (arithmetic_operators && subscripts::arithmetic_operator(*m)) {
                if (i > k) arithmetic(i - 1, Evaluation::kArithmetic);
                if (i + 1 < end) arithmetic(i + 1, Evaluation::kArithmetic);
            }
        }
    }

    // The word k as a name, and as arithmetic (`how` the shell expands it first): the values it
    // refers to are evaluated too.
    void name(std::size_t k) {
        if (has_quote(word_at(k))) add_name(as_written(k), k);
    }
    void arithmetic(std::size_t k, Evaluation how) {
        out_.evaluated.push_back({words()[k], how});
        if (!has_quote(word_at(k))) return;
        const auto stretch = subscripts::of_arithmetic(as_written(k));
        if (stretch && has_substitution(*stretch)) add_subscript(*stretch, k);
    }
    // The name that the last value of an option of `valued` gives (printf -v, wait -p), once the
    // options end; where `operand_follows`, only when a word follows them (printf's format).
    void named_by_option(std::size_t k, std::string_view flags, std::string_view valued, bool operand_follows) {
        std::string name;
        std::optional<std::size_t> word;
        const auto operand = options(k, flags, valued, [&](char, std::string_view value, std::size_t w) {
            name.assign(value);
            word = w;
        });
        if (operand && word && (!operand_follows || *operand < words().size())) add_name(name, *word);
    }
    // The name `value` (the meaning of a word with quotes, or part of it), read from word k.
    void add_name(std::string_view value, std::size_t k) {
        if (!has_quote(word_at(k))) return;
        const auto subscript = subscripts::of_name(value);
        if (subscript && has_substitution(*subscript)) {
            add_subscript(*subscript, k);
        } else if (const auto open = value.find('['); !subscript && open != std::string_view::npos) {
            // A subscript whose end this reader cannot find, a double quote in its substitution
            // left open: bash takes double quotes out of the subscript it evaluates
            // ("a[$(id\")]" runs id). The rest of the word so read, without a last "]".
            std::string_view rest = value.substr(open + 1);
            if (rest.ends_with(']')) rest.remove_suffix(1);
            if (rest.find('"') == std::string_view::npos) return;
            std::string unquoted;
            for (const char c : rest) {
                if (c != '"') unquoted += c;
            }
            if (has_substitution(unquoted)) add_subscript(unquoted, k);
        }
    }
    // A subscript read from word k, whose substitutions run.
    void add_subscript(std::string_view subscript, std::size_t k) {
        BuiltinRuns::Text text;
        text.source = words()[k];
        text.built = true;
        const auto begin = static_cast<std::uint32_t>(out_.buffer.size());
        subscripts::append_body(subscript, out_.buffer);
        text.value = {begin, static_cast<std::uint32_t>(out_.buffer.size())};
        out_.texts.push_back(text);
    }

    std::string_view text_;
    const SubstitutionTokens& tokens_;
    BuiltinRuns& out_;
    std::optional<std::ptrdiff_t> last_quoted_;
    bool unknown_options_ = false;
};

}  // namespace

std::span<const Builtin> table() { return kBuiltins; }

std::uint8_t read_runs(std::string_view name) {
    if (name.empty() || name.size() > 9) return kNothing;
    const auto entry = kReadEntries[name_bit(name)];
    if (entry == 0 || kBuiltins[entry - 1].name != name) return kNothing;
    return kBuiltins[entry - 1].runs & kRead;
}

bool reads_words(std::string_view name, std::string_view words, std::string_view rest) {
    const auto runs = read_runs(name);
    if (runs == kNothing) return false;
    if (runs == kOptions) return words.find('x') != std::string_view::npos;
    // (An array's words in parentheses, which declare expands, count as well.)
    if (runs != kSubscripts || words.find_first_of("[(") != std::string_view::npos) return true;
    // let evaluates its words; declare, typeset and local the values of integers ("-i").
    if (name == "let") return true;
    if ((name == "declare" || name == "typeset" || name == "local") && gives_integers(words)) return true;
    // The grammar may stop short of the command's end, at a word it cannot read ("'a[|x]'", a
    // quoted line break): the words are read then.
    std::size_t i = 0;
    while (i < rest.size() && scan::is_blank(static_cast<unsigned char>(rest[i]))) ++i;
    if (i == rest.size()) return false;
    const char c = rest[i];
    return c != ';' && c != '&' && c != '|' && c != '\n' && c != '\r' && c != ')' && c != '#';
}

void read(std::string_view text, std::uint32_t after_name, std::string_view name, const SubstitutionTokens& tokens,
          BuiltinRuns& out) {
    out.clear();
    out.read_to = command_words(text, after_name, out.words);
    Reader(text, tokens, out).read(name);
}

void read_test(std::string_view words, const SubstitutionTokens& tokens, BuiltinRuns& out) {
    out.clear();
    subscripts::test_words(words, out.words);
    out.read_to = static_cast<std::uint32_t>(words.size());
    Reader(words, tokens, out).test_command();
}

// An alias's value is read where its name is, as part of that line: in bash, a here-document it
// opens takes its body from the lines after that line, never from the value, whose lines are all
// commands (dash reads the body on from the value's next line). Each
// "<<" the shell would read as one (outside quotes, escapes and comments, "<<<" aside) is made an
// input redirection, so that nothing in the value is read as a body.
void here_documents_read_on(std::string& text, std::size_t from) {
    const auto n = static_cast<std::uint32_t>(text.size());
    bool word_start = true;
    for (auto i = static_cast<std::uint32_t>(from); i < n;) {
        const char c = text[i];
        const bool starts = word_start;
        word_start = scan::is_blank(static_cast<unsigned char>(c)) || c == '\n' || c == ';' || c == '&' ||
                     c == '|' || c == '(' || c == ')';
        if (c == '#' && starts) {
            while (i < n && text[i] != '\n') ++i;
        } else if (c == '\\') {
            i += 2;
        } else if (c == '<' && i + 1 < n && text[i + 1] == '<') {
            // "<<<" is a here-string; "<<-" a here-document too.
            if (i + 2 >= n || text[i + 2] != '<') text[i + 1] = ' ';
            if (i + 2 < n && text[i + 2] == '-') text[i + 2] = ' ';
            i += 2;
        } else {
            i = scan::part_end(text, i);  // a quote or a substitution whole
        }
    }
}

}  // namespace zanthagent::cmdparsers::sh::builtins
