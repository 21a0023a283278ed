// POSIX shell text read the way a shell reads it, character by character: quotes, backslash
// escapes, comments, operators and the substitutions ($(...), `...`, ${...}, $'...', <(...),
// >(...)) nested to any depth. The grammar reads commands and their arguments; this reader answers
// the questions the grammar cannot: where a word or a quoted text really ends, where the next
// command begins after a stretch the grammar could not read, and what a word means once its quotes
// are removed. Every function walks the text once, keeps its nesting on a small stack of its own
// and never recurses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zanthagent::cmdparsers::sh::scan {

inline constexpr std::uint32_t kNone = UINT32_MAX;

// Bytes that separate words for the grammar: space, tab, form feed and NUL.
constexpr bool is_blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\0'; }

// Bytes that end a word outside quotes: blanks, line breaks and the operators' characters.
constexpr bool ends_word(unsigned char c) {
    return is_blank(c) || c == '\n' || c == '\r' || c == ';' || c == '&' || c == '|' || c == '<' || c == '>' ||
           c == '(' || c == ')';
}

// Bytes of a variable's name; a name's first is no digit.
constexpr bool is_name_char(unsigned char c, bool first = false) {
    return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (!first && c >= '0' && c <= '9');
}

// Whether a command may begin after the reserved word `word` ("then", "do", "!", "{"…).
bool command_follows(std::string_view word);

// The first position at or after `pos` that is no blank, line break, escaped line break or comment.
std::uint32_t skip_blank_lines(std::string_view text, std::uint32_t pos);

// Whether the "$" at i begins an expansion: a name, a digit, a special parameter, "{", "(" or "["
// follows it. Any other "$" (the last of a text, one before a blank or a "/") is the character itself.
constexpr bool expands(std::string_view text, std::size_t i) {
    if (i + 1 >= text.size()) return false;
    const auto c = static_cast<unsigned char>(text[i + 1]);
    return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("{([@*#?$!-").find(static_cast<char>(c)) != std::string_view::npos;
}

// The end of the word that begins at `pos`: the first blank, line break, ";", "&", "|", "<" or ">"
// outside quotes and substitutions. An unclosed quote or substitution runs to the end of the text.
std::uint32_t word_end(std::string_view text, std::uint32_t pos);

// The end of the word after a redirection's operator: as word_end, but a parenthesis outside quotes
// and substitutions ends it too ("(cat<<E)" reads the word "E").
std::uint32_t operand_end(std::string_view text, std::uint32_t pos);

// The ends of long words of one text, for a reader that asks for the words beginning at many
// places of it (a word can run on over quotes that the words after it open and close, to the end
// of the line). A word is read outside quotes and substitutions from position to position, each
// step depending on the position alone: where a word read before passed outside them, the word
// read now ends where that one did. Remembering those positions, each byte of the text is read
// about once by long words, however many begin before it.
class LongWords {
public:
    // Words shorter than this are read as they are.
    static constexpr std::uint32_t kLong = 128;

    // word_end(text, pos), for words of the same text until forget(); `scanned` grows by the
    // bytes read.
    std::uint32_t word_end(std::string_view text, std::uint32_t pos, std::uint64_t& scanned);
    // Forgets the text, to be called before another text at the same place may be read.
    void forget();

private:
    static constexpr std::size_t kKeptRoom = 1 << 16;
    const char* data_ = nullptr;
    std::size_t size_ = 0;
    std::uint32_t end_ = kNone;             // where the remembered words end
    std::vector<std::uint64_t> top_;       // a bit for each remembered position
    std::vector<std::uint32_t> marked_;    // the remembered positions
};

// The end of the quoted text, substitution or expansion that opens at `pos` (a quote, a backquote,
// "$(", "${" or "$'"): just after its closer, or the end of the text when it is never closed;
// pos + 1 when none opens there.
std::uint32_t part_end(std::string_view text, std::uint32_t pos);
// The same for a part no longer than `longest` bytes, read no further: kNone for a longer one.
std::uint32_t part_end(std::string_view text, std::uint32_t pos, std::uint32_t longest);

// word_end(text, pos) for a word shorter than LongWords::kLong; `ended` false for a longer one.
std::uint32_t short_word_end(std::string_view text, std::uint32_t pos, bool& ended);

// The position of the quote that closes the single or double quote at `pos`, or kNone when it is
// never closed.
std::uint32_t closing_quote(std::string_view text, std::uint32_t pos);

// Whether double-quoted text holds a backslash that quote removal takes away (before "$", "`",
// '"', "\" or a line break), so that its meaning is no slice of the line.
bool has_double_quote_escape(std::string_view content);

// The end of the subscript "[...]" that opens at `pos` of an assignment word, just past its "]":
// brackets nest, and blanks, parentheses, quotes and substitutions are the subscript's own, as
// bash reads it. kNone when no "]" closes it before a ";", "&", "|" or line break outside quotes
// (bash reads on over those too, but such a word is read as any other here, and no reading of a
// subscript passes a command's end). Where reading stopped goes to `read_to`.
std::uint32_t subscript_end(std::string_view text, std::uint32_t pos, std::uint32_t& read_to);

// Where the value of the assignment word that begins at `pos` begins, just past its "=": a name,
// then a subscript or not, "+" or not, and "=" ("X=", "X+=", "a[k]=", "a[k]+="). kNone when no
// assignment word begins there. Where reading stopped goes to `read_to`.
inline std::uint32_t assignment_value(std::string_view text, std::uint32_t pos, std::uint32_t& read_to) {
    const auto n = static_cast<std::uint32_t>(text.size());
    read_to = pos;
    if (pos >= n || !is_name_char(static_cast<unsigned char>(text[pos]), true)) return kNone;
    std::uint32_t i = pos + 1;
    while (i < n && is_name_char(static_cast<unsigned char>(text[i]))) ++i;
    read_to = i;
    if (i < n && text[i] == '[') {
        i = subscript_end(text, i, read_to);
        if (i == kNone) return kNone;
    }
    if (i < n && text[i] == '+') ++i;
    return i < n && text[i] == '=' ? i + 1 : kNone;
}
inline std::uint32_t assignment_value(std::string_view text, std::uint32_t pos) {
    std::uint32_t read_to = 0;
    return assignment_value(text, pos, read_to);
}

// The end of the parenthesized text that opens at `pos` (a compound assignment's "(...)"), just
// past the ")" that closes it for the shell; kNone when none does.
std::uint32_t parenthesized_end(std::string_view text, std::uint32_t pos);

// A command delimiter: ";", "&", "&&", "|", "||", "|&" or a line break.
struct Delimiter {
    std::uint32_t pos = kNone;
    std::uint32_t length = 0;
    bool found() const { return pos != kNone; }
};

// The first delimiter at or after `at` outside quotes, substitutions and comments, for a text read
// from its first byte, where a command begins. `scanned` grows by the bytes read. `both_outputs`:
// "&>" is a redirection, as bash reads it (dash reads "&", then ">").
Delimiter next_delimiter(std::string_view text, std::uint32_t at, std::uint64_t& scanned, bool both_outputs = true);

// A word after quote removal.
struct Unquoted {
    std::string_view value;  // a view of the word, or of the buffer given
    bool runtime = false;    // the word holds an expansion ("$", "`") outside single quotes
};

// Quote removal as a shell does it before running a word: backslashes outside quotes escape the
// next character (a line break after one disappears), single quotes keep everything, double quotes
// keep everything but a backslash before "$", "`", '"', "\" or a line break, and $'...' means its
// text with the backslash escapes decoded ($"..." reads like "..."). Expansions are kept as written. The value is a view of `word` where quote removal leaves a slice of it, else it is built
// in `buffer`.
Unquoted unquote(std::string_view word, std::string& buffer);

// Whether quote removal leaves the word as it is: it holds no quote, backslash or expansion. Most
// words are plain, and one pass over their bytes tells.
// Whether the quote at `i` of `text` opens $'...': a "$" stands before it that no backslash
// escapes (an escaped one is a byte, and the quote after it a plain one).
inline bool opens_ansi_quotes(std::string_view text, std::size_t i) {
    if (i == 0 || text[i - 1] != '$') return false;
    std::size_t slashes = 0;
    while (slashes + 1 < i && text[i - 2 - slashes] == '\\') ++slashes;
    return slashes % 2 == 0;
}

inline bool plain_word(std::string_view word) {
    bool plain = true;
    for (const char c : word) plain &= c != '\'' && c != '"' && c != '\\' && c != '$' && c != '`';
    return plain;
}

// The meaning of double-quoted text (the text between the quotes): a view of `content` unless a
// backslash goes, else built in `buffer`.
std::string_view unescape_double_quoted(std::string_view content, std::string& buffer);

}  // namespace zanthagent::cmdparsers::sh::scan
