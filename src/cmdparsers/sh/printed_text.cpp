#include "cmdparsers/sh/printed_text.h"

#include <vector>

#include "cmdparsers/sh/ansi_c_quote.h"
#include "cmdparsers/sh/body_lines.h"
#include "cmdparsers/sh/command_words.h"
#include "cmdparsers/sh/program_word.h"
#include "cmdparsers/sh/scanner.h"
#include "cmdparsers/text_chunks.h"

namespace zanthagent::cmdparsers::sh::printed {
namespace {

using words::CommandItem;
using Kind = CommandItem::Kind;

// The arguments of a printing command, one after another in one text.
struct Arguments {
    std::string text;
    std::vector<TextSpan> spans;

    std::size_t size() const { return spans.size(); }
    std::string_view operator[](std::size_t k) const {
        return std::string_view(text).substr(spans[k].begin, spans[k].end - spans[k].begin);
    }
};

bool is_echo_option(std::string_view word) {
    if (word.size() < 2 || word[0] != '-') return false;
    for (const char c : word.substr(1)) {
        if (c != 'n' && c != 'e' && c != 'E') return false;
    }
    return true;
}

// `line_break`: echo ends what it prints with a line break (left out of `out`).
Printed print_echo(const Arguments& args, std::string& out, std::size_t limit, bool& line_break) {
    std::size_t k = 0;
    bool escapes = false;
    line_break = true;
    for (; k < args.size() && is_echo_option(args[k]); ++k) {
        for (const char c : args[k]) {
            if (c == 'e' || c == 'E') escapes = c == 'e';
            if (c == 'n') line_break = false;
        }
    }
    for (const std::size_t first = k; k < args.size(); ++k) {
        if (k > first) out += ' ';
        if (!escapes) {
            out.append(args[k]);
        } else if (!scan::append_printed(args[k], scan::PrintedEscapes::Echo, out)) {
            line_break = false;
            break;
        }
        if (out.size() > limit) return Printed::TooLong;
    }
    return Printed::Text;
}

// One piece of a format: literal text (a stretch of the decoded literals) or a conversion.
struct Piece {
    enum Kind : std::uint8_t { Literal, String, Escaped } kind = Literal;
    TextSpan text;
};

Printed print_format(const Arguments& args, std::string& out, std::size_t limit) {
    std::size_t k = 0;
    if (k < args.size() && args[k] == "--") ++k;
    if (k == args.size()) return Printed::Unknown;
    const std::string_view format = args[k++];
    if (k == 1 && format.size() > 1 && format[0] == '-') return Printed::Unknown;  // an option

    std::string literals;
    std::vector<Piece> pieces;
    bool converts = false;
    const auto close_literal = [&](std::uint32_t from) {
        if (literals.size() > from) pieces.push_back({Piece::Literal, {from, static_cast<std::uint32_t>(literals.size())}});
    };
    std::uint32_t literal = 0;
    for (std::size_t i = 0; i < format.size();) {
        const char c = format[i];
        if (c == '\\') {
            bool stop = false;
            i = scan::append_printed_escape(format, i, scan::PrintedEscapes::Format, literals, stop);
            continue;
        }
        if (c != '%') {
            literals += c;
            ++i;
            continue;
        }
        const char conversion = i + 1 < format.size() ? format[i + 1] : '\0';
        i += 2;
        if (conversion == '%') {
            literals += '%';
            continue;
        }
        if (conversion != 's' && conversion != 'b') return Printed::Unknown;
        close_literal(literal);
        literal = static_cast<std::uint32_t>(literals.size());
        pieces.push_back({conversion == 's' ? Piece::String : Piece::Escaped, {}});
        converts = true;
    }
    close_literal(literal);

    // Each round with a conversion takes at least one argument.
    do {
        for (const Piece& piece : pieces) {
            if (piece.kind == Piece::Literal) {
                out.append(literals, piece.text.begin, piece.text.end - piece.text.begin);
            } else if (k < args.size()) {
                const auto arg = args[k++];
                if (piece.kind == Piece::String) {
                    out.append(arg);
                } else if (!scan::append_printed(arg, scan::PrintedEscapes::Argument, out)) {
                    return out.size() > limit ? Printed::TooLong : Printed::Text;
                }
            }
            if (out.size() > limit) return Printed::TooLong;
        }
    } while (converts && k < args.size());
    return Printed::Text;
}

std::string_view last_segment(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

namespace {

// Whether the word at `at` of `text` is a printing command's name, as a plain word.
bool printer_at(std::string_view text, std::uint32_t at) {
    for (const std::string_view name : {"echo", "printf"}) {
        if (text.substr(at, name.size()) != name) continue;
        const auto e = at + name.size();
        if (e == text.size() || scan::is_blank(static_cast<unsigned char>(text[e]))) return true;
    }
    return false;
}

// Whether a command's first word is one of the shell's reserved words, which begin or go on with a
// compound command.
bool reserved(std::string_view word) {
    for (const std::string_view w : {"{", "}", "!", "[[", "]]", "if", "then", "else", "elif", "fi", "do", "done",
                                     "case", "esac", "while", "until", "for", "select", "function", "in", "time",
                                     "coproc"}) {
        if (word == w) return true;
    }
    return false;
}

// Whether the item ends a command at the parenthesis that closes its subshell.
bool at_closing_parenthesis(std::string_view text, const CommandItem& item) {
    return item.kind == Kind::Unknown && item.begin < text.size() && text[item.begin] == ')';
}

// A here-document's body, still to come after the line of its command: its word and whether tabs
// before its lines go ("<<-").
struct Body {
    std::string word;
    bool tabs = false;
};

// Adds the body of the here-document `item` (if it is one) to `bodies`; false when its word
// expands, so that where its body ends only running would tell.
bool add_body(const CommandItem& item, std::vector<Body>& bodies) {
    if (!item.here_document) return true;
    if (item.as_written) return false;
    bodies.push_back({std::string(item.value), item.tabs});
    return true;
}

// Past the bodies of the here-documents `bodies` that begin at `at`, just after a line break; none
// when one of them does not end within the lines of the next kLongest bytes (each printer of a
// line may pass over them).
std::optional<std::uint32_t> past_bodies(std::string_view text, std::uint32_t at, std::vector<Body>& bodies) {
    constexpr std::size_t kLongest = 1024;
    auto lines = text.substr(at, kLongest);
    // Whole lines only: one cut short could read as a word.
    if (at + lines.size() < text.size()) lines = lines.substr(0, lines.rfind('\n') + 1);
    const auto limit = static_cast<std::uint32_t>(lines.size());
    forms::BodyLines ends(lines);
    std::uint32_t from = 0;
    for (const auto& body : bodies) {
        const auto end = ends.end_of_body(body.word, body.tabs, from, limit);
        if (end >= limit) return std::nullopt;
        from = static_cast<std::uint32_t>(std::min<std::size_t>(lines.find('\n', end), limit - 1) + 1);
    }
    bodies.clear();
    return at + from;
}

// The printing command that begins at `at` (after its name when `named`), read to where it ends:
// the item that ends it (End, or Unknown at the parenthesis that closes its subshell); none when
// not all its words are literal or its output goes elsewhere. The bodies of its here-documents go
// to `bodies`.
std::optional<CommandItem> read_printer(std::string_view text, std::uint32_t at, std::string& buffer,
                                        std::uint32_t& read_to, bool named = false,
                                        std::vector<Body>* bodies = nullptr) {
    words::CommandWords reader(text, at, buffer, true, true);
    for (;;) {
        const auto item = reader.next();
        read_to = reader.position();
        switch (item.kind) {
            case Kind::Unknown:
                if (at_closing_parenthesis(text, item) && named) return item;
                return std::nullopt;
            case Kind::End:
                if (!named) return std::nullopt;
                return item;
            case Kind::Redirection:
                if (item.fd == 1 || item.fd == CommandItem::kOutputs) return std::nullopt;
                if (bodies && !add_body(item, *bodies)) return std::nullopt;
                break;
            case Kind::Word: named |= !item.assignment; break;
        }
    }
}

// Where the output of a printing command that ended at `at` goes on: past the next printing
// commands of its group ("{ echo a; echo b; }", "(echo a)") and the group's end, to a pipe, whose
// target is returned; or, when the group goes on with a printing command, where that begins, in
// `next`. `separated` and `closed` carry what was passed over from one command to the next. Where
// the output goes on to neither, `stop` tells where reading stopped. Other commands of the group
// after the first are passed over: their output may be nothing. Each goes to `passed`, if given.
std::optional<std::uint32_t> printed_on(std::string_view text, std::uint32_t at, bool& separated, bool& closed,
                                        std::optional<std::uint32_t>& next, std::uint32_t& stop,
                                        std::vector<Body>& bodies, std::vector<TextSpan>* passed = nullptr,
                                        std::uint64_t* scanned = nullptr) {
    const auto n = static_cast<std::uint32_t>(text.size());
    const auto is = [&](std::uint32_t i, char c) { return i < n && text[i] == c; };
    const auto ends_word = [&](std::uint32_t i) {
        return i == n || scan::is_blank(static_cast<unsigned char>(text[i])) ||
               std::string_view(";&|)\n").find(text[i]) != std::string_view::npos;
    };
    for (std::uint32_t j = at;;) {
        while (j < n && (scan::is_blank(static_cast<unsigned char>(text[j])) || (is(j, '\\') && is(j + 1, '\n')))) {
            j += is(j, '\\') ? 2 : 1;
        }
        stop = j;
        if (j >= n) return std::nullopt;
        const char c = text[j];
        if (c == '#') {  // a comment, to the end of its line
            while (j < n && text[j] != '\n') ++j;
            continue;
        }
        if (c == '\n' && !bodies.empty()) {
            // The bodies of the here-documents of the line end come first.
            const auto past = past_bodies(text, j + 1, bodies);
            if (!past) return std::nullopt;
            j = *past - 1;
        }
        if (!closed && (c == ';' || c == '\n' || (c == '&' && is(j + 1, '&')))) {
            j += c == '&' ? 2 : 1;
            separated = true;
            continue;
        }
        if (c == ')' || (c == '}' && ends_word(j + 1))) {
            closed = true;
            ++j;
            continue;
        }
        if (c == '|' && !is(j + 1, '|')) {
            // After other commands of the group, only the group's output is piped.
            if (separated && !closed) return std::nullopt;
            return scan::skip_blank_lines(text, j + (is(j + 1, '&') ? 2 : 1));
        }
        if (!closed && separated && printer_at(text, j)) {
            next = j;
            return std::nullopt;
        }
        if (closed || !separated) return std::nullopt;
        // Another simple command of the group (each of a pipeline): what it prints only running
        // would tell, and it may print nothing. Its words are passed over. A group, a subshell or
        // a compound command opened here is no part of the printer's group.
        auto e = j;
        while (e < n && !scan::is_blank(static_cast<unsigned char>(text[e])) &&
               std::string_view(";&|()<>\n").find(text[e]) == std::string_view::npos) {
            ++e;
        }
        if (text[j] == '(' || reserved(text.substr(j, e - j))) return std::nullopt;
        std::string buffer;
        words::CommandWords reader(text, j, buffer, true, true);
        // A word whose meaning only running tells (a short substitution's output) is passed over
        // as well.
        reader.keep_short_substitutions(words::CommandWords::kShortSubstitution);
        auto item = reader.next();
        while (item.kind == Kind::Word || item.kind == Kind::Redirection) {
            if (item.kind == Kind::Redirection && !add_body(item, bodies)) return std::nullopt;
            item = reader.next();
        }
        if (scanned) *scanned += reader.position() - j + reader.read_through();
        if (item.kind != Kind::End || item.begin <= j) return std::nullopt;
        if (passed) passed->push_back({j, item.begin});
        j = item.pipe ? item.after : item.begin;
    }
}

// What the printing command at `at` of `command` prints, into `out` (see print); where the item that
// ends it begins goes to `end`, and whether echo ends its output with a line break to `line_break`.
Printed print_one(std::string_view command, std::uint32_t at, expand::Variables& variables, bool positional_set,
                  std::string& out, std::size_t limit, bool& line_break, std::uint32_t& end,
                  std::vector<Body>& bodies) {
    std::string buffer;
    words::CommandWords reader(command, at, buffer, true, true);
    std::optional<bool> is_echo;
    Arguments args;
    std::vector<std::string> expanded;
    std::string meaning;
    const auto add = [&](std::string_view value) {
        if (!is_echo) {
            is_echo = last_segment(value) == "echo";
            return;
        }
        const auto from = static_cast<std::uint32_t>(args.text.size());
        args.text.append(value);
        args.spans.push_back({from, static_cast<std::uint32_t>(args.text.size())});
    };
    for (auto item = reader.next();; item = reader.next()) {
        if (item.kind == Kind::End || at_closing_parenthesis(command, item)) {
            end = item.begin;
            break;
        }
        if (item.kind == Kind::Unknown) return Printed::Unknown;
        if (item.kind == Kind::Redirection && !add_body(item, bodies)) return Printed::Unknown;
        if (item.kind != Kind::Word || (!is_echo && item.assignment)) continue;
        if (!item.as_written) {
            add(item.value);
            continue;
        }
        // The outer shell expands the word before the command prints it.
        expanded.clear();
        if (!expand::argument_words(item.value, variables, positional_set, true, expanded)) return Printed::Unknown;
        for (const auto& word : expanded) {
            const auto value = words::CommandWords::meaning(word, true, meaning);
            if (!value) return Printed::Unknown;
            add(*value);
        }
        if (args.text.size() > limit) return Printed::TooLong;
    }
    if (!is_echo) return Printed::Unknown;
    out.clear();
    line_break = false;
    return *is_echo ? print_echo(args, out, limit, line_break) : print_format(args, out, limit);
}

}  // namespace

std::optional<std::uint32_t> piped(std::string_view text, std::uint32_t begin, std::string& buffer,
                                   std::uint32_t& read_to, bool named, std::vector<TextSpan>* passed,
                                   std::uint64_t* scanned) {
    if (passed) passed->clear();
    std::vector<Body> bodies;
    bool separated = false;
    bool closed = false;
    for (std::uint32_t at = begin;;) {
        std::uint32_t to = at;
        const auto item = read_printer(text, at, buffer, to, named && at == begin, &bodies);
        // Unless the group's output is piped, only the first command's words were read.
        if (at == begin) read_to = to;
        if (!item) return std::nullopt;
        if (item->kind == Kind::End && item->pipe) {
            if (separated) return std::nullopt;
            read_to = to;
            return scan::skip_blank_lines(text, item->after);
        }
        std::optional<std::uint32_t> next;
        std::uint32_t stop = 0;
        if (scanned) *scanned += to - at;
        if (const auto target = printed_on(text, item->begin, separated, closed, next, stop, bodies, passed, scanned)) {
            read_to = *target;
            return target;
        }
        if (!next) return std::nullopt;
        at = *next;
    }
}

std::optional<std::uint32_t> substituted(std::string_view text) {
    const auto n = static_cast<std::uint32_t>(text.size());
    // Groups and subshells may open before the first command; their ends are read after the last.
    std::uint32_t at = scan::skip_blank_lines(text, 0);
    const auto opens = [&](std::uint32_t i) {
        return i < n && (text[i] == '(' ||
                         (text[i] == '{' && i + 1 < n && scan::is_blank(static_cast<unsigned char>(text[i + 1]))));
    };
    while (opens(at)) at = scan::skip_blank_lines(text, at + 1);
    const auto first = at;
    std::string buffer;
    std::vector<Body> bodies;
    bool separated = false;
    bool closed = false;
    for (;;) {
        std::uint32_t to = at;
        if (!printer_at(text, at)) return std::nullopt;
        const auto item = read_printer(text, at, buffer, to, false, &bodies);
        if (!item || (item->kind == Kind::End && item->pipe)) return std::nullopt;
        std::optional<std::uint32_t> next;
        std::uint32_t stop = 0;
        if (printed_on(text, item->begin, separated, closed, next, stop, bodies)) return std::nullopt;
        if (next) {
            at = *next;
            continue;
        }
        // Only the ends of the groups and subshells it opened may follow the last command.
        for (; stop < n; ++stop) {
            const char c = text[stop];
            if (!scan::is_blank(static_cast<unsigned char>(c)) && c != '\n' && c != ';' && c != ')' && c != '}') {
                return std::nullopt;
            }
        }
        return first;
    }
}

Printed print(std::string_view command, expand::Variables& variables, bool positional_set, std::string& out,
              std::size_t limit) {
    out.clear();
    std::string printed;
    std::vector<Body> bodies;
    bool separated = false;
    bool closed = false;
    for (std::uint32_t at = 0;;) {
        bool line_break = false;
        std::uint32_t end = at;
        const auto result =
            print_one(command, at, variables, positional_set, printed, limit - std::min(limit, out.size()), line_break,
                      end, bodies);
        if (result != Printed::Text) return result;
        out.append(printed);
        if (out.size() > limit) return Printed::TooLong;
        std::optional<std::uint32_t> next;
        std::uint32_t stop = 0;
        if (printed_on(command, end, separated, closed, next, stop, bodies) || !next) return Printed::Text;
        // What the next command of the group prints follows this one's line break.
        if (line_break) out += '\n';
        at = *next;
    }
}

}  // namespace zanthagent::cmdparsers::sh::printed
