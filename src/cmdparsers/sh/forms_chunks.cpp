// The chunks the compound-form reader gives out: a run of plain commands with the substitutions
// its words hold, or a text of its own (a backquoted command, a shell's script); and where the
// substitutions go, which cut the run before the command that holds them.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "cmdparsers/sh/forms_reader.h"
#include "cmdparsers/sh/scanner.h"

namespace zanthagent::cmdparsers::sh::forms::reading {

void Reader::emit(const Level& l, std::uint32_t begin, std::uint32_t end, std::size_t first, std::size_t last) {
    while (end > begin && scan::is_blank(d_[end - 1])) --end;
    if (end <= begin) return;
    TextChunk chunk;
    chunk.begin = begin;
    chunk.end = end;
    const auto output = output_level(index_of(l));
    chunk.output = output == 0 ? TextChunk::kTextOutput : TextChunk::kNoOutput;
    unrouted_.push_back({static_cast<std::uint32_t>(out_.chunks.size()), output});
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
    chunk.output = TextChunk::kNoOutput;
    chunk.literal = literal;
    chunk.script = script;
    chunk.same_shell = same_shell;
    chunk.tabs = tabs;
    chunk.shell = shell;
    set_function(chunk);
    out_.chunks.push_back(chunk);
}

namespace {

// Whether a test command's words hold an operator that compares numbers ("-eq", "-lt"…), whose
// operands bash evaluates as arithmetic.
bool compares_numbers(std::string_view words) {
    for (auto at = words.find('-'); at != std::string_view::npos; at = words.find('-', at + 1)) {
        const auto blank = [&](std::size_t k) {
            return k >= words.size() || scan::is_blank(static_cast<unsigned char>(words[k])) || words[k] == '\n';
        };
        if ((at == 0 || blank(at - 1)) && at + 3 <= words.size() && blank(at + 3)) {
            const auto op = words.substr(at + 1, 2);
            if (op == "eq" || op == "ne" || op == "lt" || op == "le" || op == "gt" || op == "ge") return true;
        }
    }
    return false;
}

}  // namespace

// The words of a test command, up to its "]]": given out as a chunk of its own where bash may
// evaluate a subscript in them (they hold a "[" and a quote) or the values they refer to (an
// operator compares numbers), else dropped with their substitutions' places (bash reads them as
// a test command, never as a command of its own). A text for sh is read so too: on many systems
// sh is bash.
void Reader::cut_test(Level& l, std::uint32_t end) {
    if (l.run == kNone) return;
    const auto words = text_.substr(l.run, end - l.run);
    const auto chunks = out_.chunks.size();
    if ((words.find('[') != std::string_view::npos &&
         words.find_first_of("'\"\\") != std::string_view::npos) ||
        compares_numbers(words)) {
        emit(l, l.run, end, l.parts, pending_.size());
    }
    if (out_.chunks.size() > chunks) out_.chunks.back().test = true;
    pending_.resize(l.parts);
    l.run = kNone;
}

// Arithmetic, or a parameter expansion, whose values bash evaluates again: given out as a chunk
// of its own, read for what that runs alone, with parts[first, …) (the substitutions and the
// chunks of this kind it holds) as its parts, so that no byte is read again in it. It runs before
// the command that holds it, as a substitution does.
void Reader::emit_evaluated(std::uint32_t begin, std::uint32_t end, Evaluation how,
                            const std::vector<TextSpan>& parts, std::size_t first) {
    if (end <= begin) return;
    found_ = true;
    evaluated_parts_.assign(parts.begin() + static_cast<std::ptrdiff_t>(first), parts.end());
    cut_before_command(levels_[shell_level()]);
    TextChunk chunk;
    chunk.begin = begin;
    chunk.end = end;
    chunk.first_part = static_cast<std::uint32_t>(out_.parts.size());
    chunk.part_count = static_cast<std::uint32_t>(evaluated_parts_.size());
    out_.parts.insert(out_.parts.end(), evaluated_parts_.begin(), evaluated_parts_.end());
    chunk.evaluated = how;
    chunk.output = TextChunk::kNoOutput;
    set_function(chunk);
    out_.chunks.push_back(chunk);
}

// What closes at [begin, end) is held by the collecting level around it, if any.
void Reader::collect(std::uint32_t begin, std::uint32_t end) {
    const Level& top = levels_.back();
    if (top.collects || top.collector != kNone) held_.push_back({begin, std::min(end, n_)});
}

// Whether the parameter expansion "${" at `open` evaluates its subscript ("${a[i]}") or the
// offsets of a substring ("${X:i:n}") as arithmetic, or the subscript of the parameter a value
// names ("${!X}"), as its first bytes tell.
bool Reader::evaluates_in(std::uint32_t open) const {
    const unsigned char* const d = d_;
    const auto n = n_;
    auto i = open + 2;
    // "${!NAME}": the parameter the value names, a subscript and all.
    if (i + 1 < n && d[i] == '!' && scan::is_name_char(d[i + 1], true)) return true;
    if (i + 1 < n && d[i] == '#') ++i;
    const auto name = i;
    if (i < n && scan::is_name_char(d[i], true)) {
        while (++i < n && scan::is_name_char(d[i])) {
        }
    } else {
        while (i < n && d[i] >= '0' && d[i] <= '9') ++i;
        if (i == name) ++i;
    }
    if (i + 1 >= n) return false;
    if (d[i] == '[') {
        if ((d[i + 1] != '@' && d[i + 1] != '*') || i + 2 >= n || d[i + 2] != ']') return i > name;
        i += 3;
        if (i + 1 >= n) return false;
    }
    const auto next = d[i + 1];
    return d[i] == ':' && next != '-' && next != '=' && next != '+' && next != '?';
}

// A parameter expansion "${…}" from `open` closed at `close`: one that evaluates (see
// evaluates_in, `collects`) is given out, and held by the level that collects around it
// (`collector`), whose reading leaves it to this chunk; one that expands its value as a prompt
// ("${X@P}") is given out too.
void Reader::close_expansion(std::uint32_t open, std::uint32_t close, bool collects, std::uint32_t collector,
                             std::uint32_t first_held) {
    if (collects) {
        const auto how = collector != kNone ? Evaluation::kExpansionInArithmetic : Evaluation::kExpansion;
        emit_evaluated(open, close + 1, how, held_, first_held);
        held_.resize(first_held);
        collect(open, close + 1);
    } else if (d_[close - 1] == 'P' && close >= open + 4 && d_[close - 2] == '@') {
        emit_evaluated(open, close + 1, Evaluation::kExpansion, held_, held_.size());
    }
}

// A substitution runs before the command that holds it, after the commands before that one:
// those are given out now.
void Reader::cut_before_command(Level& l) {
    if (l.run == kNone || l.command <= l.run) return;
    std::size_t k = l.parts;
    while (k < pending_.size() && pending_[k].begin < l.command) ++k;
    emit(l, l.run, l.before, l.parts, k);
    pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(l.parts),
                   pending_.begin() + static_cast<std::ptrdiff_t>(k));
    l.run = l.command;
}
// A compound form closes at the level `l`: its output may be piped on, unless it is no form opened
// there (the text closes more than it opened).
void Reader::close_form(Level& l) {
    if (forms_.empty() || forms_.back().level != index_of(l)) return;
    l.closed = forms_.back().first;
    l.closed_reads_input = forms_.back().reads_input;
    forms_.pop_back();
    // What the form holds reads the input of the form around it.
    if (l.closed_reads_input && !forms_.empty()) forms_.back().reads_input = true;
}
void Reader::note_input_reader(const Level& l, std::uint32_t i) {
    if (forms_.empty() || forms_.back().reads_input || forms_.back().level != index_of(l)) return;
    bool same_shell = false;
    words::Span shell;
    forms_.back().reads_input = words::runs_shell(text_, i, buffer_, &same_shell, &shell, &tokens_, {});
}
// A pipeline ends, or goes on, at the delimiter at `i`: a pipe after a closed form takes its output
// to the command that begins next.
void Reader::end_pipeline(Level& l, std::uint32_t i, std::uint32_t length) {
    if (l.closed != kNone && d_[i] == '|' && (length == 1 || at(i + 1, '&'))) {
        pipe_ = {output_level(index_of(l)), l.closed};
    }
    l.closed = kNone;
}
// The chunks from the chunk `first` on whose output goes where the level's does write to `output`.
void Reader::route(std::uint32_t level, std::uint32_t first, std::uint32_t output) {
    auto kept = std::lower_bound(unrouted_.begin(), unrouted_.end(), first,
                                 [](const Unrouted& u, std::uint32_t chunk) { return u.chunk < chunk; });
    for (auto it = kept; it != unrouted_.end(); ++it) {
        if (it->level == level) {
            out_.chunks[it->chunk].output = output;
        } else {
            *kept++ = *it;
        }
    }
    unrouted_.erase(kept, unrouted_.end());
}
// The substitution of the level `level`, opened at `open`, closes: the output of the chunks it
// holds goes to the file of a process substitution ("<("), and nowhere the reader follows from a
// command substitution's. Its forms close with it.
void Reader::close_output(std::uint32_t level, std::uint32_t open) {
    while (!forms_.empty() && forms_.back().level >= level) forms_.pop_back();
    if (pipe_.level == level) pipe_ = {kNone, 0, false};
    auto first = unrouted_.size();
    while (first > 0 && unrouted_[first - 1].level == level) --first;
    if (d_[open] == '<') {
        for (auto k = first; k < unrouted_.size(); ++k) out_.chunks[unrouted_[k].chunk].output = open;
    }
    unrouted_.resize(first);
}

void Reader::hold_part(std::uint32_t begin, std::uint32_t end) {
    collect(begin, end);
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
