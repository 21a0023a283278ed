// The positional parameters where a word is read: the words of a function's calls, in the scope it
// is defined in and in the texts builtins run there, and what "shift" leaves of each list.
#include <algorithm>
#include <functional>
#include <string>
#include <string_view>

#include "cmdparsers/sh/field_words.h"
#include "cmdparsers/sh/compound_forms.h"
#include "cmdparsers/sh/scanner.h"
#include "cmdparsers/sh/variables.h"

namespace zanthagent::cmdparsers::sh::expand {

using scan::is_name_char;

namespace {

// The functions' bodies that hold places of a text, asked for in increasing order: the innermost
// one's function (empty: none). The bodies are sorted by where they begin, the longer first, and
// each holds the ones that begin inside it.
class BodiesAround {
public:
    explicit BodiesAround(const std::vector<FunctionBody>& bodies) : bodies_(bodies) {}
    std::string_view at(const char* place) {
        const std::less<const char*> before;
        const auto ended = [&](const char* where) {
            while (!open_.empty() && !before(where, open_.back()->end)) open_.pop_back();
        };
        for (; next_ < bodies_.size() && !before(place, bodies_[next_].begin); ++next_) {
            ended(bodies_[next_].begin);
            open_.push_back(&bodies_[next_]);
        }
        ended(place);
        return open_.empty() ? std::string_view() : open_.back()->function;
    }

private:
    const std::vector<FunctionBody>& bodies_;
    std::size_t next_ = 0;
    std::vector<const FunctionBody*> open_;
};

// How `text` calls the function `name`: with a word after it, an occurrence of the name as a
// whole word followed, past blanks, by a character that neither ends the command nor opens the
// function's body, or glued to anything but an operator; without, one where a command begins
// that the command's end follows (redirections passed over). When `name` is where the function is
// defined in `text`, calls before it find no such function yet, unless they lie in the body of a
// function (which may run once this one is defined), and calls after a later definition of the
// name may call either. Each call's words are the parameters of the function whose body holds it
// (`bodies` tells, at `place` when given, else where the call is). Reading the calls' words
// spends `budget` (work the line may spend on them): once it is spent, as once more lists were
// found than are kept, the words of the calls after may be anything.
FunctionCalls calls_with_words(std::string_view text, std::string_view name, std::string_view whole,
                               std::size_t& budget, BodiesAround& bodies, const char* place) {
    const auto n = text.size();
    const std::less<const char*> before;
    const bool own_text = !before(name.data(), whole.data()) && before(name.data(), whole.data() + whole.size());
    FunctionCalls calls;
    PartsAround parts(text);
    std::string meaning;
    // The function whose body holds the occurrence at `at`.
    const auto caller = [&](std::size_t at) { return bodies.at(place ? place : text.data() + at); };
    for (auto at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
        // A call before the definition finds no function yet (or another one), unless a body
        // holds it.
        if (own_text && text.data() + at <= name.data() && (text.data() + at == name.data() || caller(at).empty())) {
            continue;
        }
        if (at > 0 && is_name_char(static_cast<unsigned char>(text[at - 1]), false)) continue;
        auto j = at + name.size();
        if (j < n && is_name_char(static_cast<unsigned char>(text[j]), false)) continue;
        // Quotes that close around the name or stand empty after it leave the call as it is.
        while (j < n && (text[j] == '\'' || text[j] == '"')) ++j;
        // A backquote after the name opens a substitution, unless it closes the text the call is in.
        // A backquoted text's escapes hold in all it nests ("`(f \\$x)`").
        auto around = parts.around(static_cast<std::uint32_t>(at));
        if (around != '\'' && around != '"' && parts.in_backquotes()) around = '`';
        const auto opens = [&](std::size_t k) { return k < n && text[k] == '`' && !parts.in_backquotes(); };
        if (j < n && !scan::is_blank(static_cast<unsigned char>(text[j])) &&
            (std::string_view(";&|)(\n`<>").find(text[j]) == std::string_view::npos || opens(j))) {
            // Glued to the name: another name ("f\(", "fx"), unless an expansion or a pattern may
            // make it this one, with words only running tells.
            const bool escaped_line_break = text[j] == '\\' && j + 1 < n && text[j + 1] == '\n';
            if (std::string_view("$`*?[{").find(text[j]) == std::string_view::npos && !escaped_line_break) continue;
            calls.with_words = true;
            calls.arguments_known = false;
            continue;
        }
        // Redirections are no words: each operator and its target are passed over. Past the
        // bound, the call's words may be anything.
        const auto after_name = j;
        for (;;) {
            if (j - after_name > kCallSpan || budget == 0) break;
            while (j < n && scan::is_blank(static_cast<unsigned char>(text[j]))) ++j;
            auto k = j;
            while (k < n && text[k] >= '0' && text[k] <= '9') ++k;
            if (k >= n || (text[k] != '<' && text[k] != '>') || (k + 1 < n && text[k + 1] == '(')) break;
            while (k < n && std::string_view("<>&|-").find(text[k]) != std::string_view::npos) ++k;
            while (k < n && scan::is_blank(static_cast<unsigned char>(text[k]))) ++k;
            j = std::max<std::size_t>(k, scan::word_end(text, static_cast<std::uint32_t>(k)));
        }
        calls.scanned += j - after_name;
        budget -= std::min(budget, j - after_name);
        if (j - after_name > kCallSpan || budget == 0) {
            calls.with_words = true;
            calls.arguments_dropped = true;
            continue;
        }
        if (own_text && text.data() + at > name.data() && j + 1 < n && text[j] == '(') {
            auto k = j + 1;
            while (k < n && scan::is_blank(static_cast<unsigned char>(text[k]))) ++k;
            // Defined anew: no call here. The calls after it may still call this definition,
            // where the new one is not run ("f x && f(){ …; }").
            if (k < n && text[k] == ')') continue;
        }
        if (j < n && (std::string_view(";&|)({}\n`").find(text[j]) == std::string_view::npos || opens(j))) {
            calls.with_words = true;
            if (budget == 0 || (calls.arguments_dropped && calls.arguments.size() == Values::kValues)) {
                calls.arguments_dropped = true;
            } else if (calls.arguments_known) {
                // In a backquoted or double-quoted text (one eval or a shell runs), the words are
                // what its backslashes leave of them.
                auto words = text.substr(j);
                bool cut = false;
                const auto quoted_end = around == '\'' ? parts.quoted_end() : UINT32_MAX;
                if (quoted_end != UINT32_MAX && quoted_end >= j) {
                    // A call in single quotes (a shell or eval may run their text) has the words
                    // they hold; what is glued after them may run on the last.
                    words = text.substr(j, std::min<std::size_t>(quoted_end, n) - j);
                    cut = quoted_end + 1 < n && text[quoted_end] == '\'' &&
                          !scan::ends_word(static_cast<unsigned char>(text[quoted_end + 1]));
                    // In $'...' escapes make the words: what they are is left as any.
                    if (parts.in_ansi_quotes()) {
                        words = {};
                        cut = true;
                    }
                } else if (around == '`' || around == '"') {
                    cut = held_words(text, static_cast<std::uint32_t>(j), around, kCallSpan, meaning);
                    calls.scanned += meaning.size();
                    words = meaning;
                }
                const auto before = calls.scanned;
                const auto lists = calls.arguments.size();
                if (!call_arguments(words, 0, cut, calls.arguments, calls.arguments_dropped, calls.scanned)) {
                    calls.arguments_known = false;
                }
                if (calls.arguments.size() > lists) calls.callers.resize(calls.arguments.size(), caller(at));
                budget -= std::min<std::size_t>(budget, calls.scanned - before);
            }
        } else if (j >= n || std::string_view(";&|)\n`").find(text[j]) != std::string_view::npos) {
            // A call with no word, where a command begins.
            auto b = at;
            while (b > 0 && scan::is_blank(static_cast<unsigned char>(text[b - 1]))) --b;
            calls.bare |= b == 0 || std::string_view(";&|(){}\n`!").find(text[b - 1]) != std::string_view::npos;
        }
    }
    calls.scanned += parts.scanned();
    return calls;
}

// How `scope` calls the function `name`, where each text that a builtin runs is read in place of
// the words it was read from (and lies where those words do, in the bodies that hold them).
FunctionCalls calls_in_scope(std::string_view scope, std::string_view name, std::span<const TextInWords> texts,
                             std::size_t& budget, const std::vector<FunctionBody>& bodies) {
    FunctionCalls calls;
    const auto add = [&](std::string_view part, std::string_view whole) {
        // A part of the scope lies where it is; a text that a builtin runs, where its words are.
        const std::less<const char*> before;
        const bool in_scope =
            !before(part.data(), scope.data()) && !before(scope.data() + scope.size(), part.data() + part.size());
        BodiesAround around(bodies);
        const auto more = calls_with_words(part, name, whole, budget, around,
                                           in_scope || texts.empty() ? nullptr : texts.front().words.data());
        calls.with_words |= more.with_words;
        calls.bare |= more.bare;
        calls.arguments_known &= more.arguments_known;
        calls.arguments_dropped |= more.arguments_dropped;
        calls.scanned += more.scanned + part.size();
        for (std::size_t k = 0; k < more.arguments.size(); ++k) {
            const auto& list = more.arguments[k];
            const auto caller = more.callers[k];
            bool kept = false;
            for (std::size_t j = 0; j < calls.arguments.size() && !kept; ++j) {
                kept = calls.arguments[j] == list && calls.callers[j].data() == caller.data() &&
                       calls.callers[j].size() == caller.size();
            }
            if (kept) continue;
            if (calls.arguments.size() == Values::kValues) {
                calls.arguments_dropped = true;
            } else {
                calls.arguments.push_back(list);
                calls.callers.push_back(caller);
            }
        }
    };
    const std::less_equal<const char*> not_after;
    std::string_view outer = scope;
    for (const auto& text : texts) {
        const auto words = text.words;
        const bool inside =
            not_after(outer.data(), words.data()) && not_after(words.data() + words.size(), outer.data() + outer.size());
        // Words read again from a copy (a process substitution's printing commands) stand where
        // the same text does.
        const auto found = inside || words.empty() ? std::string_view::npos : outer.find(words);
        if (inside || found != std::string_view::npos) {
            const auto begin = inside ? static_cast<std::size_t>(words.data() - outer.data()) : found;
            add(outer.substr(0, begin), outer);
            add(outer.substr(begin + words.size()), outer);
        } else {
            add(outer, outer);
        }
        outer = text.text;
    }
    add(outer, outer);
    return calls;
}

}  // namespace

namespace {

// Whether `lists` holds the list `v`.
bool holds(const std::vector<Value>& lists, const Value& v) {
    return std::any_of(lists.begin(), lists.end(), [&](const Value& o) { return o.items == v.items && o.array == v.array; });
}

// Whether "shift" stands in `text`, also where quotes and backslashes part its letters.
bool mentions_shift(std::string_view text) {
    if (text.find("shift") != std::string_view::npos) return true;
    if (text.find_first_of("'\"\\") == std::string_view::npos) return false;
    static constexpr std::string_view kWord = "shift";
    std::size_t matched = 0;
    for (const char c : text) {
        if (c == '\'' || c == '"' || c == '\\') continue;
        matched = c == kWord[matched] ? matched + 1 : (c == 's' ? 1 : 0);
        if (matched == kWord.size()) return true;
    }
    return false;
}

}  // namespace

bool Variables::scope_shifts() {
    const ShiftKey key{scope_.data(), scope_.size(), scope_texts_.empty() ? nullptr : scope_texts_.back().text.data(),
                       scope_texts_.size()};
    if (shift_key_ && *shift_key_ == key) return shifts_;
    shift_key_ = key;
    shifts_ = mentions_shift(scope_) ||
              std::any_of(scope_texts_.begin(), scope_texts_.end(), [](const TextInWords& t) { return mentions_shift(t.text); });
    return shifts_;
}

const std::vector<Value>* Variables::positional_values() {
    read_pending();
    if (no_positional_) return nullptr;
    if (pinned_) return pinned_;
    const bool shifts = scope_shifts();
    if (function_.empty() && !shifts) return values_.of("@");
    // The lists built for a scope serve each word in it, until the line's values change.
    const PositionalKey key{scope_.data(),        scope_.size(),        function_.data(), function_.size(),
                            scope_texts_.data(), scope_texts_.size(), positional_,     values_.generation()};
    if (positional_key_ && *positional_key_ == key) return positional_built_ ? &positional_lists_ : nullptr;
    // (Reading the calls' words may build the lists of the functions that call this one: what
    // this one's are is kept once they are read.)
    std::vector<Value> built;
    const std::vector<Value>* lists = nullptr;
    if (function_.empty()) {
        lists = values_.of("@");
    } else if (call_lists(built)) {
        // In a function's body: the words of its calls, and where a text sets them (which may
        // run in the body), the lists it sets.
        const auto* set = positional_ ? values_.of("@") : nullptr;
        if (!positional_ || set) {
            if (set) {
                for (const auto& list : *set) {
                    if (!holds(built, list)) built.push_back(list);
                }
            }
            positional_lists_ = std::move(built);
            lists = &positional_lists_;
        }
    }
    positional_key_ = key;
    positional_built_ = lists != nullptr;
    if (!lists || !shifts) return lists;
    // "shift" drops the first parameters, as many times as it runs: each list, and each of its
    // ends, may be the parameters where the word is. Past the bound, any.
    std::vector<Value> shifted;
    constexpr std::size_t kShifted = 2 * Values::kValues;
    for (const auto& list : *lists) {
        for (std::size_t k = 0; k <= list.items.size() && shifted.size() <= kShifted; ++k) {
            Value v = k == 0 || is_any(list) ? list
                                             : Value{{list.items.begin() + static_cast<std::ptrdiff_t>(k), list.items.end()}, true};
            if (!holds(shifted, v)) shifted.push_back(std::move(v));
            if (is_any(list)) break;
            // A word split into fields may lose any of its first fields.
            if (k > 0 && is_fields(list.items[k - 1]) && shifted.size() <= kShifted) {
                Value tail = v;
                tail.items.insert(tail.items.begin(), kFieldsTail + list.items[k - 1].substr(kFields.size()));
                if (!holds(shifted, tail)) shifted.push_back(std::move(tail));
            }
        }
    }
    if (shifted.size() > kShifted) shifted.assign(1, Value{{kAny}, false});
    positional_lists_ = std::move(shifted);
    return &positional_lists_;
}

bool Variables::positional_may_be_set() {
    if (no_positional_) return false;
    read_pending();
    if (positional_ || (positional_runtime_ && !runtime_unset_)) return true;
    if (function_.empty()) return false;
    return function_calls()->with_words;
}

bool Variables::positional_may_be_empty() {
    read_pending();
    if (positional_ || positional_runtime_ || function_.empty()) return false;
    const auto* calls = function_calls();
    return calls->with_words && calls->bare;
}

const Variables::Calls* Variables::function_calls() {
    // Each scope is searched once for each definition (one defined anew is another).
    for (const auto& search : searches_) {
        if (search.scope == scope_.data() && search.size == scope_.size() && search.function.data() == function_.data() &&
            search.function.size() == function_.size() &&
            search.text == (scope_texts_.empty() ? nullptr : scope_texts_.back().text.data())) {
            return &search.calls;
        }
    }
    // Past that many, a function counts as called both with words and without, which may be any.
    static const Calls kBoth{true, true, {}, {}, true, true};
    if (searches_.size() >= kSearches) return &kBoth;
    // (Reading a call's words may search for the calls of the function whose body holds it: the
    // searches stay where they are.)
    searches_.reserve(kSearches);
    searches_.push_back({scope_.data(), scope_.size(), function_,
                         scope_texts_.empty() ? nullptr : scope_texts_.back().text.data(),
                         calls_in_scope(scope_, function_, scope_texts_, calls_budget_, sorted_bodies())});
    calls_scanned_ += searches_.back().calls.scanned;
    return &searches_.back().calls;
}

const std::vector<FunctionBody>& Variables::sorted_bodies() {
    if (!bodies_sorted_) {
        const std::less<const char*> before;
        std::sort(bodies_.begin(), bodies_.end(), [&](const FunctionBody& a, const FunctionBody& b) {
            return a.begin != b.begin ? before(a.begin, b.begin) : before(b.end, a.end);
        });
        bodies_sorted_ = true;
    }
    return bodies_;
}

namespace {

// Whether the word refers to positional parameters ("$1", "${12}", "$@", "${*:2}", "${#1}"), which
// a function's are where it is called from; "$0" is the shell's.
bool refers_to_positional(std::string_view word) {
    for (auto at = word.find('$'); at != std::string_view::npos; at = word.find('$', at + 1)) {
        auto i = at + 1;
        const bool braced = i < word.size() && word[i] == '{';
        if (braced) {
            ++i;
            if (i < word.size() && (word[i] == '#' || word[i] == '!')) ++i;
        }
        if (i >= word.size()) break;
        if (word[i] == '@' || word[i] == '*' || (word[i] >= '1' && word[i] <= '9')) return true;
        if (!braced || word[i] != '0') continue;
        while (i < word.size() && word[i] == '0') ++i;
        if (i < word.size() && word[i] >= '1' && word[i] <= '9') return true;
    }
    return false;
}

// The lists of parameters a function's calls give that are kept; past them, any.
constexpr std::size_t kCallLists = Values::kValues;

// Whether the words pass on the parameters as they are ("f \"$@\"").
bool passes_parameters_on(const std::vector<std::string>& words) {
    return words.size() == 1 && (words.front() == "\"$@\"" || words.front() == "\"${@}\"");
}

}  // namespace

bool Variables::call_lists(std::vector<Value>& out) {
    const auto* calls = function_calls();
    if (!calls->with_words || !calls->arguments_known) return false;
    // (The calls are copied: reading their words may search for other functions' calls.)
    const auto arguments = calls->arguments;
    const auto callers = calls->callers;
    const bool bare = calls->bare;
    const bool dropped = calls->arguments_dropped;
    reading_lists_.push_back(function_);
    bool known = true;
    for (std::size_t k = 0; k < arguments.size() && known; ++k) {
        if (std::none_of(arguments[k].begin(), arguments[k].end(),
                         [](const std::string& word) { return refers_to_positional(word); })) {
            out.push_back(Value{arguments[k], true});
            continue;
        }
        // A call that passes its parameters on from the function's own body, or from a function
        // whose lists are being read on the way here through calls that all pass theirs on (a
        // cycle that changes nothing), gives it no list it does not have.
        const auto caller = k < callers.size() ? callers[k] : std::string_view();
        const bool passes_on = passes_parameters_on(arguments[k]);
        if (passes_on && !caller.empty()) {
            auto at = reading_lists_.size();
            while (at > 0 && !(reading_lists_[at - 1].data() == caller.data() && reading_lists_[at - 1].size() == caller.size())) {
                --at;
            }
            if (at > 0 && std::all_of(passing_on_.begin() + static_cast<std::ptrdiff_t>(at - 1), passing_on_.end(),
                                      [](bool b) { return b; })) {
                continue;
            }
        }
        passing_on_.push_back(passes_on);
        known = read_call(arguments[k], caller, out);
        passing_on_.pop_back();
    }
    reading_lists_.pop_back();
    if (!known) return false;
    if (bare) out.push_back(Value{{}, true});
    if (dropped) out.push_back(Value{{kAny}, false});
    return true;
}

bool Variables::read_call(const std::vector<std::string>& words, std::string_view caller, std::vector<Value>& out) {
    // The lists of parameters where the call is: those of the function whose body holds it, or
    // the shell's outside every body; any where that function's own are being read (a call met
    // again on the way), and none where nothing sets them.
    static const std::vector<Value> kAnyList{Value{{kAny}, false}};
    static const std::vector<Value> kNone{Value{{}, true}};
    std::vector<Value> lists;
    const auto saved = function_;
    const bool again = std::any_of(reading_lists_.begin(), reading_lists_.end(), [&](std::string_view f) {
        return !caller.empty() && f.data() == caller.data() && f.size() == caller.size();
    });
    if (again) {
        lists = kAnyList;
    } else {
        function_ = caller;
        const auto* there = positional_values();
        const bool unknown = !there && positional_may_be_set();
        if (there) lists = *there;
        function_ = saved;
        if (unknown) return false;
        if (!there) lists = kNone;
    }
    // Each list in turn, the words read with it alone: a call's words take their parameters from
    // one list at a time.
    struct Made {
        std::vector<std::string> words;
        bool ended = false;  // a word past which any words may follow
    };
    std::vector<std::vector<std::string>> readings;
    std::vector<Value> one(1);
    for (const auto& list : lists) {
        one.front() = list;
        pinned_ = &one;
        std::vector<Made> made(1);
        for (const auto& word : words) {
            if (!refers_to_positional(word)) {
                for (auto& m : made) {
                    if (!m.ended) m.words.push_back(word);
                }
                continue;
            }
            // Only running tells what the word makes: the words from it on may be any.
            if (!argument_readings(word, *this, positional_, readings)) readings.assign(1, {kAny});
            std::vector<Made> next;
            for (const auto& m : made) {
                for (const auto& reading : readings) {
                    Made more = m;
                    for (const auto& w : reading) {
                        if (more.ended) break;
                        more.words.push_back(w);
                        more.ended = w == kAny;
                    }
                    next.push_back(std::move(more));
                }
            }
            made = std::move(next);
            // Past the bound, any.
            if (made.size() > Values::kValues) {
                made.assign(1, Made{{kAny}, true});
                break;
            }
        }
        pinned_ = nullptr;
        for (auto& m : made) {
            Value v = m.words.size() == 1 && m.words.front() == kAny && m.ended ? Value{{kAny}, false}
                                                                                 : Value{std::move(m.words), true};
            if (holds(out, v)) continue;
            // Past the lists kept, any.
            if (out.size() >= kCallLists) {
                if (!std::any_of(out.begin(), out.end(), [](const Value& o) { return is_any(o); })) {
                    out.push_back(Value{{kAny}, false});
                }
                return true;
            }
            out.push_back(std::move(v));
        }
    }
    return true;
}

}  // namespace zanthagent::cmdparsers::sh::expand
