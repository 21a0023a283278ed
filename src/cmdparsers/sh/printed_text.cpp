#include "cmdparsers/sh/printed_text.h"

#include <vector>

#include "cmdparsers/sh/ansi_c_quote.h"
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

// Whether the item ends a command at the parenthesis that closes its subshell.
bool at_closing_parenthesis(std::string_view text, const CommandItem& item) {
    return item.kind == Kind::Unknown && item.begin < text.size() && text[item.begin] == ')';
}

// The printing command that begins at `at` (after its name when `named`), read to where it ends:
// the item that ends it (End, or Unknown at the parenthesis that closes its subshell); none when
// not all its words are literal or its output goes elsewhere.
std::optional<CommandItem> read_printer(std::string_view text, std::uint32_t at, std::string& buffer,
                                        std::uint32_t& read_to, bool named = false) {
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
                break;
            case Kind::Word: named |= !item.assignment; break;
        }
    }
}

// Where the next printing command of a list of them begins, after the one that ended at `at`: past
// a delimiter (";", "&&", "||", "&" or a line break) and blanks. None at a pipe, the end or
// anything else.
std::optional<std::uint32_t> next_printer(std::string_view text, std::uint32_t at) {
    const auto n = static_cast<std::uint32_t>(text.size());
    std::uint32_t j = at;
    bool separated = false;
    for (;;) {
        while (j < n && scan::is_blank(static_cast<unsigned char>(text[j]))) ++j;
        if (j >= n) return std::nullopt;
        const char c = text[j];
        if (c == ';' || c == '\n' || c == '&' || (c == '|' && j + 1 < n && text[j + 1] == '|')) {
            j += (c == '&' || c == '|') && j + 1 < n && text[j + 1] == c ? 2 : 1;
            separated = true;
            continue;
        }
        if (separated && printer_at(text, j)) return j;
        return std::nullopt;
    }
}

// What the printing command at `at` of `command` prints, into `out` (see print); where the item that
// ends it begins goes to `end`, and whether echo ends its output with a line break to `line_break`.
Printed print_one(std::string_view command, std::uint32_t at, expand::Variables& variables, bool positional_set,
                  std::string& out, std::size_t limit, bool& line_break, std::uint32_t& end) {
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
    std::optional<Printed> unknown;
    for (auto item = reader.next();; item = reader.next()) {
        if (item.kind == Kind::End || at_closing_parenthesis(command, item)) {
            end = item.begin;
            break;
        }
        if (item.kind == Kind::Unknown) {
            end = static_cast<std::uint32_t>(command.size());
            return Printed::Unknown;
        }
        if (unknown || item.kind != Kind::Word || (!is_echo && item.assignment)) continue;
        if (!item.as_written) {
            add(item.value);
            continue;
        }
        // The outer shell expands the word before the command prints it: with the values the line
        // gives its variables, as those put them in.
        expanded.clear();
        if (!expand::argument_words(item.value, variables, positional_set, true, expanded)) {
            if (!expand::words_read_again(item.value, variables, positional_set, expanded)) {
                unknown = Printed::Unknown;
                continue;
            }
            for (const auto& text : expanded) add(text);
            if (args.text.size() > limit) unknown = Printed::TooLong;
            continue;
        }
        for (const auto& word : expanded) {
            const auto value = words::CommandWords::meaning(word, true, meaning);
            if (!value) {
                unknown = Printed::Unknown;
                break;
            }
            add(*value);
        }
        if (args.text.size() > limit) unknown = Printed::TooLong;
    }
    if (unknown) return *unknown;
    if (!is_echo) return Printed::Unknown;
    out.clear();
    line_break = false;
    return *is_echo ? print_echo(args, out, limit, line_break) : print_format(args, out, limit);
}

}  // namespace

std::optional<std::uint32_t> piped(std::string_view text, std::uint32_t begin, std::string& buffer,
                                   std::uint32_t& read_to, bool named, std::uint32_t* ended) {
    if (ended) *ended = scan::kNone;
    const auto item = read_printer(text, begin, buffer, read_to, named);
    if (!item) return std::nullopt;
    if (item->kind == Kind::End && item->pipe) {
        // The command it leads to may stand in a group or subshell of its own.
        auto target = scan::skip_blank_lines(text, item->after);
        while (target < text.size() &&
               (text[target] == '(' || (text[target] == '{' && target + 1 < text.size() &&
                                        scan::is_blank(static_cast<unsigned char>(text[target + 1]))))) {
            target = scan::skip_blank_lines(text, target + 1);
        }
        return target;
    }
    if (ended) *ended = item->begin;
    return std::nullopt;
}

Printed print(std::string_view command, expand::Variables& variables, bool positional_set, std::string& out,
              std::size_t limit) {
    out.clear();
    std::string printed;
    bool known = false;
    for (std::uint32_t at = 0;;) {
        bool line_break = false;
        std::uint32_t end = at;
        const auto result =
            print_one(command, at, variables, positional_set, printed, limit - std::min(limit, out.size()), line_break,
                      end);
        if (result == Printed::TooLong) return result;
        // What a printer whose words only running tells prints may be anything, nothing too: the
        // others print what they print.
        if (result == Printed::Text) {
            known = true;
            out.append(printed);
            if (out.size() > limit) return Printed::TooLong;
        }
        const auto next = next_printer(command, end);
        if (!next) return known ? Printed::Text : Printed::Unknown;
        // What the next command of the group prints follows this one's line break.
        if (line_break) out += '\n';
        at = *next;
    }
}

}  // namespace zanthagent::cmdparsers::sh::printed
