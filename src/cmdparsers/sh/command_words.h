// The words and redirections of one simple command as the shell reads them, for what they mean
// when nothing in them is left to run time: quotes removed, $'...' decoded, and the delimiter that
// ends the command. Reading stops at the first thing whose meaning only running the line would
// tell (a parameter, command or arithmetic expansion, backquotes, a pattern, a tilde or a brace
// that the shell could expand, a parenthesis, an unclosed quote), without reading it through, so a
// command costs no more than one pass over the bytes before that point.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cmdparsers/text_chunks.h"

namespace zanthagent::cmdparsers::sh::words {

struct CommandItem {
    enum class Kind : std::uint8_t {
        Word,
        Redirection,
        End,      // the command ends: at a delimiter, a comment or the end of the text
        Unknown,  // what follows means what only running the line would tell
    };
    // The descriptor a redirection sets when it is none of the numbered ones.
    static constexpr std::uint32_t kOutputs = UINT32_MAX;      // "&>" and "&>>": standard output and error
    static constexpr std::uint32_t kNamed = UINT32_MAX - 1;    // "{name}>": one the shell picks

    Kind kind = Kind::End;
    // Word: it begins like a variable assignment (unquoted: a name, a subscript or not, "+" or
    // not, and "=").
    bool assignment = false;
    // Redirection: a here-string ("<<<"), whose target is the text given as standard input.
    bool here_string = false;
    // Redirection: a here-document ("<<", or "<<-" when `tabs`, whose body's lines lose their
    // leading tabs), whose target is its word: its body follows the line.
    bool here_document = false;
    bool tabs = false;
    // End: the command's output is piped into the next command ("|" or "|&").
    bool pipe = false;
    // Word or Redirection, read by a reader that keeps words as written: `value` is the word (or the
    // target) as written, which holds what only expanding it tells.
    bool as_written = false;
    // Word: its meaning; Redirection: its target's meaning. A view of the text, or of the buffer
    // given to the reader, valid until the next item is read.
    std::string_view value;
    // Redirection: the descriptor it sets.
    std::uint32_t fd = 0;
    // Where the item begins; End: where its delimiter begins (the text's length at its end).
    std::uint32_t begin = 0;
    // End of a piped command: just after the pipe operator.
    std::uint32_t after = 0;
};

// Whether a word (quotes removed) sets a variable: a name, a subscript or not, "+" or not, then "=".
bool is_assignment(std::string_view word);

// The length of the process substitution at `at` when it holds nothing ("<()", ">( )"): bash
// expands it to nothing, so that it is part of the word it is glued to. 0 for anything else.
std::uint32_t empty_process_substitution(std::string_view text, std::uint32_t at);

class CommandWords {
public:
    // Reads the command that begins at `pos` of `text`, building meanings in `buffer` where they
    // are no slice of the text.
    // `keep_as_written`: a word (or a redirection's target) whose meaning is left to run time is
    // given as written, and reading goes on after it.
    // `command_start`: the command begins at `pos`, so that the assignment words before its program
    // are read as the shell reads them there: whole, subscripts with blanks and compound values
    // "(...)" included, as written (their meaning tells nothing of the command).
    CommandWords(std::string_view text, std::uint32_t pos, std::string& buffer, bool keep_as_written = false,
                 bool command_start = false)
        : text_(text), n_(static_cast<std::uint32_t>(text.size())), i_(pos), buffer_(buffer),
          keep_as_written_(keep_as_written), prefixes_(command_start) {}

    // A word (or a target) that holds tokens of the walk's, standing for substitutions read
    // already (text_chunks.h), is kept as written too.
    void keep_tokens(const SubstitutionTokens* tokens) { tokens_ = tokens; }
    // So is a word that holds one of `parts`, the spans of substitutions read already (in the order
    // of the text), whose end is known.
    void keep_parts(std::span<const TextSpan> parts) { parts_ = parts; }
    // So is a word that holds a substitution not read yet of at most `bytes` bytes.
    void keep_short_substitutions(std::uint32_t bytes) { short_unread_ = bytes; }
    // The longest substitution not read yet that the readers of a shell's or a printer's words
    // read through: each reading of a line may pass over such a word again.
    static constexpr std::uint32_t kShortSubstitution = 256;

    // The meaning of `word`, one whole word as written after brace expansion (a brace left in it is
    // its own); none when it means what only running the line would tell. `patterns`: unquoted "*",
    // "?" and "[" would be expanded.
    static std::optional<std::string_view> meaning(std::string_view word, bool patterns, std::string& buffer);

    // The next item; after End or Unknown, that one again.
    CommandItem next();

    // Where reading stopped: after the last item read, or where the End or Unknown item was met.
    std::uint32_t position() const { return i_; }
    // Whether a word was left to run time (an Unknown item) for a substitution not read yet that
    // is longer than keep_short_substitutions reads through.
    bool met_long_substitution() const { return too_long_; }

private:
    CommandItem redirection(std::uint32_t begin, std::uint32_t fd, bool numbered);
    // Reads the word at i_ into value; false for a word whose meaning is left to run time.
    // `patterns`: unquoted "*", "?", "[" and "{" would be expanded.
    bool word(bool patterns, std::string_view& value);
    bool double_quoted();
    // The word at `begin` as written, reading on after it; false when words are not kept so.
    bool as_written(std::uint32_t begin, std::string_view& value);
    bool at(std::uint32_t i, char c) const { return i < n_ && text_[i] == c; }

    std::string_view text_;
    std::uint32_t n_;
    std::uint32_t i_;
    std::string& buffer_;
    bool keep_as_written_ = false;
    const SubstitutionTokens* tokens_ = nullptr;
    std::span<const TextSpan> parts_;
    std::size_t next_part_ = 0;  // the first of parts_ that may lie ahead
    std::uint32_t short_unread_ = 0;
    bool too_long_ = false;
    bool prefixes_ = false;  // no program's word read yet, where a command begins
    bool braces_expanded_ = false;
    bool done_ = false;
    CommandItem last_;
};

}  // namespace zanthagent::cmdparsers::sh::words
