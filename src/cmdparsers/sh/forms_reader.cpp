// The compound-form reader's main loop and the shell text it reads: commands and their words,
// delimiters and redirections, parentheses and keywords, quotes and expansions, the substitutions
// they open, arithmetic and the words of arrays. Everything the loop does for each byte is here.
// The steps used only here are defined inline, so that the compiler folds them into their callers
// as it would inside the class; the two that are called once but too large for its limits
// (open_paren, at_keyword) are always inlined.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cmdparsers/sh/body_order.h"
#include "cmdparsers/sh/forms_reader.h"
#include "cmdparsers/sh/scanner.h"

namespace zanthagent::cmdparsers::sh::forms::reading {

bool Reader::read() {
    levels_.push_back(Level{});
    std::uint32_t i = 0;
    while (i < n_ || bodies_ > 0) {
        if (i >= n_) {
            i = end_body();
            continue;
        }
        switch (levels_.back().frame) {
            case Frame::Shell: i = shell(i); break;
            case Frame::Double: i = double_quoted(i); break;
            case Frame::Brace: i = brace(i); break;
            case Frame::Arith: i = arithmetic(i); break;
            case Frame::Array: i = array(i); break;
            case Frame::Body: i = body(i); break;
            case Frame::Single: i = single_quoted(i); break;
        }
    }
    close_levels(0);
    if (!moves_.empty()) move_bodies(moves_, out_.chunks);
    return found_;
}

inline void Reader::push(Frame frame, std::uint32_t depth) {
    if (levels_.back().frame == Frame::Shell) levels_.back().in_word = true;
    forget_bodies();
    Level l;
    l.frame = frame;
    l.depth = depth;
    if (frame != Frame::Shell) {
        const Level& around = levels_.back();
        l.collector = around.collects ? static_cast<std::uint32_t>(levels_.size() - 1) : around.collector;
    }
    l.collects = frame == Frame::Arith;
    l.first_held = static_cast<std::uint32_t>(held_.size());
    l.documents = levels_.back().documents;
    l.shell = frame == Frame::Shell ? static_cast<std::uint32_t>(levels_.size()) : levels_.back().shell;
    levels_.push_back(l);
}
// Arithmetic or an array's words, which the command holding them takes as one word.
inline void Reader::push_held(std::uint32_t open, std::uint32_t depth, Frame frame) {
    found_ = true;
    push(frame, depth);
    levels_.back().substitution = true;
    levels_.back().open = open;
}
// Closes the levels above the first `keep`, as the end of the text closes them.
void Reader::close_levels(std::size_t keep) {
    while (levels_.size() > keep) {
        Level& l = levels_.back();
        if (l.frame == Frame::Shell && l.substitution) {
            close_substitution(n_);
            continue;
        }
        if (l.frame == Frame::Shell) cut(l, run_end(l, n_));
        levels_.pop_back();
    }
}

// Runs of plain commands.
inline void Reader::begin_command(Level& l, std::uint32_t i) {
    // The command a closed form's output is piped into.
    if (pipe_.level != kNone) [[unlikely]] {
        route(pipe_.level, pipe_.first, i);
        pipe_ = {kNone, 0, false};
    }
    l.closed = kNone;
    if (!forms_.empty()) [[unlikely]] note_input_reader(l, i);
    open_body(l, FunctionBodies::Kind::Rest);
    if (l.run == kNone) {
        l.run = i;
        l.parts = pending_.size();
    }
    l.command = i;
    l.mode = Mode::Command;
    l.prefix = true;
    l.subscript = 0;
}
// Gives out the open run, up to `end`.
inline void Reader::cut(Level& l, std::uint32_t end) {
    if (l.run == kNone) return;
    emit(l, l.run, end, l.parts, pending_.size());
    pending_.resize(l.parts);
    l.run = kNone;
}
inline void Reader::open_body(Level& l, FunctionBodies::Kind kind) {
    if (!l.body_next) return;
    l.body_next = false;
    functions_.open(levels_.size() - 1, kind, kind == FunctionBodies::Kind::Group ? l.braces : l.depth, l.function);
}

inline std::uint32_t Reader::open_substitution(std::uint32_t i, std::uint32_t length) {
    found_ = true;
    cut_before_command(levels_[shell_level()]);
    push(Frame::Shell);
    levels_.back().substitution = true;
    levels_.back().documents = static_cast<std::uint32_t>(here_documents_.size());
    levels_.back().open = i;
    return i + length;
}
inline std::uint32_t Reader::close_substitution(std::uint32_t i) {
    Level& l = levels_.back();
    cut(l, run_end(l, i));
    const auto open = l.open;
    close_output(index_of(l), open);
    levels_.pop_back();
    hold_part(open, i + 1);
    if (levels_.back().frame == Frame::Shell) levels_.back().in_word = true;
    return i + 1;
}
// A backquoted command is a text of its own: escapes inside it hide the backquotes of those
// nested in it.
inline std::uint32_t Reader::backquote(std::uint32_t i) {
    found_ = true;
    std::uint32_t j = i + 1;
    while (j < n_ && d_[j] != '`') j += d_[j] == '\\' ? 2 : 1;
    j = std::min(j, n_);
    cut_before_command(levels_[shell_level()]);
    emit_own_text(i + 1, j);
    hold_part(i, j + 1);
    if (levels_.back().frame == Frame::Shell) levels_.back().in_word = true;
    return std::min(j + 1, n_);
}
// "$(", "$((", "${" open a level; "$'...'" is skipped. Sets `next` to where reading goes on.
bool Reader::dollar(std::uint32_t i, bool ansi, std::uint32_t& next) {
    if (at(i + 1, '(')) {
        // A substitution read already is text of the word it stands in.
        if (const auto token = tokens_.at(text_, i)) {
            next = i + token;
            return false;
        }
        if (at(i + 2, '(') && (shell_ == Shell::Dash || parentheses_.arithmetic(i + 1))) {
            push_held(i, 2);
            next = i + 3;
        } else {
            next = open_substitution(i, 2);
        }
        return true;
    }
    if (at(i + 1, '{')) {
        push(Frame::Brace);
        levels_.back().open = i;
        levels_.back().collects = evaluates_in(i);
        next = i + 2;
        return true;
    }
    if (at(i + 1, '[') && shell_ != Shell::Dash) {
        // Bash's older arithmetic expansion, "$[...]".
        push_held(i, 1);
        levels_.back().square = true;
        next = i + 2;
        return true;
    }
    next = ansi && at(i + 1, '\'') ? past_ansi(i) : i + 1;
    return false;
}

inline std::uint32_t Reader::delimiter(std::uint32_t i, std::uint32_t length) {
    Level& l = levels_.back();
    end_pipeline(l, i, length);
    l.loop_words = false;
    if (l.mode == Mode::Command) {
        l.before = i;
        l.mode = Mode::Start;
    } else if (l.mode == Mode::Words) {
        l.mode = Mode::Start;
    }
    return i + length;
}
inline std::uint32_t Reader::line_break(std::uint32_t i) {
    const std::uint32_t length = d_[i] == '\r' && at(i + 1, '\n') ? 2 : 1;
    // The bodies wait for the end of a line of the substitution their command is in: a line
    // break inside a substitution opened after it is one of the substitution's.
    const auto first = std::max(unread_, levels_.back().documents);
    // In the text of a "((" that is no arithmetic, which bash read ahead before it reads it again,
    // no body begins: they begin after it.
    if (first >= here_documents_.size() || i < reparsed_to_) return delimiter(i, length);
    Level& l = levels_.back();
    end_pipeline(l, i, length);
    cut(l, run_end(l, i));
    l.loop_words = false;
    if (l.mode == Mode::Command || l.mode == Mode::Words) l.mode = Mode::Start;
    return skip_bodies(i + length, first);
}
inline std::uint32_t Reader::redirection(std::uint32_t i, std::uint32_t length) {
    Level& l = levels_.back();
    if (l.mode == Mode::Start) begin_command(l, i);
    return i + length;
}
inline std::uint32_t Reader::redirection_length(std::uint32_t i) const {
    if (d_[i] == '<') {
        if (at(i + 1, '<') && at(i + 2, '<')) return 3;
        return at(i + 1, '>') || at(i + 1, '&') ? 2 : 1;
    }
    return at(i + 1, '>') || at(i + 1, '&') || at(i + 1, '|') ? 2 : 1;
}

// Whether the command read so far is one word (a function's name before "()").
inline bool Reader::one_word(const Level& l, std::uint32_t i) const {
    std::uint32_t e = i;
    while (e > l.command && scan::is_blank(d_[e - 1])) --e;
    if (e == l.command) return false;
    for (std::uint32_t k = l.command; k < e; ++k) {
        if (!is_plain(d_[k])) return false;
    }
    return true;
}
[[gnu::always_inline]] inline std::uint32_t Reader::open_paren(std::uint32_t i) {
    Level& l = levels_.back();
    switch (l.mode) {
        case Mode::Start:
            cut_here(l, i);
            // "((" opens an arithmetic command, or two subshells, one at a time.
            if (at(i + 1, '(') && shell_ == Shell::Bash) {
                if (parentheses_.arithmetic(i)) {
                    open_body(l, FunctionBodies::Kind::Rest);
                    l.mode = Mode::Words;
                    push(Frame::Arith, 2);
                    levels_.back().open = i;
                    return i + 2;
                }
                reparsed_to_ = std::max(reparsed_to_, parentheses_.close_of(i));
            }
            open_body(l, FunctionBodies::Kind::Subshell);
            open_form(l);
            ++l.depth;
            return i + 1;
        case Mode::Command: {
            found_ = true;
            if (i > 0 && d_[i - 1] == '=') {  // an array: name=( words ), name+=( words )
                push_held(i, 1, Frame::Array);
                return i + 1;
            }
            const auto j = skip_blanks(i + 1);
            if (at(j, ')') && one_word(l, i)) {  // name (): a function's definition
                cut(l, l.command == l.run ? l.run : l.before);
                l.mode = Mode::Start;
                auto e = i;
                while (e > l.command && scan::is_blank(d_[e - 1])) --e;
                name_function(l, l.command, e);
                return j + 1;
            }
            cut_here(l, i);
            open_form(l);
            ++l.depth;
            l.mode = Mode::Start;
            return i + 1;
        }
        case Mode::Words:
            if (at(i + 1, '(')) {  // for (( ... ))
                found_ = true;
                l.loop_words = false;
                push(Frame::Arith, 2);
                levels_.back().open = i;
                return i + 2;
            }
            return i + 1;
        default: return i + 1;
    }
}
inline std::uint32_t Reader::close_paren(std::uint32_t i) {
    Level& l = levels_.back();
    if (l.mode == Mode::Pattern) {
        l.mode = Mode::Start;
        return i + 1;
    }
    if (l.mode == Mode::Test || l.mode == Mode::CaseWord) return i + 1;
    found_ = true;
    if (l.depth > 0) {
        cut_here(l, i);
        --l.depth;
        close_body(FunctionBodies::Kind::Subshell, l.depth);
        close_form(l);
        l.mode = Mode::Words;
        return i + 1;
    }
    if (l.substitution) return close_substitution(i);
    cut_here(l, i);
    l.mode = Mode::Words;
    return i + 1;
}

[[gnu::always_inline]] inline std::uint32_t Reader::at_keyword(std::uint32_t i, std::uint32_t q, Keyword k) {
    Level& l = levels_.back();
    cut_here(l, i);
    const bool brace = d_[i] == '{' || d_[i] == '}';
    if (k != Keyword::Closer) open_body(l, brace ? FunctionBodies::Kind::Group : FunctionBodies::Kind::Rest);
    switch (k) {
        case Keyword::Opener:
            if (brace) ++l.braces;
            // "{", "if", "while" and "until" open a form; "then", "do", "else", "elif" and "!" go on
            // in one.
            if (brace || d_[i] == 'i' || d_[i] == 'w' || d_[i] == 'u') open_form(l);
            break;
        case Keyword::Closer:
            if (brace && l.braces > 0) close_body(FunctionBodies::Kind::Group, --l.braces);
            close_form(l);
            l.mode = Mode::Words;
            break;
        case Keyword::Loop:
            open_form(l);
            l.mode = Mode::Words;
            l.loop_words = true;
            break;
        case Keyword::Test:
            l.mode = Mode::Test;
            // Its words are a run of their own, which their substitutions belong to, given out at
            // "]]" for the subscripts bash evaluates in them.
            l.prefix = false;
            l.run = q;
            l.command = q;
            l.parts = pending_.size();
            break;
        case Keyword::Time: {
            const auto j = skip_blanks(q);
            if (at(j, '-') && at(j + 1, 'p') && (j + 2 == n_ || scan::ends_word(d_[j + 2]))) return j + 2;
            break;
        }
        case Keyword::Coproc: {  // coproc NAME { ...; } names the coprocess
            const auto j = skip_blanks(q);
            std::uint32_t e = j;
            while (e < n_ && is_plain(d_[e])) ++e;
            const auto after = skip_blanks(e);
            if (e > j && (at(after, '{') || at(after, '('))) return after;
            break;
        }
        case Keyword::Function: {
            const auto name = skip_blanks(q);
            const auto e = scan::word_end(text_, name);
            const auto open = skip_blanks(e);
            name_function(l, name, e);
            if (at(open, '(')) {
                const auto close = skip_blanks(open + 1);
                if (at(close, ')')) return close + 1;
            }
            return e;
        }
        case Keyword::Case: {
            l.mode = Mode::Words;
            open_form(l);
            const auto documents = l.documents;  // `l` goes with the push
            forget_bodies();
            levels_.push_back(Level{});
            levels_.back().documents = documents;
            levels_.back().shell = static_cast<std::uint32_t>(levels_.size() - 1);
            levels_.back().in_case = true;
            levels_.back().mode = Mode::CaseWord;
            break;
        }
        case Keyword::Esac:
            if (l.in_case) {
                close_case();
            } else {
                l.mode = Mode::Words;
            }
            break;
        case Keyword::None: break;
    }
    return q;
}

std::uint32_t Reader::shell(std::uint32_t i) {
    Level& l = levels_.back();
    const unsigned char c = d_[i];
    if (l.subscript > 0) [[unlikely]] {
        if (!ends_subscript(c)) return word(i);
        // No subscript: the word ends here, as the grammar reads it.
        l.subscript = 0;
        l.prefix = false;
    }
    if (scan::is_blank(c)) {
        l.in_word = false;
        return i + 1;
    }
    switch (c) {
        case '\n':
        case '\r': l.in_word = false; return line_break(i);
        case ';':
            l.in_word = false;
            if (at(i + 1, ';') || at(i + 1, '&')) {
                const std::uint32_t length = at(i + 1, ';') && at(i + 2, '&') ? 3 : 2;
                // A case item ends here, also after a closed form ("( a ) ;;").
                if (l.in_case && (l.mode == Mode::Start || l.mode == Mode::Command || l.mode == Mode::Words)) {
                    cut_here(l, i);
                    l.mode = Mode::Pattern;
                    return i + length;
                }
            }
            return delimiter(i, 1);
        case '&':
            l.in_word = false;
            if (at(i + 1, '>') && shell_ == Shell::Bash) return redirection(i, at(i + 2, '>') ? 3 : 2);
            return delimiter(i, at(i + 1, '&') ? 2 : 1);
        case '|':
            l.in_word = false;
            if (l.mode == Mode::Pattern) return i + 1;
            return delimiter(i, at(i + 1, '|') || at(i + 1, '&') ? 2 : 1);
        case '<':
        case '>':
            l.in_word = false;
            if (at(i + 1, '(')) {
                if (l.mode == Mode::Start) begin_command(l, i);
                return open_substitution(i, 2);
            }
            if (c == '<' && at(i + 1, '<') && !at(i + 2, '<')) {
                if (l.mode == Mode::Start) begin_command(l, i);
                return here_document(i);
            }
            if (c == '<' && at(i + 1, '<') && at(i + 2, '<') && form_input(l)) {
                // A here-string a shell in the form closed just before may read as its script.
                const auto word = skip_blanks(i + 3);
                const auto end = scan::operand_end(text_, word);
                emit_own_text(word, end, false, true);
                if (end > word) out_.chunks.back().here_string = true;
            }
            return redirection(i, redirection_length(i));
        case '(': l.in_word = false; return open_paren(i);
        case ')': l.in_word = false; return close_paren(i);
        case '#':
            if (!l.in_word) return line_end(i);
            break;
        default: break;
    }
    return word(i);
}

std::uint32_t Reader::word(std::uint32_t i) {
    Level& l = levels_.back();
    if (!l.in_word) {
        std::uint32_t q = i;
        while (q < n_ && is_plain(d_[q])) ++q;
        if (q > i && (q == n_ || scan::ends_word(d_[q]))) {
            const std::string_view w = text_.substr(i, q - i);
            switch (l.mode) {
                case Mode::Start:
                    if (const auto k = keyword(w); k != Keyword::None) return at_keyword(i, q, k);
                    break;
                case Mode::Test:
                    if (w == "]]") {
                        cut_test(l, i);
                        l.mode = Mode::Words;
                    }
                    return q;
                case Mode::CaseWord:
                    if (w == "in") l.mode = Mode::Pattern;
                    return q;
                case Mode::Pattern:
                    if (w == "esac") close_case();
                    return q;
                case Mode::Words:
                    // After a compound command: "if (a) then b; fi", "while ((x)) do …".
                    if (!l.loop_words) {
                        const auto k = keyword(w);
                        if (k == Keyword::Closer || k == Keyword::Esac ||
                            (k == Keyword::Opener && (w == "then" || w == "do" || w == "else" || w == "elif"))) {
                            l.mode = Mode::Start;
                            return at_keyword(i, q, k);
                        }
                    }
                    break;
                default: break;
            }
        }
        if (l.mode == Mode::Start) begin_command(l, i);
        l.in_word = true;
        if (l.prefix) i = prefix_word(l, i);
    }
    while (i < n_) {
        const unsigned char c = d_[i];
        if (scan::ends_word(c) && (l.subscript == 0 || ends_subscript(c))) {
            l.in_word = false;
            return i;
        }
        switch (c) {
            case '[':
            case ']':
                if (l.subscript > 0) close_bracket(l, i);
                ++i;
                break;
            case '\\': i = past_escape(i); break;
            case '\'': i = past_single(i); break;
            case '"': push(Frame::Double); return i + 1;
            case '`': return backquote(i);
            case '$': {
                std::uint32_t next = 0;
                if (dollar(i, true, next)) return next;
                i = next;
                break;
            }
            default: ++i;
        }
    }
    return i;
}

// A word before a command's program: an assignment keeps the command's prefix going; one that
// begins with a name and "[" opens a subscript. Reading goes on from the returned position.
inline std::uint32_t Reader::prefix_word(Level& l, std::uint32_t i) {
    std::uint32_t e = i;
    while (e < n_ && scan::is_name_char(d_[e], e == i)) ++e;
    if (e > i && at(e, '[')) {
        l.subscript = 1;
        l.subscript_from = e + 1;
        return e + 1;
    }
    l.prefix = e > i && (at(e, '=') || (at(e, '+') && at(e + 1, '=')));
    return i;
}
// A "[" or "]" inside a subscript; after the "]" that closes it comes the "=" of an assignment
// or the command's program.
inline void Reader::close_bracket(Level& l, std::uint32_t i) {
    if (d_[i] == '[') {
        ++l.subscript;
    } else if (--l.subscript == 0) {
        l.prefix = at(i + 1, '=') || (at(i + 1, '+') && at(i + 2, '='));
        // An assignment's subscript is arithmetic where the array is indexed.
        if (l.prefix) {
            // Its substitutions are the run's last.
            auto first = pending_.size();
            while (first > 0 && pending_[first - 1].begin >= l.subscript_from) --first;
            // It goes with the array's name, which tells whether it is a key.
            auto name = l.subscript_from - 1;
            while (name > 0 && scan::is_name_char(static_cast<unsigned char>(d_[name - 1]))) --name;
            emit_evaluated(name, i, Evaluation::kSubscript, pending_, first);
        }
    }
}

// Inside double quotes as in a here-document's body, but for the quote that closes them.
inline std::uint32_t Reader::double_quoted(std::uint32_t i) {
    if (d_[i] != '"') return body(i);
    levels_.pop_back();
    return i + 1;
}
// Single quotes in arithmetic, as in a here-document's body but for the quote that closes them.
inline std::uint32_t Reader::single_quoted(std::uint32_t i) {
    if (d_[i] != '\'') return body(i);
    levels_.pop_back();
    return i + 1;
}
// A here-document's body: quotes are no quotes; a backslash escapes.
inline std::uint32_t Reader::body(std::uint32_t i) {
    switch (d_[i]) {
        case '\\': return past_escape(i);
        case '`': return backquote(i);
        case '$': {
            std::uint32_t next = 0;
            (void)dollar(i, false, next);
            return next;
        }
        default: return i + 1;
    }
}
inline std::uint32_t Reader::brace(std::uint32_t i) {
    switch (d_[i]) {
        case '}': {
            const Level& l = levels_.back();
            const auto open = l.open;
            const bool collects = l.collects;
            const auto collector = l.collector;
            const auto first_held = l.first_held;
            levels_.pop_back();
            close_expansion(open, i, collects, collector, first_held);
            return i + 1;
        }
        case '\'': return past_single(i);
        case '"': push(Frame::Double); return i + 1;
        case '$':
            // $'...' is a quote here too.
            if (at(i + 1, '\'')) return past_ansi(i);
            return double_quoted(i);
        default: return double_quoted(i);
    }
}
inline std::uint32_t Reader::arithmetic(std::uint32_t i) {
    Level& l = levels_.back();
    switch (d_[i]) {
        case '(': ++l.depth; return i + 1;
        case ')':
            if (--l.depth == 0) {
                const bool held = l.substitution;
                const auto open = l.open;
                const auto first_held = l.first_held;
                levels_.pop_back();
                // "$((" opens three bytes before the expression, "((" two.
                emit_evaluated(open + (held ? 3 : 2), i - 1, Evaluation::kArithmetic, held_, first_held);
                held_.resize(first_held);
                if (held) hold_part(open, i + 1);
            }
            return i + 1;
        // The shell expands arithmetic as double-quoted text: single quotes are plain characters
        // to it, but in a subscript of bash's, where they quote.
        case '[': ++l.braces; return i + 1;
        case ']':
            if (l.braces > 0) {
                --l.braces;
            } else if (l.square) {
                const auto open = l.open;
                const auto first_held = l.first_held;
                levels_.pop_back();
                emit_evaluated(open + 2, i, Evaluation::kArithmetic, held_, first_held);
                held_.resize(first_held);
                hold_part(open, i + 1);
            }
            return i + 1;
        case '\'':
            if (shell_ == Shell::Bash && l.braces > 0) return past_single(i);
            push(Frame::Single);
            return i + 1;
        case '"': push(Frame::Double); return i + 1;
        default: return double_quoted(i);
    }
}

// An array's words: quoted, substituted (process substitutions too) or commented as a
// command's words are, up to the ")" that closes them; the command takes them as one word.
inline std::uint32_t Reader::array(std::uint32_t i) {
    switch (d_[i]) {
        case ')': {
            const auto open = levels_.back().open;
            levels_.pop_back();
            hold_part(open, i + 1);
            return i + 1;
        }
        case '\\': return past_escape(i);
        case '\'': return past_single(i);
        case '"': push(Frame::Double); return i + 1;
        case '`': return backquote(i);
        case '$': {
            std::uint32_t next = 0;
            (void)dollar(i, true, next);
            return next;
        }
        case '#': return scan::ends_word(d_[i - 1]) ? line_end(i) : i + 1;
        case '<':
        case '>':
            if (at(i + 1, '(')) return open_substitution(i, 2);
            [[fallthrough]];
        case ';':
        case '|':
        case '&':
        case '(': {
            // A redirection or a list operator is a syntax error: bash drops the rest of the line,
            // whatever it opens, and reads on at the next one. The line's here-documents are
            // dropped with it: no body follows.
            const auto open = levels_.back().open;
            const auto end = line_end(i);
            levels_.pop_back();
            unread_ = static_cast<std::uint32_t>(here_documents_.size());
            hold_part(open, end);
            return end;
        }
        default: return i + 1;
    }
}

}  // namespace zanthagent::cmdparsers::sh::forms::reading
