#include "cmdparsers/sh/command_words.h"

#include <algorithm>
#include <span>

#include "cmdparsers/sh/ansi_c_quote.h"
#include "cmdparsers/sh/scanner.h"

namespace zanthagent::cmdparsers::sh::words {
namespace {

using Kind = CommandItem::Kind;

using scan::is_name_char;

// The end of the name that begins at `pos` (`pos` itself when none does).
std::uint32_t name_end(std::string_view text, std::uint32_t pos) {
    std::uint32_t i = pos;
    while (i < text.size() && is_name_char(static_cast<unsigned char>(text[i]), i == pos)) ++i;
    return i;
}

// The end of the expansion at `i` (a "$" or a backquote) when it is one that program_word may read:
// a parameter, "${...}" without quotes or expansions inside, an empty command substitution; kNone
// for any other (a substitution with commands in it is never read through).
std::uint32_t past_expansion(std::string_view text, std::uint32_t i) {
    const auto n = static_cast<std::uint32_t>(text.size());
    const auto past_blanks = [&](std::uint32_t j) {
        while (j < n && (scan::is_blank(static_cast<unsigned char>(text[j])) || text[j] == '\n')) ++j;
        return j;
    };
    if (text[i] == '`') {
        const auto j = past_blanks(i + 1);
        return j < n && text[j] == '`' ? j + 1 : scan::kNone;
    }
    if (i + 1 >= n) return i + 1;
    if (text[i + 1] == '(') {
        if (i + 2 < n && text[i + 2] == '(') return scan::kNone;
        const auto j = past_blanks(i + 2);
        return j < n && text[j] == ')' ? j + 1 : scan::kNone;
    }
    if (text[i + 1] != '{') return i + 1;
    for (std::uint32_t j = i + 2; j < n; ++j) {
        const char c = text[j];
        if (c == '}') return j + 1;
        // An escaped byte is the expansion's own ("${X=\ }"); nothing else that may hold
        // commands, or pair otherwise, is read here.
        if (c == '\\' && j + 1 < n && text[j + 1] != '\n') {
            ++j;
            continue;
        }
        if (c == '$' || c == '`' || c == '{' || c == '\'' || c == '"' || c == '\\' || c == '\n') return scan::kNone;
    }
    return scan::kNone;
}

// The end of the word at `i` as written when what is left to run time in it is no more than
// past_expansion reads, the tokens of `tokens` (when given) or the substitutions read already whose
// spans are `parts` (in order, from parts[next] on), its quotes closed; kNone otherwise. Reading
// stops at the first other substitution with commands in it, so that a word is never read through
// another's commands.
std::uint32_t expandable_word_end(std::string_view text, std::uint32_t i, const SubstitutionTokens* tokens,
                                  std::span<const TextSpan> parts, std::size_t& next, std::uint32_t short_unread,
                                  bool& too_long) {
    const auto n = static_cast<std::uint32_t>(text.size());
    const auto past = [&](std::uint32_t at) {
        if (tokens) {
            if (const auto token = tokens->at(text, at)) return at + token;
        }
        while (next < parts.size() && parts[next].begin < at) ++next;
        if (next < parts.size() && parts[next].begin == at) return parts[next].end;
        const auto expansion = past_expansion(text, at);
        if (expansion == scan::kNone && short_unread > 0 && (text[at] == '`' || (at + 1 < n && text[at + 1] == '('))) {
            // A short substitution not read yet, read through here (no further than its length
            // may be).
            const auto end = scan::part_end(text, at, short_unread);
            if (end != scan::kNone) return end;
            too_long = true;
        }
        return expansion;
    };
    while (i < n) {
        const char c = text[i];
        if (const auto empty = empty_process_substitution(text, i)) {
            i += empty;
            continue;
        }
        if (scan::ends_word(static_cast<unsigned char>(c))) break;
        if (c == '\\') {
            i = std::min(i + 2, n);
        } else if (c == '\'') {
            const auto close = text.find('\'', i + 1);
            if (close == std::string_view::npos) return scan::kNone;
            i = static_cast<std::uint32_t>(close) + 1;
        } else if (c == '$' && i + 1 < n && text[i + 1] == '\'') {
            std::uint32_t j = i + 2;
            while (j < n && text[j] != '\'') j += text[j] == '\\' ? 2 : 1;
            if (j >= n) return scan::kNone;
            i = j + 1;
        } else if (c == '"' || (c == '$' && i + 1 < n && text[i + 1] == '"')) {
            std::uint32_t j = i + (c == '$' ? 2 : 1);
            while (j < n && text[j] != '"') {
                if (text[j] == '$' || text[j] == '`') {
                    j = past(j);
                    if (j == scan::kNone) return scan::kNone;
                } else {
                    j += text[j] == '\\' ? 2 : 1;
                }
            }
            if (j >= n) return scan::kNone;
            i = j + 1;
        } else if (c == '$' || c == '`') {
            i = past(i);
            if (i == scan::kNone) return scan::kNone;
        } else {
            ++i;
        }
    }
    return i;
}

}  // namespace

std::uint32_t empty_process_substitution(std::string_view text, std::uint32_t at) {
    if (at + 2 >= text.size() || (text[at] != '<' && text[at] != '>') || text[at + 1] != '(') return 0;
    auto i = at + 2;
    while (i < text.size() && std::string_view(" \t\f\n\r", 5).find(text[i]) != std::string_view::npos) ++i;
    return i < text.size() && text[i] == ')' ? i + 1 - at : 0;
}

bool is_assignment(std::string_view word) { return scan::assignment_value(word, 0) != scan::kNone; }

CommandItem CommandWords::next() {
    if (done_) return last_;
    for (;;) {
        while (i_ < n_ && scan::is_blank(static_cast<unsigned char>(text_[i_]))) ++i_;
        if (!at(i_, '\\') || !at(i_ + 1, '\n')) break;
        i_ += 2;
    }
    CommandItem item;
    item.begin = i_;
    const auto finish = [&](Kind kind) {
        done_ = true;
        item.kind = kind;
        last_ = item;
        return item;
    };
    if (i_ >= n_) return finish(Kind::End);
    const char c = text_[i_];
    switch (c) {
        case '#':
        case '\n':
        case '\r':
        case ';': return finish(Kind::End);
        case '|':
            if (!at(i_ + 1, '|')) {
                item.pipe = true;
                item.after = i_ + (at(i_ + 1, '&') ? 2 : 1);
            }
            return finish(Kind::End);
        case '&':
            if (at(i_ + 1, '>')) {
                item = redirection(i_, CommandItem::kOutputs, true);
                if (item.kind == Kind::Unknown) return finish(Kind::Unknown);
                return item;
            }
            return finish(Kind::End);
        case '(':
        case ')': return finish(Kind::Unknown);
        default: break;
    }
    // A redirection, perhaps after the number or the {name} of the descriptor it sets.
    std::uint32_t fd = c == '>' ? 1 : 0;
    bool numbered = false;
    if (c >= '0' && c <= '9') {
        std::uint32_t j = i_;
        std::uint32_t value = 0;
        for (; j < n_ && text_[j] >= '0' && text_[j] <= '9'; ++j) {
            value = value > 100000 ? value : value * 10 + static_cast<std::uint32_t>(text_[j] - '0');
        }
        if (at(j, '<') || at(j, '>')) {
            fd = value;
            numbered = true;
            i_ = j;
        }
    } else if (c == '{') {
        const auto j = name_end(text_, i_ + 1);
        if (j > i_ + 1 && at(j, '}') && (at(j + 1, '<') || at(j + 1, '>'))) {
            fd = CommandItem::kNamed;
            numbered = true;
            i_ = j + 1;
        }
    }
    if ((at(i_, '<') || at(i_, '>')) && (numbered || !empty_process_substitution(text_, i_))) {
        item = redirection(item.begin, fd, numbered);
        if (item.kind == Kind::Unknown) return finish(Kind::Unknown);
        return item;
    }
    const auto value = scan::assignment_value(text_, i_);
    item.assignment = value != scan::kNone;
    const auto word_begin = i_;
    if (prefixes_ && item.assignment) {
        // Before the program: the whole word as written, its value a compound one or a word.
        // A process substitution is the value's first part ("X=<(…)").
        const bool substituted = (at(value, '<') || at(value, '>')) && at(value + 1, '(');
        auto end = at(value, '(')  ? scan::parenthesized_end(text_, value)
                   : substituted ? scan::parenthesized_end(text_, value + 1)
                                 : scan::word_end(text_, value);
        if (substituted && end != scan::kNone) end = std::max(end, scan::word_end(text_, end));
        item.kind = Kind::Word;
        if (end == scan::kNone) {
            // A substitution the walk stands a token in for.
            if (!as_written(word_begin, item.value)) return finish(Kind::Unknown);
            item.as_written = true;
            return item;
        }
        i_ = end;
        item.value = text_.substr(word_begin, end - word_begin);
        return item;
    }
    prefixes_ = false;
    if (empty_process_substitution(text_, i_) || !word(true, item.value)) {
        if (!as_written(word_begin, item.value)) return finish(Kind::Unknown);
        item.as_written = true;
    }
    item.kind = Kind::Word;
    return item;
}

CommandItem CommandWords::redirection(std::uint32_t begin, std::uint32_t fd, bool numbered) {
    CommandItem item;
    item.kind = Kind::Redirection;
    item.begin = begin;
    const char c = text_[i_];
    if (c == '&') {
        i_ += at(i_ + 2, '>') ? 3 : 2;
    } else if (at(i_ + 1, '(')) {
        item.kind = Kind::Unknown;  // a process substitution
        return item;
    } else if (c == '<') {
        if (!numbered) fd = 0;
        if (at(i_ + 1, '<')) {
            item.here_string = at(i_ + 2, '<');
            item.here_document = !item.here_string;
            item.tabs = at(i_ + 2, '-');
            i_ += item.here_string || item.tabs ? 3 : 2;
        } else {
            i_ += at(i_ + 1, '>') || at(i_ + 1, '&') ? 2 : 1;
        }
    } else {
        if (!numbered) fd = 1;
        i_ += at(i_ + 1, '>') || at(i_ + 1, '|') || at(i_ + 1, '&') ? 2 : 1;
    }
    item.fd = fd;
    while (i_ < n_ && scan::is_blank(static_cast<unsigned char>(text_[i_]))) ++i_;
    // The target is read as the shell reads a here-string: no pattern in it is expanded.
    if (i_ >= n_ || scan::ends_word(static_cast<unsigned char>(text_[i_]))) {
        item.kind = Kind::Unknown;
    } else if (const auto target = i_; !word(false, item.value)) {
        if (as_written(target, item.value)) {
            item.as_written = true;
        } else {
            item.kind = Kind::Unknown;
        }
    }
    return item;
}

bool CommandWords::as_written(std::uint32_t begin, std::string_view& value) {
    if (!keep_as_written_) return false;
    const auto end = expandable_word_end(text_, begin, tokens_, parts_, next_part_, short_unread_, too_long_);
    if (end == scan::kNone) return false;
    i_ = end;
    value = text_.substr(begin, i_ - begin);
    return true;
}

std::optional<std::string_view> CommandWords::meaning(std::string_view word, bool patterns, std::string& buffer) {
    if (word.empty()) return word;
    CommandWords reader(word, 0, buffer);
    reader.braces_expanded_ = true;
    std::string_view value;
    if (!reader.word(patterns, value) || reader.i_ != reader.n_) return std::nullopt;
    return value;
}

bool CommandWords::word(bool patterns, std::string_view& value) {
    const std::uint32_t start = i_;
    // A word that is one quoted text with nothing to remove inside means that text, a slice.
    if (text_[i_] == '\'' || text_[i_] == '"') {
        const auto close = text_.find_first_of(text_[i_] == '"' ? "\"\\$`" : "'", i_ + 1);
        if (close != std::string_view::npos && text_[close] == text_[i_] &&
            (close + 1 == n_ || scan::ends_word(static_cast<unsigned char>(text_[close + 1])))) {
            value = text_.substr(i_ + 1, close - i_ - 1);
            i_ = static_cast<std::uint32_t>(close) + 1;
            return true;
        }
    }
    bool built = false;
    // From the first quote or escape on, the meaning is built in the buffer.
    const auto build = [&] {
        if (built) return;
        buffer_.assign(text_.substr(start, i_ - start));
        built = true;
    };
    while (i_ < n_) {
        const auto c = static_cast<unsigned char>(text_[i_]);
        if (scan::ends_word(c)) break;
        switch (c) {
            case '\\':
                build();
                if (at(i_ + 1, '\n')) {
                    i_ += 2;
                } else if (i_ + 1 < n_) {
                    buffer_ += text_[i_ + 1];
                    i_ += 2;
                } else {
                    buffer_ += '\\';
                    ++i_;
                }
                continue;
            case '\'': {
                build();
                const auto close = text_.find('\'', i_ + 1);
                if (close == std::string_view::npos) return false;
                buffer_.append(text_.substr(i_ + 1, close - i_ - 1));
                i_ = static_cast<std::uint32_t>(close) + 1;
                continue;
            }
            case '"':
                build();
                ++i_;
                if (!double_quoted()) return false;
                continue;
            case '$':
                build();
                if (at(i_ + 1, '"')) {  // $"..." reads like "..."
                    i_ += 2;
                    if (!double_quoted()) return false;
                    continue;
                }
                if (at(i_ + 1, '\'')) {
                    std::uint32_t j = i_ + 2;
                    while (j < n_ && text_[j] != '\'') j += text_[j] == '\\' ? 2 : 1;
                    if (j >= n_) return false;
                    scan::append_ansi_c(text_.substr(i_ + 2, j - i_ - 2), buffer_);
                    i_ = j + 1;
                    continue;
                }
                if (scan::expands(text_, i_)) return false;
                break;  // a "$" no expansion begins with is itself
            case '`':
            case '~': return false;
            case '{':
                if (patterns && !braces_expanded_) return false;
                break;
            case '*':
            case '?':
            case '[':
                if (patterns) return false;
                break;
            default: break;
        }
        if (built) buffer_ += static_cast<char>(c);
        ++i_;
    }
    value = built ? std::string_view(buffer_) : text_.substr(start, i_ - start);
    return true;
}

// Inside double quotes, from just after the opening one to just after the closing one.
bool CommandWords::double_quoted() {
    while (i_ < n_) {
        const char c = text_[i_];
        if (c == '"') {
            ++i_;
            return true;
        }
        if ((c == '$' && scan::expands(text_, i_)) || c == '`') return false;
        if (c == '\\' && i_ + 1 < n_) {
            const char next = text_[i_ + 1];
            if (next == '\n') {
                i_ += 2;
                continue;
            }
            if (next == '$' || next == '`' || next == '"' || next == '\\') {
                buffer_ += next;
                i_ += 2;
                continue;
            }
        }
        buffer_ += c;
        ++i_;
    }
    return false;
}

}  // namespace zanthagent::cmdparsers::sh::words
