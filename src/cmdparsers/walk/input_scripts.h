// Part of the walk (included by walker.h): printing commands piped into the
// command after them, or into the pipe or file their compound form's output
// goes to, and the scripts shells (and "source") read from their standard input
// when the line gives it, or from a file that a process substitution of
// printing commands fills.
#pragma once

namespace zanthagent::cmdparsers {

// A printing command that begins at `begin`: remembered when it prints literal
// text into the next command. When its output goes where its chunk's does
// (item.output: into a pipe after the compound form that holds it, or into a
// process substitution's file), its text is joined to those of the other
// printing commands whose output goes there.
//
// `program`: the command's name as its word reads with what it expands to
// (substitutions that may print nothing) left out; its words are then read on
// from past that word.
template <class G>
void Walker<G>::printing_command(const Item &item, std::string_view text,
                                 std::uint32_t begin, const Feed &feed,
                                 std::string_view program) {
  if (words_read(in_source(item, text.data() + begin))) {
    feed_ = feed;
    return;
  }
  // The text of its shell, or, for a chunk of a copy of its own (a backquoted
  // text with its escapes removed), the copy, or the copy of the chunk with its
  // substitutions replaced where the command was read in a text taken from that
  // copy (sudo's command).
  const char *own_end = text.data() + text.size();
  text = read_on_in(item, text, true);
  const std::uint32_t from = program.empty() ? begin : name_end_;
  std::uint32_t read_to = from;
  std::uint32_t ended = UINT32_MAX;
  const auto target = G::printed_into(text, from, name_buffer_, read_to,
                                      !program.empty(), ended);
  read_words(text, begin, read_to);
  if (!target) {
    if (!piped_past_copy(item, text, from, read_to, program) && item.output &&
        ended != UINT32_MAX)
      print_into(item.output, program,
                 text.substr(program.empty() ? begin : from,
                             ended - (program.empty() ? begin : from)));
    return;
  }
  std::string_view printer = text.substr(begin, *target - begin);
  if (!program.empty()) {
    charge(program.size() + *target - from);
    owned_texts_.push_back(std::make_unique<std::string>(program));
    owned_texts_.back()->append(text.substr(from, *target - from));
    printer = *owned_texts_.back();
  }
  feed_ = {text.data() + *target, printer};
  // A command past the text read here lies in a later chunk (one with
  // substitutions of its own, which are read first): it finds its printer by
  // where it begins.
  if (!std::less<const char *>()(text.data() + *target, own_end))
    cut_feeds_[feed_.at] = feed_;
}

// `part` read on to the end of the text it lies in: the text a builtin runs
// (which ends there, though it may have been written over its words in the
// text of its shell), the text of its shell, the part of it the walk cut, or
// (`copy`) the copy of its chunk with its substitutions replaced. `part` itself
// when none holds it.
template <class G>
std::string_view Walker<G>::read_on_in(const Item &item, std::string_view part,
                                       bool copy) const {
  const std::less_equal<const char *> le;
  const auto compacted = copy && item.compacted != kNoCompacted
                             ? compacted_[item.compacted].text
                             : std::string_view();
  const auto builtin_text = item.scope_part == kNoScopePart
                                ? std::string_view()
                                : scope_parts_[item.scope_part].in_words.text;
  for (const auto outer : {builtin_text, item.scope, item.cut, compacted}) {
    if (le(outer.data(), part.data()) &&
        le(part.data() + part.size(), outer.data() + outer.size()))
      return outer.substr(static_cast<std::size_t>(part.data() - outer.data()));
  }
  return part;
}

// A printing command at `begin` of a copy of its chunk (with its substitutions
// replaced), whose words, read to `read_to`, end the copy, and whose pipe lies
// past the chunk, in the text of its shell: its words are read with that pipe
// after them, and the command after the pipe finds the printer by where it
// begins in that text. `program`: as for printing_command (`begin` is then
// past its word).
template <class G>
bool Walker<G>::piped_past_copy(const Item &item, std::string_view text,
                                std::uint32_t begin, std::uint32_t read_to,
                                std::string_view program) {
  if (item.compacted == kNoCompacted)
    return false;
  const auto &copy = compacted_[item.compacted];
  if (!copy.holds(text) ||
      text.data() + text.size() != copy.text.data() + copy.text.size())
    return false;
  // Blanks and continued lines, then (past the chunk) the pipe: the chunk was
  // cut before the command the pipe leads to, whose substitutions run first.
  const auto passed = [](std::string_view t, std::size_t j) {
    const auto is = [&](std::size_t k, char c) { return k < t.size() && t[k] == c; };
    while (j < t.size() && (is(j, ' ') || is(j, '\t') || (is(j, '\\') && is(j + 1, '\n'))))
      j += is(j, '\\') ? 2 : 1;
    return j;
  };
  if (passed(text, read_to) != text.size())
    return false;
  const auto source = copy.source_of(text, shifts_);
  const std::string_view shell = read_on_in(item, source, false);
  auto j = passed(shell, source.size());
  if (j >= shell.size() || shell[j] != '|' ||
      (j + 1 < shell.size() && shell[j + 1] == '|'))
    return false;
  j += j + 1 < shell.size() && shell[j + 1] == '&' ? 2 : 1;
  charge(program.size() + read_to - begin + j - source.size());
  owned_texts_.push_back(std::make_unique<std::string>(program));
  std::string &joined = *owned_texts_.back();
  joined.append(text.substr(begin, read_to - begin));
  joined.append(shell.substr(source.size(), j - source.size()));
  std::uint32_t joined_read_to = 0;
  std::uint32_t ended = UINT32_MAX;
  const auto target =
      G::printed_into(joined, 0, name_buffer_, joined_read_to, false, ended);
  if (!target)
    return false;
  const auto at = G::skip_blank_lines(shell, static_cast<std::uint32_t>(j), item.dialect);
  feed_ = {shell.data() + at, std::string_view(joined).substr(0, *target)};
  cut_feeds_[feed_.at] = feed_;
  return true;
}

// The printing command `program` `words` joins the list of those whose output
// goes to `output`, within the room for built texts: past it, its words are
// read as words, each a program the shell it prints into may run.
template <class G>
void Walker<G>::print_into(const char *output, std::string_view program,
                           std::string_view words) {
  const auto size = program.size() + words.size() + 2;
  charge(size);
  if (!take_room(size)) {
    read_text_as_words(words);
    return;
  }
  std::string *&printed = outputs_[output];
  if (!printed) {
    owned_texts_.push_back(std::make_unique<std::string>());
    printed = owned_texts_.back().get();
  } else {
    printed->append("; ");
  }
  printed->append(program);
  printed->append(words);
}

// The printer piped into the command that begins at `at` of the text being
// read: the one visited last, or one read in an earlier chunk. Empty when there
// is none.
template <class G>
std::string_view Walker<G>::printer_into(const Item &item, const Feed &last,
                                         const char *at) {
  if (last.at == at)
    return last.printer;
  if (cut_feeds_.empty() && outputs_.empty())
    return {};
  const char *source = in_source(item, at);
  if (const auto found = cut_feeds_.find(source); found != cut_feeds_.end())
    return found->second.printer;
  // The output of a compound form piped into this command: keyed where the
  // command lies in the text the form was read in, which is the copy `at` is
  // in, or, for a command read in a copy of its own chunk, the text the copy
  // was made from.
  for (const char *key : {at, source}) {
    if (const auto found = outputs_.find(key); found != outputs_.end())
      return *found->second;
  }
  return {};
}

// The script a shell reads from its standard input, when the line gives it: a
// here-string, or the output of the printing command `feed` when it is piped
// into this one.
template <class G>
void Walker<G>::read_input_script(const Item &item, std::string_view text,
                                  std::uint32_t begin, std::string_view name,
                                  const Feed &feed) {
  if (words_read(text.data() + begin))
    return;
  read_words(text, begin,
             input_script(item, text, begin, name,
                          printer_into(item, feed, text.data() + begin)));
}

// The script the shell `name`, whose command begins at `begin` of `text`, reads
// from its input when the line gives it (`printer`: the command piped into it,
// or empty), or from the file a process substitution of printing commands
// fills, is put on the stack; where reading its words stopped. The same for
// "source" and ".", whose script runs in the shell that runs them.
template <class G>
std::uint32_t Walker<G>::input_script(const Item &item, std::string_view text,
                                      std::uint32_t begin,
                                      std::string_view name,
                                      std::string_view printer) {
  std::uint32_t read_to = begin;
  bool too_long = false;
  bool arguments = false;
  std::string_view printed_by = printer;
  const bool same_shell = G::sources(name);
  variables_.reading_sourced_script(same_shell);
  const auto script = G::input_script(
      text, begin, name, printed_by, variables_, positional_set_, name_buffer_,
      built_budget_, read_to, too_long, arguments, tokens_, token_parts_,
      outputs_);
  variables_.reading_sourced_script(false);
  // A process substitution's printing commands were read again.
  if (printed_by.data() != printer.data())
    charge(printed_by.size());
  // A script printed longer than the room left is read as the printer's words.
  if (too_long)
    read_text_as_words(printed_by);
  // It is a text of its own, never written over the text it came from. A
  // script that "source" runs keeps the shell's positional parameters unless
  // it is given its own.
  Item script_item = item;
  script_item.positional = arguments || (same_shell && item.positional);
  if (!same_shell)
    new_shell(script_item, name);
  if (script && !script->empty() && same_shell && !printed_by.empty()) {
    // Function calls in the shell's text are read in the script in place of
    // the words that print it, as for the texts builtins run.
    script_item.scope_part = static_cast<std::uint32_t>(scope_parts_.size());
    scope_parts_.push_back({{printed_by, {}}, item.scope_part});
    scope_parts_.back().in_words.text = parse_sub_text(
        script_item, *script, G::sub_command_dialect(name, item.dialect), {},
        false, expansion_of(printed_by));
  } else if (script && !script->empty()) {
    parse_sub_text(script_item, *script,
                   G::sub_command_dialect(name, item.dialect), {}, false,
                   expansion_of(printed_by));
  }
  // What a script the shell runs itself may assign is beyond what the line
  // tells when the script is.
  if (same_shell && !script)
    variables_.add_unknown_script();
  return read_to;
}
} // namespace zanthagent::cmdparsers
