// Where a text read for the names it assigns quotes what it holds: quotes, substitutions,
// comments, case commands' own parentheses and here-documents' bodies, followed forward.
#include "cmdparsers/sh/variables.h"

#include <algorithm>

#include "cmdparsers/sh/scanner.h"
#include "cmdparsers/sh/value_text.h"

namespace zanthagent::cmdparsers::sh::expand {

bool Variables::Quoting::body_bound() {
    const auto& body = bodies_[next_body_];
    if (!entered_ && at_ >= body.begin && at_ < body.end && !body.quoted) {
        // An expanded body: its quotes are bytes of it, its substitutions run.
        entered_ = true;
        open_.push_back('H');
        return false;
    }
    if (at_ < (entered_ ? body.end : body.begin)) return false;
    // A body not expanded, or the line that ends one: text alone.
    if (entered_ && std::find(open_.begin(), open_.end(), 'H') != open_.end()) {
        while (open_.back() != 'H') pop();
        pop();
    }
    if (entered_) single_ = ansi_ = comment_ = false;
    literal_from_ = at_;
    literal_to_ = std::max(at_, body.resume);
    at_ = literal_to_;
    entered_ = false;
    ++next_body_;
    return true;
}

bool Variables::Quoting::quoted_at(std::string_view text, std::uint32_t pos, ReadInputs& inputs) {
    const auto n = static_cast<std::uint32_t>(text.size());
    pos = std::min(pos, n);
    while (at_ < pos) {
        if (next_body_ < bodies_.size() && body_bound()) continue;
        if (at_ >= pos) break;
        step(text, inputs);
        ++at_;
    }
    in_literal_ = pos >= literal_from_ && pos < literal_to_;
    return comment_ || single_ || ansi_ || in_literal_ || (!open_.empty() && (open_.back() == '"' || open_.back() == 'H'));
}

bool Variables::Quoting::case_part(std::string_view text, char top) {
    const char c = text[at_];
    if ((at_ == 0 || scan::ends_word(static_cast<unsigned char>(text[at_ - 1]))) &&
        !scan::ends_word(static_cast<unsigned char>(c))) {
        // A word begins: the parts of a case command are told by their words.
        auto end = at_;
        while (end < text.size() && !scan::ends_word(static_cast<unsigned char>(text[end]))) ++end;
        command_start_ = cases_.word(text.substr(at_, end - at_), open_.size(), command_start_,
                                     top == '(' || top == 'P' || top == '`');
        return false;
    }
    if (c == ';' || c == '&' || c == '|' || c == '\n' || c == '(') command_start_ = true;
    const auto own = cases_.own(text, at_, open_.size(), command_start_);
    if (own == 0) return false;
    at_ += static_cast<std::uint32_t>(own) - 1;
    return true;
}

void Variables::Quoting::step(std::string_view text, ReadInputs& inputs) {
    const auto n = static_cast<std::uint32_t>(text.size());
    const char c = text[at_];
    const char next = at_ + 1 < n ? text[at_ + 1] : '\0';
    const char top = open_.empty() ? '\0' : open_.back();
    // A line with here-documents ends: their bodies follow.
    // (Not inside a substitution opened after the operator: the line goes on past it.)
    if (c == '\n' && bodies_follow(at_) && !single_ && !ansi_ && top != '"' && top != 'H' &&
        !(comment_ && backquotes_ > 0)) {
        comment_ = false;
        inputs.bodies_after(text, at_, documents_from_, bodies_, false, in_command_substitution());
        documents_from_ = UINT32_MAX;
        documents_depth_ = SIZE_MAX;
        next_body_ = 0;
        entered_ = false;
        return;
    }
    // Inside backquotes, a backquote escaped there is a byte of the quotes or comment it is in.
    if (c == '\\' && backquotes_ > 0 && (single_ || comment_)) {
        at_ += quoted_backquote_escape_length(text, at_) - 1;
        return;
    }
    if (comment_ && !(c == '`' && backquotes_ > 0)) {
        comment_ = c != '\n';
        return;
    }
    // A backquoted text ends at its first backquote, whatever it opened since is left open.
    if (c == '`' && backquotes_ > 0) {
        single_ = ansi_ = comment_ = false;
        while (open_.back() != '`') pop();
        pop();
        return;
    }
    if (single_) {
        single_ = c != '\'';
        return;
    }
    if (ansi_) {
        if (c == '\\') {
            at_ += (backquotes_ > 0 ? backquoted_escape_length(text, at_) : 2) - 1;
        } else {
            ansi_ = c != '\'';
        }
        return;
    }
    if (c == '\\') {
        at_ += (backquotes_ > 0 ? backquoted_escape_length(text, at_) : 2) - 1;
        return;
    }
    if (top != '"' && top != 'H' && case_part(text, top)) return;
    if (c == '$' && next == '(') {
        open_.push_back('(');
        command_start_ = true;
        ++at_;
    } else if ((c == '<' || c == '>') && next == '(' && top != '"' && top != 'H') {
        open_.push_back('P');
        command_start_ = true;
        ++at_;
    } else if (c == '`') {
        open_.push_back('`');
        command_start_ = true;
        ++backquotes_;
    } else if (top == 'H') {
        return;  // in an expanded body, quotes and comments are its bytes
    } else if (top == '"') {
        if (c == '"') pop();
    } else if (c == '"') {
        open_.push_back('"');
    } else if (c == '\'') {
        if (scan::opens_ansi_quotes(text, at_)) {
            ansi_ = true;
        } else {
            single_ = true;
        }
    } else if (c == '(' && (top == '(' || top == 'P')) {
        open_.push_back('(');
    } else if (c == ')' && (top == '(' || top == 'P')) {
        pop();
    } else if (c == '#' && (at_ == 0 || scan::ends_word(static_cast<unsigned char>(text[at_ - 1])))) {
        comment_ = true;  // to the line's end
    }
}

}  // namespace zanthagent::cmdparsers::sh::expand
