/*
 * Walks a program word's raw text once, left to right, to tell whether the host's environment
 * could decide its final path component. A flag goes up at an expansion that counts and down at a
 * slash the word spells, so "$X/ls" ends false while "/bin/$X" can end true. The values given by
 * shell_value feed that test: when the line's variables are known, a name it answers for does not
 * count.
 */
#include "cmdparsers/sh/host_values.h"

#include <cstdint>

#include "cmdparsers/sh/scanner.h"
#include "cmdparsers/sh/shell_words.h"
#include "cmdparsers/sh/variables.h"
#include "cmdparsers/sh/word_parts.h"

namespace zanthagent::cmdparsers::sh::expand {

std::optional<std::string_view> Variables::shell_value(std::string_view name) {
    if (name == "BASH") return std::string_view("bash");
    if (name == "SHELL") return words::kAnyShell;
    return std::nullopt;
}

bool host_names_program(std::string_view word, Variables* variables) {
    const auto n = static_cast<std::uint32_t>(word.size());
    // Whether a variable that may hold the host's value, or the name of one, stands since the last "/".
    bool host = false;
    const auto counts = [&](std::string_view name) {
        if (!variables) return true;
        // (The shell sets IFS itself as it starts, whatever the host gives it.)
        return !Variables::shell_value(name) && name != "IFS" && !variables->set_before(name, word.data());
    };
    bool in_double = false;
    for (std::uint32_t i = 0; i < n;) {
        const char c = word[i];
        const char next = i + 1 < n ? word[i + 1] : '\0';
        if (c == '/') {
            host = false;
            ++i;
        } else if (c == '\\') {
            // Both bytes are passed over, so an escaped quote or dollar opens nothing, yet an
            // escaped slash still ends a directory.
            if (next == '/') host = false;
            i += 2;
        } else if (c == '"') {
            in_double = !in_double;
            ++i;
        } else if (!in_double && (c == '\'' || (c == '$' && next == '\''))) {
            // Quoted bytes: a "/" among them is one the word spells.
            const auto end = past_quoted(word, i);
            if (word.substr(i, end - i).find('/') != std::string_view::npos) host = false;
            i = end;
        } else if (c == '`' || (c == '$' && next == '(')) {
            // Skipped whole: a slash inside the substitution leaves the flag as it was.
            i = scan::part_end(word, i);
        } else if (c == '$' && next == '{') {
            const auto end = scan::part_end(word, i);
            auto from = i + 2;
            if (from < n && word[from] == '!') ++from;
            auto to = from;
            while (to < end && scan::is_name_char(static_cast<unsigned char>(word[to]), to == from)) ++to;
            // Only the name counts; in "${X:-/bin/ls}" the scan stops at ":" and the default's
            // slashes never lower the flag. Digits cannot start a name, so "${0}" falls to the
            // next branch.
            if (to > from) {
                host |= counts(word.substr(from, to - from));
            } else if (!variables && from < n && word[from] == '0') {
                host = true;
            }
            i = end;
        } else if (c == '$' && scan::is_name_char(static_cast<unsigned char>(next), true)) {
            auto to = i + 1;
            while (to < n && scan::is_name_char(static_cast<unsigned char>(word[to]), false)) ++to;
            host |= counts(word.substr(i + 1, to - i - 1));
            i = to;
        } else {
            host |= c == '$' && next == '0' && !variables;
            ++i;
        }
    }
    return host;
}

}  // namespace zanthagent::cmdparsers::sh::expand
