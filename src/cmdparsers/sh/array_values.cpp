// The values of arrays the line changes in part: elements written by number or by key
// ("A[1]=w", "M[k]=w", "([k]=w …)"), words appended ("A+=(w …)"), names declared associative
// ("declare -A") or as references to other variables ("declare -n"). Flow-insensitive, as the other
// values: each change may apply to each value the name is given anywhere, or to none.
#include <algorithm>

#include "cmdparsers/sh/field_words.h"
#include "cmdparsers/sh/scanner.h"
#include "cmdparsers/sh/value_text.h"
#include "cmdparsers/sh/values.h"

namespace zanthagent::cmdparsers::sh::expand {
namespace {

// Elements of an indexed array kept by their number: one written past them makes the array any
// value (an element looked up by its number still finds what was written to it).
constexpr std::size_t kIndexes = 64;

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && scan::is_blank(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && scan::is_blank(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// A number as arithmetic reads it from plain digits: "0", "12"; none for a leading zero (octal),
// a sign or anything else.
bool plain_number(std::string_view s) {
    return !s.empty() && s.size() <= 9 && (s.size() == 1 || s.front() != '0') &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::size_t number(std::string_view s) {
    std::size_t n = 0;
    for (const char c : s) n = n * 10 + static_cast<std::size_t>(c - '0');
    return n;
}

// A key as a value word: quoted, so that reading it gives the key (any where only running tells it).
std::string key_word(const std::string& key) { return key == kAny ? key : single_quoted(key); }

std::size_t bytes(const Value& v) {
    std::size_t n = 0;
    for (const auto& item : v.items) n += item.size();
    for (const auto& key : v.keys) n += key.size();
    return n;
}

// The "[subscript]=" an item of a list begins with: the subscript, and where its word begins;
// false where the item writes no element so ("[k]+=w" appends to one: not read).
bool element_item(std::string_view item, std::string_view& subscript, std::string_view& word) {
    std::uint32_t read_to = 0;
    const auto close = scan::subscript_end(item, 0, read_to);
    if (close == scan::kNone || close >= item.size() || item[close] != '=') return false;
    subscript = item.substr(1, close - 2);
    word = item.substr(close + 1);
    return true;
}

void set_key(Value& v, const std::string& key, std::string_view word) {
    const auto at = std::find(v.keys.begin(), v.keys.end(), key);
    if (at != v.keys.end() && key != kAny) {
        v.items[static_cast<std::size_t>(at - v.keys.begin())] = std::string(word);
        return;
    }
    v.keys.push_back(key);
    v.items.emplace_back(word);
}

// Element `index` of a dense value set to `word`; false past the numbers kept.
bool set_index(Value& v, std::size_t index, std::string_view word) {
    if (index >= kIndexes && index >= v.items.size()) return false;
    if (v.items.size() <= index) v.items.resize(index + 1, kUnset);
    v.items[index] = std::string(word);
    return true;
}

}  // namespace

std::string Values::key_of(std::string_view name, std::string_view subscript) const {
    if (keyed(name)) {
        std::string buffer;
        const auto unquoted = scan::unquote(subscript, buffer);
        return unquoted.runtime ? kAny : std::string(unquoted.value);
    }
    // Arithmetic: a plain number is that element; anything else only running tells.
    const auto s = trimmed(subscript);
    return plain_number(s) ? std::string(s) : kAny;
}

bool Values::list_items(std::string_view list, std::vector<std::string_view>& out) {
    for (std::uint32_t i = scan::skip_blank_lines(list, 0); i < list.size(); i = scan::skip_blank_lines(list, i)) {
        const auto end = std::max(scan::word_end(list, i), i + 1);
        const auto item = list.substr(i, end - i);
        // Anything but words (a redirection's bytes, parentheses outside quotes and
        // substitutions) is not read; a substitution is a word whose fields only running tells.
        for (std::uint32_t k = 0; k < item.size(); k = past_part(item, k)) {
            if (std::string_view(";&|<>()").find(item[k]) != std::string_view::npos) return false;
        }
        out.emplace_back(item);
        i = end;
    }
    return true;
}

void Values::assign_array(std::string_view name, std::string_view list) {
    auto& e = entry(name);
    auto& items = items_;
    items.clear();
    if (list.size() > kLongest || !list_items(list, items)) return drop(e);
    const bool keyed = this->keyed(name);
    Value v{{}, true};
    std::size_t next = 0;  // the number of the next plain item
    std::size_t scattered = SIZE_MAX;  // the number of the first word split into fields
    std::optional<std::string> key;  // an associative list's key waiting for its word
    bool pairs = false;
    for (const auto& item : items) {
        std::string_view subscript, word;
        if (item.front() == '[') {
            if (!element_item(item, subscript, word)) return drop(e);
            const auto k = key_of(name, subscript);
            if (keyed) {
                set_key(v, k, word);
                continue;
            }
            if (k != kAny && number(k) >= scattered) {
                // Past a word split into fields, the number may be any element's: the word is one
                // more of those from there on, and may come first.
                v.items.emplace_back(word);
                add(e, Value{{std::string(word), kAny}, true});
                next = v.items.size();
                continue;
            }
            if (k == kAny || !set_index(v, number(k), word)) return drop(e);
            next = number(k) + 1;
            continue;
        }
        if (!keyed) {
            // Plain words go on from the last number (past the numbers kept only where they leave none out).
            const auto word = field_word(item);
            if (is_fields(word)) {
                ++fields_;
                scattered = std::min(scattered, next);
            }
            if (next == v.items.size()) {
                v.items.push_back(word);
            } else if (!set_index(v, next, word)) {
                return drop(e);
            }
            ++next;
            continue;
        }
        // An associative list of plain words: keys and words in turn.
        pairs = true;
        if (!key) {
            std::string buffer;
            const auto unquoted = scan::unquote(item, buffer);
            key = unquoted.runtime ? kAny : std::string(unquoted.value);
        } else {
            set_key(v, *key, item);
            key.reset();
        }
    }
    if (key) set_key(v, *key, "");
    // Words and keys in turn only where the name is associative when the list is given: a
    // declaration that runs later (in a function) leaves them an indexed array's words.
    if (keyed && pairs) add(e, Value{{items.begin(), items.end()}, true});
    add(e, std::move(v));
}

void Values::edit(std::string_view name, Edit change) {
    auto& e = entry(name);
    if (e.edits.empty()) ++edited_;
    e.edits.push_back(std::move(change));
    ++e.version;
    ++generation_;
}

void Values::append_array(std::string_view name, std::string_view list) {
    auto& items = items_;
    items.clear();
    if (list.size() > kLongest || !list_items(list, items)) return drop(name);
    const bool keyed = this->keyed(name);
    Edit appended{true, {}, {}};
    // Past an element written by number the words go on from its number; past one whose number
    // only running tells, anywhere.
    std::optional<std::string> key;
    std::optional<std::string> next;
    for (const auto& item : items) {
        std::string_view subscript, word;
        if (item.front() == '[') {
            if (!element_item(item, subscript, word)) return drop(name);
            const auto k = key_of(name, subscript);
            edit(name, Edit{false, k, {std::string(word)}});
            next = keyed || k == kAny ? kAny : std::to_string(number(k) + 1);
            continue;
        }
        if (keyed) {
            // (Or, as the words an indexed array is given, appended.)
            appended.items.emplace_back(item);
            if (!key) {
                std::string buffer;
                const auto unquoted = scan::unquote(item, buffer);
                key = unquoted.runtime ? kAny : std::string(unquoted.value);
            } else {
                edit(name, Edit{false, *key, {std::string(item)}});
                key.reset();
            }
            continue;
        }
        // A word split into fields leaves the numbers of the words after it to running.
        auto kept = field_word(item);
        const bool fields = is_fields(kept);
        fields_ += fields ? 1 : 0;
        if (!next) {
            appended.items.push_back(std::move(kept));
            continue;
        }
        edit(name, Edit{false, *next, {std::move(kept)}});
        if (*next != kAny) next = fields ? kAny : std::to_string(number(*next) + 1);
    }
    if (key) edit(name, Edit{false, *key, {std::string()}});
    if (!appended.items.empty()) edit(name, std::move(appended));
}

void Values::assign_element(std::string_view name, std::string_view subscript, std::string_view word) {
    if (word.size() > kLongest) return drop(name);
    edit(name, Edit{false, key_of(name, subscript), {std::string(word)}});
}

void Values::append_element(std::string_view name, std::string_view subscript, std::string_view word) {
    if (word.size() > kLongest) return drop(name);
    edit(name, Edit{false, key_of(name, subscript), {std::string(word)}, true});
}

void Values::given(std::string_view name, const Entry& e, std::vector<Value>& out) {
    out = e.values;
    if (!any_reference()) return;
    auto& d = *declared_;
    // A reference's own assignments ("R=w", "R=(w …)") give the variable it refers to their
    // values: any variable where its value is no plain name. Which references may refer to which
    // name is listed once for each generation of the values.
    if (d.referred_generation != generation_) {
        d.referred_generation = generation_;
        d.referred.clear();
        d.untold.clear();
        for (const auto& ref : d.references) {
            const auto found = names_.find(ref);
            if (found == names_.end()) continue;
            for (const auto& v : found->second.values) {
                if (v.array || is_any(v)) continue;
                const std::string_view word = v.items.front();
                std::size_t k = 0;
                while (k < word.size() && scan::is_name_char(static_cast<unsigned char>(word[k]), k == 0)) ++k;
                if (k > 0 && (k == word.size() || word[k] == '[')) {
                    auto& list = d.referred[std::string(word.substr(0, k))];
                    if (std::find(list.begin(), list.end(), ref) == list.end()) list.push_back(ref);
                } else if (std::find(d.untold.begin(), d.untold.end(), ref) == d.untold.end()) {
                    d.untold.push_back(ref);
                }
            }
        }
    }
    const auto give = [&](const std::string& ref) {
        if (ref == name) return;
        const auto& from = names_.find(ref)->second;
        for (const auto& v : from.values) {
            // (A reference given its own name would refer to itself, which bash refuses.)
            if (!v.array && v.items.front() == name && reference(name)) continue;
            if (std::find_if(out.begin(), out.end(), [&](const Value& o) {
                    return o.array == v.array && o.items == v.items && o.keys == v.keys;
                }) == out.end()) {
                out.push_back(v);
            }
        }
        if (!from.edits.empty() || from.appended || out.size() > kValues) out.assign(1, Value{{kAny}, false});
    };
    if (const auto found = d.referred.find(std::string(name)); found != d.referred.end()) {
        for (const auto& ref : found->second) give(ref);
    }
    for (const auto& ref : d.untold) give(ref);
}

const std::vector<Values::Edit>& Values::changes(const Entry& e, std::vector<Edit>& buffer) {
    if (e.edits.empty() || e.appends.empty()) return e.edits;
    buffer = e.edits;
    for (const auto& word : e.appends) buffer.push_back(Edit{false, "0", {word}, true});
    return buffer;
}

void Values::combine(std::string_view name, Entry& e) {
    const bool keyed = this->keyed(name);
    if (e.built == e.version && e.built_generation == (any_reference() ? generation_ : 0)) return;
    e.built = e.version;
    e.built_generation = any_reference() ? generation_ : 0;
    std::vector<Value> wholes;
    given(name, e, wholes);
    std::vector<Edit> buffer;
    const auto& edits = changes(e, buffer);
    auto s = wholes;
    // Each change applies to each value, or to none given before it: once each, in the line's order.
    const auto apply = [&](const Edit& change, const Value& v) -> std::optional<Value> {
        if (is_any(v)) return v;
        // Words split into fields leave the numbers after them to running: only appending is exact.
        if (fields_ > 0 && !change.append && std::any_of(v.items.begin(), v.items.end(), is_fields)) return std::nullopt;
        Value out = v;
        out.array = true;
        if (keyed && out.keys.size() != out.items.size()) {
            out.keys.clear();
            for (std::size_t k = 0; k < out.items.size(); ++k) out.keys.push_back(std::to_string(k));
        }
        // The element's word as it was, and the word appended to it.
        const auto word = [&](const std::string* was) {
            if (!change.concat || !was || *was == kUnset) return change.items.front();
            return *was + change.items.front();
        };
        if (keyed || !out.keys.empty()) {
            if (change.append || change.key == kAny) return std::nullopt;
            const auto at = std::find(out.keys.begin(), out.keys.end(), change.key);
            set_key(out, change.key,
                    word(at == out.keys.end() ? nullptr : &out.items[static_cast<std::size_t>(at - out.keys.begin())]));
        } else if (change.concat && change.key != kAny) {
            const auto index = number(change.key);
            if (!set_index(out, index, word(index < out.items.size() ? &out.items[index] : nullptr))) return std::nullopt;
        } else if (change.append) {
            out.items.insert(out.items.end(), change.items.begin(), change.items.end());
        } else if (change.key == kAny || !set_index(out, number(change.key), change.items.front())) {
            return std::nullopt;
        }
        if (bytes(out) > kLongest) return std::nullopt;
        return out;
    };
    bool loose = false;
    // None given before the changes.
    if (!e.edits.empty() && std::none_of(s.begin(), s.end(), [](const Value& v) { return v.array && v.items.empty(); })) {
        s.push_back(Value{{}, true});
    }
    for (const auto& change : edits) {
        const auto n = s.size();
        for (std::size_t k = 0; k < n && !loose; ++k) {
            auto changed = apply(change, s[k]);
            if (!changed) {
                loose = true;
            } else if (std::find_if(s.begin(), s.end(), [&](const Value& o) {
                           return o.array == changed->array && o.items == changed->items && o.keys == changed->keys;
                       }) == s.end()) {
                s.push_back(std::move(*changed));
            }
        }
        if (loose || s.size() > kValues) {
            loose = true;
            break;
        }
    }
    e.combined.clear();
    e.keys.clear();
    const auto push = [](std::vector<Value>& to, Value v) {
        if (std::find_if(to.begin(), to.end(), [&](const Value& o) {
                return o.array == v.array && o.items == v.items;
            }) == to.end()) {
            to.push_back(std::move(v));
        }
    };
    if (loose) {
        // Past what is told exactly: each word the array may begin with, followed by any words.
        std::vector<std::string> firsts;
        const auto first = [&](const std::string& word) {
            if (word != kUnset && std::find(firsts.begin(), firsts.end(), word) == firsts.end()) firsts.push_back(word);
        };
        for (const auto& v : wholes) {
            if (is_any(v)) {
                e.combined.assign(1, v);
                e.keys.assign(1, v);
                return;
            }
            if (!v.keys.empty()) {
                for (const auto& item : v.items) first(item);
            } else {
                const auto at = std::find_if(v.items.begin(), v.items.end(), [](const std::string& i) { return i != kUnset; });
                if (at != v.items.end()) first(*at);
            }
        }
        for (const auto& change : edits) {
            if (change.append) {
                first(change.items.front());
            } else if (!change.concat) {
                for (const auto& item : change.items) first(item);
            }
        }
        // A word appended to an element follows each word that may come first, or none.
        for (const auto& change : edits) {
            if (!change.concat) continue;
            const auto held = firsts.size();
            for (std::size_t k = 0; k < held && firsts.size() <= kValues; ++k) {
                if (is_fields(firsts[k])) {
                    first(kAny);
                } else if (firsts[k] != kAny) {
                    first(firsts[k] + change.items.front());
                }
            }
            first(change.items.front());
        }
        if (firsts.size() > kValues) firsts.assign(1, kAny);
        for (const auto& word : firsts) push(e.combined, Value{{word, kAny}, true});
        push(e.combined, Value{{}, true});
        e.keys.assign(1, Value{{kAny}, false});
        return;
    }
    for (const auto& v : s) {
        if (is_any(v) || v.keys.empty()) {
            push(e.combined, v);
            if (is_any(v)) {
                push(e.keys, v);
                continue;
            }
            Value numbers{{}, true};
            if (v.array) {
                for (std::size_t k = 0; k < v.items.size(); ++k) {
                    if (v.items[k] != kUnset) numbers.items.push_back(std::to_string(k));
                }
            } else {
                numbers.items.emplace_back("0");
            }
            push(e.keys, std::move(numbers));
            continue;
        }
        // An associative array's elements come in an order only running tells: each may come first.
        if (v.items.size() < 2) {
            push(e.combined, Value{v.items, true});
            Value keys{{}, true};
            for (const auto& key : v.keys) keys.items.push_back(key_word(key));
            push(e.keys, std::move(keys));
            continue;
        }
        for (std::size_t k = 0; k < v.items.size(); ++k) {
            push(e.combined, Value{{v.items[k], kAny}, true});
            push(e.keys, Value{{key_word(v.keys[k]), kAny}, true});
        }
    }
    if (e.combined.size() > kValues) e.combined.assign(1, Value{{kAny}, false});
    if (e.keys.size() > kValues) e.keys.assign(1, Value{{kAny}, false});
}

const std::vector<Value>* Values::of(std::string_view name) {
    const auto found = names_.find(std::string(name));
    const bool plain = !any_reference() && !keyed(name);
    if (found == names_.end()) {
        if (plain) return nullptr;
        // A reference's assignments may give it values.
        auto& e = entry(name);
        combine(name, e);
        return e.combined.empty() ? nullptr : &e.combined;
    }
    auto& e = found->second;
    if (plain && e.edits.empty()) return e.values.empty() ? nullptr : &e.values;
    combine(name, e);
    return e.combined.empty() ? nullptr : &e.combined;
}

const std::vector<Value>* Values::keys_of(std::string_view name) {
    if (!of(name)) return nullptr;
    auto& e = entry(name);
    combine(name, e);
    return e.keys.empty() ? nullptr : &e.keys;
}

bool Values::element_of(std::string_view name, std::string_view subscript, std::vector<Value>& out) {
    out.clear();
    if (!of(name)) return false;
    auto& e = entry(name);
    std::vector<Value> wholes;
    given(name, e, wholes);
    std::vector<Edit> buffer;
    const auto& edits = changes(e, buffer);
    const auto key = key_of(name, subscript);
    const bool keyed = this->keyed(name);
    // A negative number counts from the end of an indexed array.
    const auto s = trimmed(subscript);
    const bool from_end = !keyed && s.size() > 1 && s.front() == '-' && plain_number(s.substr(1));
    std::vector<std::string> words;
    const auto word = [&](const std::string& w) {
        if (std::find(words.begin(), words.end(), w) == words.end()) words.push_back(w);
    };
    for (const auto& v : wholes) {
        if (is_any(v)) {
            word(kAny);
            continue;
        }
        if (!v.array) {
            word(key == "0" || (key == kAny && !from_end) || (from_end && s == "-1") ? v.items.front() : kUnset);
            if (key == kAny && !from_end) word(kUnset);
            continue;
        }
        if (!v.keys.empty()) {
            bool found = false;
            for (std::size_t k = 0; k < v.items.size(); ++k) {
                if (key == kAny || v.keys[k] == kAny || v.keys[k] == key) word(v.items[k]);
                found |= key != kAny && v.keys[k] == key;
            }
            if (!found) word(kUnset);
            continue;
        }
        // Past a word split into fields, the numbers of the words only running tells: the
        // element may be any of them from there on.
        const auto scattered = fields_ == 0 ? v.items.end() : std::find_if(v.items.begin(), v.items.end(), is_fields);
        if (scattered != v.items.end() &&
            (from_end || key == kAny || !plain_number(key) || number(key) >= static_cast<std::size_t>(scattered - v.items.begin()))) {
            for (auto at = from_end ? v.items.begin() : scattered; at != v.items.end(); ++at) word(*at);
            word(kUnset);
            continue;
        }
        if (from_end) {
            std::vector<const std::string*> set;
            for (const auto& item : v.items) {
                if (item != kUnset) set.push_back(&item);
            }
            const auto back = number(s.substr(1));
            word(back <= set.size() ? *set[set.size() - back] : kUnset);
            continue;
        }
        // (A key an indexed array reads as arithmetic: any element.)
        if (key == kAny || !plain_number(key)) {
            for (const auto& item : v.items) word(item);
            word(kUnset);
            continue;
        }
        const auto index = number(key);
        word(index < v.items.size() ? v.items[index] : kUnset);
    }
    for (const auto& change : edits) {
        if (!change.concat && (change.append || key == kAny || from_end || change.key == kAny || change.key == key)) {
            for (const auto& item : change.items) word(item);
        }
    }
    if (!e.edits.empty()) word(kUnset);
    // A word appended to the element follows each word it may hold (once each, in the line's order).
    for (const auto& change : edits) {
        if (!change.concat || !(key == kAny || from_end || change.key == kAny || change.key == key)) continue;
        const auto held = words.size();
        for (std::size_t k = 0; k < held && words.size() <= kValues; ++k) {
            if (words[k] == kAny) continue;
            // (What a field ends in only running tells.)
            if (is_fields(words[k])) {
                word(kAny);
                continue;
            }
            word(words[k] == kUnset ? change.items.front() : words[k] + change.items.front());
        }
    }
    if (words.size() > kValues) words.assign(1, kAny);
    for (auto& w : words) out.push_back(Value{{std::move(w)}, false});
    return true;
}

}  // namespace zanthagent::cmdparsers::sh::expand
