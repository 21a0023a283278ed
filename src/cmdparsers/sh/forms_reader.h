// The compound-form reader (compound_forms.h): the keywords it knows, what each level of its stack
// holds, and the reader itself, whose steps are defined by concern in forms_reader.cpp (the main
// loop and the shell text it reads), forms_chunks.cpp (the chunks it gives out) and
// here_documents.cpp (here-documents and their bodies).
//
// Included only by the compound-form reader's source files.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cmdparsers/sh/body_lines.h"
#include "cmdparsers/sh/body_order.h"
#include "cmdparsers/sh/compound_forms.h"
#include "cmdparsers/sh/double_parentheses.h"
#include "cmdparsers/sh/function_bodies.h"
#include "cmdparsers/sh/scanner.h"
#include "cmdparsers/sh/shell_words.h"
#include "cmdparsers/text_chunks.h"

namespace zanthagent::cmdparsers::sh::forms::reading {

inline constexpr std::uint32_t kNone = UINT32_MAX;

// Characters of a word that can be a keyword: no quote, escape or expansion.
constexpr bool is_plain(unsigned char c) {
    return !scan::ends_word(c) && c != '\'' && c != '"' && c != '\\' && c != '$' && c != '`';
}

enum class Keyword : std::uint8_t { None, Opener, Closer, Time, Coproc, Loop, Case, Esac, Function, Test };

// The keyword a word is (compound_forms.cpp).
Keyword keyword(std::string_view w);

// What the reader is inside of: shell text, double quotes, a parameter expansion, arithmetic, the
// parentheses of an array's words, the body of a here-document that the shell expands, or single
// quotes in arithmetic (plain characters to the shell's expansion of it).
enum class Frame : std::uint8_t { Shell, Double, Brace, Arith, Array, Body, Single };

// Where shell text stands: where a command may begin, inside a command, among words that run
// nothing (after a loop's keyword, after a closed form), inside a test command, at a case's word,
// at a case's patterns.
enum class Mode : std::uint8_t { Start, Command, Words, Test, CaseWord, Pattern };

// Whether a command runs a shell, as its last here-document was told, which its later ones may
// take again.
struct ShellAnswer {
    std::uint32_t command = UINT32_MAX;
    std::size_t parts = 0;       // the substitutions read then: how many, and the last one
    TextSpan last_part{};
    std::uint32_t asked_at = 0;  // the here-document's operator
    std::uint32_t read_to = 0;   // where reading the command stopped
    bool runs = false;
    bool same_shell = false;
    words::Span shell{};
};

struct Level {
    Frame frame = Frame::Shell;
    Mode mode = Mode::Start;
    bool substitution = false;  // Shell: closed by ")"; Arith: held whole by its command (as Array is)
    bool in_case = false;       // closed by "esac"
    bool in_word = false;
    // Words: those of a "for" or "select" (no reserved word follows them without a delimiter);
    // else a compound command has closed, which "then", "do", "done", "fi", "}" and the like may follow.
    bool loop_words = false;
    // Shell: the command read so far is assignments and redirections, where a name and "[" open a
    // subscript, whose brackets are still open (blanks and parentheses in it are the word's).
    bool prefix = false;
    // Arith, and a Brace whose subscript or offsets are arithmetic, are given out for the values
    // they evaluate (evaluated chunks), with what is held in them (held_ from first_held, the
    // substitutions and the levels that collect on their own) as their parts. `collector`: the
    // collecting level around this one, within the same shell text (kNone: none).
    bool collects = false;
    std::uint32_t first_held = 0;
    std::uint32_t collector = kNone;
    std::uint32_t subscript = 0;
    std::uint32_t subscript_from = 0;  // where the subscript's text begins
    bool body_next = false;     // a function's name was read: its body comes next
    TextSpan function;          // that name
    // Here-documents met before the command substitution around the level opened, whose bodies
    // wait for a line break outside it.
    std::uint32_t documents = 0;
    std::uint32_t open = 0;     // where the substitution (or the arithmetic, the expansion) began
    std::uint32_t shell = 0;    // the level whose substitutions it holds (itself, for Shell and Body)
    std::uint32_t depth = 0;    // subshells open (Shell), parentheses open (Arith)
    std::uint32_t braces = 0;   // groups open (Shell), brackets open (Arith)
    bool square = false;        // Arith: "$[", closed by its "]"
    // Shell: the first chunk that the compound form closed last may hold, while no other command
    // has begun since (its output may be piped on, its input redirected); kNone otherwise. Whether
    // a command in it may run a shell that reads its script from its input.
    std::uint32_t closed = kNone;
    bool closed_reads_input = false;
    std::uint32_t run = kNone;  // where the stretch of plain commands not yet given out began
    std::uint32_t command = 0;  // where the command being read began
    std::uint32_t before = 0;   // where the delimiter before it began
    std::size_t parts = 0;      // the run's substitutions: pending[parts, ...)
    ShellAnswer shell_answer;   // Shell: of a command's here-documents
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

    // Bytes read again on the way: texts of "((", commands asked whether they run a shell.
    std::uint64_t read_again() const { return parentheses_.read_bytes() + shell_work_; }

    bool read();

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

    // The stack of levels, runs of plain commands and the function bodies they lie in
    // (forms_reader.cpp).
    void push(Frame frame, std::uint32_t depth = 0);
    void push_held(std::uint32_t open, std::uint32_t depth, Frame frame = Frame::Arith);
    void close_levels(std::size_t keep);
    void begin_command(Level& l, std::uint32_t i);
    static std::uint32_t run_end(const Level& l, std::uint32_t i) { return l.mode == Mode::Command ? i : l.before; }
    void cut(Level& l, std::uint32_t end);
    void cut_here(Level& l, std::uint32_t i) {
        found_ = true;
        cut(l, run_end(l, i));
    }
    // The chunk lies in the body of the function opened last, if any.
    void set_function(TextChunk& chunk) { chunk.function = functions_.innermost(levels_.size()); }
    void open_body(Level& l, FunctionBodies::Kind kind);
    // A function's name was read: its body comes next.
    static void name_function(Level& l, std::uint32_t begin, std::uint32_t end) {
        l.body_next = true;
        l.function = {begin, end};
    }
    void close_body(FunctionBodies::Kind kind, std::uint32_t mark) {
        functions_.close(levels_.size() - 1, kind, mark, levels_.size());
    }
    void forget_bodies() { functions_.forget(levels_.size()); }

    // Chunks given out, and the substitutions they hold (forms_chunks.cpp).
    void emit(const Level& l, std::uint32_t begin, std::uint32_t end, std::size_t first, std::size_t last);
    void emit_own_text(std::uint32_t begin, std::uint32_t end, bool literal = false, bool script = false,
                       std::size_t parts = SIZE_MAX, bool tabs = false, bool same_shell = false,
                       TextSpan shell = {});
    void cut_before_command(Level& l);
    void cut_test(Level& l, std::uint32_t end);
    void emit_evaluated(std::uint32_t begin, std::uint32_t end, Evaluation how, const std::vector<TextSpan>& parts,
                        std::size_t first);
    void collect(std::uint32_t begin, std::uint32_t end);
    bool evaluates_in(std::uint32_t open) const;
    void close_expansion(std::uint32_t open, std::uint32_t close, bool collects, std::uint32_t collector,
                         std::uint32_t first_held);
    void hold_part(std::uint32_t begin, std::uint32_t end);

    // Where the chunks' output goes (forms_chunks.cpp): compound forms opened and closed at a
    // level, the pipe after a closed one, and the command or process substitution it leads to.
    std::uint32_t index_of(const Level& l) const { return static_cast<std::uint32_t>(&l - levels_.data()); }
    std::uint32_t output_level(std::uint32_t level) const {
        // A case's items write where the text the case stands in does.
        while (level > 0 && levels_[level].in_case) --level;
        return level;
    }
    void open_form(const Level& l) {
        forms_.push_back({index_of(l), static_cast<std::uint32_t>(out_.chunks.size()), false});
    }
    // The command that begins at `i` in a compound form of the level `l` may run a shell that reads
    // its script from the form's input.
    void note_input_reader(const Level& l, std::uint32_t i);
    // Whether a here-document or here-string at `l` is the input of a compound form closed just
    // before it whose commands may run a shell that reads it.
    static bool form_input(const Level& l) { return l.mode == Mode::Words && l.closed != kNone && l.closed_reads_input; }
    void close_form(Level& l);
    // "esac": the case's level goes, and the form the case opened in the level below closes.
    void close_case() {
        const auto level = static_cast<std::uint32_t>(levels_.size() - 1);
        while (!forms_.empty() && forms_.back().level >= level) forms_.pop_back();
        levels_.pop_back();
        close_form(levels_.back());
    }
    void end_pipeline(Level& l, std::uint32_t i, std::uint32_t length);
    void route(std::uint32_t level, std::uint32_t first, std::uint32_t output);
    void close_output(std::uint32_t level, std::uint32_t open);

    // Substitutions (forms_reader.cpp).
    std::uint32_t open_substitution(std::uint32_t i, std::uint32_t length);
    std::uint32_t close_substitution(std::uint32_t i);
    std::uint32_t backquote(std::uint32_t i);
    bool dollar(std::uint32_t i, bool ansi, std::uint32_t& next);

    // Here-documents (here_documents.cpp).
    std::uint32_t here_document(std::uint32_t i);
    bool runs_shell(Level& l, std::uint32_t at, bool& same_shell, words::Span& shell);
    std::uint32_t skip_bodies(std::uint32_t pos, std::uint32_t first);
    std::uint32_t next_body(std::uint32_t pos, std::uint32_t k, std::uint32_t last);
    std::uint32_t end_body();
    void limit_to(std::uint32_t end) {
        n_ = end;
        text_ = whole_.substr(0, end);
    }

    // Shell text (forms_reader.cpp).
    std::uint32_t delimiter(std::uint32_t i, std::uint32_t length);
    std::uint32_t line_break(std::uint32_t i);
    std::uint32_t redirection(std::uint32_t i, std::uint32_t length);
    std::uint32_t redirection_length(std::uint32_t i) const;
    bool one_word(const Level& l, std::uint32_t i) const;
    std::uint32_t open_paren(std::uint32_t i);
    std::uint32_t close_paren(std::uint32_t i);
    std::uint32_t at_keyword(std::uint32_t i, std::uint32_t q, Keyword k);
    std::uint32_t shell(std::uint32_t i);
    std::uint32_t word(std::uint32_t i);
    std::uint32_t prefix_word(Level& l, std::uint32_t i);
    void close_bracket(Level& l, std::uint32_t i);
    // What ends a subscript unclosed, as scan::subscript_end reads one.
    static bool ends_subscript(unsigned char c) { return c == ';' || c == '&' || c == '|' || c == '\n' || c == '\r'; }

    // Quotes, expansions, arithmetic and arrays (forms_reader.cpp).
    std::uint32_t double_quoted(std::uint32_t i);
    std::uint32_t single_quoted(std::uint32_t i);
    std::uint32_t body(std::uint32_t i);
    std::uint32_t brace(std::uint32_t i);
    std::uint32_t arithmetic(std::uint32_t i);
    std::uint32_t array(std::uint32_t i);

    std::string_view whole_;
    std::string_view text_;  // the text up to n_
    const unsigned char* d_;
    std::uint32_t n_;
    TextChunks& out_;
    const SubstitutionTokens& tokens_;
    std::vector<Level> levels_;
    FunctionBodies functions_;
    std::vector<TextSpan> pending_;  // substitutions of the runs not yet given out
    std::vector<TextSpan> held_;     // what the collecting levels open hold (see Level::collects)
    std::vector<TextSpan> evaluated_parts_;
    // The chunks given out whose output still goes where their level's does, each with that level
    // (the text's, 0, or a substitution's), in the order given out; the compound forms open, each
    // with the first chunk it may hold; and a pipe after a closed form, until the command it leads
    // to begins.
    struct Unrouted {
        std::uint32_t chunk;
        std::uint32_t level;
    };
    std::vector<Unrouted> unrouted_;
    struct OpenForm {
        std::uint32_t level;
        std::uint32_t first;
        bool reads_input = false;  // a command in it may run a shell that reads its input
    };
    std::vector<OpenForm> forms_;
    OpenForm pipe_{kNone, 0, false};
    std::vector<TextSpan> body_parts_;  // substitutions of the scripts' bodies being read
    struct HereDocument {
        std::string end;      // the line that ends its body
        bool tabs = false;    // leading tabs stripped from its lines
        bool script = false;  // read by a shell as its script
        bool same_shell = false;  // by "source" or ".", in the shell that runs the command
        bool expands = false;  // its substitutions run
        bool quoted = false;   // its word is quoted: the body is text as it stands
        bool in_substitution = false;  // bash reads it inside a command or process substitution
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
    std::uint32_t reparsed_to_ = 0;  // a "((" that is no arithmetic closes here (see line_break)
    std::uint64_t shell_work_ = 0;  // bytes of commands read to tell whether they run a shell
};

}  // namespace zanthagent::cmdparsers::sh::forms::reading
