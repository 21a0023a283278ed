// The assignments that surely run before the words after them: those among the simple commands
// that begin a text, before any command that may not run, may run elsewhere or later, or may take
// a name's value away.
#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>

#include "cmdparsers/sh/scanner.h"
#include "cmdparsers/sh/value_text.h"
#include "cmdparsers/sh/variables.h"

namespace zanthagent::cmdparsers::sh::expand {
namespace {

// The commands that end the run of surely assigning commands: builtins that may unset a name, or
// run a text of their own in this shell (after their own words, expanded before they run), and
// the reserved words that begin what may not run, or may run more than once.
constexpr std::string_view kUnsettling[] = {
    ".",    "alias", "builtin", "command", "enable", "eval", "local", "mapfile",
    "read", "readarray", "source", "trap", "unset", "wait",
};
constexpr std::string_view kOpening[] = {
    "if", "while", "until", "for", "case", "select", "function", "coproc", "time", "then", "do", "in",
};

// Builtins whose words "NAME=value" assign, as an assignment does; with an option they may do
// otherwise ("declare -n" makes a name stand for another).
constexpr std::string_view kDeclaring[] = {"declare", "export", "readonly", "typeset"};

bool is_name(std::string_view word) {
    return !word.empty() && scan::is_name_char(static_cast<unsigned char>(word.front()), true) &&
           std::all_of(word.begin(), word.end(), [](char c) { return scan::is_name_char(static_cast<unsigned char>(c), false); });
}

bool plain_name(std::string_view word) {
    return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
               c == '/' || c == '-';
    });
}

// Whether the word holds what runs elsewhere or opens what this reading does not follow.
bool opens(std::string_view word) {
    if (word == "{" || word == "}" || word == "!") return true;  // a group, a negated pipeline
    const auto n = static_cast<std::uint32_t>(word.size());
    for (std::uint32_t i = 0; i < n;) {
        const char c = word[i];
        if (c == '`' || (c == '$' && i + 1 < n && word[i + 1] == '(')) return true;
        if (std::string_view("()<>|&#").find(c) != std::string_view::npos) return true;
        i = c == '$' || c == '\\' || c == '\'' || c == '"' ? std::max(past_part(word, i), i + 1) : i + 1;
    }
    return false;
}

// The command name a word makes where its references are to the plain values `known` holds
// ("$X", "${X}"); empty where it holds any other expansion or quote.
std::string named(std::string_view word, const std::unordered_map<std::string, std::string>& known) {
    std::string out;
    const auto n = word.size();
    for (std::size_t i = 0; i < n;) {
        if (word[i] != '$') {
            out += word[i++];
            continue;
        }
        const bool braced = i + 1 < n && word[i + 1] == '{';
        auto j = i + (braced ? 2 : 1);
        const auto from = j;
        while (j < n && scan::is_name_char(static_cast<unsigned char>(word[j]), j == from)) ++j;
        if (j == from || (braced && (j >= n || word[j] != '}'))) return {};
        const auto found = known.find(std::string(word.substr(from, j - from)));
        if (found == known.end()) return {};
        out += found->second;
        i = braced ? j + 1 : j;
    }
    return out;
}

}  // namespace

void Variables::opening_assignments(std::string_view text) {
    const auto n = static_cast<std::uint32_t>(text.size());
    const auto blanks = [&](std::uint32_t i) {
        while (i < n && scan::is_blank(static_cast<unsigned char>(text[i]))) ++i;
        return i;
    };
    std::vector<std::pair<std::string_view, std::uint32_t>> assigned;
    std::unordered_map<std::string, std::string> plain;  // names assigned a plain name here, by name
    std::vector<std::uint32_t> words;  // where the words after a command's name begin
    std::vector<Sure*> surely_set;     // the names this text is the first to set surely
    std::uint32_t i = 0;
    std::uint32_t end = 0;  // where the run of commands that surely run in turn ends
    for (;;) {
        while (i < n && (scan::is_blank(static_cast<unsigned char>(text[i])) || text[i] == ';' || text[i] == '\n')) {
            if (text[i] == ';' && i + 1 < n && text[i + 1] == ';') break;
            ++i;
        }
        end = i;
        if (i >= n || std::string_view("()|&`#<>;").find(text[i]) != std::string_view::npos) break;
        // Assignments before the command's name: bare ones (nothing after them) set the name here.
        bool bare = false;
        for (;;) {
            const auto w = std::max(closed_word_end(text, i, scan::word_end(text, i)), i + 1);
            const auto word = text.substr(i, w - i);
            if (opens(word)) break;
            const auto eq = word.find('=');
            if (eq == std::string_view::npos || !is_name(word.substr(0, eq))) break;
            assigned.emplace_back(word.substr(0, eq), i);
            i = blanks(w);
            if (i >= n || text[i] == ';' || text[i] == '\n') {
                bare = true;
                break;
            }
        }
        // The name is set from here on; its value, where it is a plain name, names commands after.
        const auto sure = [&](std::string_view name, std::uint32_t at, std::string_view value) {
            if (const auto [it, added] = sure_.try_emplace(std::string(name), Sure{text.data() + at, text.data(), nullptr});
                added) {
                surely_set.push_back(&it->second);
            }
            if (plain_name(value)) {
                plain[std::string(name)] = std::string(value);
            } else {
                plain.erase(std::string(name));
            }
        };
        const auto value_of = [&](std::string_view name, std::uint32_t at) {
            const auto value_at = at + static_cast<std::uint32_t>(name.size()) + 1;
            return text.substr(value_at, scan::word_end(text, value_at) - value_at);
        };
        if (bare) {
            for (const auto& [name, at] : assigned) sure(name, at, value_of(name, at));
            assigned.clear();
            end = i;
            continue;
        }
        assigned.clear();
        const auto w = std::max(closed_word_end(text, i, scan::word_end(text, i)), i + 1);
        const auto word = text.substr(i, w - i);
        if (opens(word)) break;
        const auto name = plain_name(word) ? std::string(word) : named(word, plain);
        // A name only running tells may be any command: the words after it are read before it
        // runs, the name's own too.
        if (!plain_name(name)) {
            end = w;
            break;
        }
        if (std::find(std::begin(kOpening), std::end(kOpening), name) != std::end(kOpening)) break;
        // Its words, to the command's end.
        const auto command = i;
        words.clear();
        bool opened = false;
        for (i = blanks(w); i < n && text[i] != ';' && text[i] != '\n'; i = blanks(i)) {
            const auto e = std::max(closed_word_end(text, i, scan::word_end(text, i)), i + 1);
            if (opens(text.substr(i, e - i))) {
                opened = true;
                break;
            }
            words.push_back(i);
            i = e;
        }
        if (opened || std::find(std::begin(kUnsettling), std::end(kUnsettling), name) != std::end(kUnsettling)) {
            end = i;
            break;
        }
        const auto word_at = [&](std::size_t k) {
            return text.substr(words[k], scan::word_end(text, words[k]) - words[k]);
        };
        if (std::find(std::begin(kDeclaring), std::end(kDeclaring), name) != std::end(kDeclaring)) {
            bool options = false;
            for (std::size_t k = 0; k < words.size(); ++k) options |= word_at(k).starts_with('-') || word_at(k).starts_with('+');
            if (options) {
                end = command;
                break;
            }
            for (std::size_t k = 0; k < words.size(); ++k) {
                const auto eq = word_at(k).find('=');
                if (eq != std::string_view::npos && is_name(word_at(k).substr(0, eq))) {
                    sure(word_at(k).substr(0, eq), words[k], value_of(word_at(k).substr(0, eq), words[k]));
                }
            }
        } else if (name == "printf" && !words.empty()) {
            // "printf -v NAME", "printf -vNAME": the name is given what it prints.
            const auto first = word_at(0);
            if (first == "-v" && words.size() > 1 && is_name(word_at(1))) {
                sure(word_at(1), words[1], "");
            } else if (first.size() > 2 && first.starts_with("-v") && is_name(first.substr(2))) {
                sure(first.substr(2), words[0] + 2, "");
            }
        }
    }
    for (auto* sure : surely_set) sure->run_end = text.data() + end;
}

bool Variables::set_before(std::string_view name, const char* use) {
    read_pending();
    const auto found = sure_.find(std::string(name));
    if (found == sure_.end() || scope_.data() != found->second.text || !function_.empty() || !scope_texts_.empty()) {
        return false;
    }
    const std::less<const char*> before;
    return before(found->second.at, use) && before(use, found->second.run_end);
}

}  // namespace zanthagent::cmdparsers::sh::expand
