// Reads words with the values the line gives the variables they refer to (values.h): each
// reference's alternatives are enumerated in order, one combination per run. The word is parsed
// and combined in value_reader.cpp, references are read in value_references.cpp, and the
// operations on their values ("${X#r}", "${X:-w}"...) made in value_operations.cpp.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <forward_list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cmdparsers/sh/values.h"
#include "cmdparsers/sh/value_text.h"

namespace zanthagent::cmdparsers::sh::expand {

class ValueReader {
public:
    // Which elements a reference takes: the first ("$X"), one ("${X[1]}", "$2"), all as words
    // ("${X[@]}", "$@") or as one text ("${X[*]}", "$*").
    enum class Index : std::uint8_t { kFirst, kElement, kAllWords, kAllText };

    // `use`: where the word read lies in its text.
    ValueReader(Variables& variables, bool positional_set, std::size_t& budget, const char* use)
        : variables_(variables), positional_set_(positional_set), budget_(budget), use_(use) {}

    // The texts a value word (as written) means, quotes removed, one per combination of the values
    // it refers to; false when only running tells.
    bool value_texts(std::string_view word, unsigned depth, std::vector<std::string>& out);

    // The words of a program's word, one list per combination. `marked`: any text is a word kAny.
    bool word_readings(std::string_view word, std::vector<std::vector<std::string>>& out, bool marked = false);

    bool referred() const { return referred_; }
    // The values of IFS that the words are split by: those the line gives it, else the shell's
    // own. None (an empty list) where one is past the bounds or only running tells it: an
    // unquoted value may then split anywhere.
    void ifs_values(std::vector<std::string>& out);
    // The value of IFS the next readings split by; none where it may be any.
    void use_ifs(std::optional<std::string> ifs) {
        ifs_ = std::move(ifs);
        splitting_ = true;
    }

private:
    static constexpr unsigned kDepth = 4;
    static constexpr std::size_t kIfsValues = 4;

    // The value of one reference, as the expansion makes it: its words ("${X[@]}" makes one per
    // element), or one text.
    struct Piece {
        std::vector<std::string> words;
        bool separate = false;  // each of `words` is a word of its own
        bool unset = false;     // the variable has no value yet: `words` is empty, or one empty text
        // The shell's own value (Variables::shell_value), which names a program without its directory:
        // only its name without that is told, and what an operation makes of the rest only the host's
        // environment tells.
        bool own = false;
    };

    // What a bound left out: any text.
    static Piece any_piece() { return Piece{{kAny}, false}; }
    static bool holds_any(const Piece& p) { return std::find(p.words.begin(), p.words.end(), kAny) != p.words.end(); }
    // The case operator `op` ("," lower, "^" upper, "~" swapped) on the first letter of `text`, or on
    // every letter when `all`.
    static void change_case(std::string& text, char op, bool all);

    // A literal stretch of the word, or a reference (`piece`: its index among the references).
    struct Part {
        std::string text;
        bool quoted = false;
        int piece = -1;
    };

    // The words made so far, each with its quotes, so that the shell reads it as one word.
    struct Fields {
        std::vector<std::string> words;
        std::string field;
        bool open = false;
        bool stopped = false;  // past an unquoted stretch of any text: what comes after is unknown
        bool marked = false;   // a field that holds any text is the word kAny
        bool any_field = false;
        bool raw = false;      // each word is the field's text; one a pattern matches file names for is left out
        bool pattern = false;  // the field holds an unquoted pattern's byte
        void append(std::string_view text, bool quoted) {
            if (stopped) return;
            field.append(text);
            open |= quoted || !text.empty();
            pattern |= raw && !quoted && text.find_first_of("*?[") != std::string_view::npos;
        }
        void end(bool quoted) {
            if (stopped) return;
            if ((open || quoted) && !pattern) {
                words.push_back(any_field ? kAny : raw ? field : single_quoted(field));
            }
            field.clear();
            open = false;
            any_field = false;
            pattern = false;
        }
        // Any text: it may hold a "/", so the field's text before it may be a directory, and the
        // last part of the path begins in it; unquoted, it may split, and nothing after it is known.
        void any(bool quoted) {
            if (stopped) return;
            field.assign(1, '*');
            open = true;
            any_field = marked;
            if (quoted) return;
            end(false);
            stopped = true;
        }
        // An unquoted value parted at the bytes of IFS (at any byte where IFS may be any).
        void split(std::string_view value, const std::optional<std::string>& ifs) {
            if (!ifs) {
                if (!value.empty()) any(false);
                return;
            }
            for (const char c : value) {
                if (ifs->find(c) == std::string::npos) {
                    append(std::string_view(&c, 1), false);
                } else if (c == ' ' || c == '\t' || c == '\n') {
                    if (open) end(false);
                } else {
                    end(true);
                }
            }
        }
        std::size_t size() const {
            std::size_t n = field.size();
            for (const auto& w : words) n += w.size();
            return n;
        }
    };

    // The fields a word of a loop or a list makes (field_words.h), one list per combination of the
    // values it refers to, for each word its braces make and each value IFS may have: a field any
    // text may be is kAny; one a pattern may make file names of is left to running. False when
    // only running tells, or past kReadings lists.
    bool field_lists(std::string_view word, unsigned depth, std::vector<std::vector<std::string>>& out);
    // Each list of `lists` followed by each of `more` (or, `alongside`, `more` added to them);
    // false past kReadings lists.
    static bool extend(std::vector<std::vector<std::string>>& lists, std::vector<std::vector<std::string>>& more,
                       bool alongside = false);
    // The words one combination of values makes of a word's parts, each quoted so that the shell
    // reads it as one word (`raw`: as its text). `marked`: any text is a word kAny.
    Fields fields_of(const std::vector<Piece>& pieces, const std::vector<Part>& parts, bool marked, bool raw);

    bool charge(std::size_t n) {
        if (n > budget_) {
            budget_ = 0;
            return false;
        }
        budget_ -= n;
        return true;
    }
    bool emit(std::string text, std::vector<std::string>& out) {
        if (out.size() == kReadings || !charge(text.size())) return false;
        if (std::find(out.begin(), out.end(), text) == out.end()) out.push_back(std::move(text));
        return true;
    }

    // Parses `word` into parts and the alternatives of each reference, then calls `each` for every
    // combination; false when only running tells, or past the bounds.
    template <class Each>
    bool combinations(std::string_view word, unsigned depth, Each each);

    bool parse(std::string_view w, unsigned depth, std::vector<Part>& parts,
               std::vector<std::vector<Piece>>& alternatives);

    // The reference at w[i] ("$NAME", "${...}"): its alternatives; where it ends, 0 when only running
    // tells.
    std::uint32_t reference(std::string_view w, std::uint32_t i, unsigned depth,
                            std::vector<Piece>& alts);

    // The names a reference refers to: its values as given, and, for each that names a reference,
    // the names that one refers to.
    bool reference_names(std::string_view name, unsigned depth, std::vector<Piece>& out);

    // The keys of `name`'s elements, as values; those of each variable a reference may name too.
    bool keys_of(std::string_view name, Index index, unsigned depth, std::vector<Piece>& out);

    // The values of a reference ("declare -n"): those of each variable its values name, and its own
    // as given (where the word may be read before it became a reference).
    bool referred_values(std::string_view name, Index index, std::string_view subscript, unsigned depth,
                         std::vector<Piece>& out);

    // The values `name` has where it is referred to; an unset name (one nothing gives a value) has
    // the empty one. `follow`: a reference is read as the variables it refers to.
    bool values_of(std::string_view name, Index index, std::string_view subscript, unsigned depth,
                   std::vector<Piece>& out, bool follow = true);

    // "$0": the name of each shell whose "$0" the word refers to, or the words given for it.
    bool zero_values(unsigned depth, std::vector<Piece>& out);

    // The positional parameters where the word is: each list the line gives; none where nothing
    // gives them.
    bool positional(Index index, long long element, unsigned depth, std::vector<Piece>& out);

    // The pieces a reference to values makes: all elements, or element `element`.
    bool pieces(std::span<const Value> values, Index index, long long element, unsigned depth,
                std::vector<Piece>& out);

    // An operation on a value ("${X,,}", "${X:1:2}", "${X#r}", "${X/a/b}", "${X:-w}"…). `list_base`:
    // the value is a list ("${X[@]}", "$@"), whose first element has that number; -1 for a single value.
    bool operation(std::string_view op, unsigned depth, Piece value, std::vector<Piece>& out, int list_base = -1);

    // The operations that change each word of a value.
    bool apply(std::string_view op, unsigned depth, std::string& text);

    // A pattern word with its quotes removed, quoted pattern bytes escaped; false when only running
    // tells, or a value is no short text.
    bool pattern_of(std::string_view word, unsigned depth, std::string& out);

    static bool number(std::string_view s, long long& out);

    std::map<std::pair<const void*, unsigned>, std::optional<std::vector<std::string>>> memo_;
    std::map<std::pair<const void*, unsigned>, std::optional<std::vector<std::vector<std::string>>>> field_memo_;
    // Elements looked up, kept while the memo may hold their items' places.
    std::forward_list<std::vector<Value>> held_;
    Variables& variables_;
    bool positional_set_;
    std::size_t& budget_;
    std::optional<std::string> ifs_ = std::string(" \t\n");
    // The values of IFS a word split into fields is split by, where the line may set it.
    std::optional<std::vector<std::optional<std::string>>> field_ifs_;
    bool referred_ = false;
    const char* use_;
    bool splitting_ = false;  // the passes over the word have begun: ifs_ is the value IFS has
};

}  // namespace zanthagent::cmdparsers::sh::expand
