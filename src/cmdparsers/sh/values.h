// The values the texts of a command line give its variables, and the words a program's word makes
// with them. The line's own assignments ("X=rm", "export X=rm", "X=(rm x)", "for X in rm", "set --
// rm") are kept as written, wherever they stand (the reading is flow-insensitive: a value given
// anywhere may be the value anywhere). A program's word that refers to such a variable is read once
// for each value the line may give it, besides as the rest of the reader reads it; a value only
// running tells (a read from the input, a substitution's output) gives no reading of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "cmdparsers/sh/body_lines.h"

namespace zanthagent::cmdparsers::sh::expand {

class Variables;

// One value given to a name: a scalar's word, or an array's element words, as written (quotes and
// expansions kept). An item kAny stands for what a bound left out: any text. A scalar kAny is any
// value at all, array or not. An array of a name declared associative ("declare -A") has `keys`,
// one for each item (its key after quote removal, kAny where only running tells it); one whose
// items are more than one has them in an order only running tells.
struct Value {
    Value() = default;
    Value(std::vector<std::string> words, bool list, std::vector<std::string> keyed = {})
        : items(std::move(words)), array(list), keys(std::move(keyed)) {}
    std::vector<std::string> items;
    bool array = false;
    std::vector<std::string> keys;
};

// No word of a line is this text (the shell ends a word at a NUL byte), so it can mark what a
// bound left out.
inline const std::string kAny(1, '\0');

// An element no assignment the line holds sets, before one that does ("X[2]=rm"): no word.
inline const std::string kUnset("\0\x01", 2);

inline bool is_any(const Value& v) { return !v.array && v.items.size() == 1 && v.items.front() == kAny; }

class Values {
public:
    // Values kept for one name; past them the name may have any value.
    static constexpr std::size_t kValues = 8;
    // Bytes of a value word kept: a longer one is any text.
    static constexpr std::size_t kLongest = 1024;
    // The work a line may spend on reading words with values: this much, and this much more for
    // each byte of its texts.
    static constexpr std::size_t kWorkBase = 1 << 16;
    static constexpr std::size_t kWorkPerByte = 32;

    // NAME=word.
    void assign(std::string_view name, std::string_view word);
    // NAME+=word.
    void append(std::string_view name, std::string_view word);
    // NAME[subscript]=word, the subscript as written (array_values.cpp).
    void assign_element(std::string_view name, std::string_view subscript, std::string_view word);
    // NAME=(words): `list` is what the parentheses hold ("[k]=word" items too).
    void assign_array(std::string_view name, std::string_view list);
    // NAME+=(words).
    void append_array(std::string_view name, std::string_view list);
    // NAME[subscript]+=word.
    void append_element(std::string_view name, std::string_view subscript, std::string_view word);
    // "declare -A NAME": its subscripts are keys, not arithmetic, from here on in the text.
    void declare_keyed(std::string_view name) { declared().keyed.emplace(name); }
    // Whether a text declares the name associative: its subscripts are keys, never evaluated.
    bool associative(std::string_view name) const { return keyed(name); }
    // "declare -n NAME": the name refers to the variable its value names.
    void declare_reference(std::string_view name) {
        if (declared().references.emplace(name).second) ++generation_;
    }
    bool reference(std::string_view name) const {
        return any_reference() && declared_->references.contains(std::string(name));
    }
    // Whether element lookups of the name need element_of: it is associative, or changed in part.
    bool partial(std::string_view name) const {
        if (keyed(name)) return true;
        if (edited_ == 0) return false;
        const auto found = names_.find(std::string(name));
        return found != names_.end() && !found->second.edits.empty();
    }
    // The words element `subscript` (as written; "0" for "$NAME") of `name` may hold, each a scalar
    // Value (kUnset where it may be unset, kAny where any): those of every value the line gives the
    // name, every element written with that subscript or one only running tells, and every item
    // appended (each append may run again, in a loop or a function). False where the line gives
    // the name no value.
    bool element_of(std::string_view name, std::string_view subscript, std::vector<Value>& out);
    // The lists of keys ("${!NAME[@]}") each value of `name` has, as values of their own; null
    // where the line gives it none.
    const std::vector<Value>* keys_of(std::string_view name);
    // "set [--] words": a list of positional parameters (kept under "@"), word by word.
    void begin_positional() {
        list_.clear();
        list_bytes_ = 0;
        listing_ = true;
    }
    void positional_word(std::string_view word);
    void end_positional();
    // Past a bound: `name` may have any value.
    void drop(std::string_view name) { drop(entry(name)); }
    // Changes whenever a value is kept.
    std::size_t generation() const { return generation_; }
    // The values the line gives `name`; null when it gives none. An array changed in part (an
    // element written, words appended) has each value the changes may make of each value it is
    // given, or of none, applied in the order the line writes them; past kValues of them, each
    // word it may begin with, followed by any words.
    const std::vector<Value>* of(std::string_view name);

private:
    // A change of part of an array: an element written (its key told: a number, or a key of a
    // name declared associative; kAny where only running tells it), a word appended to an element
    // (`concat`), or words appended to the array.
    struct Edit {
        bool append = false;
        std::string key;
        std::vector<std::string> items;
        bool concat = false;
    };
    struct Entry {
        std::vector<Value> values;
        std::vector<Edit> edits;
        bool appended = false;  // "NAME+=word": through a reference, the word goes after its variable's value
        std::vector<std::string> appends;  // those words: with edits, each goes after element "0"
        // What of() gives where edits or references change the values: built for `version`.
        std::vector<Value> combined;
        std::vector<Value> keys;
        std::size_t version = 0;
        std::size_t built = SIZE_MAX;
        std::size_t built_generation = 0;  // where references may give it values
    };
    // The values `e` is given, with those every reference to it may give it: a reference assigned
    // "NAME=word" gives its target the word.
    void given(std::string_view name, const Entry& e, std::vector<Value>& out);
    void combine(std::string_view name, Entry& e);
    // The edits of `e`, and each word appended to the name as to its element "0" where it has edits.
    static const std::vector<Edit>& changes(const Entry& e, std::vector<Edit>& buffer);
    void edit(std::string_view name, Edit edit);
    // The items of a list, as the shell parts them; false where one is no plain word.
    static bool list_items(std::string_view list, std::vector<std::string_view>& out);
    // A subscript as written, as the key it is for `name`: a number, a key, or kAny.
    std::string key_of(std::string_view name, std::string_view subscript) const;
    Entry& entry(std::string_view name);
    void add(Entry& e, Value v);
    // Past a bound: the name may also have any value.
    void drop(Entry& e) { add(e, Value{{kAny}, false}); }
    std::unordered_map<std::string, Entry> names_;
    // Names declared associative or as references, kept apart (and made where a line first
    // declares one) so that a line that declares none carries none of it.
    struct Declared {
        std::unordered_set<std::string> keyed;
        std::unordered_set<std::string> references;
        // The references each name may be the variable of, and those whose variable only
        // running tells: listed for `referred_generation`.
        std::unordered_map<std::string, std::vector<std::string>> referred;
        std::vector<std::string> untold;
        std::size_t referred_generation = SIZE_MAX;
    };
    std::unique_ptr<Declared> declared_;
    std::size_t edited_ = 0;  // names with edits
    std::size_t fields_ = 0;  // words kept that split into fields (field_words.h)
    std::vector<std::string_view> items_;  // the items of the list being read
    Declared& declared() {
        if (!declared_) declared_ = std::make_unique<Declared>();
        return *declared_;
    }
    bool keyed(std::string_view name) const {
        return declared_ && !declared_->keyed.empty() && declared_->keyed.contains(std::string(name));
    }
    bool any_reference() const { return declared_ && !declared_->references.empty(); }
    std::vector<std::string> list_;  // the positional parameters being read
    std::size_t list_bytes_ = 0;
    std::size_t generation_ = 0;
    bool listing_ = false;
};

// The bytes of a line one call's words are read from: past them, its parameters may be anything.
inline constexpr std::uint32_t kCallSpan = 4 * Values::kLongest;

// The words of a command's arguments from `from` of `text` to where the command ends, as written,
// appended to `out` as one list. Past kCallSpan bytes or kLongest bytes of words, or at the end
// of a text that was `cut`, the list ends in kAny (the parameters from there on may be anything);
// a list past the number kept sets `dropped`. `scanned` grows by the bytes passed over. False
// where a word holds more than plain words and quotes (substitutions, redirections).
bool call_arguments(std::string_view text, std::uint32_t from, bool cut, std::vector<std::vector<std::string>>& out,
                    bool& dropped, std::uint64_t& scanned);

// The words from `from` of the backquoted (`kind` '`') or double-quoted ('"') text they lie in, as
// its backslashes leave them, up to where it closes or a command ends, into `out`; true where
// `limit` bytes were kept before that (the words were cut).
bool held_words(std::string_view text, std::uint32_t from, char kind, std::size_t limit, std::string& out);

// Whether a here-document's operator ("<<", "<<-", not "<<<") begins at `i` of `text`.
inline bool opens_here_document(std::string_view text, std::uint32_t i) {
    return text.substr(i, 2) == "<<" && text.substr(i, 3) != "<<<" && (i == 0 || text[i - 1] != '<');
}

// The input the line gives "read" and "mapfile" plainly, as the word of a here-string that gives
// the same text. The here-documents of a line are found once, when the first of them is asked for.

class ReadInputs {
public:
    // The body of the here-document whose operator ("<<", "<<-") is at `op` of `text`:
    // single-quoted where the body is not expanded, double-quoted where it is. False where it
    // cannot be told so plainly (the body expands with quotes or backslashes in it), or the line
    // has no line break after it.
    bool here_document_word(std::string_view text, std::uint32_t op, std::string& out);

    // For "read" or "mapfile" beginning at `begin` of `text` and standing first in a loop's
    // condition, the input the loop is given: "while read X; do …; done <<< word" (or a
    // here-document), "echo WORDS | while read X; …". False where the line tells none so plainly.
    // Looking for the loop's end takes from `budget`; `spent` is set where it runs out first.
    bool loop_input_word(std::string_view text, std::uint32_t begin, std::uint64_t& budget, bool& spent,
                         std::string& out);
    // Where the text goes on after the line break at `newline` of `text`: past the bodies of the
    // here-documents whose operators stand from `from` (the first one, outside quotes) to it,
    // which follow it one after another. Where a body's delimiter is never found, past the line
    // break alone: the lines after it are read as commands. `in_substitution`: the line break lies
    // in a command or process substitution, where a line that begins with a body's word and holds
    // a ")" ends the body too (as bash reads it; in dash more is read as commands).
    std::uint32_t past_bodies(std::string_view text, std::uint32_t newline, std::uint32_t from,
                              bool in_substitution = false);
    // Those bodies, in order (each one's delimiter line ends where the next begins, or at
    // past_bodies); none where the line holds no here-document.
    struct BodySpan {
        std::uint32_t begin;   // its first line
        std::uint32_t end;     // the line that ends it
        bool quoted;           // not expanded
        std::uint32_t resume;  // where shell text goes on after it: past that line, or in it
    };
    // With `to_end`, a body whose delimiter is never found runs to the text's end, as the shell
    // reads it, and those after it are empty.
    void bodies_after(std::string_view text, std::uint32_t newline, std::uint32_t from, std::vector<BodySpan>& out,
                      bool to_end = false, bool in_substitution = false);
    // The bytes these lookups passed over.
    std::uint64_t scanned() const { return scanned_; }

private:
    struct Body {
        std::uint32_t op;     // where its operator is
        std::uint32_t begin;  // its first line
        std::uint32_t end;    // the line that ends it (or the text's end)
        std::uint32_t resume;  // where shell text goes on after it
        bool tabs;            // "<<-": its lines lose their leading tabs
        bool quoted;          // some of the word is quoted: the body is not expanded
        std::string delimiter;
    };
    // The bodies of the line that holds `op`; `limit`: where that line is taken to end (a line
    // break the caller found outside quotes), so that a part open there is read no further, and
    // its operators are looked for from `op` on.
    void find_bodies(std::string_view text, std::uint32_t op, std::uint32_t limit = UINT32_MAX,
                     bool in_substitution = false);
    // Where the command that ends at the pipe `pipe` of `text` begins. The loops of a text are
    // asked for one after another: the text is read forward once, the parts it descends into (a
    // substitution, a quoted text that holds the pipe) kept until a later pipe lies past them.
    std::uint32_t piped_command_start(std::string_view text, std::uint32_t pipe);
    struct Enclosing {
        std::uint32_t end;    // where the part ends
        std::uint32_t start;  // where the command around it begins
    };
    const char* piped_text_ = nullptr;
    std::size_t piped_size_ = 0;
    std::uint32_t piped_at_ = 0;     // how far the text was read
    std::uint32_t piped_start_ = 0;  // where the command read last begins
    std::uint32_t piped_documents_ = UINT32_MAX;  // the first "<<" of the line read, if any
    std::vector<Enclosing> enclosing_;
    std::uint64_t scanned_ = 0;

    const char* text_ = nullptr;  // the text and the line whose bodies are found
    std::size_t size_ = 0;
    std::uint32_t line_ = UINT32_MAX;
    std::uint32_t line_end_ = 0;
    std::uint32_t past_bodies_ = 0;  // where the text goes on past them
    bool in_substitution_ = false;   // they were found as in a substitution
    std::vector<Body> bodies_;
    // The lines of the text, listed once, where bodies end.
    std::optional<forms::BodyLines> lines_;
    const char* lines_text_ = nullptr;
    std::size_t lines_size_ = 0;
};

// What holds places of a text, found by one forward reading of it (the places are asked for in
// increasing order): '`' a backquoted text, '"' a double-quoted one or an expanded here-document's
// body, '$' a substitution, expansion or subshell, '\'' quotes, an escape or a body that is not
// expanded; '\0' none.
class PartsAround {
public:
    explicit PartsAround(std::string_view text) : text_(text) {}
    char around(std::uint32_t at);
    // Whether a backquoted text holds the place asked for last (a backquote there closes it).
    bool in_backquotes() const { return backquotes_ > 0; }
    // Where the single quotes (or comment, or body) that hold the place asked for last end; none:
    // the end.
    std::uint32_t quoted_end() const {
        return !open_.empty() && open_.back().kind == '\'' ? open_.back().end : UINT32_MAX;
    }
    // Whether those are $'...', whose escapes make its bytes.
    bool in_ansi_quotes() const { return !open_.empty() && open_.back().kind == '\'' && open_.back().ansi; }
    // The bytes looking for here-documents' bodies passed over.
    std::uint64_t scanned() const { return inputs_ ? inputs_->scanned() : 0; }

private:
    struct Open {
        char kind;           // as around() tells, or 'H' an expanded body
        std::uint32_t end;   // single quotes: where they close
        bool ansi;           // single quotes: $'...'
    };
    void push(char kind, std::uint32_t end = 0, bool ansi = false);
    // At a line break outside quotes: the bodies of the line's here-documents follow it.
    void line_break();
    // Passes a body's bounds where pos_ reaches them; true where pos_ moved, '\'' set in `held`
    // where `at` lies in a body's text alone.
    bool body_bound(std::uint32_t at, bool& held);
    std::string_view text_;
    std::uint32_t pos_ = 0;
    std::vector<Open> open_;
    std::uint32_t backquotes_ = 0;
    // Here-documents: the first operator since the last line break and how much was open there;
    // the bodies that follow it, the next one to enter, whether it was entered.
    std::uint32_t documents_from_ = UINT32_MAX;
    std::size_t documents_depth_ = 0;
    std::optional<ReadInputs> inputs_;
    std::vector<ReadInputs::BodySpan> bodies_;
    std::size_t next_body_ = 0;
    bool entered_ = false;
};

// The words of a program's word as the shell makes them with each value the line gives the
// variables it refers to: one reading per combination of values, each reading the words the
// expansion makes, quotes kept so that the shell reads each as one word. False when the word refers
// to no variable with values, or holds anything only running tells. Work is bounded by the number
// of readings times the word's and the values' length.
//
// Past a bound (more than kReadings combinations, values nested deeper than a few levels, longer or
// more values than are kept, the line's work spent) a reading stays sound: what was left out is
// any text, written "*" in a word that is then a pattern matching every name the left-out text
// could make. It may hold a "/", so the word's text before it is "*" too; unquoted, it may split,
// so the word ends there.
inline constexpr std::size_t kReadings = 16;
// `positional_set`: positional parameters the line does not tell may be set where the word is.
bool value_readings(std::string_view word, Variables& variables, bool positional_set,
                    std::vector<std::vector<std::string>>& out);

// The texts a word means once the shell expands it and removes its quotes, one per combination of
// the values it refers to (a substitution in it read where it prints nothing), into `out`; kAny
// for what a bound left out. False when only running tells.
bool value_texts(std::string_view word, Variables& variables, bool positional_set, std::vector<std::string>& out);

// Whether the word refers to a variable, or to positional parameters, that the line gives values.
bool refers_to_values(std::string_view word, Variables& variables);

// The words a call's word makes, as value_readings makes a program's word's, but also where it
// refers to nothing with values (the words it then makes alone); what a bound left out is kAny,
// a word of its own, and where it may split, the words after it are left out: any may follow.
// False where only running tells.
bool argument_readings(std::string_view word, Variables& variables, bool positional_set,
                       std::vector<std::vector<std::string>>& out);

// The texts a word that refers to values the line gives makes where the calling shell expands it
// for another shell to read as shell text (a here-string's word, a printer's), into `out`: the
// words of its one reading, quotes removed; where the values make more readings than one, the
// word with its quotes removed and its expansions as written, which that shell then reads with
// the same values. False where it refers to none, or holds a command substitution.
bool words_read_again(std::string_view word, Variables& variables, bool positional_set, std::vector<std::string>& out);

// The texts the calling shell makes of `words` (shell words as written: eval's, a "-c" text's), each
// word expanded with the values the line gives and its quotes removed, joined by blanks: one per
// combination of the values, into `out`. Only where those values make the text read otherwise
// than the words with their quotes removed once and their expansions as written, as the rest of
// the reader reads it: where an expansion lands inside single quotes within double quotes
// ("'$X'"), in a word after a "$" it does not expand ("\${$Y}"), or right after a backslash it
// keeps ("\\$X"; unless `kept_read`, where that is read otherwise). False elsewhere.
bool texts_with_values(std::string_view words, Variables& variables, bool positional_set, bool kept_read,
                       std::vector<std::string>& out);

// The same for the body of a here-document that the calling shell expands (as the text of double
// quotes, but where a double quote is a byte, escaped or not) for a shell that reads it as its
// script.
bool body_with_values(std::string_view body, Variables& variables, bool positional_set, std::vector<std::string>& out);

}  // namespace zanthagent::cmdparsers::sh::expand
