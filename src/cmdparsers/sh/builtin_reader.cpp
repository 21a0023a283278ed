/*
 * Follows a builtin's words to what the shell will run from them and records it in the caller's
 * BuiltinRuns. A loop treats each builtin, runner or sudo as one link: its reader gives the index
 * of the next command word, or none where the chain ends. Texts to be parsed again are kept as
 * offsets, either into the command text or into out_.buffer, so growth of the buffer doesn't
 * disturb them. Word meanings share the scratch space out_.meaning, so a value is used or copied
 * before the next word is unquoted.
 */
#include "cmdparsers/sh/builtin_reader.h"

#include <functional>
#include <utility>

#include "cmdparsers/sh/command_words.h"
#include "cmdparsers/sh/shell_words.h"

namespace zanthagent::cmdparsers::sh::builtins {
namespace {

std::string_view last_segment(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

void Reader::read(std::string_view name) {
    read_chain(name);
    read_put_aside();
}

// Each pass reads one link from word k on. With "exec sudo ls", exec gives word 0, sudo is
// recorded as a program, and the next pass reads sudo's words from word 1. A branch that leaves
// `next` unset ends the chain, as whatever it found is already recorded.
void Reader::read_chain(std::string_view name) {
    std::string builtin(name);
    std::size_t k = 0;
    for (;;) {
        std::optional<std::size_t> next;
        if (const auto* runner = runners::find(builtin)) {
            next = runner_words(*runner, k, words().size());
        } else if (builtin == "exec") {
            // Each -a replaces the name before it, so the last one counts.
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
            // The suffix stands in for the index and the line that bash adds: -C 'f x' is recorded
            // as "f x 0 ''".
            callback(k, "t", "dunOCcs", 'C', "", " 0 ''");
        } else if (builtin == "compgen") {
            callback(k, "abcdefgjkprsuvDEI", "oAGWPSXFC", 'C', "W", " compgen '' ''");
        } else if (builtin == "alias") {
            aliases(k);
        } else if (builtin == "sudo") {
            // sudo() overwrites the count of the program entry added last, which must be sudo's
            // own, so `programs` can't be empty here.
            next = sudo(k, out_.programs.back().count);
        } else if (builtin == "set") {
            trace(k);
        } else if (builtin == "hash") {
            hashed(k);
        } else if ((read_runs(builtin) & kSubscripts) != 0) {
            read_subscripts(builtin, k);
        }
        // Options with no operand after them give an index one past the last word, which ends the
        // chain too.
        if (!next || *next >= words().size()) return;
        // Options only running tells may take the next word for a value, or none: the command
        // may begin at any word after them.
        if (std::exchange(unknown_options_, false) && *next + 1 < words().size()) {
            // The exchange above clears the flag, so that one link's doubt doesn't carry over to
            // the next. The word at *next is itself the doubtful one, hence the start one word
            // later.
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
            // No command is set: read as command text, "a=b" in "exec a=b c" would turn into an
            // assignment.
            add_program(word);
            return;
        }
        const bool sudo = last_segment(value) == "sudo";
        // A runner, with its directory or without, starts the program in its words.
        const auto* runner = runners::find(last_segment(value));
        // A name with a slash can't be a builtin, so "/usr/bin/test" ends the chain as a plain
        // command, while "/usr/bin/sudo" goes on by its last segment.
        if (!sudo && !runner &&
            (value.find('/') != std::string_view::npos || value == "printf" || read_runs(value) == 0)) {
            out_.command = words()[word].begin;
            return;
        }
        add_program(word);
        builtin = sudo ? "sudo" : runner ? runner->name : value;
        k = word + 1;
    }
}

// The scan's result is kept, so a chain of evals doesn't repeat it at each link. The value -1 lies
// below every index, which is why the type is signed and eval casts k before comparing.
std::ptrdiff_t Reader::last_quoted() {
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

std::optional<std::string_view> Reader::meaning(std::size_t k) {
    const auto m = scan::unquote(word_at(k), out_.meaning);
    if (m.runtime) return std::nullopt;
    return m.value;
}

void Reader::add_program(std::size_t k) { add_program(k, words().size()); }

// The count is of the words after the program: k = 1 and end = 4 give 2. k must be below end, or
// the unsigned subtraction wraps.
void Reader::add_program(std::size_t k, std::size_t end) {
    out_.programs.push_back({words()[k], static_cast<std::uint32_t>(end - k - 1), {}});
}

void Reader::add_text(std::initializer_list<std::string_view> parts, std::size_t first, std::size_t last) {
    BuiltinRuns::Text text;
    text.source = {words()[first].begin, words()[last].end};
    const auto view = parts.size() == 1 ? *parts.begin() : std::string_view();
    const std::less_equal<const char*> le;
    // A lone part that lies inside the command text is recorded by its offsets there, without a
    // copy. The part may belong to another buffer, and std::less_equal gives unrelated pointers a
    // defined order where a plain <= doesn't.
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

std::optional<std::size_t> Reader::command(std::size_t k) {
    const auto operand = options(k, "pvV", "");
    // options() reports only letters that take a value, so the option words are gone through again
    // for v and V, also within a cluster such as "-pv".
    for (std::size_t i = k; operand && i < *operand; ++i) {
        const auto m = meaning(i);
        if (m && *m != "--" && m->find_first_of("vV") != std::string_view::npos) return std::nullopt;
    }
    return operand;
}

std::optional<std::size_t> Reader::builtin_name(std::size_t k) {
    const auto operand = options(k, "", "");
    if (!operand || *operand >= words().size()) return std::nullopt;
    const auto name = meaning(*operand);
    // A name known only at run time passes unchecked; read_chain then records it as the command.
    if (name) {
        const auto* found = find(*name);
        if (!found || !found->bash || found->runs == kKeyword) return std::nullopt;
    }
    return operand;
}

std::optional<std::size_t> Reader::jobs(std::size_t k) {
    bool runs = false;
    bool listed = false;
    const auto operand = options(k, "lpnrsx", "");
    for (std::size_t i = k; operand && i < *operand; ++i) {
        const auto m = meaning(i);
        for (const char c : m && *m != "--" ? m->substr(1) : std::string_view()) {
            // Order matters, also within one word: "-lx" ends here, while "-xl" still runs the
            // command.
            if (c == 'x' && listed) return std::nullopt;
            runs |= c == 'x';
            listed |= c == 'l' || c == 'p' || c == 'n';
        }
    }
    if (!runs) return std::nullopt;
    return operand;
}

std::optional<std::size_t> Reader::eval(std::size_t k) {
    if (k < words().size()) {
        const auto m = meaning(k);
        if (m && *m == "--") {
            ++k;
        } else if (m && m->size() > 1 && (*m)[0] == '-') {
            return std::nullopt;  // no option but "--"
        }
    }
    if (k >= words().size()) return std::nullopt;
    // Only quotes from word k on matter: in "eval '--' ls" the quoted word is 0 and k is 1, so
    // "ls" is read on as the command.
    if (static_cast<std::ptrdiff_t>(k) > last_quoted()) {
        out_.command_is_text = true;
        return k;
    }
    const auto begin = static_cast<std::uint32_t>(out_.buffer.size());
    for (std::size_t i = k; i < words().size(); ++i) {
        if (i > k) out_.buffer += ' ';
        // Quotes go but expansions stay as written, to be read in the joined text: eval "a b" c
        // becomes "a b c".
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

void Reader::trap(std::size_t k) {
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
            // The cap keeps long numbers from wrapping to a small one: 4294967297 would become 1
            // and pass for a signal, but stays at 1000 and is taken as an action.
            if (digits) number = std::min<std::uint32_t>(number * 10 + static_cast<std::uint32_t>(c - '0'), 1000);
        }
        if (digits && number <= 64) return;
    }
    // Recorded before the conditions are read, as unquoting them reuses the scratch space the
    // action's value may lie in.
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
    // The two flags exclude each other: "EXIT" alone sets at_exit, "EXIT INT" only also_at_exit. A
    // condition known only at run time may be EXIT, so it sets also_at_exit as well.
    out_.texts.back().also_at_exit = also_at_exit && !at_exit;
}

void Reader::callback(std::size_t k, std::string_view flags, std::string_view valued, char letter, std::string_view list,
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
    // Nothing is recorded until all options have been read, since an unknown letter or a missing
    // value drops the whole call.
    if (!operand) return;
    if (command_word && !command.empty()) add_text({command, arguments}, *command_word, *command_word);
    // The list is wrapped as an assignment in double quotes so that its substitutions are read
    // without its words becoming a command: 'a $(id)' gives _="a $(id)".
    if (list_word && has_substitution(words_list)) add_text({"_=\"", words_list, "\""}, *list_word, *list_word);
}

void Reader::aliases(std::size_t k) {
    const auto operand = options(k, "p", "");
    if (!operand) return;
    for (std::size_t i = *operand; i < words().size(); ++i) {
        const auto value = as_written(i);
        const auto eq = value.find('=');
        // Without a name before "=" or without "=" at all, the word defines nothing.
        if (eq == 0 || eq == std::string_view::npos) continue;
        BuiltinRuns::Text text;
        text.source = words()[i];
        text.built = true;
        text.is_alias = true;
        const auto begin = static_cast<std::uint32_t>(out_.buffer.size());
        out_.buffer.append(value);
        // Both spans share one copy of the word: for ll='ls -l' in an empty buffer, "ll=ls -l" is
        // appended, alias is {0, 2} and value {3, 8}.
        text.alias = {begin, begin + static_cast<std::uint32_t>(eq)};
        text.value = {begin + static_cast<std::uint32_t>(eq) + 1, static_cast<std::uint32_t>(out_.buffer.size())};
        out_.texts.push_back(text);
    }
}

// Values and settings are stepped over without being counted: "-u root A=1 ls -l" gives a count of
// 2, for -u and ls, and returns the index of ls. The first setting ends the options, and a word
// known only at run time is taken as the command.
std::optional<std::size_t> Reader::sudo(std::size_t k, std::uint32_t& count) {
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

bool Reader::has_substitution(std::string_view text) const {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '`') return true;
        if (text[i] == '$' && i + 1 < text.size() && text[i + 1] == '(') {
            if (const auto token = tokens_.at(text, i)) {
                // Steps over the token of a substitution read already, less one for the loop's own
                // increment.
                i += token - 1;
                continue;
            }
            return true;
        }
    }
    return false;
}

}  // namespace zanthagent::cmdparsers::sh::builtins
