#include "cmdparsers/sh/double_parentheses.h"

#include <algorithm>

namespace zanthagent::cmdparsers::sh::forms {

bool DoubleParentheses::arithmetic(std::uint32_t at) {
    if (at >= read_to_) read(at);
    while (next_ < told_.size() && told_[next_].at < at) ++next_;
    return next_ < told_.size() && told_[next_].at == at && told_[next_].arithmetic;
}

void DoubleParentheses::read(std::uint32_t at) {
    const auto n = static_cast<std::uint32_t>(text_.size());
    const auto first_new = told_.size();
    // A "((" whose second "(" is at `second` opens arithmetic when a ")" follows the one at `close`
    // that pairs with it.
    const auto tell = [&](std::uint32_t second, std::uint32_t close) {
        if (second == 0 || text_[second - 1] != '(') return;
        told_.push_back({second - 1, close + 1 < n && text_[close + 1] == ')', close});
    };
    open_.assign(1, at + 1);
    std::uint32_t i = at + 2;
    std::uint32_t dollar = UINT32_MAX;  // the last "$" that is no escaped one
    while (i < n && !open_.empty()) {
        const char c = text_[i];
        if (c == '\\') {
            i += 2;
            continue;
        }
        if (c == '\'' || c == '`' || c == '"') {
            // To the quote that closes it; in double quotes, backquotes and "$'...'" a backslash
            // escapes.
            const bool escapes = c != '\'' || dollar + 1 == i;
            ++i;
            while (i < n && text_[i] != c) i += escapes && text_[i] == '\\' ? 2 : 1;
            ++i;
            continue;
        }
        if (c == '$') dollar = i;
        if (c == '(') {
            open_.push_back(i);
        } else if (c == ')') {
            tell(open_.back(), i);
            open_.pop_back();
        }
        ++i;
    }
    // Pairs left open close nowhere: none of them opens arithmetic.
    for (const auto second : open_) tell(second, n);
    read_to_ = std::max(std::min(i, n), at + 1);
    read_bytes_ += read_to_ - at;
    std::sort(told_.begin() + static_cast<std::ptrdiff_t>(first_new), told_.end());
}

}  // namespace zanthagent::cmdparsers::sh::forms
