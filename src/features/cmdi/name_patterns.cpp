/*
 * Tells whether two patterns share at least one matching name, without listing names. Each text is
 * first parsed into elements, where everything but a star becomes a set of bytes, so the quoting
 * and letter-case rules of the two syntaxes are settled before they meet. The two element lists
 * are then walked together, and a set intersection decides whether both sides can take the same
 * next byte. Nothing is kept between calls.
 */
#include "features/cmdi/name_patterns.h"

#include <bitset>
#include <cstring>
#include <vector>

namespace zanthagent::features::cmdi {
namespace {

// One element of a pattern: any run of characters, or one character of a set.
struct Element {
    bool star = false;
    std::bitset<256> set;
};

std::bitset<256> one(unsigned char c) {
    std::bitset<256> out;
    out.set(c);
    return out;
}

std::bitset<256> everything() { return std::bitset<256>().set(); }

// A bracket expression at `p[i]` ('['): its set, and where it ends; none (i) when it is not closed,
// which makes the '[' a literal character.
std::size_t bracket(std::string_view p, std::size_t i, std::bitset<256>& out) {
    std::size_t j = i + 1;
    bool negated = false;
    // Either mark inverts the set, so "[!a]" takes any byte but 'a'.
    if (j < p.size() && (p[j] == '!' || p[j] == '^')) {
        negated = true;
        ++j;
    }
    std::bitset<256> set;
    bool first = true;
    // A ']' in first place is a member, not the end: "[]a]" holds ']' and 'a'.
    while (j < p.size() && (p[j] != ']' || first)) {
        first = false;
        if (p[j] == '[' && j + 1 < p.size() && (p[j + 1] == ':' || p[j + 1] == '=' || p[j + 1] == '.')) {
            // A class ("[:alpha:]"), an equivalence class or a collating symbol: taken as any
            // character, which matches more names, never fewer.
            const char kind = p[j + 1];
            const auto close = p.find(std::string{kind, ']'}, j + 2);
            if (close == std::string_view::npos) return i;
            set.set();
            j = close + 2;
            continue;
        }
        auto low = static_cast<unsigned char>(p[j]);
        // The escaped character is taken here, so the loop condition never sees an escaped ']' and
        // does not end the set there.
        if (low == '\\' && j + 1 < p.size()) low = static_cast<unsigned char>(p[++j]);
        // A '-' right before the closing ']' is an ordinary member: "[a-]" holds 'a' and '-'.
        if (j + 2 < p.size() && p[j + 1] == '-' && p[j + 2] != ']') {
            auto high = static_cast<unsigned char>(p[j + 2]);
            // The counter is wider than a byte because one of type unsigned char would wrap at 255
            // and never end. A reversed range such as "z-a" adds nothing.
            for (unsigned c = low; c <= high; ++c) set.set(c);
            j += 3;
            continue;
        }
        set.set(low);
        ++j;
    }
    if (j >= p.size()) return i;
    out = negated ? ~set : set;
    return j + 1;
}

std::vector<Element> shell_pattern(std::string_view p) {
    std::vector<Element> out;
    for (std::size_t i = 0; i < p.size();) {
        const auto c = static_cast<unsigned char>(p[i]);
        if (c == '*') {
            // A star after a star adds no names, so "a**b" gives three elements, not four.
            if (out.empty() || !out.back().star) out.push_back({true, {}});
            ++i;
        } else if (c == '?') {
            out.push_back({false, everything()});
            ++i;
        } else if (c == '[') {
            Element e;
            const auto end = bracket(p, i, e.set);
            if (end == i) {
                // Only the '[' becomes literal; scanning resumes right after it, so the star in
                // "[*" still counts as one.
                out.push_back({false, one(c)});
                ++i;
            } else {
                out.push_back(std::move(e));
                i = end;
            }
        } else {
            out.push_back({false, one(c)});
            ++i;
        }
    }
    return out;
}

std::vector<Element> rule_command(std::string_view command, bool is_pattern) {
    std::vector<Element> out;
    for (std::size_t i = 0; i < command.size(); ++i) {
        auto c = static_cast<unsigned char>(command[i]);
        if (!is_pattern) {
            out.push_back({false, one(c)});
            continue;
        }
        if (c == '*') {
            if (out.empty() || !out.back().star) out.push_back({true, {}});
            continue;
        }
        // The escape is resolved before the case folding below, so an escaped letter also matches
        // either case. A backslash at the very end stands for itself.
        if (c == '\\' && i + 1 < command.size()) c = static_cast<unsigned char>(command[++i]);
        auto set = one(c);
        if (c >= 'a' && c <= 'z') set.set(c - 'a' + 'A');
        if (c >= 'A' && c <= 'Z') set.set(c - 'A' + 'a');
        out.push_back({false, set});
    }
    return out;
}

}  // namespace

bool may_be_pattern(std::string_view name) { return name.find_first_of("*?[") != std::string_view::npos; }

bool patterns_meet(std::string_view pattern, std::string_view command, bool command_is_pattern) {
    const auto a = shell_pattern(pattern);
    const auto b = rule_command(command, command_is_pattern);
    const std::size_t n = a.size();
    const std::size_t m = b.size();
    // The pairs of places both patterns can be at after the same text, searched from the start.
    std::vector<char> seen((n + 1) * (m + 1), 0);
    std::vector<std::pair<std::size_t, std::size_t>> todo{{0, 0}};
    seen[0] = 1;
    const auto visit = [&](std::size_t i, std::size_t j) {
        auto& s = seen[i * (m + 1) + j];
        if (!s) {
            s = 1;
            todo.emplace_back(i, j);
        }
    };
    while (!todo.empty()) {
        // The pair is copied out, since the pop and later insertions would invalidate a reference
        // into the vector.
        const auto [i, j] = todo.back();
        todo.pop_back();
        if (i == n && j == m) return true;
        // A star can end here without taking a byte, which also lets trailing stars reach the end.
        // For "r*" and "rm" the walk goes (0,0), (1,1), (1,2), (2,2).
        const bool a_star = i < n && a[i].star;
        const bool b_star = j < m && b[j].star;
        if (a_star) visit(i + 1, j);
        if (b_star) visit(i, j + 1);
        // One character both can take.
        if (i < n && j < m && !(a_star && b_star)) {
            const auto& sa = a_star ? everything() : a[i].set;
            const auto& sb = b_star ? everything() : b[j].set;
            // A star keeps its place after taking a byte. With stars on both sides the pair would
            // not change, so that case is left out above.
            if ((sa & sb).any()) visit(a_star ? i : i + 1, b_star ? j : j + 1);
        }
    }
    return false;
}

}  // namespace zanthagent::features::cmdi
