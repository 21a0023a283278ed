#include "cmdparsers/sh/continuations.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "cmdparsers/sh/case_commands.h"
#include "cmdparsers/sh/scanner.h"

namespace zanthagent::cmdparsers::sh::scan {
namespace {

// What the text is inside of, kept on a stack: shell text (also inside "("), that of a command or
// process substitution, single quotes, double quotes, $'...', backquotes, "${".
enum Inside : char {
    kShellText = 'S',
    kSubstitution = 'C',
    kArithmetic = 'M',
    kArithmeticParenthesis = 'N',  // a parenthesis inside arithmetic
    kSingleQuotes = 'Q',
    kDoubleQuotes = 'D',
    kAnsiQuotes = 'A',
    kBackquotes = 'B',
    kBraces = 'E'
};

// A here-document whose body is still to come: its word, once quotes are removed, whether tabs
// before its lines are removed ("<<-"), and how deep the text was at its operator.
struct PendingBody {
    std::string word;
    bool quoted = false;  // a quoted word keeps the body as written
    bool tabs = false;
    std::size_t depth = 0;
    bool in_substitution = false;  // bash reads it inside a command or process substitution
};

// The reserved word at `at` (letters, "!" or "{" to a word's end), or an empty view.
std::string_view reserved_word(std::string_view text, std::size_t at) {
    auto end = at;
    while (end < text.size() && ((text[end] >= 'a' && text[end] <= 'z') || text[end] == '!' || text[end] == '{')) ++end;
    if (end == at || (end < text.size() && !ends_word(static_cast<unsigned char>(text[end])))) return {};
    return text.substr(at, end - at);
}

// The here-document that follows "<<" or "<<-" ending at `at`: its word without its quotes.
PendingBody here_document(std::string_view text, std::size_t at) {
    const std::size_t n = text.size();
    while (at < n && is_blank(static_cast<unsigned char>(text[at]))) ++at;
    PendingBody body;
    std::string& word = body.word;
    while (at < n && !ends_word(static_cast<unsigned char>(text[at]))) {
        const char c = text[at];
        body.quoted |= c == '\\' || c == '\'' || c == '"';
        if (c == '\\' && at + 1 < n) {
            word += text[at + 1];
            at += 2;
        } else if (c == '\'' || c == '"') {
            const auto close = std::min(text.find(c, at + 1), n);
            word.append(text.substr(at + 1, close - at - 1));
            at = close + 1;
        } else {
            word += c;
            ++at;
        }
    }
    return body;
}

// Whether the byte may change more than the copy inside double quotes: it ends or escapes them,
// or begins an expansion or substitution.
bool ends_double_quoted_run(char c) { return c == '"' || c == '\\' || c == '$' || c == '`'; }

// Whether the byte may change more than the copy within a word of shell text, past its first byte.
bool ends_word_run(char c) {
    return ends_word(static_cast<unsigned char>(c)) || std::string_view("\\$`\"'{}#").find(c) != std::string_view::npos;
}

// Whether the line ends in a backslash that no other escapes.
bool ends_in_escape(std::string_view line) {
    std::size_t slashes = 0;
    while (slashes < line.size() && line[line.size() - 1 - slashes] == '\\') ++slashes;
    return slashes % 2 == 1;
}

}  // namespace

bool may_continue_lines(std::string_view text) {
    for (auto at = text.find('\\'); at != std::string_view::npos; at = text.find('\\', at + 1)) {
        if (at + 1 < text.size() && (text[at + 1] == '\n' || text[at + 1] == '\r')) return true;
    }
    return false;
}

bool join_lines(std::string_view text, std::string& buffer, bool bash) {
    if (!may_continue_lines(text)) return false;
    const std::size_t n = text.size();
    // The length of the continuation at i, or 0.
    const auto continuation = [&](std::size_t i) -> std::size_t {
        if (text[i] != '\\' || i + 1 >= n) return 0;
        if (text[i + 1] == '\n') return 2;
        return text[i + 1] == '\r' && i + 2 < n && text[i + 2] == '\n' ? 3 : 0;
    };
    const auto next_is = [&](std::size_t i, char c) { return i + 1 < n && text[i + 1] == c; };
    std::string out;
    out.reserve(n);
    std::string stack(1, kShellText);
    const auto is_shell = [](char k) { return k == kShellText || k == kSubstitution; };
    bool word_start = true;  // in shell text, where a "#" opens a comment
    bool command_start = true;  // in shell text, where a reserved word means what it says
    CaseCommands cases;
    // In bash the text of "((" to its pair is gathered first, joined everywhere but in single
    // quotes, a "#" no comment. Closed by "))" it is arithmetic; closed by one ")" it is read again
    // as commands, the bodies of its here-documents beginning at the next line break after it. The
    // size of the stack inside the outermost one, or 0, and the bodies it would have if read
    // again. A command substitution in it is read as a whole, as anywhere.
    std::size_t gathered_from = 0;
    std::vector<PendingBody> gathered_bodies;
    std::vector<std::size_t> substitutions;  // where the stack holds command or process substitutions
    const auto gathering = [&] {
        return gathered_from > 0 && (substitutions.empty() || substitutions.back() < gathered_from);
    };
    bool joined = false;
    // Here-document bodies are copied line by line: a quote in one opens nothing. The shell joins
    // the lines of a body whose word is not quoted, before it looks for the word.
    std::vector<PendingBody> bodies;
    // At a line break where the text is `depth` deep: the last bodies whose operators stand that
    // deep or deeper (those of a substitution's own lines begin in it), one after another.
    struct Join {
        std::size_t out;
        std::size_t text;
    };
    std::vector<Join> joins;
    const auto copy_bodies = [&](std::size_t at, std::size_t depth) {
        auto first = bodies.size();
        while (first > 0 && bodies[first - 1].depth >= depth) --first;
        for (auto k = first; k < bodies.size(); ++k) {
            const auto& body = bodies[k];
            while (at < n) {
                const auto begin = out.size();
                // Where each part joined into the line begins, in `out` and in the text.
                joins.assign(1, {begin, at});
                auto end = std::min(text.find('\n', at), n);
                while (!body.quoted && end < n && ends_in_escape(text.substr(at, end - at))) {
                    out.append(text.substr(at, end - at - 1));
                    joined = true;
                    at = end + 1;
                    end = std::min(text.find('\n', at), n);
                    joins.push_back({out.size(), at});
                }
                out.append(text.substr(at, end - at));
                std::string_view line(out.data() + begin, out.size() - begin);
                if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
                while (body.tabs && !line.empty() && line.front() == '\t') line.remove_prefix(1);
                if (body.in_substitution && line != body.word && line.starts_with(body.word) &&
                    line.find(')', body.word.size()) != std::string_view::npos) {
                    // The body ends after the word; the rest of the line is shell text, read on from
                    // where it stands in the text. The bodies after it begin on the next line: this
                    // rest is copied as it stands before them.
                    const auto cut = static_cast<std::size_t>(line.data() - out.data()) + body.word.size();
                    const auto part = std::prev(std::upper_bound(
                        joins.begin(), joins.end(), cut, [](std::size_t c, const Join& j) { return c < j.out; }));
                    const auto rest = part->text + (cut - part->out);
                    out.resize(cut);
                    at = rest;
                    if (k + 1 < bodies.size()) {
                        out.append(text.substr(rest, end - rest));
                        if (end < n) out += '\n';
                        at = std::min(end + 1, n);
                    }
                    break;
                }
                const bool last = line == body.word;
                if (end < n) out += '\n';
                at = std::min(end + 1, n);
                if (last) break;
            }
        }
        bodies.resize(first);
        return at;
    };
    std::size_t i = 0;
    while (i < n) {
        const char top = stack.back();
        const auto c = static_cast<unsigned char>(text[i]);
        if (top == kSingleQuotes) {
            // Up to the quote that closes them, the bytes are copied as they stand.
            const auto close = std::min(text.find('\'', i), n);
            if (close > i) {
                out.append(text.substr(i, close - i));
                i = close;
                continue;
            }
        } else if (top == kDoubleQuotes || (is_shell(top) && !word_start)) {
            // Bytes that neither end nor escape the quotes, nor a word (past its first byte) in
            // shell text, change nothing but the copy: a run of them is copied at once.
            const bool quoted = top == kDoubleQuotes;
            auto end = i;
            while (end < n && (quoted ? !ends_double_quoted_run(text[end]) : !ends_word_run(text[end]))) ++end;
            if (end > i) {
                out.append(text.substr(i, end - i));
                i = end;
                word_start = false;
                continue;
            }
        }
        if (top == kSingleQuotes || top == kAnsiQuotes) {
            // Quoted as written: in $'...' a backslash escapes the next character.
            const std::size_t length = top == kAnsiQuotes && c == '\\' ? std::min<std::size_t>(2, n - i) : 1;
            out.append(text.substr(i, length));
            i += length;
            if (c == '\'') stack.pop_back();
            continue;
        }
        if (const auto length = continuation(i)) {
            i += length;
            joined = true;
            continue;
        }
        if (c == '\\') {
            const std::size_t length = std::min<std::size_t>(2, n - i);
            out.append(text.substr(i, length));
            i += length;
            word_start = false;
            continue;
        }
        if (top == kBackquotes) {
            // A backquoted text's quotes mean what they do once its escapes are removed, when it
            // is read on its own: here it runs to the backquote that closes it.
            if (c == '`') stack.pop_back();
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        std::size_t length = 1;
        const bool arithmetic = top == kArithmetic || top == kArithmeticParenthesis;
        const bool shell_text = is_shell(top) || arithmetic;
        const auto depth = stack.size();
        if (is_shell(top) && word_start && !ends_word(c)) {
            command_start = cases.word(reserved_word(text, i), stack.size(), command_start, true);
        }
        std::size_t own = 0;  // bytes of a case command's own
        if (c == '$' && next_is(i, '(') && i + 2 < n && text[i + 2] == '(') {
            stack.push_back(kArithmetic);
            length = 3;
        } else if (c == '(' && arithmetic) {
            stack.push_back(kArithmeticParenthesis);
        } else if (c == '(' && next_is(i, '(') && is_shell(top) && bash) {
            stack.push_back(kArithmetic);
            if (gathered_from == 0) gathered_from = stack.size();
            length = 2;
        } else if (c == ')' && top == kArithmeticParenthesis) {
            stack.pop_back();
        } else if (c == ')' && next_is(i, ')') && top == kArithmetic) {
            if (stack.size() == gathered_from) gathered_bodies.clear();
            stack.pop_back();
            length = 2;
        } else if (is_shell(top) && (own = cases.own(text, i, stack.size(), command_start)) > 0) {
            length = own;
        } else if (c == '<' && next_is(i, '<') &&
                   (is_shell(top) || (top == kArithmetic && stack.size() == gathered_from)) &&
                   (i == 0 || text[i - 1] != '<') && !(i + 2 < n && text[i + 2] == '<')) {
            const bool tabs = i + 2 < n && text[i + 2] == '-';
            auto& pending = gathering() ? gathered_bodies : bodies;
            pending.push_back(here_document(text, i + (tabs ? 3 : 2)));
            pending.back().tabs = tabs;
            pending.back().depth = gathering() ? gathered_from : stack.size();
            pending.back().in_substitution = bash && !substitutions.empty();
            length = tabs ? 3 : 2;
        } else if (c == '$' && next_is(i, '(')) {
            stack.push_back(kSubstitution);
            command_start = true;
            length = 2;
        } else if (c == '$' && next_is(i, '{')) {
            stack.push_back(kBraces);
            length = 2;
        } else if (c == '`') {
            if (top == kBackquotes) {
                stack.pop_back();
            } else {
                stack.push_back(kBackquotes);
            }
        } else if (top == kDoubleQuotes) {
            if (c == '"') stack.pop_back();
        } else if (c == '"') {
            stack.push_back(kDoubleQuotes);
        } else if (c == '\'') {
            stack.push_back(opens_ansi_quotes(text, i) ? kAnsiQuotes : kSingleQuotes);
        } else if (top == kBraces) {
            if (c == '}') stack.pop_back();
        } else if (c == '#' && word_start && !gathering()) {
            // A comment, to the end of its line.
            const auto end = std::min(text.find('\n', i), n);
            out.append(text.substr(i, end - i));
            i = end;
            continue;
        } else if (c == '(') {
            stack.push_back(i > 0 && (text[i - 1] == '<' || text[i - 1] == '>') ? kSubstitution : kShellText);
            command_start = true;
        } else if (c == ')' && stack.size() > 1 && top == kArithmetic) {
            // "((" closed by one ")" was two parentheses: the shell reads it again as a subshell
            // (in "$((", a command substitution) whose inner one closes here.
            stack.back() = kShellText;
            command_start = false;
            if (stack.size() == gathered_from) {
                bodies.insert(bodies.end(), gathered_bodies.begin(), gathered_bodies.end());
                gathered_bodies.clear();
                gathered_from = 0;
            }
        } else if (c == ')' && stack.size() > 1 && shell_text) {
            stack.pop_back();
            cases.close(stack.size());  // a case command left open in the closed text ends with it
            command_start = false;
        } else if (shell_text && (c == ';' || c == '&' || c == '|' || c == '\n')) {
            command_start = true;
        }
        word_start = (shell_text || top == kBackquotes) && length == 1 && ends_word(c);
        if ((is_shell(stack.back()) || stack.back() == kArithmetic) && length >= 2) word_start = true;
        if (stack.size() < gathered_from) gathered_from = 0;  // closed as arithmetic
        while (!substitutions.empty() && substitutions.back() >= stack.size()) substitutions.pop_back();
        if (stack.size() > depth && stack.back() == kSubstitution) substitutions.push_back(stack.size() - 1);
        out.append(text.substr(i, length));
        i += length;
        // The bodies begin on the line after their operators', past the substitutions opened
        // after them.
        if (c == '\n' && !bodies.empty() && is_shell(stack.back()) && stack.size() <= bodies.back().depth) {
            i = copy_bodies(i, stack.size());
        }
    }
    if (!joined) return false;
    buffer = std::move(out);
    return true;
}

}  // namespace zanthagent::cmdparsers::sh::scan
