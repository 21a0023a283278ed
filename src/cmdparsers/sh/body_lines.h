// Where the bodies of here-documents end: the first line after the operator's line that is the
// document's word. The lines of the text are listed by what they hold once, when the first body
// is looked for, so that each later search is a lookup: bodies nested in each other's
// substitutions (each ending further on than the one inside it) are found in time linear in the
// text, however deep they go.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zanthagent::cmdparsers::sh::forms {

class BodyLines {
public:
    explicit BodyLines(std::string_view text) : text_(text) {}

    // The line that ends a body which begins at `from`, before `limit` (a line's start or the
    // text's end): the first line from there whose text (without a "\r" before its "\n", and
    // without leading tabs when `tabs`) is `word`. Its start, or `limit` when there is none.
    std::uint32_t end_of_body(std::string_view word, bool tabs, std::uint32_t from, std::uint32_t limit) {
        if (from >= limit) return limit;
        // The body may begin after a lone "\r", where no line of the list begins: its first line
        // is read as it stands.
        const auto first_end = line_end(from, limit);
        if (content(from, first_end, tabs) == word) return from;
        if (!built_) {
            // Most texts hold a few bodies: each is looked for line by line, until the lines
            // passed over so come to the text's length (bodies nested in each other's
            // substitutions would pass over the same lines again) and the lines are listed.
            const auto size = static_cast<std::uint32_t>(text_.size());
            std::uint32_t begin = first_end + 1;
            for (; begin < limit && scanned_ <= kScanned + text_.size(); begin = line_end(begin, size) + 1) {
                const auto end = line_end(begin, size);
                scanned_ += end - begin + 1;
                if (content(begin, end, tabs) == word) return begin;
            }
            if (begin >= limit) return limit;
            build();
        }
        const auto& lines = tabs ? untabbed_ : plain_;
        const auto found = lines.find(word);
        if (found == lines.end()) return limit;
        const auto& starts = found->second;
        const auto next = std::lower_bound(starts.begin(), starts.end(), first_end + 1);
        return next == starts.end() || *next >= limit ? limit : *next;
    }

    // As end_of_body, for a body whose operator bash reads inside a command or process
    // substitution: there a line that begins with the word and holds a ")" after it ends the
    // body too, and the rest of it, from `rest`, is shell text (where the ")" may close the
    // substitution). `rest` is UINT32_MAX where the body ends at a line of its own. The lines
    // holding a ")" are kept in the order of their text, so that those a word begins are found
    // at once, and listed in order once for each word, up to a bound on the work for the whole
    // text: past it, any such line ends the body, read whole as shell text (more is read as
    // commands, not less).
    std::uint32_t end_in_substitution(std::string_view word, bool tabs, std::uint32_t from, std::uint32_t limit,
                                      std::uint32_t& rest) {
        rest = UINT32_MAX;
        const auto exact = end_of_body(word, tabs, from, limit);
        if (!built_) build();
        const std::vector<std::uint32_t>* lines = &closing_;
        const auto key = std::string(word) + (tabs ? '\t' : ' ');
        if (const auto found = prefixed_.find(key); found != prefixed_.end()) {
            lines = &found->second;
        } else {
            const auto& sorted = tabs ? closing_untabbed_ : closing_plain_;
            const auto first = std::lower_bound(sorted.begin(), sorted.end(), word,
                                                [](const Closing& c, std::string_view w) { return c.text < w; });
            auto last = first;
            while (last != sorted.end() && last->text.starts_with(word) &&
                   closing_work_ <= 4 * text_.size() + 4096) {
                closing_work_ += 1 + word.size();
                ++last;
            }
            if (last == sorted.end() || !last->text.starts_with(word)) {
                auto& list = prefixed_[key];
                for (auto it = first; it != last; ++it) {
                    if (it->last_paren >= word.size()) list.push_back(it->begin);
                }
                std::sort(list.begin(), list.end());
                lines = &list;
            }
        }
        const auto at = std::lower_bound(lines->begin(), lines->end(), from);
        if (at == lines->end() || *at >= exact || *at >= limit) return exact;
        if (lines == &closing_) {
            rest = *at;
        } else {
            const auto line = content(*at, line_end(*at, limit), tabs);
            rest = static_cast<std::uint32_t>(line.data() - text_.data() + word.size());
        }
        return *at;
    }

private:
    std::uint32_t line_end(std::uint32_t from, std::uint32_t limit) const {
        const auto at = text_.substr(0, limit).find('\n', from);
        return at == std::string_view::npos ? limit : static_cast<std::uint32_t>(at);
    }
    std::string_view content(std::uint32_t begin, std::uint32_t end, bool tabs) const {
        auto line = text_.substr(begin, end - begin);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        while (tabs && !line.empty() && line.front() == '\t') line.remove_prefix(1);
        return line;
    }
    void build() {
        built_ = true;
        const auto size = static_cast<std::uint32_t>(text_.size());
        for (std::uint32_t begin = 0; begin < size;) {
            const auto end = line_end(begin, size);
            plain_[content(begin, end, false)].push_back(begin);
            untabbed_[content(begin, end, true)].push_back(begin);
            if (text_.substr(begin, end - begin).find(')') != std::string_view::npos) {
                closing_.push_back(begin);
                for (const bool untab : {false, true}) {
                    const auto line = content(begin, end, untab);
                    const auto paren = line.rfind(')');
                    (untab ? closing_untabbed_ : closing_plain_)
                        .push_back({line, begin, paren == std::string_view::npos ? 0 : static_cast<std::uint32_t>(paren)});
                }
            }
            begin = end + 1;
        }
        const auto by_text = [](const Closing& a, const Closing& b) { return a.text < b.text; };
        std::sort(closing_plain_.begin(), closing_plain_.end(), by_text);
        std::sort(closing_untabbed_.begin(), closing_untabbed_.end(), by_text);
    }

    std::string_view text_;
    bool built_ = false;
    static constexpr std::size_t kScanned = 4096;
    std::size_t scanned_ = 0;  // the bytes of lines passed over before they were listed
    std::unordered_map<std::string_view, std::vector<std::uint32_t>> plain_;
    std::unordered_map<std::string_view, std::vector<std::uint32_t>> untabbed_;
    std::vector<std::uint32_t> closing_;  // the lines that hold a ")", in order
    struct Closing {
        std::string_view text;
        std::uint32_t begin;
        std::uint32_t last_paren;  // where its last ")" is in `text`
    };
    std::vector<Closing> closing_plain_, closing_untabbed_;  // the same, in the order of their text
    std::unordered_map<std::string, std::vector<std::uint32_t>> prefixed_;  // of them, those a word ends
    std::size_t closing_work_ = 0;
};

}  // namespace zanthagent::cmdparsers::sh::forms
