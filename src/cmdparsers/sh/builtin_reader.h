// The reader of a builtin's words (see builtins.h), what it runs from them read into a
// BuiltinRuns: the builtins that pass their words on to another are read on through it
// (builtin_reader.cpp); the words whose subscripts and values bash evaluates are found by
// builtin_subscripts.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cmdparsers/builtin_runs.h"
#include "cmdparsers/sh/builtins.h"
#include "cmdparsers/sh/runners.h"
#include "cmdparsers/sh/scanner.h"
#include "cmdparsers/text_chunks.h"

namespace zanthagent::cmdparsers::sh::builtins {

// The table's entry of `name`, if it is a builtin or keyword.
const Builtin* find(std::string_view name);

// Whether a word holds a quote or a backslash.
inline bool has_quote(std::string_view word) { return word.find_first_of("'\"\\") != std::string_view::npos; }

class Reader {
public:
    Reader(std::string_view text, const SubstitutionTokens& tokens, BuiltinRuns& out)
        : text_(text), tokens_(tokens), out_(out) {}

    // The builtin `name` whose words are the command's from the first on.
    void read(std::string_view name);

    // A test command's words ("[[ … ]]"), as bash evaluates them.
    void test_command() { tested(0, words().size(), true); }

private:
    const std::vector<TextSpan>& words() const { return out_.words; }
    std::string_view word_at(std::size_t k) const {
        const auto& w = out_.words[k];
        return text_.substr(w.begin, w.end - w.begin);
    }
    // Its meaning with its expansions as written.
    std::string_view as_written(std::size_t k) { return scan::unquote(word_at(k), out_.meaning).value; }
    // The last word with a quote or a backslash in it (none: before the first), found once.
    std::ptrdiff_t last_quoted();
    // The word's meaning after quote removal, none when it holds an expansion.
    std::optional<std::string_view> meaning(std::size_t k);
    void read_chain(std::string_view name);
    void add_program(std::size_t k);
    void add_program(std::size_t k, std::size_t end);
    // A text, from `parts` joined, read from the words [first, last].
    void add_text(std::initializer_list<std::string_view> parts, std::size_t first, std::size_t last);
    // command [-pvV] [--] COMMAND...: -v and -V print what runs.
    std::optional<std::size_t> command(std::size_t k);
    // builtin [--] NAME...: runs NAME where it is a builtin.
    std::optional<std::size_t> builtin_name(std::size_t k);
    // jobs -x COMMAND...: the command, once its job names are replaced. -l, -p or -n before -x
    // is an error.
    std::optional<std::size_t> jobs(std::size_t k);
    // eval [--] WORDS...: the words joined by blanks, after quote removal. Words without quotes
    // mean what they say: they are read on as the command itself.
    std::optional<std::size_t> eval(std::size_t k);
    // trap [-lp] [--] ACTION CONDITION...: the action, for any condition. An action alone, "-",
    // an empty one or a signal's number resets the conditions instead; -l and -p print.
    void trap(std::size_t k);
    // The command of the option `letter` (the shell runs it with `arguments` added), and the word
    // list of the option `list`, whose substitutions the shell runs; the last of each counts.
    void callback(std::size_t k, std::string_view flags, std::string_view valued, char letter, std::string_view list,
                  std::string_view arguments);
    // alias [-p] NAME=VALUE...: each value (empty ones too), run where its name is.
    void aliases(std::size_t k);
    // sudo's words as sudo reads them: options (a value-taking one with its value) and settings
    // of the command's environment, then the command. Its count: the options and the command.
    std::optional<std::size_t> sudo(std::size_t k, std::uint32_t& count);
    // Whether a text holds a command substitution of its own (no token of one read already).
    bool has_substitution(std::string_view text) const;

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

    // Runners (runner_reader.cpp).
    // Where the program of the runner whose words are [k, end) is, once its options and operands
    // are read; none where it runs none, or where what it runs is recorded already (a shell text,
    // find's clauses). The words after an option not in the table are read both ways.
    std::optional<std::size_t> runner_words(const runners::Runner& runner, std::size_t k, std::size_t end);
    // The runners' programs put aside (find's clauses, the other reading of an option not in the
    // table), each read on through the runners it names.
    void read_put_aside();
    void program_at(std::size_t k, std::size_t end, bool other_reading);
    void find_clauses(std::size_t k, std::size_t end);
    void maybe_value(const runners::Runner& runner, std::size_t k, std::size_t end);
    // A text run by a new shell: the words [first, last] joined by blanks.
    void shell_text(std::size_t first, std::size_t last);
    void shell_text(std::string_view value, std::size_t k);
    // hash -p PATH NAME...: each NAME runs PATH's program from then on.
    void hashed(std::size_t k);

    // Builtins that evaluate what they are given (builtin_subscripts.cpp).
    // The words whose subscripts bash evaluates as the builtin reads them (see subscripts.h).
    // Only a word with quotes holds a substitution of its own there: an unquoted one ran in the
    // shell that read the command, which reads it elsewhere.
    void read_subscripts(std::string_view builtin, std::size_t k);
    // set's options, up to its first operand: xtrace ("-x", "-o xtrace") has the shell expand PS4
    // as a prompt before each command it runs.
    void trace(std::size_t k);
    // declare, typeset and local: the subscripts of the names they assign; the values, as
    // arithmetic, of integers (-i); the words of arrays' values (-a, -A: "NAME=(WORDS)"), which
    // the builtin expands. Functions (-f, -F), references (-n) and printing (-p) evaluate nothing.
    void declared(std::size_t k);
    // test, "[" and "[[", over the words [k, end): the name after each -v, and where `arithmetic`,
    // the operands of the operators that compare numbers.
    void tested(std::size_t k, std::size_t end, bool arithmetic_operators);
    // The word k as a name, and as arithmetic (`how` the shell expands it first): the values it
    // refers to are evaluated too.
    void name(std::size_t k);
    void arithmetic(std::size_t k, Evaluation how);
    // The name that the last value of an option of `valued` gives (printf -v, wait -p), once the
    // options end; where `operand_follows`, only when a word follows them (printf's format).
    void named_by_option(std::size_t k, std::string_view flags, std::string_view valued, bool operand_follows);
    // The name `value` (the meaning of a word with quotes, or part of it), read from word k.
    void add_name(std::string_view value, std::size_t k);
    // A subscript read from word k, whose substitutions run.
    void add_subscript(std::string_view subscript, std::size_t k);

    std::string_view text_;
    const SubstitutionTokens& tokens_;
    BuiltinRuns& out_;
    std::optional<std::ptrdiff_t> last_quoted_;
    bool unknown_options_ = false;
    // A runner's program still to be read, from the word `k` (`runner`: from the runner's options
    // on at that word) up to `end`.
    struct PutAside {
        const runners::Runner* runner = nullptr;
        std::size_t k = 0;
        std::size_t end = 0;
        bool other_reading = false;  // a word after an option not in the table
    };
    std::vector<PutAside> put_aside_;
    std::uint32_t other_readings_ = 0;
};

}  // namespace zanthagent::cmdparsers::sh::builtins
