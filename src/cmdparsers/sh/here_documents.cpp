// Here-documents as the compound-form reader meets them: the word after the operator, the bodies
// that follow the line, read as data, as a text the shell expands, or as a shell's script.
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "cmdparsers/sh/forms_reader.h"
#include "cmdparsers/sh/scanner.h"
#include "cmdparsers/sh/shell_words.h"

namespace zanthagent::cmdparsers::sh::forms::reading {

// Here-documents: the word after "<<" or "<<-" ends a body that begins after the line. A body
// is data, unless the command is a shell, which runs it as its script. When no part of the word
// is quoted, the shell expands the body as it performs the command's redirections: its
// substitutions run before the command, after those of the commands before it.
std::uint32_t Reader::here_document(std::uint32_t i) {
    found_ = true;
    std::uint32_t j = i + 2;
    const bool tabs = at(j, '-');
    j = skip_blanks(j + (tabs ? 1 : 0));
    const auto end = scan::operand_end(text_, j);
    if (end > j) {
        const auto raw = text_.substr(j, end - j);
        const auto word = scan::unquote(raw, buffer_);
        words::Span shell;
        HereDocument document{std::string(word.value), tabs};
        document.script = runs_shell(levels_[shell_level()], i, document.same_shell, shell) ||
                          form_input(levels_[shell_level()]);
        document.shell = {shell.begin, shell.end};
        document.quoted = raw.find_first_of("'\"\\") != std::string_view::npos;
        document.in_substitution = shell_ == Shell::Bash && levels_[shell_level()].substitution;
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
bool Reader::runs_shell(Level& l, std::uint32_t at, bool& same_shell, words::Span& shell) {
    if (l.mode != Mode::Command) return false;
    // The substitutions of the command read so far are the level's last.
    const auto parts = std::span<const TextSpan>(pending_).subspan(std::min(l.parts, pending_.size()));
    const TextSpan last_part = parts.empty() ? TextSpan{} : parts.back();
    auto& last = l.shell_answer;
    if (last.command == l.command) {
        // A command with many here-documents is read once, not once for each: its last answer
        // stands where no substitution was read since, or where reading stopped before the
        // here-document asked then (the substitutions it met were read already). Past a bound on
        // the work for the whole text, the command is taken to run a shell that reads them.
        const bool stands = (last.parts == parts.size() && last.last_part.begin == last_part.begin &&
                             last.last_part.end == last_part.end) ||
                            last.read_to <= last.asked_at;
        if (stands || shell_work_ > 4 * std::uint64_t{text_.size()} + 4096) {
            same_shell = last.same_shell;
            shell = last.shell;
            return last.runs || !stands;
        }
    }
    std::uint32_t read_to = l.command;
    same_shell = false;
    shell = {};
    const bool runs = words::runs_shell(text_, l.command, buffer_, &same_shell, &shell, &tokens_, parts, &read_to);
    shell_work_ += read_to > l.command ? read_to - l.command : 0;
    last = {l.command, parts.size(), last_part, at, read_to, runs, same_shell, shell};
    return runs;
}
// The bodies of the here-documents of the line that ends before `pos`, one after the other.
// (From `first` on: those met before it wait for a line of their own substitution.)
std::uint32_t Reader::skip_bodies(std::uint32_t pos, std::uint32_t first) {
    const auto last = static_cast<std::uint32_t>(here_documents_.size());
    if (first == unread_) unread_ = last;
    return next_body(pos, first, last);
}
// From the body of here-document `k` of those up to `last`: the text of a body that the shell
// expands is read (up to its end, as if the text ended there) before reading goes on after it.
std::uint32_t Reader::next_body(std::uint32_t pos, std::uint32_t k, std::uint32_t last) {
    for (; k < last; ++k) {
        if (std::exchange(here_documents_[k].read, true)) continue;
        const HereDocument& document = here_documents_[k];
        const auto body = pos;
        // Inside a substitution the rest of the line that ends the body may be shell text.
        std::uint32_t rest = UINT32_MAX;
        const auto body_end = document.in_substitution
                                  ? lines_.end_in_substitution(document.end, document.tabs, pos, n_, rest)
                                  : lines_.end_of_body(document.end, document.tabs, pos, n_);
        pos = body_end;
        while (pos < n_ && d_[pos] != '\n') ++pos;
        if (rest != UINT32_MAX && k + 1 < last) {
            // The bodies after it begin on the next line; the rest of this one is read as a text
            // of its own.
            emit_own_text(rest, pos);
        }
        pos = std::min(pos + 1, n_);
        if (k + 1 >= last) pos = std::min(pos, rest);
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
std::uint32_t Reader::end_body() {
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

}  // namespace zanthagent::cmdparsers::sh::forms::reading
