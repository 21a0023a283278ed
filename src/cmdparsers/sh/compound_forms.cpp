#include "cmdparsers/sh/compound_forms.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "cmdparsers/sh/body_lines.h"
#include "cmdparsers/sh/body_order.h"
#include "cmdparsers/sh/double_parentheses.h"
#include "cmdparsers/sh/function_bodies.h"
#include "cmdparsers/sh/scanner.h"
#include "cmdparsers/sh/shell_words.h"

namespace zanthagent::cmdparsers::sh::forms {
namespace {

constexpr std::uint32_t kNone = UINT32_MAX;

// Characters of a word that can be a keyword: no quote, escape or expansion.
constexpr bool is_plain(unsigned char c) {
    return !scan::ends_word(c) && c != '\'' && c != '"' && c != '\\' && c != '$' && c != '`';
}

enum class Keyword : std::uint8_t { None, Opener, Closer, Time, Coproc, Loop, Case, Esac, Function, Test };

template <std::size_t N>
constexpr bool is(std::string_view w, const char (&k)[N]) {
    if (w.size() != N - 1) return false;
    for (std::size_t i = 0; i + 1 < N; ++i) {
        if (w[i] != k[i]) return false;
    }
    return true;
}

// Words that open, divide or close a compound form where a command could begin.
Keyword keyword(std::string_view w) {
    if (w.empty()) return Keyword::None;
    switch (w[0]) {
        case '{':
        case '!': return w.size() == 1 ? Keyword::Opener : Keyword::None;
        case '}': return w.size() == 1 ? Keyword::Closer : Keyword::None;
        case '[': return is(w, "[[") ? Keyword::Test : Keyword::None;
        case 'i': return is(w, "if") ? Keyword::Opener : Keyword::None;
        case 'd':
            if (is(w, "do")) return Keyword::Opener;
            return is(w, "done") ? Keyword::Closer : Keyword::None;
        case 'f':
            if (is(w, "fi")) return Keyword::Closer;
            if (is(w, "for")) return Keyword::Loop;
            return is(w, "function") ? Keyword::Function : Keyword::None;
        case 't':
            if (is(w, "then")) return Keyword::Opener;
            return is(w, "time") ? Keyword::Time : Keyword::None;
        case 'e':
            if (is(w, "else") || is(w, "elif")) return Keyword::Opener;
            return is(w, "esac") ? Keyword::Esac : Keyword::None;
        case 'c':
            if (is(w, "case")) return Keyword::Case;
            return is(w, "coproc") ? Keyword::Coproc : Keyword::None;
        case 'w': return is(w, "while") ? Keyword::Opener : Keyword::None;
        case 'u': return is(w, "until") ? Keyword::Opener : Keyword::None;
        case 's': return is(w, "select") ? Keyword::Loop : Keyword::None;
        default: return Keyword::None;
    }
}

// What the reader is inside of: shell text, double quotes, a parameter expansion, arithmetic, the
// parentheses of an array's words, or the body of a here-document that the shell expands.
enum class Frame : std::uint8_t { Shell, Double, Brace, Arith, Array, Body };

// Where shell text stands: where a command may begin, inside a command, among words that run
// nothing (after a loop's keyword, after a closed form), inside a test command, at a case's word,
// at a case's patterns.
enum class Mode : std::uint8_t { Start, Command, Words, Test, CaseWord, Pattern };

struct Level {
    Frame frame = Frame::Shell;
    Mode mode = Mode::Start;
    bool substitution = false;  // Shell: closed by ")"; Arith: held whole by its command (as Array is)
    bool in_case = false;       // closed by "esac"
    bool in_word = false;
    // Shell: the command read so far is assignments and redirections, where a name and "[" open a
    // subscript, whose brackets are still open (blanks and parentheses in it are the word's).
    bool prefix = false;
    std::uint32_t subscript = 0;
    bool body_next = false;     // a function's name was read: its body comes next
    TextSpan function;          // that name
    // Here-documents met before the command substitution around the level opened, whose bodies
    // wait for a line break outside it.
    std::uint32_t documents = 0;
    std::uint32_t open = 0;     // where the substitution began
    std::uint32_t shell = 0;    // the level whose substitutions it holds (itself, for Shell and Body)
    std::uint32_t depth = 0;    // subshells open (Shell), parentheses open (Arith)
    std::uint32_t braces = 0;   // groups open (Shell)
    std::uint32_t run = kNone;  // where the stretch of plain commands not yet given out began
    std::uint32_t command = 0;  // where the command being read began
    std::uint32_t before = 0;   // where the delimiter before it began
    std::size_t parts = 0;      // the run's substitutions: pending[parts, ...)
    // Body: where the text ended before it (its end is the body's), the here-document read and
    // those of its line still to read, where reading goes on after it, and its first chunk.
    std::uint32_t limit = 0;
    std::uint32_t document = 0;
    std::uint32_t documents_end = 0;
    std::uint32_t resume = 0;
    std::uint32_t first_chunk = 0;
    // Body of a shell's script: where it begins, and its substitutions, body_parts_[script_parts, ...).
    bool script = false;
    std::uint32_t begin = 0;
    std::size_t script_parts = 0;
};

class Reader {
public:
    Reader(std::string_view text, TextChunks& out, const SubstitutionTokens& tokens, Shell shell)
        : whole_(text), text_(text), d_(reinterpret_cast<const unsigned char*>(text.data())),
          n_(static_cast<std::uint32_t>(text.size())), out_(out), tokens_(tokens), lines_(text), shell_(shell),
          parentheses_(text) {}

    std::uint64_t parentheses_read() const { return parentheses_.read_bytes(); }

    bool read() {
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
            }
        }
        close_levels(0);
        if (!moves_.empty()) move_bodies(moves_, out_.chunks);
        return found_;
    }

private:
    bool at(std::uint32_t i, char c) const { return i < n_ && d_[i] == static_cast<unsigned char>(c); }
    std::uint32_t skip_blanks(std::uint32_t i) const {
        while (i < n_ && scan::is_blank(d_[i])) ++i;
        return i;
    }
    std::uint32_t past_single(std::uint32_t i) const {
        ++i;
        while (i < n_ && d_[i] != '\'') ++i;
        return std::min(i + 1, n_);
    }
    // Past $'...', whose backslashes escape.
    std::uint32_t past_ansi(std::uint32_t i) const {
        i += 2;
        while (i < n_ && d_[i] != '\'') i += d_[i] == '\\' ? 2 : 1;
        return std::min(i + 1, n_);
    }
    // Past the backslash at i and what it escapes: a token whole (what it stands for is text whose
    // first character the backslash escapes).
    std::uint32_t past_escape(std::uint32_t i) const {
        if (const auto token = tokens_.at(text_, i + 1)) return i + 1 + token;
        return std::min(i + 2, n_);
    }
    std::uint32_t line_end(std::uint32_t i) const {
        while (i < n_ && d_[i] != '\n' && d_[i] != '\r') ++i;
        return i;
    }
    std::size_t shell_level() const { return levels_.back().shell; }
    void push(Frame frame, std::uint32_t depth = 0) {
        if (levels_.back().frame == Frame::Shell) levels_.back().in_word = true;
        forget_bodies();
        Level l;
        l.frame = frame;
        l.depth = depth;
        l.documents = levels_.back().documents;
        l.shell = frame == Frame::Shell ? static_cast<std::uint32_t>(levels_.size()) : levels_.back().shell;
        levels_.push_back(l);
    }
    // Arithmetic or an array's words, which the command holding them takes as one word.
    void push_held(std::uint32_t open, std::uint32_t depth, Frame frame = Frame::Arith) {
        found_ = true;
        push(frame, depth);
        levels_.back().substitution = true;
        levels_.back().open = open;
    }

    // Runs of plain commands.
    void begin_command(Level& l, std::uint32_t i) {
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
    static std::uint32_t run_end(const Level& l, std::uint32_t i) { return l.mode == Mode::Command ? i : l.before; }
    void emit(std::uint32_t begin, std::uint32_t end, std::size_t first, std::size_t last) {
        while (end > begin && scan::is_blank(d_[end - 1])) --end;
        if (end <= begin) return;
        TextChunk chunk;
        chunk.begin = begin;
        chunk.end = end;
        chunk.first_part = static_cast<std::uint32_t>(out_.parts.size());
        chunk.part_count = static_cast<std::uint32_t>(last - first);
        set_function(chunk);
        out_.parts.insert(out_.parts.end(), pending_.begin() + static_cast<std::ptrdiff_t>(first),
                          pending_.begin() + static_cast<std::ptrdiff_t>(last));
        // The chunk holds the commands of the here-documents met in it whose bodies the shell
        // expands: those met last, since every one met in a command inside it is given out first.
        while (!unowned_.empty()) {
            HereDocument& document = here_documents_[unowned_.back()];
            if (document.op < begin || document.op >= end) break;
            document.owner = static_cast<std::uint32_t>(out_.chunks.size());
            unowned_.pop_back();
        }
        out_.chunks.push_back(chunk);
    }
    // A text of its own: read from its start, forms and all. A script's substitutions, from
    // body_parts_[parts, ...) on, ran in the shell that gives it: they are its parts.
    void emit_own_text(std::uint32_t begin, std::uint32_t end, bool literal = false, bool script = false,
                       std::size_t parts = SIZE_MAX, bool tabs = false, bool same_shell = false,
                       TextSpan shell = {}) {
        if (end <= begin) return;
        TextChunk chunk;
        chunk.begin = begin;
        chunk.end = end;
        chunk.first_part = static_cast<std::uint32_t>(out_.parts.size());
        if (parts < body_parts_.size()) {
            chunk.part_count = static_cast<std::uint32_t>(body_parts_.size() - parts);
            out_.parts.insert(out_.parts.end(), body_parts_.begin() + static_cast<std::ptrdiff_t>(parts),
                              body_parts_.end());
        }
        chunk.own_text = true;
        chunk.literal = literal;
        chunk.script = script;
        chunk.same_shell = same_shell;
        chunk.tabs = tabs;
        chunk.shell = shell;
        set_function(chunk);
        out_.chunks.push_back(chunk);
    }
    // Gives out the open run, up to `end`.
    void cut(Level& l, std::uint32_t end) {
        if (l.run == kNone) return;
        emit(l.run, end, l.parts, pending_.size());
        pending_.resize(l.parts);
        l.run = kNone;
    }
    void cut_here(Level& l, std::uint32_t i) {
        found_ = true;
        cut(l, run_end(l, i));
    }
    // The chunk lies in the body of the function opened last, if any.
    void set_function(TextChunk& chunk) { chunk.function = functions_.innermost(levels_.size()); }
    void open_body(Level& l, FunctionBodies::Kind kind) {
        if (!l.body_next) return;
        l.body_next = false;
        functions_.open(levels_.size() - 1, kind, kind == FunctionBodies::Kind::Group ? l.braces : l.depth, l.function);
    }
    // A function's name was read: its body comes next.
    static void name_function(Level& l, std::uint32_t begin, std::uint32_t end) {
        l.body_next = true;
        l.function = {begin, end};
    }
    void close_body(FunctionBodies::Kind kind, std::uint32_t mark) { functions_.close(levels_.size() - 1, kind, mark, levels_.size()); }
    void forget_bodies() { functions_.forget(levels_.size()); }

    // A substitution runs before the command that holds it, after the commands before that one:
    // those are given out now.
    void cut_before_command(Level& l) {
        if (l.run == kNone || l.command <= l.run) return;
        std::size_t k = l.parts;
        while (k < pending_.size() && pending_[k].begin < l.command) ++k;
        emit(l.run, l.before, l.parts, k);
        pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(l.parts),
                       pending_.begin() + static_cast<std::ptrdiff_t>(k));
        l.run = l.command;
    }
    void hold_part(std::uint32_t begin, std::uint32_t end) {
        const Level& owner = levels_[shell_level()];
        // A here-document's body is no part of a command's words; a shell's script holds what the
        // substitutions of its body print.
        if (owner.frame == Frame::Body) {
            if (owner.script) body_parts_.push_back({begin, std::min(end, n_)});
            return;
        }
        if (owner.run != kNone) pending_.push_back({begin, std::min(end, n_)});
    }
    // Closes the levels above the first `keep`, as the end of the text closes them.
    void close_levels(std::size_t keep) {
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

    std::uint32_t open_substitution(std::uint32_t i, std::uint32_t length) {
        found_ = true;
        cut_before_command(levels_[shell_level()]);
        push(Frame::Shell);
        levels_.back().substitution = true;
        levels_.back().documents = static_cast<std::uint32_t>(here_documents_.size());
        levels_.back().open = i;
        return i + length;
    }
    std::uint32_t close_substitution(std::uint32_t i) {
        Level& l = levels_.back();
        cut(l, run_end(l, i));
        const auto open = l.open;
        levels_.pop_back();
        hold_part(open, i + 1);
        if (levels_.back().frame == Frame::Shell) levels_.back().in_word = true;
        return i + 1;
    }
    // A backquoted command is a text of its own: escapes inside it hide the backquotes of those
    // nested in it.
    std::uint32_t backquote(std::uint32_t i) {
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
    bool dollar(std::uint32_t i, bool ansi, std::uint32_t& next) {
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
            next = i + 2;
            return true;
        }
        next = ansi && at(i + 1, '\'') ? past_ansi(i) : i + 1;
        return false;
    }

    // Here-documents: the word after "<<" or "<<-" ends a body that begins after the line. A body
    // is data, unless the command is a shell, which runs it as its script. When no part of the word
    // is quoted, the shell expands the body as it performs the command's redirections: its
    // substitutions run before the command, after those of the commands before it.
    std::uint32_t here_document(std::uint32_t i) {
        found_ = true;
        std::uint32_t j = i + 2;
        const bool tabs = at(j, '-');
        j = skip_blanks(j + (tabs ? 1 : 0));
        const auto end = scan::word_end(text_, j);
        if (end > j) {
            const auto raw = text_.substr(j, end - j);
            const auto word = scan::unquote(raw, buffer_);
            words::Span shell;
            HereDocument document{std::string(word.value), tabs};
            document.script = runs_shell(levels_[shell_level()], document.same_shell, shell);
            document.shell = {shell.begin, shell.end};
            document.quoted = raw.find_first_of("'\"\\") != std::string_view::npos;
            document.expands = !document.quoted;
            if (document.expands) {
                cut_before_command(levels_[shell_level()]);
                document.op = i;
                unowned_.push_back(static_cast<std::uint32_t>(here_documents_.size()));
            }
            here_documents_.push_back(std::move(document));
        }
        return end;
    }
    bool runs_shell(const Level& l, bool& same_shell, words::Span& shell) {
        return l.mode == Mode::Command && words::runs_shell(text_, l.command, buffer_, &same_shell, &shell);
    }
    // The bodies of the here-documents of the line that ends before `pos`, one after the other.
    // (From `first` on: those met before it wait for a line of their own substitution.)
    std::uint32_t skip_bodies(std::uint32_t pos, std::uint32_t first) {
        const auto last = static_cast<std::uint32_t>(here_documents_.size());
        if (first == unread_) unread_ = last;
        return next_body(pos, first, last);
    }
    // From the body of here-document `k` of those up to `last`: the text of a body that the shell
    // expands is read (up to its end, as if the text ended there) before reading goes on after it.
    std::uint32_t next_body(std::uint32_t pos, std::uint32_t k, std::uint32_t last) {
        for (; k < last; ++k) {
            if (std::exchange(here_documents_[k].read, true)) continue;
            const HereDocument& document = here_documents_[k];
            const auto body = pos;
            const auto body_end = lines_.end_of_body(document.end, document.tabs, pos, n_);
            pos = body_end;
            while (pos < n_ && d_[pos] != '\n') ++pos;
            pos = std::min(pos + 1, n_);
            // A quoted word leaves a script as it stands; an unquoted one has the shell that gives
            // it expand its substitutions first (the script is given once its body is read).
            if (document.script && document.quoted) {
                emit_own_text(body, body_end, true, true, SIZE_MAX, document.tabs, document.same_shell,
                              document.shell);
            }
            if (document.expands && body_end > body) {
                Level l;
                l.frame = Frame::Body;
                l.limit = n_;
                l.document = k;
                l.documents_end = last;
                l.resume = pos;
                l.first_chunk = static_cast<std::uint32_t>(out_.chunks.size());
                l.documents = levels_.back().documents;
                l.shell = static_cast<std::uint32_t>(levels_.size());
                l.script = document.script;
                l.begin = body;
                l.script_parts = body_parts_.size();
                forget_bodies();
                levels_.push_back(l);
                ++bodies_;
                limit_to(body_end);
                return body;
            }
        }
        return pos;
    }
    // At the end of a body: what it left open is closed, and its chunks are to run before the
    // command of its here-document.
    std::uint32_t end_body() {
        std::size_t k = levels_.size() - 1;
        while (levels_[k].frame != Frame::Body) --k;
        close_levels(k + 1);
        const Level l = levels_.back();
        levels_.pop_back();
        --bodies_;
        const auto owner = here_documents_[l.document].owner;
        const auto chunks = static_cast<std::uint32_t>(out_.chunks.size());
        if (owner != kNone && chunks > l.first_chunk) moves_.push_back({owner, l.first_chunk, chunks});
        if (l.script) {
            const HereDocument& document = here_documents_[l.document];
            emit_own_text(l.begin, n_, false, true, l.script_parts, document.tabs, document.same_shell,
                          document.shell);
            body_parts_.resize(l.script_parts);
        }
        limit_to(l.limit);
        return next_body(l.resume, l.document + 1, l.documents_end);
    }
    void limit_to(std::uint32_t end) {
        n_ = end;
        text_ = whole_.substr(0, end);
    }

    std::uint32_t delimiter(std::uint32_t i, std::uint32_t length) {
        Level& l = levels_.back();
        if (l.mode == Mode::Command) {
            l.before = i;
            l.mode = Mode::Start;
        } else if (l.mode == Mode::Words) {
            l.mode = Mode::Start;
        }
        return i + length;
    }
    std::uint32_t line_break(std::uint32_t i) {
        const std::uint32_t length = d_[i] == '\r' && at(i + 1, '\n') ? 2 : 1;
        // The bodies wait for the end of a line of the substitution their command is in: a line
        // break inside a substitution opened after it is one of the substitution's.
        const auto first = std::max(unread_, levels_.back().documents);
        if (first >= here_documents_.size()) return delimiter(i, length);
        Level& l = levels_.back();
        cut(l, run_end(l, i));
        if (l.mode == Mode::Command || l.mode == Mode::Words) l.mode = Mode::Start;
        return skip_bodies(i + length, first);
    }
    std::uint32_t redirection(std::uint32_t i, std::uint32_t length) {
        Level& l = levels_.back();
        if (l.mode == Mode::Start) begin_command(l, i);
        return i + length;
    }
    std::uint32_t redirection_length(std::uint32_t i) const {
        if (d_[i] == '<') {
            if (at(i + 1, '<') && at(i + 2, '<')) return 3;
            return at(i + 1, '>') || at(i + 1, '&') ? 2 : 1;
        }
        return at(i + 1, '>') || at(i + 1, '&') || at(i + 1, '|') ? 2 : 1;
    }

    // Whether the command read so far is one word (a function's name before "()").
    bool one_word(const Level& l, std::uint32_t i) const {
        std::uint32_t e = i;
        while (e > l.command && scan::is_blank(d_[e - 1])) --e;
        if (e == l.command) return false;
        for (std::uint32_t k = l.command; k < e; ++k) {
            if (!is_plain(d_[k])) return false;
        }
        return true;
    }
    std::uint32_t open_paren(std::uint32_t i) {
        Level& l = levels_.back();
        switch (l.mode) {
            case Mode::Start:
                cut_here(l, i);
                // "((" opens an arithmetic command, or two subshells, one at a time.
                if (at(i + 1, '(') && shell_ == Shell::Bash && parentheses_.arithmetic(i)) {
                    open_body(l, FunctionBodies::Kind::Rest);
                    l.mode = Mode::Words;
                    push(Frame::Arith, 2);
                    return i + 2;
                }
                open_body(l, FunctionBodies::Kind::Subshell);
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
                ++l.depth;
                l.mode = Mode::Start;
                return i + 1;
            }
            case Mode::Words:
                if (at(i + 1, '(')) {  // for (( ... ))
                    found_ = true;
                    push(Frame::Arith, 2);
                    return i + 2;
                }
                return i + 1;
            default: return i + 1;
        }
    }
    std::uint32_t close_paren(std::uint32_t i) {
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
            l.mode = Mode::Words;
            return i + 1;
        }
        if (l.substitution) return close_substitution(i);
        cut_here(l, i);
        l.mode = Mode::Words;
        return i + 1;
    }

    std::uint32_t at_keyword(std::uint32_t i, std::uint32_t q, Keyword k) {
        Level& l = levels_.back();
        cut_here(l, i);
        const bool brace = d_[i] == '{' || d_[i] == '}';
        if (k != Keyword::Closer) open_body(l, brace ? FunctionBodies::Kind::Group : FunctionBodies::Kind::Rest);
        switch (k) {
            case Keyword::Opener:
                if (brace) ++l.braces;
                break;
            case Keyword::Closer:
                if (brace && l.braces > 0) close_body(FunctionBodies::Kind::Group, --l.braces);
                l.mode = Mode::Words;
                break;
            case Keyword::Loop: l.mode = Mode::Words; break;
            case Keyword::Test: l.mode = Mode::Test; break;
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
                    levels_.pop_back();
                } else {
                    l.mode = Mode::Words;
                }
                break;
            case Keyword::None: break;
        }
        return q;
    }

    std::uint32_t shell(std::uint32_t i) {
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
                if (at(i + 1, '>')) return redirection(i, at(i + 2, '>') ? 3 : 2);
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

    std::uint32_t word(std::uint32_t i) {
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
                        if (w == "]]") l.mode = Mode::Words;
                        return q;
                    case Mode::CaseWord:
                        if (w == "in") l.mode = Mode::Pattern;
                        return q;
                    case Mode::Pattern:
                        if (w == "esac") levels_.pop_back();
                        return q;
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
    std::uint32_t prefix_word(Level& l, std::uint32_t i) {
        std::uint32_t e = i;
        while (e < n_ && scan::is_name_char(d_[e], e == i)) ++e;
        if (e > i && at(e, '[')) {
            l.subscript = 1;
            return e + 1;
        }
        l.prefix = e > i && (at(e, '=') || (at(e, '+') && at(e + 1, '=')));
        return i;
    }
    // A "[" or "]" inside a subscript; after the "]" that closes it comes the "=" of an assignment
    // or the command's program.
    void close_bracket(Level& l, std::uint32_t i) {
        if (d_[i] == '[') {
            ++l.subscript;
        } else if (--l.subscript == 0) {
            l.prefix = at(i + 1, '=') || (at(i + 1, '+') && at(i + 2, '='));
        }
    }
    // What ends a subscript unclosed, as scan::subscript_end reads one.
    static bool ends_subscript(unsigned char c) { return c == ';' || c == '&' || c == '|' || c == '\n' || c == '\r'; }

    // Inside double quotes as in a here-document's body, but for the quote that closes them.
    std::uint32_t double_quoted(std::uint32_t i) {
        if (d_[i] != '"') return body(i);
        levels_.pop_back();
        return i + 1;
    }
    // A here-document's body: quotes are no quotes; a backslash escapes.
    std::uint32_t body(std::uint32_t i) {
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
    std::uint32_t brace(std::uint32_t i) {
        switch (d_[i]) {
            case '}': levels_.pop_back(); return i + 1;
            case '\'': return past_single(i);
            case '"': push(Frame::Double); return i + 1;
            case '$':
                // $'...' is a quote here too.
                if (at(i + 1, '\'')) return past_ansi(i);
                return double_quoted(i);
            default: return double_quoted(i);
        }
    }
    std::uint32_t arithmetic(std::uint32_t i) {
        Level& l = levels_.back();
        switch (d_[i]) {
            case '(': ++l.depth; return i + 1;
            case ')':
                if (--l.depth == 0) {
                    const bool held = l.substitution;
                    const auto open = l.open;
                    levels_.pop_back();
                    if (held) hold_part(open, i + 1);
                }
                return i + 1;
            case '\'': return past_single(i);
            case '"': push(Frame::Double); return i + 1;
            default: return double_quoted(i);
        }
    }

    // An array's words: quoted, substituted (process substitutions too) or commented as a
    // command's words are, up to the ")" that closes them; the command takes them as one word.
    std::uint32_t array(std::uint32_t i) {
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
            case '<':
            case '>': return at(i + 1, '(') ? open_substitution(i, 2) : i + 1;
            case '#': return scan::ends_word(d_[i - 1]) ? line_end(i) : i + 1;
            default: return i + 1;
        }
    }

    std::string_view whole_;
    std::string_view text_;  // the text up to n_
    const unsigned char* d_;
    std::uint32_t n_;
    TextChunks& out_;
    const SubstitutionTokens& tokens_;
    std::vector<Level> levels_;
    FunctionBodies functions_;
    std::vector<TextSpan> pending_;  // substitutions of the runs not yet given out
    std::vector<TextSpan> body_parts_;  // substitutions of the scripts' bodies being read
    struct HereDocument {
        std::string end;      // the line that ends its body
        bool tabs = false;    // leading tabs stripped from its lines
        bool script = false;  // read by a shell as its script
        bool same_shell = false;  // by "source" or ".", in the shell that runs the command
        bool expands = false;  // its substitutions run
        bool quoted = false;   // its word is quoted: the body is text as it stands
        TextSpan shell{};      // a script's: the word naming its shell
        bool read = false;        // its body was read
        std::uint32_t op = 0;  // where its operator is
        std::uint32_t owner = kNone;  // the chunk that holds its command
    };
    BodyLines lines_;
    std::vector<HereDocument> here_documents_;  // all met so far; those from unread_ on wait for their body
    std::uint32_t unread_ = 0;
    std::vector<std::uint32_t> unowned_;  // here-documents that expand, met in no chunk given out yet
    std::uint32_t bodies_ = 0;            // Body levels open
    std::vector<BodyMove> moves_;  // innermost first
    std::string buffer_;
    bool found_ = false;
    Shell shell_;
    DoubleParentheses parentheses_;
};

// What each byte may mean to the quick look: 1 may open a form anywhere, 2 is "<", 3 ends a
// command; 0 is anything else.
constexpr std::array<std::uint8_t, 256> kQuickClass = [] {
    std::array<std::uint8_t, 256> t{};
    t['('] = t[')'] = t['`'] = 1;
    t['<'] = 2;
    t[';'] = t['&'] = t['|'] = t['\n'] = t['\r'] = 3;
    return t;
}();
constexpr std::array<bool, 256> kPlain = [] {
    std::array<bool, 256> t{};
    for (unsigned c = 0; c < 256; ++c) t[c] = is_plain(static_cast<unsigned char>(c));
    return t;
}();
// The first characters of keywords.
constexpr std::array<bool, 256> kKeywordStart = [] {
    std::array<bool, 256> t{};
    for (const unsigned char c : std::string_view("iteufwdcs{}![")) t[c] = true;
    return t;
}();

}  // namespace

bool may_hold_forms(std::string_view text) {
    const auto* d = reinterpret_cast<const unsigned char*>(text.data());
    const auto n = static_cast<std::uint32_t>(text.size());
    std::uint32_t i = 0;
    while (i < n) {
        // Where a command may begin: blanks, then perhaps a keyword.
        while (i < n && scan::is_blank(d[i])) ++i;
        if (i < n && kKeywordStart[d[i]]) {
            std::uint32_t q = i;
            while (q < n && kPlain[d[q]]) ++q;
            if (q > i && (q == n || scan::ends_word(d[q])) && keyword(text.substr(i, q - i)) != Keyword::None) return true;
            i = q;
        }
        // The rest of the command, eight bytes at a time while none of them means anything here.
        while (i + 8 <= n) {
            const auto* b = d + i;
            const auto any = kQuickClass[b[0]] | kQuickClass[b[1]] | kQuickClass[b[2]] | kQuickClass[b[3]] |
                             kQuickClass[b[4]] | kQuickClass[b[5]] | kQuickClass[b[6]] | kQuickClass[b[7]];
            if (any != 0) break;
            i += 8;
        }
        for (; i < n; ++i) {
            const auto k = kQuickClass[d[i]];
            if (k == 0) continue;
            if (k == 1) return true;
            if (k == 3) {
                ++i;
                break;
            }
            if (i + 1 < n && d[i + 1] == '<') {
                if (i + 2 >= n || d[i + 2] != '<') return true;
                i += 2;
            }
        }
    }
    return false;
}

bool read_chunks(std::string_view text, TextChunks& out, const SubstitutionTokens& tokens, Shell shell,
                 std::uint64_t& scanned) {
    out.clear();
    Reader reader(text, out, tokens, shell);
    const bool found = reader.read();
    scanned += reader.parentheses_read();
    if (found) return true;
    out.clear();
    return false;
}

}  // namespace zanthagent::cmdparsers::sh::forms
