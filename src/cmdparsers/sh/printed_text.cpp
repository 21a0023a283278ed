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

Printed print_echo(const Arguments& args, std::string& out, std::size_t limit) {
    std::size_t k = 0;
    bool escapes = false;
    for (; k < args.size() && is_echo_option(args[k]); ++k) {
        for (const char c : args[k]) {
            if (c == 'e' || c == 'E') escapes = c == 'e';
        }
    }
    for (const std::size_t first = k; k < args.size(); ++k) {
        if (k > first) out += ' ';
        if (!escapes) {
            out.append(args[k]);
        } else if (!scan::append_printed(args[k], scan::PrintedEscapes::Echo, out)) {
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

std::optional<std::uint32_t> piped(std::string_view text, std::uint32_t begin, std::string& buffer,
                                   std::uint32_t& read_to) {
    words::CommandWords reader(text, begin, buffer, true);
    bool named = false;
    for (;;) {
        const auto item = reader.next();
        read_to = reader.position();
        switch (item.kind) {
            case Kind::Unknown: return std::nullopt;
            case Kind::End:
                if (!item.pipe || !named) return std::nullopt;
                return scan::skip_blank_lines(text, item.after);
            case Kind::Redirection:
                if (item.fd == 1 || item.fd == CommandItem::kOutputs) return std::nullopt;
                break;
            case Kind::Word: named |= !item.assignment; break;
        }
    }
}

Printed print(std::string_view command, expand::Variables& variables, bool positional_set, std::string& out,
              std::size_t limit) {
    std::string buffer;
    words::CommandWords reader(command, 0, buffer, true);
    std::optional<bool> is_echo;
    Arguments args;
    std::vector<std::string> expanded;
    std::string meaning;
    const auto add = [&](std::string_view value) {
        if (!is_echo) {
            is_echo = last_segment(value) == "echo";
            return;
        }
        const auto at = static_cast<std::uint32_t>(args.text.size());
        args.text.append(value);
        args.spans.push_back({at, static_cast<std::uint32_t>(args.text.size())});
    };
    for (auto item = reader.next(); item.kind != Kind::End; item = reader.next()) {
        if (item.kind == Kind::Unknown) return Printed::Unknown;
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
    return *is_echo ? print_echo(args, out, limit) : print_format(args, out, limit);
}

}  // namespace zanthagent::cmdparsers::sh::printed
