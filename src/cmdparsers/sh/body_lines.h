// Where the bodies of here-documents end: the first line after the operator's line that is the
// document's word. The lines of the text are listed by what they hold once, when the first body
// is looked for, so that each later search is a lookup: bodies nested in each other's
// substitutions (each ending further on than the one inside it) are found in time linear in the
// text, however deep they go.
#pragma once

#include <algorithm>
#include <cstdint>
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
        if (!built_) build();
        const auto& lines = tabs ? untabbed_ : plain_;
        const auto found = lines.find(word);
        if (found == lines.end()) return limit;
        const auto& starts = found->second;
        const auto next = std::lower_bound(starts.begin(), starts.end(), first_end + 1);
        return next == starts.end() || *next >= limit ? limit : *next;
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
            begin = end + 1;
        }
    }

    std::string_view text_;
    bool built_ = false;
    std::unordered_map<std::string_view, std::vector<std::uint32_t>> plain_;
    std::unordered_map<std::string_view, std::vector<std::uint32_t>> untabbed_;
};

}  // namespace zanthagent::cmdparsers::sh::forms
