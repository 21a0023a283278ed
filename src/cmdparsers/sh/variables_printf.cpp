// The values "printf -v NAME" gives where its words tell them plainly.
#include "cmdparsers/sh/variables.h"

#include <algorithm>
#include <string>

#include "cmdparsers/sh/scanner.h"
#include "cmdparsers/sh/value_text.h"

namespace zanthagent::cmdparsers::sh::expand {

using scan::is_name_char;

// "printf -v NAME", its two words written so that quote removal alone tells them: the name it
// assigns (after its words are expanded: what they run sees it as it was), any where an expansion
// may spell it. False where the words say nothing so plainly.
void Variables::printf_subshell_value(std::string_view text, std::uint32_t pos, std::uint64_t& budget) {
    const Word option = next_word(text, pos, budget);
    if (option.kind != Word::kWord) return;
    mean(text, option, meaning_);
    if (meaning_.expansion || meaning_.cut || !meaning_.literal.starts_with("-v")) return;
    std::string name = meaning_.literal.substr(2);
    auto end = option.end;
    if (name.empty()) {
        const Word word = next_word(text, option.end, budget);
        if (word.kind != Word::kWord) return;
        mean(text, word, meaning_);
        if (meaning_.expansion || meaning_.cut) return;
        name = meaning_.literal;
        end = word.end;
    }
    if (name.empty() || !std::all_of(name.begin(), name.end(), [&](char c) {
            return is_name_char(static_cast<unsigned char>(c), &c == name.data());
        })) {
        return;
    }
    printf_value(text, std::move(name), end, budget);
}

bool Variables::printf_name(std::string_view text, std::uint32_t pos, std::uint64_t& budget, const Range& range) {
    const Word option = next_word(text, pos, budget);
    if (option.kind != Word::kWord) return false;
    mean(text, option, meaning_);
    auto& m = meaning_;
    if (m.literal.size() > 2 && m.literal.starts_with("-v") && (!m.expansion || m.head > 2)) {
        // The name glued to the option.
        m.literal.erase(0, 2);
        m.head = m.expansion ? m.head - 2 : m.literal.size();
        assigned_by_word(true, &range);
        if (!meaning_.expansion && !meaning_.cut) printf_value(text, meaning_.literal, option.end, budget);
        return true;
    }
    if (m.expansion || m.literal != "-v") return false;
    const Word name = next_word(text, option.end, budget);
    if (name.kind != Word::kWord) return false;
    mean(text, name, meaning_);
    assigned_by_word(true, &range);
    if (!meaning_.expansion && !meaning_.cut) printf_value(text, meaning_.literal, name.end, budget);
    return true;
}

// The value "printf -v NAME FORMAT ARGUMENTS" gives where its words tell it plainly: a format whose
// only conversions are "%s", one for each argument or, past the last, printing nothing, and that
// holds no escape, with the arguments in their places (kept as written, for the value's reading to
// expand).
void Variables::printf_value(std::string_view text, std::string name, std::uint32_t pos, std::uint64_t& budget) {
    const Word format = next_word(text, pos, budget);
    if (format.kind != Word::kWord) return;
    mean(text, format, meaning_);
    if (meaning_.expansion || meaning_.cut || meaning_.literal.find('\\') != std::string::npos) return;
    const std::string pattern = meaning_.literal;
    std::string value;
    const auto literal = [&](std::string_view part) {
        if (!part.empty()) value += single_quoted(part);
    };
    Word at = format;
    std::size_t from = 0;
    bool ended = false;  // the arguments ran out: the conversions left print nothing
    for (auto percent = pattern.find('%'); percent != std::string::npos; percent = pattern.find('%', from)) {
        if (pattern.compare(percent, 2, "%s") != 0) return;
        literal(std::string_view(pattern).substr(from, percent - from));
        from = percent + 2;
        if (ended) continue;
        at = next_word(text, at.end, budget);
        if (at.kind == Word::kEnd) {
            ended = true;
            continue;
        }
        if (at.kind != Word::kWord) return;
        value.append(text.substr(at.begin, at.end - at.begin));
    }
    literal(std::string_view(pattern).substr(from));
    // More arguments repeat the format.
    if (!ended && next_word(text, at.end, budget).kind == Word::kWord) return;
    values_.assign(name, value);
}

}  // namespace zanthagent::cmdparsers::sh::expand
