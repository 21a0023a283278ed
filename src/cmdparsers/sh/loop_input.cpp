// The input a here-document, or a loop's redirection or pipe, gives "read" and "mapfile".
#include <algorithm>
#include <string>
#include <vector>

#include "cmdparsers/sh/program_word.h"
#include "cmdparsers/sh/scanner.h"
#include "cmdparsers/sh/value_text.h"
#include "cmdparsers/sh/values.h"

namespace zanthagent::cmdparsers::sh::expand {

void ReadInputs::find_bodies(std::string_view text, std::uint32_t op, std::uint32_t limit, bool in_substitution) {
    const auto n = static_cast<std::uint32_t>(text.size());
    // (The operators of one line are asked for one after another: the line is looked up once.)
    if (text.data() == text_ && text.size() == size_ && line_ <= op && op < line_end_ &&
        in_substitution == in_substitution_) {
        return;
    }
    in_substitution_ = in_substitution;
    const auto newline = text.rfind('\n', op);
    const std::uint32_t line = limit != UINT32_MAX ? op
                               : newline == std::string_view::npos ? 0
                                                                   : static_cast<std::uint32_t>(newline) + 1;
    text_ = text.data();
    size_ = text.size();
    line_ = line;
    bodies_.clear();
    // The here-documents of the line, in order: their bodies follow the line one after another.
    const auto scanned = text.substr(0, std::min(limit, n));
    const auto end_of_line = static_cast<std::uint32_t>(scanned.size());
    std::uint32_t i = line;
    while (i < end_of_line && text[i] != '\n') {
        if (past_part(scanned, i) != i + 1) {
            i = past_part(scanned, i);
            continue;
        }
        if (text.substr(i, 3) == "<<<") {
            i += 3;
            continue;
        }
        if (text.substr(i, 2) != "<<") {
            ++i;
            continue;
        }
        auto j = i + 2;
        const bool tabs = j < n && text[j] == '-';
        if (tabs) ++j;
        while (j < n && scan::is_blank(static_cast<unsigned char>(text[j]))) ++j;
        const auto end = std::min(std::max(scan::word_end(scanned, j), j), end_of_line);
        const auto word = text.substr(j, end - j);
        std::string buffer;
        bodies_.push_back({i, 0, 0, 0, tabs, word.find_first_of("'\"\\") != std::string_view::npos,
                           std::string(scan::unquote(word, buffer).value)});
        i = std::max(end, i + 2);
    }
    line_end_ = std::min(i, n);
    scanned_ += line_end_ - line;
    if (i >= n) {
        bodies_.clear();  // no line break: no body follows
        return;
    }
    if (lines_text_ != text.data() || lines_size_ != text.size()) {
        lines_.emplace(text);
        lines_text_ = text.data();
        lines_size_ = text.size();
    }
    std::uint32_t pos = i + 1;
    for (auto& body : bodies_) {
        body.begin = pos;
        std::uint32_t rest = UINT32_MAX;
        body.end = in_substitution ? lines_->end_in_substitution(body.delimiter, body.tabs, pos, n, rest)
                                   : lines_->end_of_body(body.delimiter, body.tabs, pos, n);
        const auto eol = text.find('\n', body.end);
        pos = eol == std::string_view::npos ? n : static_cast<std::uint32_t>(eol) + 1;
        body.resume = std::min(rest, pos);
    }
    // (The rest of a line that ends a body before the last is passed over with it.)
    past_bodies_ = bodies_.empty() ? pos : bodies_.back().resume;
}

void ReadInputs::bodies_after(std::string_view text, std::uint32_t newline, std::uint32_t from,
                              std::vector<BodySpan>& out, bool to_end, bool in_substitution) {
    out.clear();
    if (past_bodies(text, newline, from, in_substitution) == newline + 1) {
        // (past_bodies found the line's bodies, if it has any, when it looked for them.)
        if (!to_end || from >= newline || newline >= text.size() || bodies_.empty() || line_end_ != newline) return;
    }
    for (const auto& body : bodies_) out.push_back({body.begin, body.end, body.quoted, body.resume});
}

std::uint32_t ReadInputs::past_bodies(std::string_view text, std::uint32_t newline, std::uint32_t from,
                                      bool in_substitution) {
    if (from >= newline || newline >= text.size()) return newline + 1;
    find_bodies(text, from, newline, in_substitution);
    // (A quoted text that runs on over the line break makes the line another.)
    if (bodies_.empty() || line_end_ != newline) return newline + 1;
    const bool found = std::all_of(bodies_.begin(), bodies_.end(), [&](const Body& b) { return b.end < text.size(); });
    return found ? past_bodies_ : newline + 1;
}

bool ReadInputs::here_document_word(std::string_view text, std::uint32_t op, std::string& out) {
    find_bodies(text, op);
    const auto found = std::lower_bound(bodies_.begin(), bodies_.end(), op,
                                        [](const Body& b, std::uint32_t at) { return b.op < at; });
    if (found == bodies_.end() || found->op != op) return false;
    std::string body;
    for (auto pos = found->begin; pos < found->end;) {
        const auto eol = static_cast<std::uint32_t>(std::min<std::size_t>(text.find('\n', pos), found->end));
        auto content = text.substr(pos, eol - pos);
        while (found->tabs && !content.empty() && content.front() == '\t') content.remove_prefix(1);
        body.append(content);
        body += '\n';
        scanned_ += content.size() + 1;
        pos = eol + 1;
    }
    if (!body.empty()) body.pop_back();  // the here-string's own line break stands for it
    const bool expands = !found->quoted && body.find_first_of("$`\\") != std::string::npos;
    if (!expands) {
        out = single_quoted(body);
        return true;
    }
    if (body.find_first_of("\"\\") != std::string::npos) return false;
    out = "\"" + body + "\"";
    return true;
}

namespace {

bool is_word_byte(char c) { return !scan::is_blank(static_cast<unsigned char>(c)) && std::string_view(";&|()<>\n").find(c) == std::string_view::npos; }

// Whether the word `word` stands at `at` of `text` as a word of its own.
bool word_at(std::string_view text, std::size_t at, std::string_view word) {
    if (text.substr(at, word.size()) != word) return false;
    return (at == 0 || !is_word_byte(text[at - 1]) || text[at - 1] == '{' || text[at - 1] == '}') &&
           (at + word.size() >= text.size() || !is_word_byte(text[at + word.size()]));
}

// What "echo WORDS" from `begin` up to `end` prints, where its words are literal, as one
// single-quoted word.
bool echoed_word(std::string_view text, std::uint32_t begin, std::uint32_t end, std::string& out) {
    std::string printed;
    bool named = false;
    bool words = false;
    for (auto i = begin; i < end;) {
        while (i < end && scan::is_blank(static_cast<unsigned char>(text[i]))) ++i;
        if (i >= end) break;
        const auto word_end = std::min(std::max(scan::word_end(text, i), i + 1), end);
        // A command substitution is read where it prints nothing, as a program's word is; what
        // else it may print only running tells.
        static const SubstitutionTokens kNoTokens;
        std::string without;
        without_output(text.substr(i, word_end - i), kNoTokens, {}, without);
        std::string buffer;
        const auto unquoted = scan::unquote(without, buffer);
        if (unquoted.runtime) return false;
        const auto value = unquoted.value;
        i = word_end;
        if (!named) {
            // Reserved words before the command.
            if (scan::command_follows(value)) continue;
            if (value != "echo") return false;
            named = true;
            continue;
        }
        if (!words && value.size() > 1 && value[0] == '-' && value.find_first_not_of("nEe", 1) == std::string_view::npos) {
            if (value.find('e') != std::string_view::npos) return false;  // escapes: not decoded here
            continue;
        }
        if (words) printed += ' ';
        printed.append(value);
        words = true;
    }
    if (!named) return false;
    out = single_quoted(printed);
    return true;
}

}  // namespace

bool ReadInputs::loop_input_word(std::string_view text, std::uint32_t begin, std::uint64_t& budget, bool& spent,
                                 std::string& out) {
    // The command stands first in a "while" or "until" condition.
    auto j = begin;
    while (j > 0 && scan::is_blank(static_cast<unsigned char>(text[j - 1]))) --j;
    if (j < 5 || !(word_at(text, j - 5, "while") || word_at(text, j - 5, "until"))) return false;
    const auto keyword = j - 5;
    // The loop's "done": "do" and "done" pair up from the condition on.
    int depth = 0;
    std::uint32_t after = 0;
    for (std::uint32_t i = begin; i < text.size() && after == 0;) {
        // Loops nested in each other each look for their own end: the line's reading pays for it.
        if (budget == 0) {
            spent = true;
            return false;
        }
        --budget;
        ++scanned_;
        if (past_part(text, i) != i + 1) {
            i = past_part(text, i);
            continue;
        }
        if (word_at(text, i, "done")) {
            if (--depth == 0) after = i + 4;
            i += 4;
        } else if (word_at(text, i, "do")) {
            ++depth;
            i += 2;
        } else {
            ++i;
        }
    }
    if (after != 0) {
        auto k = after;
        while (k < text.size() && scan::is_blank(static_cast<unsigned char>(text[k]))) ++k;
        if (text.substr(k, 3) == "<<<") {
            k += 3;
            while (k < text.size() && scan::is_blank(static_cast<unsigned char>(text[k]))) ++k;
            const auto end = closed_word_end(text, k, scan::word_end(text, k));
            if (end <= k) return false;
            out = std::string(text.substr(k, end - k));
            return true;
        }
        if (text.substr(k, 2) == "<<") return here_document_word(text, k, out);
    }
    // "echo WORDS | while read …": what the echo prints.
    auto p = keyword;
    while (p > 0 && scan::is_blank(static_cast<unsigned char>(text[p - 1]))) --p;
    if (p == 0 || text[p - 1] != '|' || (p > 1 && text[p - 2] == '|')) return false;
    const auto pipe = p - 1;
    return echoed_word(text, piped_command_start(text, pipe), pipe, out);
}

std::uint32_t ReadInputs::piped_command_start(std::string_view text, std::uint32_t pipe) {
    if (piped_text_ != text.data() || piped_size_ != text.size() || pipe < piped_at_) {
        piped_text_ = text.data();
        piped_size_ = text.size();
        piped_at_ = piped_start_ = 0;
        piped_documents_ = UINT32_MAX;
        enclosing_.clear();
    }
    // Out of the parts that end before the pipe, to the command around each.
    while (!enclosing_.empty() && enclosing_.back().end <= pipe) {
        piped_at_ = enclosing_.back().end;
        piped_start_ = enclosing_.back().start;
        enclosing_.pop_back();
    }
    auto i = piped_at_;
    auto start = piped_start_;
    while (i < pipe) {
        ++scanned_;
        if (piped_documents_ == UINT32_MAX && opens_here_document(text, i)) {
            piped_documents_ = i;
        }
        if (text[i] == '\n' && piped_documents_ != UINT32_MAX) {
            // Here-documents' bodies, which hold no command, unless the pipe lies in one.
            const auto past = past_bodies(text, i, piped_documents_);
            piped_documents_ = UINT32_MAX;
            if (past > i + 1 && past <= pipe) {
                i = start = past;
                continue;
            }
        }
        if (std::string_view(";&|(){\n").find(text[i]) != std::string_view::npos) start = i + 1;
        const auto past = past_part(text, i);
        if (past <= pipe) {
            i = past;
            continue;
        }
        // A substitution, expansion or quoted text that holds the pipe: the command begins in it.
        enclosing_.push_back({past, start});
        piped_documents_ = UINT32_MAX;
        i = start = i + (text[i] == '$' ? 2 : 1);
    }
    piped_at_ = i;
    piped_start_ = start;
    return start;
}

}  // namespace zanthagent::cmdparsers::sh::expand
