// Part of the walk (included by walker.h): texts cut into chunks of plain
// commands, read one chunk at a time, each with the substitutions read before
// it replaced by tokens; here-document scripts read as their shell reads them;
// where reading resumes after a stretch the grammar cannot read.
#pragma once

namespace zanthagent::cmdparsers {

// The chunks of a text with compound forms, to be read in order: each chunk of
// plain commands as it stands, each backquoted text as a text of its own. They
// are kept in the walk's store and taken one at a time, so that a text of many
// chunks needs no more work on the stack than one.
template <class G>
void Walker<G>::push_chunks(const Item &item, std::string_view text) {
  if (reading_.chunks.empty())
    return;
  Item next = item;
  next.kind = Item::kChunks;
  next.tree = kNoTree;
  next.in_chunks = true;
  next.text = text;
  next.index = static_cast<std::uint32_t>(chunks_.chunks.size());
  next.at = static_cast<std::uint32_t>(reading_.chunks.size());
  const auto part_offset = static_cast<std::uint32_t>(chunks_.parts.size());
  for (TextChunk chunk : reading_.chunks) {
    chunk.first_part += part_offset;
    chunks_.chunks.push_back(chunk);
    // The calls in a function's body take their words from its parameters (a
    // script that a new shell reads defines nothing of this one).
    if (chunk.function.end > chunk.function.begin &&
        !(chunk.script && !chunk.same_shell)) [[unlikely]]
      variables_.function_body(
          text.substr(chunk.begin, chunk.end - chunk.begin),
          text.substr(chunk.function.begin,
                      chunk.function.end - chunk.function.begin));
  }
  chunks_.parts.insert(chunks_.parts.end(), reading_.parts.begin(),
                       reading_.parts.end());
  push(next);
}

template <class G> void Walker<G>::next_chunk(const Item &item) {
  const TextChunk chunk = chunks_.chunks[item.index];
  if (item.at > 1) {
    Item rest = item;
    ++rest.index;
    --rest.at;
    push(rest);
  }
  const auto stretch = item.text.substr(chunk.begin, chunk.end - chunk.begin);
  Item next = item;
  // Where the output of its commands goes: the text's own way, nowhere the
  // line tells, or to a place of the text.
  if (chunk.output == TextChunk::kNoOutput) {
    next.output = nullptr;
  } else if (chunk.output != TextChunk::kTextOutput) {
    next.output = item.text.data() + chunk.output;
  }
  if (chunk.function.end > chunk.function.begin) {
    next.function = item.text.substr(chunk.function.begin,
                                     chunk.function.end - chunk.function.begin);
  }
  if (chunk.own_text) {
    if (chunk.script && ++next.scripts > kDeepestScripts) {
      read_as_words(stretch);
      return;
    }
    if (chunk.here_string) {
      // A new shell's script, once the word is expanded; as words where only
      // running would tell it.
      new_shell(next, {});
      const auto script =
          G::here_string(stretch, variables_, positional_set_, name_buffer_);
      if (!script)
        read_text_as_words(stretch);
      else if (!script->empty())
        parse_sub_text(next, *script, item.dialect, {}, false,
                       expansion_of(stretch));
      return;
    }
    // A here-document's script is a new shell's whole text, read as that shell
    // reads it, unless "source" or "." runs it in the shell that gives it.
    Dialect dialect = item.dialect;
    if (chunk.script && !chunk.same_shell) {
      const auto shell = item.text.substr(chunk.shell.begin,
                                          chunk.shell.end - chunk.shell.begin);
      // A word with substitutions that may print nothing ("$(z)dash") names
      // the shell it reads as without them.
      std::string_view name = G::program_name(shell, name_buffer_);
      if (G::may_expand(shell)) {
        if (G::without_output(shell, tokens_, token_parts_, output_word_)) {
          name = G::program_name(output_word_, name_buffer_);
        } else if (const auto expanded = G::expand_program(
                       shell, variables_, positional_set_, output_buffer_)) {
          name = last_segment_of(expanded->name);
        }
      }
      dialect = G::sub_command_dialect(name, item.dialect);
      new_shell(next, name);
      // Its positional parameters are its own operands, if any.
      next.positional =
          G::script_arguments(item.text, chunk.shell.begin, name, words_buffer_);
    }
    // A script's substitutions ran in the shell that gives it: it reads what
    // they printed.
    std::string_view text = stretch;
    if (chunk.part_count != 0) {
      text = tokenized(item.text, chunk);
      next.owned = true;
    }
    if (chunk.tabs) {
      if (!untab(text)) {
        read_text_as_words(stretch);
        return;
      }
      next.owned = true;
    }
    // An expanded body's values are shell text to the shell that reads it
    // (which names it expands is not told: in a body quotes are bytes); where
    // they make it read otherwise than as written, it is read with them put
    // in as well.
    if (chunk.script && !chunk.literal &&
        text.find('$') != std::string_view::npos) [[unlikely]]
      body_with_values(item, next, text, dialect);
    const auto script =
        chunk.literal ? text : G::own_text(text, name_buffer_);
    const Expansion body{!chunk.literal, {}};
    if ((!chunk.script || chunk.same_shell) && script.data() != stretch.data()) {
      // Function calls in the shell's text are read in the script in place
      // of the body as written, as for the texts builtins run; in a
      // backquoted text, its escapes gone, besides the text as written (what
      // would be left around its words may pair its quotes otherwise).
      const std::string_view words = chunk.script ? stretch : std::string_view();
      next.scope_part = static_cast<std::uint32_t>(scope_parts_.size());
      scope_parts_.push_back({{words, {}}, item.scope_part});
      scope_parts_.back().in_words.text =
          parse_sub_text(next, script, dialect, stretch, false, body);
      return;
    }
    parse_sub_text(next, script, dialect, stretch, false, body);
    return;
  }
  if (chunk.evaluated != Evaluation::kNone) {
    // What it holds was read on its own before it: tokens stand for that.
    std::string_view text = stretch;
    if (chunk.part_count != 0) {
      text = tokenized(item.text, chunk);
      next.owned = true;
    }
    evaluated_chunk(next, text, chunk.evaluated);
    return;
  }
  if (chunk.test) {
    // Its substitutions ran before it: tokens stand for them.
    std::string_view words = stretch;
    if (chunk.part_count != 0) {
      words = tokenized(item.text, chunk);
      next.owned = true;
    }
    test_command(next, words);
    return;
  }
  next.kind = Item::kParse;
  next.split = true;
  next.text = stretch;
  next.cut = item.text;
  if (chunk.part_count != 0)
    compact(next, item.text, chunk);
  push(next);
}

// A "<<-" script as the shell reads it, its lines' leading tabs gone: a copy
// the walk owns, made within the room for built texts (false when there is none
// left).
template <class G> bool Walker<G>::untab(std::string_view &text) {
  if (text.find("\n\t") == std::string_view::npos &&
      (text.empty() || text.front() != '\t'))
    return true;
  if (!take_room(text.size()))
    return false;
  owned_texts_.push_back(std::make_unique<std::string>());
  std::string &out = *owned_texts_.back();
  out.reserve(text.size());
  bool line_start = true;
  for (const char c : text) {
    if (line_start && c == '\t')
      continue;
    line_start = c == '\n';
    out += c;
  }
  charge(text.size());
  text = out;
  return true;
}

// The chunk's text with each of its substitutions, read on their own already,
// replaced by a token: a copy of the walk's own, which the walk reads instead.
template <class G>
void Walker<G>::compact(Item &next, std::string_view cut,
                        const TextChunk &chunk) {
  Compacted compacted;
  compacted.source = next.text;
  compacted.source_owned = next.owned;
  compacted.first_shift = static_cast<std::uint32_t>(shifts_.size());
  const auto out = tokenized(cut, chunk);
  compacted.shift_count =
      static_cast<std::uint32_t>(shifts_.size()) - compacted.first_shift;
  compacted.text = out;
  next.compacted = static_cast<std::uint32_t>(compacted_.size());
  compacted_.push_back(compacted);
  next.text = out;
  next.owned = true;
  // Texts built from it are copies: names read in it are found through what it
  // was built from.
  next.in_chunks = true;
}

// The copy of the chunk of `cut` with its substitutions replaced by tokens;
// where each token ends in it, and where its substitution ended in the chunk,
// go to shifts_.
template <class G>
std::string_view Walker<G>::tokenized(std::string_view cut,
                                      const TextChunk &chunk) {
  parts_.assign(chunks_.parts.begin() + chunk.first_part,
                chunks_.parts.begin() + chunk.first_part + chunk.part_count);
  std::sort(
      parts_.begin(), parts_.end(),
      [](const TextSpan &a, const TextSpan &b) { return a.begin < b.begin; });
  owned_texts_.push_back(std::make_unique<std::string>());
  std::string &out = *owned_texts_.back();
  std::uint32_t from = chunk.begin;
  for (const TextSpan &part : parts_) {
    // A substitution inside one replaced already is gone with it.
    const auto begin = std::max(part.begin, from);
    const auto end = std::min(part.end, chunk.end);
    if (begin >= end)
      continue;
    out.append(cut.substr(from, begin - from));
    const auto original = cut.substr(begin, end - begin);
    // An empty substitution is no token: the shell's expansion of its word
    // tells.
    if (SubstitutionTokens::empty(original)) {
      out.append(original.front() == '`' ? "``" : "$()");
    } else if (tokens_.at(original, 0) == original.size()) {
      out.append(original);
    } else {
      tokens_.append(out, static_cast<std::uint32_t>(token_parts_.size()));
      token_parts_.push_back(original);
    }
    shifts_.push_back(
        {static_cast<std::uint32_t>(out.size()), end - chunk.begin});
    from = end;
  }
  out.append(cut.substr(from, chunk.end - from));
  charge(out.size());
  return out;
}

// Reading of the stretch resumes after the next delimiter at or after `at`. The
// stretch is read from its start, where a command begins, unless the grammar's
// reader knows its state where reading stopped.
template <class G>
void Walker<G>::push_resume(const Item &from, std::string_view stretch,
                            std::uint32_t at, bool plain) {
  std::uint64_t scanned = 0;
  const auto start = G::reads_from_stop ? at : 0;
  const auto read = stretch.substr(start);
  const auto delimiter =
      G::next_delimiter(read, at - start, from.dialect, scanned);
  charge(scanned);
  if (!delimiter.found())
    return;
  Item next = from;
  next.kind = Item::kParse;
  next.tree = kNoTree;
  next.own_end = kNoEnd;
  next.shell_text = true;
  next.split = plain;
  next.text = read.substr(delimiter.pos + delimiter.length);
  push(next);
}
} // namespace zanthagent::cmdparsers
