// The texts a shell reads again once the calling shell has put the line's values in the words it
// built them from: a here-string's word and a printer's (read so wherever they hold values), eval's
// words, trap's action, a "-c" text and a here-document's body (read so besides as written, where
// the values make them read otherwise).
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "cmdparsers/sh/scanner.h"
#include "cmdparsers/sh/values.h"
#include "cmdparsers/sh/word_parts.h"

namespace zanthagent::cmdparsers::sh::expand {

namespace {

// Whether an expansion the calling shell makes in `words` lands, once their quotes are removed,
// where the shell that reads the text reads it otherwise: in single quotes inside double quotes,
// in a word of the text after an escaped "$", or right after a backslash the calling shell keeps
// (unless `kept_read`: that is read elsewhere).
bool expands_into_quotes(std::string_view words, bool kept_read) {
    const auto n = words.size();
    bool in_double = false;
    bool single = false;  // inside single quotes within double quotes
    bool dollar = false;  // the word holds an escaped "$"
    std::size_t kept = std::string_view::npos;  // where a kept backslash ends
    for (std::size_t i = 0; i < n; ++i) {
        const char c = words[i];
        const char next = i + 1 < n ? words[i + 1] : '\0';
        if (c == '\\') {
            dollar |= next == '$';
            if (next == '\\') kept = i + 2;
            ++i;
        } else if (c == '"') {
            in_double = !in_double;
            single = false;
        } else if (in_double && c == '\'') {
            single = !single;
        } else if (!in_double && (c == '\'' || (c == '$' && next == '\''))) {
            i = past_quoted(words, static_cast<std::uint32_t>(i)) - 1;
        } else if (c == ' ' || c == '\t' || c == '\n') {
            dollar = false;
        } else if (c == '$' && scan::expands(words, i) && next != '(' &&
                   (single || dollar || (kept == i && !kept_read))) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool texts_with_values(std::string_view words, Variables& variables, bool positional_set, bool kept_read,
                       std::vector<std::string>& out) {
    out.clear();
    if (words.find('$') == std::string_view::npos || !expands_into_quotes(words, kept_read) ||
        !refers_to_values(words, variables)) {
        return false;
    }
    out.emplace_back();
    std::vector<std::vector<std::string>> readings;
    std::string buffer;
    const auto n = static_cast<std::uint32_t>(words.size());
    for (std::uint32_t i = 0; i < n;) {
        if (words[i] == ' ' || words[i] == '\t' || words[i] == '\n') {
            ++i;
            continue;
        }
        const auto end = std::max(scan::word_end(words, i), i + 1);
        const auto word = words.substr(i, end - i);
        i = end;
        // The texts the word makes: each reading's words, joined; the word as written where the
        // line gives it no value. Past the bounds on readings, the text may be any: it is read as
        // a name that matches every program's.
        std::vector<std::string> texts;
        if (argument_readings(word, variables, positional_set, readings)) {
            for (const auto& reading : readings) {
                std::string text;
                for (const auto& field : reading) {
                    if (field == kAny) {
                        out.assign(1, "*");
                        return true;
                    }
                    if (!text.empty()) text += ' ';
                    text += scan::unquote(field, buffer).value;
                }
                texts.push_back(std::move(text));
            }
        } else {
            texts.emplace_back(scan::unquote(word, buffer).value);
        }
        if (out.size() * texts.size() > kReadings) {
            out.assign(1, "*");
            return true;
        }
        std::vector<std::string> made;
        for (const auto& left : out) {
            for (const auto& text : texts) made.push_back(left.empty() ? text : left + ' ' + text);
        }
        out = std::move(made);
    }
    return true;
}

bool body_with_values(std::string_view body, Variables& variables, bool positional_set, std::vector<std::string>& out) {
    out.clear();
    if (body.find('$') == std::string_view::npos) return false;
    // The body as the word of double quotes that means the same: each double quote escaped, and
    // the backslash before one kept.
    std::string word = "\"";
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (c == '\\' && i + 1 < body.size()) {
            word += body[i + 1] == '"' ? "\\\\\\" : "\\";
            word += body[++i];
        } else {
            if (c == '"') word += '\\';
            word += c;
        }
    }
    word += '"';
    return texts_with_values(word, variables, positional_set, false, out);
}

bool words_read_again(std::string_view word, Variables& variables, bool positional_set, std::vector<std::string>& out) {
    out.clear();
    if (word.find('`') != std::string_view::npos || word.find("$(") != std::string_view::npos ||
        !refers_to_values(word, variables)) {
        return false;
    }
    std::vector<std::vector<std::string>> readings;
    std::string buffer;
    if (value_readings(word, variables, positional_set, readings) && readings.size() == 1) {
        for (const auto& field : readings.front()) out.emplace_back(scan::unquote(field, buffer).value);
        return true;
    }
    out.emplace_back(scan::unquote(word, buffer).value);
    return true;
}

}  // namespace zanthagent::cmdparsers::sh::expand
