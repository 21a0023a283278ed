// The words a program's word makes with the values the line gives the variables it refers to.
#include <algorithm>
#include <optional>

#include "cmdparsers/sh/program_word.h"
#include "cmdparsers/sh/scanner.h"
#include "cmdparsers/sh/value_reader.h"
#include "cmdparsers/sh/values.h"
#include "cmdparsers/sh/variables.h"

namespace zanthagent::cmdparsers::sh::expand {

using scan::is_name_char;

bool refers_to_values(std::string_view word, Variables& variables) {
    for (auto at = word.find('$'); at != std::string_view::npos; at = word.find('$', at + 1)) {
        auto i = at + 1;
        if (i < word.size() && word[i] == '{') ++i;
        if (i < word.size() && word[i] == '!') ++i;
        if (i >= word.size()) break;
        const auto c = static_cast<unsigned char>(word[i]);
        if (c == '@' || c == '*' || (c >= '0' && c <= '9')) {
            if (c == '0' || variables.positional_values() || variables.values_of("0")) return true;
            continue;
        }
        auto j = i;
        while (j < word.size() && is_name_char(static_cast<unsigned char>(word[j]), j == i)) ++j;
        if (j > i && (variables.values_of(word.substr(i, j - i)) || Variables::shell_value(word.substr(i, j - i)))) {
            return true;
        }
    }
    return false;
}

namespace {

// The readings of one word, after brace expansion; `use`: where the word as written lies.
// `argument`: a call's word (see argument_readings).
bool word_readings(std::string_view word, Variables& variables, bool positional_set,
                   std::vector<std::vector<std::string>>& out, const char* use, bool argument) {
    out.clear();
    if (word.find('$') == std::string_view::npos) return false;
    auto& budget = variables.value_budget();
    ValueReader reader(variables, positional_set, budget, use);
    std::vector<std::string> ifs;
    reader.ifs_values(ifs);
    bool read = true;
    bool referred = false;
    // One pass for each value IFS may have; none known: it may be any.
    for (std::size_t k = 0; read && k < std::max<std::size_t>(1, ifs.size()); ++k) {
        reader.use_ifs(ifs.empty() ? std::nullopt : std::optional<std::string>(ifs[k]));
        read = reader.word_readings(word, out, argument);
        referred |= reader.referred();
    }
    if (read && (referred || argument)) return true;
    out.clear();
    // The line's work is spent: a word that refers to values may be any name.
    if (budget == 0 && (argument || refers_to_values(word, variables))) {
        out.push_back({argument ? kAny : "'*'"});
        return true;
    }
    return false;
}

bool readings_of(std::string_view word, Variables& variables, bool positional_set,
                 std::vector<std::vector<std::string>>& out, bool argument) {
    out.clear();
    if (word.find('$') == std::string_view::npos) return false;
    // Brace expansion comes first ("{rm,x}$U" is "rm$U" and "x$U"): each word it makes is read on
    // its own, and the readings of the whole are their combinations.
    std::vector<std::string> braced;
    if (word.find('{') == std::string_view::npos || !brace_words(word, 4 * word.size() + 64, braced) ||
        braced.size() < 2) {
        return word_readings(word, variables, positional_set, out, word.data(), argument);
    }
    out.assign(1, {});
    std::vector<std::vector<std::string>> readings;
    for (const auto& w : braced) {
        if (!word_readings(w, variables, positional_set, readings, word.data(), argument)) {
            if (w.find('$') != std::string::npos) return false;
            readings.assign(1, {w});
        }
        if (out.size() * readings.size() > kReadings) {
            out.clear();
            return word_readings(word, variables, positional_set, out, word.data(), argument);
        }
        std::vector<std::vector<std::string>> combined;
        for (const auto& left : out) {
            for (const auto& right : readings) {
                auto both = left;
                both.insert(both.end(), right.begin(), right.end());
                if (std::find(combined.begin(), combined.end(), both) == combined.end()) combined.push_back(std::move(both));
            }
        }
        out = std::move(combined);
    }
    return true;
}

}  // namespace

bool value_texts(std::string_view word, Variables& variables, bool positional_set, std::vector<std::string>& out) {
    out.clear();
    ValueReader reader(variables, positional_set, variables.value_budget(), nullptr);
    return reader.value_texts(word, 0, out);
}

bool value_readings(std::string_view word, Variables& variables, bool positional_set,
                    std::vector<std::vector<std::string>>& out) {
    return readings_of(word, variables, positional_set, out, false);
}

bool argument_readings(std::string_view word, Variables& variables, bool positional_set,
                       std::vector<std::vector<std::string>>& out) {
    return readings_of(word, variables, positional_set, out, true);
}


}  // namespace zanthagent::cmdparsers::sh::expand
