#include "cmdparsers/sh/scanner.h"

#include <algorithm>
#include <utility>

#include "cmdparsers/peg/utf8.h"
#include "cmdparsers/sh/ansi_c_quote.h"

namespace zanthagent::cmdparsers::sh::scan {
namespace {

// The kinds of nested text, as kept on the stack of a part: single and double quotes, backquotes,
// command and process substitutions (also a parenthesis inside one), parameter expansions and
// $'...' quotes.
enum Context : char { kSingle = 'S', kDouble = 'D', kBackquote = 'B', kCommand = 'C', kBrace = 'E', kAnsi = 'A' };

struct Reader {
    const unsigned char* data;
    std::uint32_t size;

    explicit Reader(std::string_view text)
        : data(reinterpret_cast<const unsigned char*>(text.data())), size(static_cast<std::uint32_t>(text.size())) {}

    bool at(std::uint32_t i, char c) const { return i < size && data[i] == static_cast<unsigned char>(c); }

    // Past a backslash at i and the character it escapes.
    std::uint32_t past_escape(std::uint32_t i) const {
        return i + 1 >= size ? size : i + 1 + peg::utf8::char_length(data, i + 1, size);
    }

    // The length of the part opener at i and its kind: a quote, a backquote, "$(", "${" or "$'";
    // 0 when none begins there.
    std::uint32_t opener(std::uint32_t i, Context& kind) const {
        switch (data[i]) {
            case '\'': kind = kSingle; return 1;
            case '"': kind = kDouble; return 1;
            case '`': kind = kBackquote; return 1;
            case '$':
                if (at(i + 1, '(')) { kind = kCommand; return 2; }
                if (at(i + 1, '{')) { kind = kBrace; return 2; }
                if (at(i + 1, '\'')) { kind = kAnsi; return 2; }
                return 0;
            default: return 0;
        }
    }

    std::uint32_t line_end(std::uint32_t i) const {
        while (i < size && data[i] != '\n' && data[i] != '\r') ++i;
        return i;
    }

    struct Part {
        std::uint32_t end;
        bool closed;
    };

    // The part that `kind` opens at i, `length` bytes long: its end just after the matching closer,
    // or the end of the text when it is never closed. Nesting lives on `stack`, not on the call stack.
    Part part(std::uint32_t i, Context kind, std::uint32_t length) const {
        std::string stack(1, kind);
        i += length;
        bool word_start = true;  // inside a command substitution, where "#" opens a comment
        std::size_t depth = 1;
        while (i < size) {
            const unsigned char c = data[i];
            Context inner{};
            std::uint32_t n = 0;
            switch (stack.back()) {
                case kSingle:
                    if (c == '\'') stack.pop_back();
                    ++i;
                    break;
                case kAnsi:
                case kBackquote:
                    // Backslashes escape; the closer is "'" or "`".
                    if (c == '\\') {
                        i = past_escape(i);
                    } else {
                        if (c == (stack.back() == kAnsi ? '\'' : '`')) stack.pop_back();
                        ++i;
                    }
                    break;
                case kDouble:
                    if (c == '\\') {
                        i = past_escape(i);
                    } else if (c == '"') {
                        stack.pop_back();
                        ++i;
                    } else if (c != '\'' && (n = opener(i, inner)) != 0 && inner != kAnsi) {
                        stack.push_back(inner);
                        i += n;
                        word_start = true;
                    } else {
                        ++i;
                    }
                    break;
                case kBrace:
                    if (c == '\\') {
                        i = past_escape(i);
                    } else if (c == '}') {
                        stack.pop_back();
                        ++i;
                    } else if ((n = opener(i, inner)) != 0) {
                        stack.push_back(inner);
                        i += n;
                        word_start = true;
                    } else {
                        ++i;
                    }
                    break;
                default:  // kCommand: shell text
                    if (c == '\\') {
                        i = past_escape(i);
                        word_start = false;
                    } else if (c == '#' && word_start) {
                        i = line_end(i);
                    } else if (c == ')') {
                        stack.pop_back();
                        ++i;
                        word_start = false;
                    } else if (c == '(') {
                        stack.push_back(kCommand);
                        ++i;
                        word_start = true;
                    } else if ((n = opener(i, inner)) != 0) {
                        stack.push_back(inner);
                        i += n;
                        word_start = true;
                    } else {
                        word_start = is_blank(c) || c == '\n' || c == '\r' || c == ';' || c == '&' || c == '|' ||
                                     c == '<' || c == '>';
                        ++i;
                    }
            }
            if (stack.empty()) return {i, true};
            // A part that closed leaves the text inside a word: a "#" next is no comment.
            if (stack.size() < depth) word_start = false;
            depth = stack.size();
        }
        return {size, false};
    }

    // Past the part that begins at i when one does, else past the one character there.
    std::uint32_t past_part_or_char(std::uint32_t i) const {
        Context kind{};
        if (const auto n = opener(i, kind)) return part(i, kind, n).end;
        return i + 1;
    }

    // The length of the redirection operator at i ("<" or ">" first), the "(" of a process
    // substitution excluded.
    std::uint32_t redirection_length(std::uint32_t i) const {
        const unsigned char c = data[i];
        std::uint32_t n = 1;
        if (c == '<') {
            if (at(i + 1, '<')) {
                n = at(i + 2, '<') || at(i + 2, '-') ? 3 : 2;
            } else if (at(i + 1, '>') || at(i + 1, '&')) {
                n = 2;
            }
        } else if (at(i + 1, '>') || at(i + 1, '&') || at(i + 1, '|')) {
            n = 2;
        }
        return n;
    }
};

// Whether double-quoted text holds an expansion: "$" that begins one or "`", without a backslash
// before it.
bool has_expansion(std::string_view content) {
    for (std::size_t i = 0; i < content.size(); ++i) {
        if (content[i] == '\\') {
            ++i;
        } else if ((content[i] == '$' && expands(content, i)) || content[i] == '`') {
            return true;
        }
    }
    return false;
}

}  // namespace

bool command_follows(std::string_view word) {
    for (const std::string_view w : {"!", "do", "elif", "else", "if", "then", "time", "until", "while", "{"}) {
        if (word == w) return true;
    }
    return false;
}

std::uint32_t skip_blank_lines(std::string_view text, std::uint32_t pos) {
    const Reader r(text);
    std::uint32_t i = pos;
    while (i < r.size) {
        const unsigned char c = r.data[i];
        if (is_blank(c) || c == '\n' || c == '\r') {
            ++i;
        } else if (c == '\\' && (r.at(i + 1, '\n') || r.at(i + 1, '\r'))) {
            i += 2;
        } else if (c == '#') {
            i = r.line_end(i);
        } else {
            break;
        }
    }
    return i;
}

namespace {

// Reads a word from `i`, outside any quote or substitution, to its end; or only to the first
// position outside them at or past `stop`, where `ended` is false.
template <bool kParentheses = false>
std::uint32_t read_word(const Reader& r, std::uint32_t i, std::uint32_t stop, bool& ended) {
    while (i < r.size) {
        if (i >= stop) [[unlikely]] {
            ended = false;
            return i;
        }
        const unsigned char c = r.data[i];
        // Letters, digits and the common punctuation of paths and options are the word's own.
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '-' && c <= '9') || c == '_') {
            ++i;
            continue;
        }
        if (is_blank(c) || c == '\n' || c == '\r' || c == ';' || c == '&' || c == '|' || c == '<' || c == '>') break;
        if (kParentheses && (c == '(' || c == ')')) break;
        i = c == '\\' ? r.past_escape(i) : r.past_part_or_char(i);
    }
    ended = true;
    return i;
}

}  // namespace

std::uint32_t word_end(std::string_view text, std::uint32_t pos) {
    bool ended = false;
    return read_word(Reader(text), pos, kNone, ended);
}

std::uint32_t operand_end(std::string_view text, std::uint32_t pos) {
    bool ended = false;
    return read_word<true>(Reader(text), pos, kNone, ended);
}

std::uint32_t part_end(std::string_view text, std::uint32_t pos) {
    return Reader(text).past_part_or_char(pos);
}

std::uint32_t part_end(std::string_view text, std::uint32_t pos, std::uint32_t longest) {
    const Reader r(text.substr(0, std::min<std::size_t>(text.size(), std::size_t{pos} + longest)));
    Context kind{};
    const auto length = pos < r.size ? r.opener(pos, kind) : 0;
    if (length == 0) return pos < r.size ? pos + 1 : kNone;
    const auto part = r.part(pos, kind, length);
    // One never closed runs to the end of the text, when that is near enough.
    return part.closed || r.size == text.size() ? part.end : kNone;
}

std::uint32_t short_word_end(std::string_view text, std::uint32_t pos, bool& ended) {
    return read_word(Reader(text), pos, pos + std::min<std::uint32_t>(LongWords::kLong, kNone - pos), ended);
}

void LongWords::forget() {
    data_ = nullptr;
    size_ = 0;
    if (marked_.empty() && end_ == kNone) return;
    for (const auto at : marked_) top_[at / 64] &= ~(std::uint64_t{1} << (at % 64));
    marked_.clear();
    end_ = kNone;
    // A very long line's room is not kept for the lines after it.
    if (marked_.capacity() > kKeptRoom) {
        std::vector<std::uint32_t>().swap(marked_);
        std::vector<std::uint64_t>().swap(top_);
    }
}

std::uint32_t LongWords::word_end(std::string_view text, std::uint32_t pos, std::uint64_t& scanned) {
    const Reader r(text);
    bool ended = false;
    std::uint32_t i = read_word(r, pos, pos + std::min<std::uint32_t>(kLong, kNone - pos), ended);
    if (ended) {
        scanned += i - pos;
        return i;
    }
    if (data_ != text.data() || size_ != text.size()) {
        forget();
        data_ = text.data();
        size_ = text.size();
        if (top_.size() < text.size() / 64 + 1) top_.resize(text.size() / 64 + 1);
    }
    const auto first_new = marked_.size();
    const auto marked = [this](std::uint32_t at) { return (top_[at / 64] >> (at % 64)) & 1; };
    // Position by position outside quotes: where a word read before was too, this one ends where
    // that one did.
    while (!ended) {
        if (i < r.size && marked(i)) {
            scanned += i - pos;
            return end_;
        }
        if (i < r.size) {
            top_[i / 64] |= std::uint64_t{1} << (i % 64);
            marked_.push_back(i);
        }
        i = read_word(r, i, i + 1, ended);
    }
    if (i != end_ && first_new != 0) {
        // Another end: the positions of the words before it no longer tell.
        for (std::size_t k = 0; k < first_new; ++k) top_[marked_[k] / 64] &= ~(std::uint64_t{1} << (marked_[k] % 64));
        marked_.erase(marked_.begin(), marked_.begin() + static_cast<std::ptrdiff_t>(first_new));
    }
    end_ = i;
    scanned += i - pos;
    return i;
}

std::uint32_t subscript_end(std::string_view text, std::uint32_t pos, std::uint32_t& read_to) {
    const Reader r(text);
    std::uint32_t depth = 0;
    for (std::uint32_t i = pos; i < r.size;) {
        read_to = i;
        const unsigned char c = r.data[i];
        if (c == '[') {
            ++depth;
        } else if (c == ']') {
            if (--depth == 0) return i + 1;
        } else if (c == ';' || c == '&' || c == '|' || c == '\n' || c == '\r') {
            return kNone;
        } else if (c == '\\') {
            i = r.past_escape(i);
            continue;
        } else {
            i = r.past_part_or_char(i);
            continue;
        }
        ++i;
    }
    read_to = r.size;
    return kNone;
}

std::uint32_t parenthesized_end(std::string_view text, std::uint32_t pos) {
    const Reader r(text);
    if (!r.at(pos, '(')) return kNone;
    const auto part = r.part(pos, kCommand, 1);
    return part.closed ? part.end : kNone;
}

std::uint32_t closing_quote(std::string_view text, std::uint32_t pos) {
    const Reader r(text);
    if (pos >= r.size) return kNone;
    const unsigned char q = r.data[pos];
    if (q != '\'' && q != '"') return kNone;
    const auto part = r.part(pos, q == '\'' ? kSingle : kDouble, 1);
    return part.closed ? part.end - 1 : kNone;
}

bool has_double_quote_escape(std::string_view content) {
    for (std::size_t i = 0; i + 1 < content.size(); ++i) {
        if (content[i] != '\\') continue;
        const char next = content[i + 1];
        if (next == '$' || next == '`' || next == '"' || next == '\\' || next == '\n') return true;
        ++i;
    }
    return false;
}

Delimiter next_delimiter(std::string_view text, std::uint32_t at, std::uint64_t& scanned, bool both_outputs) {
    const Reader r(text);
    std::uint32_t i = 0;
    bool word_start = true;
    Delimiter found;
    while (i < r.size && !found.found()) {
        const unsigned char c = r.data[i];
        std::uint32_t delimiter = 0;
        if (is_blank(c)) {
            word_start = true;
            ++i;
        } else if (c == '\\') {
            word_start = false;
            i = r.past_escape(i);
        } else if (c == '#' && word_start) {
            i = r.line_end(i);
        } else if (c == '\n' || c == ';') {
            delimiter = 1;
        } else if (c == '\r') {
            delimiter = r.at(i + 1, '\n') ? 2 : 1;
        } else if (c == '&') {
            if (r.at(i + 1, '>') && both_outputs) {
                i += r.at(i + 2, '>') ? 3 : 2;
                word_start = true;
            } else {
                delimiter = r.at(i + 1, '&') ? 2 : 1;
            }
        } else if (c == '|') {
            delimiter = r.at(i + 1, '|') || r.at(i + 1, '&') ? 2 : 1;
        } else if (c == '<' || c == '>') {
            if (r.at(i + 1, '(')) {
                i = r.part(i + 1, kCommand, 1).end;
                word_start = false;
            } else {
                i += r.redirection_length(i);
                word_start = true;
            }
        } else if (c == '(' || c == ')') {
            word_start = true;
            ++i;
        } else {
            word_start = false;
            i = r.past_part_or_char(i);
        }
        if (delimiter != 0) {
            if (i >= at) {
                found = {i, delimiter};
            } else {
                i += delimiter;
                word_start = true;
            }
        }
    }
    scanned += std::min(i, r.size);
    return found;
}

std::string_view unescape_double_quoted(std::string_view content, std::string& buffer) {
    if (!has_double_quote_escape(content)) return content;
    buffer.clear();
    buffer.reserve(content.size());
    for (std::size_t i = 0; i < content.size(); ++i) {
        const char c = content[i];
        if (c == '\\' && i + 1 < content.size()) {
            const char next = content[i + 1];
            if (next == '$' || next == '`' || next == '"' || next == '\\') {
                buffer += next;
                ++i;
                continue;
            }
            if (next == '\n') {
                ++i;
                continue;
            }
        }
        buffer += c;
    }
    return buffer;
}

namespace {

// The length of the "$NAME" that ends `text` as an expansion (its "$" not escaped), or 0.
std::size_t trailing_name_expansion(std::string_view text) {
    std::size_t at = text.size();
    while (at > 0 && is_name_char(static_cast<unsigned char>(text[at - 1]))) --at;
    if (at == text.size() || at == 0 || text[at - 1] != '$' || !is_name_char(static_cast<unsigned char>(text[at]), true)) {
        return 0;
    }
    std::size_t slashes = 0;
    while (at - 1 > slashes && text[at - 2 - slashes] == '\\') ++slashes;
    return slashes % 2 == 0 ? text.size() - at + 1 : 0;
}

}  // namespace

Unquoted unquote(std::string_view word, std::string& buffer) {
    if (plain_word(word)) return {word, false};
    const Reader r(word);
    // One quoted part that is the whole word.
    if ((word.front() == '\'' || word.front() == '"') && closing_quote(word, 0) == r.size - 1) {
        const auto content = word.substr(1, word.size() - 2);
        if (word.front() == '\'') return {content, false};
        if (content.find('\\') == std::string_view::npos) return {content, has_expansion(content)};
    }
    Unquoted out;
    buffer.clear();
    buffer.reserve(word.size());
    // A "$NAME" that the part after it would lengthen once the quotes between them are gone
    // ("$U"et) is written "${NAME}": where the last part appended ends in one, and its length.
    std::size_t name_end = 0;
    std::size_t name_length = 0;
    std::uint32_t i = 0;
    while (i < r.size) {
        const auto last_end = name_end;
        const auto last_length = std::exchange(name_length, 0);
        const unsigned char c = r.data[i];
        if (c == '\\') {
            const std::uint32_t end = r.past_escape(i);
            if (!r.at(i + 1, '\n') && !r.at(i + 1, '\r')) buffer.append(word.substr(i + 1, end - i - 1));
            i = end;
        } else if (c == '\'') {
            const auto part = r.part(i, kSingle, 1);
            buffer.append(word.substr(i + 1, (part.closed ? part.end - 1 : part.end) - i - 1));
            i = part.end;
        } else if (c == '"' || (c == '$' && r.at(i + 1, '"'))) {
            // $"..." (text to translate) reads like "...".
            const std::uint32_t open = c == '$' ? i + 1 : i;
            const auto part = r.part(open, kDouble, 1);
            std::string inner;
            const auto content = word.substr(open + 1, (part.closed ? part.end - 1 : part.end) - open - 1);
            out.runtime |= has_expansion(content);
            buffer.append(unescape_double_quoted(content, inner));
            name_length = trailing_name_expansion(content);
            name_end = buffer.size();
            i = part.end;
        } else if (c == '$' && r.at(i + 1, '\'')) {
            const auto part = r.part(i, kAnsi, 2);
            append_ansi_c(word.substr(i + 2, (part.closed ? part.end - 1 : part.end) - i - 2), buffer);
            i = part.end;
        } else if ((c == '$' && expands(word, i)) || c == '`') {
            // Expansions are kept as written.
            out.runtime = true;
            std::uint32_t end = r.past_part_or_char(i);
            if (c == '$' && end == i + 1 && i + 1 < r.size && is_name_char(r.data[i + 1], true)) {
                while (end < r.size && is_name_char(r.data[end])) ++end;
            }
            buffer.append(word.substr(i, end - i));
            name_length = trailing_name_expansion(word.substr(i, end - i));
            name_end = buffer.size();
            i = end;
        } else {
            buffer += static_cast<char>(c);
            ++i;
        }
        if (last_length != 0 && buffer.size() > last_end &&
            is_name_char(static_cast<unsigned char>(buffer[last_end]))) {
            buffer.insert(last_end, 1, '}');
            buffer.insert(last_end - last_length + 1, 1, '{');
            name_end += 2;
        }
    }
    out.value = buffer;
    return out;
}

}  // namespace zanthagent::cmdparsers::sh::scan
