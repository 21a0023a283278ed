// The words of programs that start the program in their words, or hand a text to a shell, as the
// runners' table tells (runners.h): options (with their values), operands, then the program, read
// on through the runners, builtins and sudo it names; a shell's text; find's clauses.
#include <string>

#include "cmdparsers/sh/builtin_reader.h"
#include "cmdparsers/sh/command_words.h"
#include "cmdparsers/sh/shell_words.h"

namespace zanthagent::cmdparsers::sh::builtins {
namespace {

// The other readings of options not in the table that a line's builtin may put aside; past them,
// the words after such an option are read as words, each a program it may run.
constexpr std::uint32_t kOtherReadings = 8;

std::string_view program_of(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::optional<std::size_t> Reader::runner_words(const runners::Runner& runner, std::size_t k, std::size_t end) {
    using runners::Kind;
    using Is = runners::OptionWord::Is;
    if (runner.kind == Kind::kFind) {
        find_clauses(k, end);
        return std::nullopt;
    }
    std::uint32_t operands = runner.operands;
    bool options = true;
    bool user = false;  // the program follows the options (runuser -u)
    for (; k < end; ++k) {
        const auto word = scan::unquote(word_at(k), out_.meaning);
        // A word only running tells is an operand, or the program.
        const auto option = word.runtime ? runners::OptionWord{} : runners::option_word(runner, word.value);
        const bool after_operands = operands < runner.operands && operands == 0;
        if (option.is != Is::kOperand && (options || (after_operands && option.text))) {
            if (option.is == Is::kLast) {
                options = false;
                continue;
            }
            user |= option.user;
            if (option.text && runner.text_long == "split-string") {
                // env -S TEXT: the text split into words is more of env's words, options and all,
                // before the words after it.
                std::string more;
                if (!option.value_next) {
                    more.assign(option.value);
                } else if (k + 1 < end) {
                    const auto value = meaning(++k);
                    if (!value) {
                        // Only running tells: its words may be the program, or none, env's words
                        // going on after it.
                        put_aside_.push_back({&runner, k + 1, end, true});
                        return k;
                    }
                    more.assign(*value);
                }
                std::string text = "env ";
                text.append(more);
                for (auto i = k + 1; i < end; ++i) {
                    text += ' ';
                    text.append(as_written(i));
                }
                shell_text(text, k);
                return std::nullopt;
            }
            if (option.text) {
                if (!option.value_next) {
                    shell_text(option.value, k);
                } else if (k + 1 < end) {
                    ++k;
                    shell_text(k, k);
                }
                // su and script read on: another -c counts.
                if (runner.kind == Kind::kShell) continue;
                return std::nullopt;
            }
            if (option.value_next) {
                ++k;
            } else if (option.maybe_value && k + 1 < end) {
                maybe_value(runner, k, end);
            }
            continue;
        }
        if (runner.kind == Kind::kShell && !user) continue;  // a user, or words for the shell
        if (runner.assignments && !word.runtime && words::is_assignment(word.value)) continue;
        if (operands > 0) {
            --operands;
            options = false;
            if (runner.kind != Kind::kTextOperand || operands > 0) continue;
            // sg GROUP [-c] TEXT
            if (k + 1 < end && meaning(k + 1) == std::string_view("-c")) ++k;
            if (k + 1 < end) shell_text(k + 1, k + 1);
            return std::nullopt;
        }
        options = false;
        // Words without quotes or escapes, joined, read as the words themselves do.
        if (runner.kind == Kind::kJoined && static_cast<std::ptrdiff_t>(k) <= last_quoted()) {
            shell_text(k, end - 1);
            return std::nullopt;
        }
        return k;
    }
    if (runner.kind == Kind::kXargs) out_.programs.push_back({{}, 0, "echo"});
    return std::nullopt;
}

// An option not in the table, word k: the next word may be its value. Read the other way (the
// next word as the program is read on at once), the options go on after that value.
void Reader::maybe_value(const runners::Runner& runner, std::size_t k, std::size_t end) {
    const auto next = meaning(k + 1);
    if (next && next->size() > 1 && next->front() == '-') return;  // an option, no value
    if (other_readings_ >= kOtherReadings) {
        const auto from = words()[k + 1].begin;
        if (!out_.possible_programs || from < *out_.possible_programs) out_.possible_programs = from;
        return;
    }
    ++other_readings_;
    put_aside_.push_back({&runner, k + 2, end, true});
}

void Reader::read_put_aside() {
    // In their order: each may put more aside.
    for (std::size_t i = 0; i < put_aside_.size(); ++i) {
        const PutAside next = put_aside_[i];
        if (!next.runner) {
            program_at(next.k, next.end, next.other_reading);
            continue;
        }
        if (const auto program = runner_words(*next.runner, next.k, next.end)) {
            program_at(*program, next.end, next.other_reading);
        }
    }
    put_aside_.clear();
}

// The program at word k, whose words end before `end`: read on through the runners it names; a
// command of its own otherwise. A plain word read the other way is only named.
void Reader::program_at(std::size_t k, std::size_t end, bool other_reading) {
    for (;;) {
        if (k >= end) return;
        const auto m = meaning(k);
        const auto name = m ? program_of(*m) : std::string_view();
        if (const auto* runner = m ? runners::find(name) : nullptr) {
            add_program(k, end);
            const auto next = runner_words(*runner, k + 1, end);
            if (!next) return;
            k = *next;
            continue;
        }
        if (other_reading && m && !has_quote(word_at(k)) && read_runs(name) == 0 && name != "sudo" &&
            !words::may_run_shell(name) && !words::is_source(name)) {
            add_program(k, end);
            return;
        }
        out_.commands.push_back({words()[k].begin, words()[end - 1].end});
        return;
    }
}

// find's expression, words [k, end): each -exec, -execdir, -ok and -okdir runs the program after it
// with the words up to ";" (or "+" after "{}"), a word of its own.
void Reader::find_clauses(std::size_t k, std::size_t end) {
    for (std::size_t i = k; i < end; ++i) {
        const auto m = meaning(i);
        if (!m || !runners::runs_clause(*m)) continue;
        const auto program = i + 1;
        std::size_t stop = program;
        bool braces = false;  // the word before is "{}"
        for (; stop < end; ++stop) {
            const auto word = meaning(stop);
            if (word && (*word == ";" || (*word == "+" && braces))) break;
            braces = word && *word == "{}";
        }
        // find runs nothing where a clause is not ended.
        if (stop == end) return;
        if (program < stop) put_aside_.push_back({nullptr, program, stop, false});
        i = stop;
    }
}

void Reader::shell_text(std::size_t first, std::size_t last) {
    if (first == last) {
        shell_text(as_written(first), first);
        return;
    }
    std::string joined;
    for (std::size_t i = first; i <= last; ++i) {
        if (i > first) joined += ' ';
        joined.append(as_written(i));
    }
    add_text({joined}, first, last);
    out_.texts.back().from_words = true;
    out_.texts.back().shell = "sh";
}

void Reader::shell_text(std::string_view value, std::size_t k) {
    if (value.empty()) return;
    add_text({value}, k, k);
    out_.texts.back().from_words = true;
    out_.texts.back().shell = "sh";
}

void Reader::hashed(std::size_t k) {
    std::optional<std::size_t> path;
    const auto operand = options(k, "lrtd", "p", [&](char, std::string_view, std::size_t word) { path = word; });
    if (!operand || !path) return;
    for (std::size_t i = *operand; i < words().size(); ++i) {
        const auto name = meaning(i);
        if (!name || name->empty()) continue;
        BuiltinRuns::Text text;
        text.source = words()[i];
        text.built = true;
        text.is_alias = true;
        const auto begin = static_cast<std::uint32_t>(out_.buffer.size());
        out_.buffer.append(*name);
        const auto middle = static_cast<std::uint32_t>(out_.buffer.size());
        out_.buffer.append(word_at(*path));
        text.alias = {begin, middle};
        text.value = {middle, static_cast<std::uint32_t>(out_.buffer.size())};
        out_.texts.push_back(text);
    }
}

}  // namespace zanthagent::cmdparsers::sh::builtins
