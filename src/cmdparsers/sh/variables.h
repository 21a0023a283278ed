// What the texts of one command line may give a value to: the names they assign (in assignments,
// loops, defaults, arithmetic, descriptors' names, printf -v), the commands that may assign any
// name, positional parameters and how functions are called. Read once, when first asked.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace zanthagent::cmdparsers::sh::expand {

// How a shell's text calls a function: with words, and, where a command begins, without.
struct FunctionCalls {
    bool with_words = false;
    bool bare = false;
};

class Variables {
public:
    // A text whose commands the walk reads: the line, or a text quote removal or a printing
    // command built from it. It must stay valid (its bytes may change) until the walk ends.
    void add_text(std::string_view text) { pending_.push_back(text); }
    // A copy of a text added before, with its line continuations removed, which the walk reads
    // instead: what the copy holds stands for what the text held.
    void add_joined_text(std::string_view text, std::string_view joined) {
        joined_.push_back({text.data(), joined});
        add_text(joined);
    }

    // Whether the variable may have a value: bash sets it, or a text assigns it ("NAME=", a loop's
    // name, a descriptor's name, or any mention where arithmetic may assign it), or a text holds a
    // command that may assign any name.
    bool may_be_set(std::string_view name);
    // Whether a text may give the variable a value, whether or not bash gives it one itself.
    bool line_may_set(std::string_view name);
    // Whether the variable's only values are the word `value`, which a default gives it where it is
    // unset ("${NAME:=value}", "${NAME=value}"): an expansion of it with that default gives the word
    // whether it is set or not.
    bool only_defaults_to(std::string_view name, std::string_view value);
    // Whether positional parameters may be set where the command being read runs: a text sets,
    // shifts or sources them, or the command lies in the body of a function that the text of the
    // shell it runs in (see set_scope) calls with arguments.
    bool positional_may_be_set();
    // Whether they may also be empty there: the function is called with arguments and without.
    bool positional_may_be_empty();
    // While set, positional parameters are taken for none: a word is read as it reads where they
    // are empty.
    void assume_no_positional(bool none) { no_positional_ = none; }
    // The text of the shell process the commands read next run in, and the name of the function
    // whose body they lie in (empty: none): a new shell's parameters are its own, so functions
    // called with arguments elsewhere do not set them, nor do they outside the functions' bodies.
    // Both must stay valid until the walk ends.
    void set_scope(std::string_view scope, std::string_view function) {
        scope_ = scope;
        function_ = function;
    }

private:
    void read_pending();
    void read(std::string_view text);
    // The name a "coproc" whose word ends at `after` gives its coprocess, if any.
    void coproc_name(std::string_view text, std::uint32_t after);

    // Scopes searched for calls of a function; beyond this many, functions count as called.
    static constexpr std::size_t kSearches = 16;

    using Calls = FunctionCalls;

    // How a scope calls a function.
    struct Search {
        const char* scope;
        std::size_t size;
        std::string_view function;
        Calls calls;
    };
    // How the function whose body is read is called in the scope; none past the searches kept.
    const Calls* function_calls();
    bool no_positional_ = false;

    std::vector<std::string_view> pending_;
    // Whether the variable may be set other than by defaults; by a text other than by defaults.
    bool set_otherwise(std::string_view name);
    bool texts_set(std::string_view name);
    // Follows what encloses text[i] ("$((", "((", "$[", "$(", parentheses, backquotes and their
    // ends); how many characters the opener or closer there takes, 0 for one or any other.
    std::uint32_t enclose(std::string_view text, std::uint32_t i);
    bool in_arithmetic() const {
        for (auto at = enclosing_.rbegin(); at != enclosing_.rend(); ++at) {
            if (*at != 'p') return *at == 'a' || *at == '[';
        }
        return false;
    }
    bool counted_by_arithmetic(const std::string& name) const {
        return arithmetic_expands_ ? mentioned_.contains(name) : counted_.contains(name);
    }

    std::unordered_set<std::string> assigned_;
    // The words that defaults give names ("${NAME:=word}"), where these are a name's only
    // assignments; none for a name given two different words, or one that holds an expansion.
    std::unordered_map<std::string, std::optional<std::string>> defaults_;
    std::unordered_set<std::string> mentioned_;  // names in a text other than as a reference
    // Names written inside arithmetic ("((", "$((", "$["), which it may assign ("U++", "U = 1").
    std::unordered_set<std::string> counted_;
    // What encloses the character being read: arithmetic, or parentheses and backquotes within it.
    std::vector<char> enclosing_;
    // Where a printf may assign any name: from its name to its command's end. It assigns after its
    // words are expanded, so names read in them are not its.
    struct Range {
        const char* begin;
        const char* end;
        const char* text;  // where the text that holds it begins
    };
    struct Joined {
        const char* text;
        std::string_view copy;
    };
    std::vector<Joined> joined_;
    std::vector<Range> printf_ranges_;
    // printf's first words that are "$NAME" (or may be NAME's value), read once the texts are read.
    struct PrintfOption {
        std::string name;
        Range range;
        bool counted = false;
    };
    std::vector<PrintfOption> printf_options_;
    // Where the text being read quotes what it holds, followed up to where a printf is met: a
    // printf inside quotes is text there, and a command only in the text of a shell that runs the
    // quoted text, which is read on its own.
    class Quoting {
    public:
        void reset() {
            at_ = 0;
            single_ = ansi_ = false;
            open_.clear();
        }
        // Whether text[pos] (pos at or after where the last call stopped) lies inside quotes.
        bool quoted_at(std::string_view text, std::uint32_t pos);
        // Whether that position lies in a command substitution, whose assignments end with it.
        bool in_substitution() const {
            return std::any_of(open_.begin(), open_.end(), [](char c) { return c != '"'; });
        }

    private:
        std::uint32_t at_ = 0;
        bool single_ = false;  // inside '...'
        bool ansi_ = false;    // inside $'...'
        // What is open: '"' a double-quoted text, '(' a command substitution, '`' a backquoted one.
        std::vector<char> open_;
    };
    Quoting quoting_;
    std::vector<std::string> option_names_;
    std::vector<Search> searches_;
    std::string_view scope_;
    bool any_name_ = false;
    // Arithmetic that expands a variable or parameter may assign a name its value holds: any name
    // the text mentions.
    bool arithmetic_expands_ = false;
    bool positional_ = false;
    std::string_view function_;
};

}  // namespace zanthagent::cmdparsers::sh::expand
