// What the texts of one command line may give a value to: the names they assign (in assignments,
// loops, defaults, arithmetic, descriptors' names, printf -v), the commands that may assign any
// name, positional parameters and how functions are called. Read once, when first asked.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cmdparsers/builtin_runs.h"
#include "cmdparsers/sh/case_commands.h"
#include "cmdparsers/sh/double_parentheses.h"
#include "cmdparsers/sh/evaluated_values.h"
#include "cmdparsers/sh/values.h"

namespace zanthagent::cmdparsers::sh::expand {

using cmdparsers::TextInWords;

// How a shell's text calls a function: with words, and, where a command begins, without.
struct FunctionCalls {
    bool with_words = false;
    bool bare = false;
    // The words of each call with words, as written; `arguments_known` false where a call's words
    // were not all kept.
    std::vector<std::vector<std::string>> arguments;
    // For each of them, the function whose body holds the call (its name where it is defined;
    // empty: none): its parameters are the ones the call's words expand.
    std::vector<std::string_view> callers;
    bool arguments_known = true;
    bool arguments_dropped = false;  // more calls' words than are kept: the others may be any
    std::uint64_t scanned = 0;       // the bytes the search passed over
};

// A stretch of a shell's text that lies in the body of a function (its name where it is defined).
struct FunctionBody {
    const char* begin;
    const char* end;
    std::string_view function;
};

class Variables {
public:
    // A text whose commands the walk reads: the line, or a text quote removal or a printing
    // command built from it. It must stay valid (its bytes may change) until the walk ends.
    // `arithmetic_command`: the shell that reads it takes "((" for arithmetic (bash does, dash
    // reads two subshells).
    void add_text(std::string_view text, bool arithmetic_command = true) {
        pending_.push_back({text, arithmetic_command});
        value_budget_ += Values::kWorkPerByte * text.size();
        calls_budget_ += Values::kWorkPerByte * text.size();
    }
    // The work left for reading words with values (values.h): a share of each text's length, so
    // that a line costs work linear in its length however its words refer to values.
    std::size_t& value_budget() { return value_budget_; }
    // A copy of a text added before, with its line continuations removed, which the walk reads
    // instead: what the copy holds stands for what the text held.
    void add_joined_text(std::string_view text, std::string_view joined, bool arithmetic_command = true) {
        joined_.push_back({text.data(), joined});
        add_text(joined, arithmetic_command);
    }
    // Reads the texts added so far, before the walk writes over one of them.
    void read_texts() { read_pending(); }
    // A "source" or "." whose script the walk cannot tell: it may assign any name and set the
    // positional parameters. (Only one that reads the standard input or a process substitution
    // counts: a text's other "source" commands tell that by their words.)
    // While the walk reads the words that print the script of the line's only "source" or ".":
    // they run before it, and what it may assign is not theirs.
    void reading_sourced_script(bool reading) { reading_sourced_ = reading; }
    // Whether a name may be set only by what running gives: a script whose text the line does
    // not tell, an eval of what only running tells, a name an expansion spells, a printf that
    // may be given -v, arithmetic that expands a variable. `assume_runtime_unset` makes these set
    // nothing until it is reset.
    bool runtime_names();
    void assume_runtime_unset(bool assume) { runtime_unset_ = assume; }
    void add_unknown_script() {
        unknown_script_ = true;
        positional_runtime_ |= !deferred_.empty();
        for (const auto& file : deferred_) sourced(file);
        deferred_.clear();
    }

    // Whether the variable may have a value: bash sets it, or a text assigns it ("NAME=", a loop's
    // name, a descriptor's name, or any mention where arithmetic may assign it), or a text holds a
    // command that may assign any name.
    bool may_be_set(std::string_view name);
    // Whether a text may give the variable a value, whether or not bash gives it one itself.
    bool line_may_set(std::string_view name);
    // The bytes that looking for what "read" is given passed over, for a caller that measures the
    // work. (Each text itself is read once: the texts built are bounded by the walk's room.)
    std::uint64_t scanned() const { return read_inputs_.scanned() + calls_scanned_; }
    // Whether bash gives the variable a value of its own.
    static bool shell_gives(std::string_view name);
    // Whether the variable surely has a value where the word at `use` is read: a command of its
    // own that assigns it comes before the word, among the simple commands that begin the text of
    // the shell the word runs in, and none between them may take the value away.
    bool set_before(std::string_view name, const char* use);
    // The values the texts give the variable, where they alone give it values (values.h); null
    // where it has none of theirs, or may take one only running tells.
    const std::vector<Value>* values_of(std::string_view name);
    // Element `subscript` (as written) of `name` (values.h); false where the texts give it no value.
    bool element_of(std::string_view name, std::string_view subscript, std::vector<Value>& out);
    // The lists of keys of each value the texts give `name` ("${!NAME[@]}"); null where none.
    const std::vector<Value>* keys_of(std::string_view name) {
        read_pending();
        return values_.keys_of(name);
    }
    // Whether a text declares the name a reference to another variable ("declare -n").
    bool reference(std::string_view name) {
        read_pending();
        return values_.reference(name);
    }
    // Whether a text declares the name associative ("declare -A"), wherever it stands.
    bool associative(std::string_view name) {
        read_pending();
        return values_.associative(name);
    }
    // Whether its elements are told apart: it is associative, or a text writes some of them.
    bool partial(std::string_view name) {
        read_pending();
        return values_.partial(name);
    }
    // The lists of positional parameters the texts give where the command being read runs: those
    // of "set --", or the words of each call of the function whose body it lies in (an empty list
    // for a call without). Null where none is given, or one only running tells.
    const std::vector<Value>* positional_values();
    // The case attributes the texts give the variable ("l", "u", "c"): its values may be changed so.
    std::string_view case_attributes(std::string_view name) {
        read_pending();
        const auto found = case_names_.find(std::string(name));
        return found == case_names_.end() ? std::string_view() : std::string_view(found->second);
    }
    // What was read already of the values bash evaluates again (evaluated_values.h), made when
    // first asked for: most lines evaluate nothing again.
    Evaluated& evaluated() {
        if (!evaluated_) evaluated_ = std::make_unique<Evaluated>();
        return *evaluated_;
    }
    // A shell's "$0", and its positional parameters, given by the words after its command text.
    void shell_zero(std::string_view word) { values_.assign("0", word); }
    // A shell: the one it was started as, by number (words::shell_number; 0 for the shell the host
    // runs the line with too, which may be any), and whether a word after its command text gives
    // its "$0" (one of those shell_zero keeps).
    struct Shell {
        std::uint8_t number = 0;
        bool zero_given = false;
    };
    // The shell the commands read next run in; `expanded`: their text is one the calling shell
    // `calling` expanded before, whose "$0" a "$0" in it may be too.
    void set_shell(Shell shell, Shell calling, bool expanded) {
        zero_shells_[0] = shell;
        zero_shells_[1] = calling;
        zero_shell_count_ = expanded ? 2 : 1;
    }
    // The shells whose "$0" a word read there refers to.
    std::span<const Shell> zero_shells() const { return {zero_shells_, zero_shell_count_}; }
    // The value the shell gives a variable of its own, where the line alone tells it (host_values.cpp):
    // "$BASH" is bash, "$SHELL" a login shell (any). None for any other name ("$0": zero_shells).
    static std::optional<std::string_view> shell_value(std::string_view name);
    void shell_positional(std::span<const std::string_view> words) {
        values_.begin_positional();
        for (const auto word : words) values_.positional_word(word);
        values_.end_positional();
    }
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
    // Both must stay valid until the walk ends. Where the commands lie in texts that builtins of
    // that shell run (eval, trap…), `texts` are those, outermost first, each read from words of
    // the one before (or of the scope): calls of the function are looked for in each text in place
    // of its words. They must stay valid until the scope is set again.
    void set_scope(std::string_view scope, std::string_view function, std::span<const TextInWords> texts = {}) {
        scope_ = scope;
        function_ = function;
        scope_texts_ = texts;
    }
    // A stretch of a shell's text that lies in the body of the function `function` (its name where
    // it is defined): a call there expands its words with that function's parameters, and may run
    // once a function defined after it is. Both must stay valid until the walk ends.
    void function_body(std::string_view stretch, std::string_view function) {
        bodies_.push_back({stretch.data(), stretch.data() + stretch.size(), function});
        bodies_sorted_ = false;
    }

private:
    void read_pending();
    void read(std::string_view text, bool arithmetic_command);
    // Where the commands that begin `text` assign names surely (opening_assignments.cpp).
    void opening_assignments(std::string_view text);
    struct Sure {
        const char* at;       // the first such assignment
        const char* text;     // the text that holds it
        const char* run_end;  // where the commands that surely run in turn end
    };
    std::unordered_map<std::string, Sure> sure_;

    // Where commands begin (variables_commands.cpp). A word of the text, as the shell parts them.
    struct Word {
        enum Kind : std::uint8_t {
            kEnd,       // the command ends at `begin` (an operator, a line break, a comment)
            kWord,      // a word, [begin, end)
            kRedirect,  // a redirection: its operator and its target, [begin, end)
            kTooLong,   // the bytes left for reading words ran out
        } kind = kEnd;
        std::uint32_t begin = 0;
        std::uint32_t end = 0;
    };
    Word next_word(std::string_view text, std::uint32_t pos, std::uint64_t& budget) const;
    // What a word means once quotes are removed: its bytes without its expansions, the first
    // kMeaning of them.
    struct Meaning {
        static constexpr std::size_t kMeaning = 128;
        std::string literal;
        std::size_t head = 0;     // bytes of `literal` before the first expansion
        bool expansion = false;   // it holds an expansion whose value only running tells
        bool unquoted = false;    // one outside double quotes: its value is split, or vanishes
        bool quoted = false;      // it holds a quote or a backslash
        bool brace = false;       // an unquoted "{": brace expansion may make it several words
        bool cut = false;         // it means more than kMeaning bytes
    };
    void mean(std::string_view text, const Word& word, Meaning& out) const;
    // The word that holds text[start] when it is the name of a command: the word begins where a
    // command does, past assignments, redirections and the words that run the next as a command
    // ("!", "time", "then", "builtin", ...). Its meaning is left in meaning_.
    std::optional<Word> command_word(std::string_view text, std::uint32_t start, std::uint64_t& budget);
    // The names the builtin `name`, whose words begin at `from`, may give a value to, as bash
    // reads its words; false when `name` is no builtin that assigns. Where its command ends goes to
    // `end`.
    bool assigning_builtin(std::string_view text, std::string_view name, std::uint32_t from, std::uint64_t& budget,
                           std::uint32_t& end);
    // Where a printf may assign any name: from its name to its command's end. It assigns after its
    // words are expanded, so names read in them are not its.
    struct Range {
        const char* begin;
        const char* end;
        const char* text;  // where the text that holds it begins
    };
    // The name a word of such a builtin (its meaning in meaning_) assigns: the name it begins with
    // where "=", "+=" or "[" follows it, or where it is the whole word and `bare_name_assigns`; any
    // name where an expansion may spell the name or split the word. `printf_words`: the words of
    // the printf -v that assigns it, where the name keeps the value it had before.
    void assigned_by_word(bool bare_name_assigns, const Range* printf_words = nullptr);
    // The value the text gives `name`, whose name ends at `end` (values.cpp): "NAME=word",
    // "NAME=(words)", a loop's words (`loop`); any other assignment gives one only running tells.
    void record_value(std::string_view text, std::string_view name, std::uint32_t end, bool loop);
    // The values a here-string `word` gives: "read NAMES" (the fields IFS parts it into, the last
    // name the rest), "read -a ARRAY" (each field) and, with `lines`, "mapfile ARRAY" (each line,
    // with its line break unless `trim`). `raw`: backslashes are bytes ("read -r").
    void here_string_values(std::string_view word, const std::vector<std::string>& names, std::string_view array,
                            bool lines, bool trim, bool raw);
    void assign_name(std::string_view name, const Range* printf_words);
    // Where the command being read began, how far its words were read, and whether the next word
    // may still be a command's name.
    struct CommandStart {
        std::uint32_t to = 0;
        bool start = true;
    };
    CommandStart command_;
    // What is open where the text is read: a substitution ("$(" or "`", with the command whose
    // word holds it) or a parenthesis ('(').
    struct Outer {
        CommandStart command;
        char kind;
    };
    std::vector<Outer> outer_commands_;
    // Resets command_ where an operator outside quotes is: text[i] is no byte of a name.
    void command_operator(std::string_view text, std::uint32_t i, char quote);
    Meaning meaning_;
    bool arithmetic_command_ = true;  // of the text being read

    // Scopes searched for calls of a function; beyond this many, functions count as called both
    // with words and without.
    static constexpr std::size_t kSearches = 16;

    using Calls = FunctionCalls;

    // How a scope calls a function.
    struct Search {
        const char* scope;
        std::size_t size;
        std::string_view function;
        const char* text;  // the builtin's text read in place of its words, if any
        Calls calls;
    };
    // How the function whose body is read is called in the scope; none past the searches kept.
    const Calls* function_calls();
    bool no_positional_ = false;
    // The lists of positional parameters of the function whose body is read: the words of each
    // of its calls, expanded where the call is. False where one only running tells.
    bool call_lists(std::vector<Value>& out);
    // The lists a call whose words are `words` gives, read with each list of parameters where the
    // call is, in the body of `caller` (none: outside every body), into `out`; false where those
    // are only running's to tell.
    bool read_call(const std::vector<std::string>& words, std::string_view caller, std::vector<Value>& out);
    // The stretches of the texts that lie in functions' bodies, sorted by where they begin (the
    // longer first) when a search asks for them.
    std::vector<FunctionBody> bodies_;
    bool bodies_sorted_ = true;
    const std::vector<FunctionBody>& sorted_bodies();
    // The functions whose lists are being read, each inside the one before: a call met again in
    // one of them (a function calling itself, or one that calls it) gives any list.
    std::vector<std::string_view> reading_lists_;
    // For each call read on the way from one of those functions to the next: whether it passes its
    // parameters on as they are.
    std::vector<bool> passing_on_;
    // While a call's words are read: the one list of parameters where the call is.
    const std::vector<Value>* pinned_ = nullptr;

    struct Pending {
        std::string_view text;
        bool arithmetic_command;
    };
    std::vector<Pending> pending_;
    // Whether the variable may be set other than by defaults; by a text other than by defaults.
    bool set_otherwise(std::string_view name);
    bool texts_set(std::string_view name);
    // Follows what encloses text[i] ("$((", "((", "$[", "$(", parentheses, backquotes and their
    // ends); how many characters the opener or closer there takes, 0 for one or any other.
    // `quote`: '\'' inside single quotes, '"' inside double ones, else none.
    std::uint32_t enclose(std::string_view text, std::uint32_t i, char quote);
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
    forms::DoubleParentheses* parentheses_ = nullptr;  // of the text being read
    std::uint32_t reparsed_to_ = 0;  // a "((" that is no arithmetic closes here: no bodies follow in it
    // The name and value "printf -v NAME" gives (variables_printf.cpp).
    bool printf_name(std::string_view text, std::uint32_t pos, std::uint64_t& budget, const Range& range);
    void printf_value(std::string_view text, std::string name, std::uint32_t pos, std::uint64_t& budget);
    // "printf -v NAME …" in a subshell or a substitution: the value alone.
    void printf_subshell_value(std::string_view text, std::uint32_t pos, std::uint64_t& budget);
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
    // quoted text, which is read on its own (variables_quoting.cpp).
    class Quoting {
    public:
        void reset() {
            at_ = 0;
            single_ = ansi_ = comment_ = false;
            documents_from_ = UINT32_MAX;
            documents_depth_ = SIZE_MAX;
            reparsed_to_ = 0;
            open_.clear();
            backquotes_ = 0;
            bodies_.clear();
            next_body_ = 0;
            entered_ = false;
            literal_from_ = literal_to_ = 0;
            in_literal_ = false;
            cases_.clear();
            command_start_ = true;
        }
        // Whether text[pos] (pos at or after where the last call stopped) lies inside quotes or a
        // here-document's body (`inputs` tells where the bodies lie).
        bool quoted_at(std::string_view text, std::uint32_t pos, ReadInputs& inputs);
        // Of the position asked last: '\'' inside single quotes (or $'...') or a body that is not
        // expanded, '"' inside double quotes or a body that is, '#' inside a comment, else none;
        // and what opened last there ('"', '(', '`', 'H' a body; none).
        char quote() const {
            if (comment_) return '#';
            if (single_ || ansi_ || in_literal_) return '\'';
            return !open_.empty() && (open_.back() == '"' || open_.back() == 'H') ? '"' : '\0';
        }
        char open() const { return open_.empty() ? '\0' : open_.back(); }
        // A here-document's operator at `at`, outside quotes: bodies follow the line's break.
        void document_at(std::uint32_t at) {
            documents_from_ = std::min(documents_from_, at);
            documents_depth_ = std::min(documents_depth_, open_.size());
        }
        // The first such operator since the last line break, UINT32_MAX where none.
        std::uint32_t documents_from() const { return documents_from_; }
        // Whether the line break at `at` (the position asked last) is the one the bodies follow: no
        // substitution opened after the first operator holds it.
        bool bodies_follow(std::uint32_t at) const {
            return documents_from_ < at && open_.size() <= documents_depth_ && at >= reparsed_to_;
        }
        // A "((" that is no arithmetic closes at `to`: bash reads the text to there again as
        // commands, and no here-document's body follows a line break in it.
        void reparsed_to(std::uint32_t to) { reparsed_to_ = std::max(reparsed_to_, to); }
        // Whether that position lies in a command or process substitution (of bash, or dash).
        bool in_command_substitution() const {
            return std::any_of(open_.begin(), open_.end(), [](char c) { return c == '(' || c == 'P'; });
        }
        // Whether that position lies in a command substitution, whose assignments end with it.
        bool in_substitution() const {
            return std::any_of(open_.begin(), open_.end(), [](char c) { return c == '(' || c == '`'; });
        }

    private:
        std::uint32_t at_ = 0;
        bool single_ = false;  // inside '...'
        bool ansi_ = false;    // inside $'...'
        bool comment_ = false;  // inside a comment, which runs to the line's end
        // What is open: '"' a double-quoted text, '(' a command substitution, '`' a backquoted one,
        // 'P' a process substitution.
        std::vector<char> open_;
        std::uint32_t backquotes_ = 0;  // of them, backquoted texts
        void pop() {
            if (open_.back() == '`') --backquotes_;
            open_.pop_back();
            cases_.close(open_.size());
        }
        // Case commands open in substitutions, whose patterns' ")" close nothing.
        scan::CaseCommands cases_;
        bool command_start_ = true;  // a reserved word there means what it says
        // Follows a case command's parts at text[at_]; true where the byte is one of its own (a
        // pattern's parenthesis, ";;").
        bool case_part(std::string_view text, char top);
        // Here-documents: where the first operator of the line read stands; the bodies after its line break, the
        // next one to enter; the bytes last passed over as a body's text alone (a body that is
        // not expanded, a delimiter's line), and whether the position asked last lies there.
        std::uint32_t documents_from_ = UINT32_MAX;
        std::size_t documents_depth_ = SIZE_MAX;  // how much was open at the outermost of them
        std::uint32_t reparsed_to_ = 0;
        std::vector<ReadInputs::BodySpan> bodies_;
        std::size_t next_body_ = 0;
        bool entered_ = false;  // the next body is entered: an expanded one being read
        std::uint32_t literal_from_ = 0;
        std::uint32_t literal_to_ = 0;
        bool in_literal_ = false;
        // At a body's first byte, or at the line that ends the one entered: false where reading
        // goes on at at_ as it is.
        bool body_bound();
        // Reads the byte at at_ (and those an escape or an opening takes with it).
        void step(std::string_view text, ReadInputs& inputs);
    };
    Quoting quoting_;
    std::vector<std::string> option_names_;
    std::vector<Search> searches_;
    std::uint64_t calls_scanned_ = 0;  // the bytes the searches for calls passed over
    std::size_t calls_budget_ = Values::kWorkBase;  // as value_budget_, for reading calls' words
    std::string_view scope_;
    std::span<const TextInWords> scope_texts_;
    bool any_name_ = false;
    // The variables eval's words expand: where the line may give one a value, eval may assign
    // any name. `judging_evals_` while that is judged, which those names' values alone decide.
    std::vector<std::string> eval_names_;
    bool judging_evals_ = false;
    bool evals_judged_ = false;  // since the last text was read
    // A text holds a "source" or "." of a script the walk reads where it can tell it (the standard
    // input, a process substitution), and the walk could not tell one.
    bool unknown_script_ = false;
    // The words that name scripts a "source" or "." reads: those the walk reads where it can tell
    // them (the standard input, a process substitution), and one whose script may assign any name.
    // Such a word's own substitutions run before the script: what it assigns is not theirs.
    std::vector<Range> deferred_;
    std::optional<Range> sourced_;
    std::vector<Range> source_words_;  // the words of each source command read
    std::uint32_t sources_ = 0;
    bool reading_sourced_ = false;
    bool runtime_unset_ = false;
    void judge_evals();
    // Names a "printf -v" sets, each with the words of the one printf that sets it.
    std::unordered_map<std::string, Range> printf_names_;
    void sourced(const Range& file) {
        if (sourced_) any_name_ = true;  // more than one: any name, anywhere
        sourced_ = file;
    }
    // Arithmetic that expands a variable or parameter may assign a name its value holds: any name
    // the text mentions.
    bool arithmetic_expands_ = false;
    Values values_;
    std::unique_ptr<Evaluated> evaluated_;
    std::size_t value_budget_ = Values::kWorkBase;
    std::vector<Value> positional_lists_;  // built for positional_values()
    struct PositionalKey {
        const char* scope;
        std::size_t scope_size;
        const char* function;
        std::size_t function_size;
        const void* texts;
        std::size_t texts_size;
        bool positional;
        std::size_t generation;
        bool operator==(const PositionalKey&) const = default;
    };
    std::optional<PositionalKey> positional_key_;  // what positional_lists_ were built for
    // Whether the scope, or a text in it, may run "shift" (quotes and backslashes in the word
    // too), for the scope and the innermost text it was told for.
    bool scope_shifts();
    struct ShiftKey {
        const char* scope = nullptr;
        std::size_t scope_size = 0;
        const char* text = nullptr;
        std::size_t texts_size = 0;
        bool operator==(const ShiftKey&) const = default;
    };
    std::optional<ShiftKey> shift_key_;
    bool shifts_ = false;
    bool positional_built_ = false;
    std::vector<std::string> split_names_;  // names given fields of a here-string parted by IFS
    std::uint32_t command_begin_ = 0;        // where the builtin assigning_builtin reads begins
    ReadInputs read_inputs_;
    std::unordered_map<std::string, std::string> case_names_;  // declare -l, -u, -c: the letters, by name
    // While the words of a read are read: the names it assigns, whose values it decides.
    std::vector<std::string>* read_names_ = nullptr;
    bool positional_ = false;
    bool positional_runtime_ = false;  // set by what only running tells (a script sourced)
    std::string_view function_;
    Shell zero_shells_[2];
    std::size_t zero_shell_count_ = 1;
};

}  // namespace zanthagent::cmdparsers::sh::expand
