/*
 * Scans a shell word once, left to right, tracking whether it is inside double quotes, and stops
 * at the first thing that may yield other than one field. Quoted expansions that stay one field
 * are jumped over whole, so quotes nested in them don't flip that state.
 */
#include "cmdparsers/sh/field_words.h"

#include <algorithm>
#include <cstdint>

#include "cmdparsers/sh/scanner.h"

namespace zanthagent::cmdparsers::sh::expand {
namespace {

// Whether the expansion at `i` of double-quoted text makes a field of each element: "$@",
// "${@…}", "${NAME[@]…}", "${!NAME[@]}".
bool quoted_list(std::string_view w, std::uint32_t i) {
    if (i + 1 >= w.size()) return false;
    if (w[i + 1] == '@') return true;
    if (w[i + 1] != '{') return false;
    // In "${!A[@]}" at 0, k goes from 2 past '!' to 3, past the name to 4, where "[@]" matches;
    // "${A[*]}" and "${#A[@]}" fail and stay one field.
    auto k = i + 2;
    if (k < w.size() && w[k] == '!') ++k;
    if (k < w.size() && w[k] == '@') return true;
    while (k < w.size() && scan::is_name_char(static_cast<unsigned char>(w[k]), false)) ++k;
    return w.substr(k, 3) == "[@]";
}

}  // namespace

bool splits_into_fields(std::string_view w) {
    const auto n = static_cast<std::uint32_t>(w.size());
    bool in_double = false;
    for (std::uint32_t i = 0; i < n;) {
        const char c = w[i];
        if (c == '\\') {
            // Skips the escaped byte in either state; a trailing backslash takes i past n, which
            // ends the loop.
            i += 2;
            continue;
        }
        if (in_double) {
            if (c == '"') {
                in_double = false;
                ++i;
            } else if (c == '$' && quoted_list(w, i)) {
                return true;
            } else if (c == '$' || c == '`') {
                // The max forces progress even if part_end returns i.
                i = std::max(scan::part_end(w, i), i + 1);
            } else {
                ++i;
            }
            continue;
        }
        switch (c) {
        case '"':
            in_double = true;
            ++i;
            break;
        case '\'':
            i = std::max(scan::part_end(w, i), i + 1);
            break;
        case '$':
            if (i + 1 < n && w[i + 1] == '"') {
                in_double = true;
                i += 2;
            } else if (i + 1 < n && w[i + 1] == '\'') {
                i = std::max(scan::part_end(w, i), i + 1);
            } else if (scan::expands(w, i)) {
                return true;
            } else {
                ++i;
            }
            break;
        case '`':
        // Counts even when unclosed, as in "a{b": true means may split.
        case '*':
        case '?':
        case '[':
        case '{':
            return true;
        default:
            ++i;
        }
    }
    return false;
}

}  // namespace zanthagent::cmdparsers::sh::expand
