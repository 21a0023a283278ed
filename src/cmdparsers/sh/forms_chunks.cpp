// The chunks the compound-form reader gives out: a run of plain commands with the substitutions
// its words hold, or a text of its own (a backquoted command, a shell's script); and where the
// substitutions go, which cut the run before the command that holds them.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "cmdparsers/sh/forms_reader.h"
#include "cmdparsers/sh/scanner.h"

namespace zanthagent::cmdparsers::sh::forms::reading {

void Reader::emit(std::uint32_t begin, std::uint32_t end, std::size_t first, std::size_t last) {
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
void Reader::emit_own_text(std::uint32_t begin, std::uint32_t end, bool literal, bool script, std::size_t parts,
                           bool tabs, bool same_shell, TextSpan shell) {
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

// The words of a test command, up to its "]]": given out as a chunk of its own where bash may
// evaluate a subscript in them (they hold a "[" and a quote), else dropped with their
// substitutions' places (bash reads them as a test command, never as a command of its own).
// A text for sh is read so too: on many systems sh is bash.
void Reader::cut_test(Level& l, std::uint32_t end) {
    if (l.run == kNone) return;
    const auto words = text_.substr(l.run, end - l.run);
    const auto chunks = out_.chunks.size();
    if (words.find('[') != std::string_view::npos &&
        words.find_first_of("'\"\\") != std::string_view::npos) {
        emit(l.run, end, l.parts, pending_.size());
    }
    if (out_.chunks.size() > chunks) out_.chunks.back().test = true;
    pending_.resize(l.parts);
    l.run = kNone;
}

// A substitution runs before the command that holds it, after the commands before that one:
// those are given out now.
void Reader::cut_before_command(Level& l) {
    if (l.run == kNone || l.command <= l.run) return;
    std::size_t k = l.parts;
    while (k < pending_.size() && pending_[k].begin < l.command) ++k;
    emit(l.run, l.before, l.parts, k);
    pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(l.parts),
                   pending_.begin() + static_cast<std::ptrdiff_t>(k));
    l.run = l.command;
}
void Reader::hold_part(std::uint32_t begin, std::uint32_t end) {
    const Level& owner = levels_[shell_level()];
    // A here-document's body is no part of a command's words; a shell's script holds what the
    // substitutions of its body print.
    if (owner.frame == Frame::Body) {
        if (owner.script) body_parts_.push_back({begin, std::min(end, n_)});
        return;
    }
    if (owner.run != kNone) pending_.push_back({begin, std::min(end, n_)});
}

}  // namespace zanthagent::cmdparsers::sh::forms::reading
