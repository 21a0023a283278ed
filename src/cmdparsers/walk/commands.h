// Part of the walk (included by walker.h): simple commands: the program a word
// names as the shell expands it, the programs that print into others, run a
// command text or read a script, programs' words that may expand to nothing,
// and programs' words glued to command substitutions that may print nothing.
#pragma once

namespace zanthagent::cmdparsers {

template <class G>
ParsedCommand Walker<G>::base_cmd(const Node &node, bool owned_text) {
  const bool shell_syntax = node.rule() == Rule::base_cmd;
  std::string_view path; // the program's word, as written
  std::string_view name;
  std::uint32_t count = 0;
  bool vanished = false; // the program's word expanded to no word: the next one
                         // is the program
  name_expanded_ = false;
  name_may_expand_ = false;
  // The end of a program's word that the grammar read as several arguments,
  // parted at a quote ("sh\"\"", "${A['k']}"): the parts after the first are
  // that word's.
  std::uint32_t word_end = 0;
  const auto children = node.children();
  for (auto it = children.begin(); it != children.end(); ++it) {
    const Node child = *it;
    switch (child.rule()) {
    case Rule::cmd_path:
      path = child.text();
      name_word_ = path;
      name_may_expand_ = shell_syntax && G::may_expand(path);
      if (name_may_expand_) {
        const auto word = G::expand_program(child.text(), variables_,
                                            positional_set_, name_buffer_);
        // A word that expands further than is read: it names itself, and each
        // word it holds may be the program.
        if (word && word->as_words)
          read_as_words(child.text());
        if (word && !word->as_words) {
          vanished = word->vanished;
          name_expanded_ = true;
          name_word_ = child.text();
          name = vanished ? G::program_name(child.text(), name_buffer_)
                          : word->name;
          count += word->more;
          name_end_ = child.end();
          if (!vanished)
            name = last_segment_of(name);
          break;
        }
      }
      for (const Node part : child.children()) {
        if (part.rule() == Rule::cmd_name) {
          name = shell_syntax ? G::program_name(part.text(), name_buffer_)
                              : part.text();
          name_end_ = part.end();
        } else if (part.rule() != Rule::path) {
          report("ERROR NavAST cmd_path - invalid rule ", part);
        }
      }
      break;
    case Rule::cmd_arg:
      if (child.begin() < word_end)
        break;
      if (vanished) {
        word_end = child.end();
        for (auto next = it; ++next != children.end() &&
                             (*next).rule() == Rule::cmd_arg &&
                             (*next).begin() == word_end;)
          word_end = (*next).end();
        const auto text =
            node.tree_text().substr(child.begin(), word_end - child.begin());
        name_may_expand_ = G::may_expand(text);
        const auto word = name_may_expand_
                              ? G::expand_program(text, variables_,
                                                  positional_set_, name_buffer_)
                              : std::nullopt;
        vanished = word && word->vanished;
        if (!vanished) {
          // A word read as written (a variable alone) may vanish in turn.
          name_expanded_ = word.has_value() || !name_may_expand_;
          name_word_ = text;
          name = word ? last_segment_of(word->name)
                      : G::program_name(text, name_buffer_);
          count += word ? word->more : 0;
        }
        name_end_ = word_end;
        break;
      }
      ++count;
      break;
    case Rule::cmd_arg_non_exec:
      ++count;
      break;
    case Rule::redirect:
      break;
    default:
      report("ERROR NavAST base_cmd - invalid rule ", child);
    }
  }
  also_.reset();
  // A function's body runs with the words of each of its calls: where one gives
  // none, its parameters are empty as well, and the program's word read so
  // names a program too.
  if (shell_syntax && !name_expanded_ && !positional_set_ &&
      G::may_expand(path) && variables_.positional_may_be_empty()) {
    variables_.assume_no_positional(true);
    const auto word = G::expand_program(path, variables_, false, also_buffer_);
    variables_.assume_no_positional(false);
    if (word && !word->vanished && word->name != name) {
      also_ = ParsedCommand::owning(named(last_segment_of(word->name)), count);
    }
  }
  return record(name, count, owned_text);
}

// A command whose node is `node` and whose text (with what comes before its
// name) begins at `begin` of the tree's text.
template <class G>
void Walker<G>::simple_command(const Item &item, const Node &node,
                               std::uint32_t begin) {
  const Feed feed = std::exchange(feed_, Feed{});
  enter(item);
  reading_in_ = item.compacted;
  // (Reading the program's word may report words first.)
  auto command = base_cmd(node, item.owned);
  std::size_t written = out_.size();
  out_.push_back(std::move(command));
  if (also_)
    out_.push_back(std::move(*also_));
  if (node.rule() != Rule::base_cmd) {
    // A program that runs the program in its words does so without a shell
    // too.
    if (G::runs_program(out_[written].command)) [[unlikely]]
      builtin(item, node, begin, feed);
    return;
  }
  // A word that may vanish is read on from the next word below: its values' readings of no word
  // are that reading.
  const bool vanishes =
      !name_expanded_ && G::may_vanish(name_word_, variables_, positional_set_);
  if (name_may_expand_) {
    const auto end = words_end(own_text(item, node), node);
    // (Read after the readings of the values the line gives.)
    // It may be any program, a shell among them: recorded under the shells'
    // name too, before the word as written.
    if (G::host_names_program(name_word_, out_[written].command, variables_))
        [[unlikely]] {
      host_shell(item, node, begin, end, feed);
      out_.insert(out_.begin() + static_cast<std::ptrdiff_t>(written),
                  ParsedCommand::owning(std::string(G::any_shell),
                                        out_[written].arg_count));
      ++written;
    }
    value_commands(item, node, begin, end, feed,
                   std::string(out_[written].command), vanishes);
  }
  if (item.expanded && !item.in_value_text) [[unlikely]]
    argument_values(item, node);
  if (builtins_ && !builtins_->blank.empty()) [[unlikely]]
    follow_alias(item, node, out_[written].command);
  // A command substitution glued to the program's word may print nothing: the
  // word is read so as well, and what it then names is recorded after the word
  // as written and read as an expanded name is (a shell, sudo).
  std::optional<std::size_t> sudo;
  std::string_view printer_word;  // the program's word so read, one word
  if (name_may_expand_) {
    switch (without_output(name_word_)) {
    case Output::kSame:
      break;
    case Output::kVanishes:
      empty_programs(item, node, begin, feed);
      return;
    case Output::kNames:
      if (output_name_ == "sudo")
        sudo = out_.size();
      out_.push_back(ParsedCommand::owning(
          named(output_name_),
          sudo ? 0 : out_[written].arg_count + output_more_));
      name_word_ = output_word_;
      name_expanded_ = true;
      if (output_more_ == 0)
        printer_word = output_word_;
      break;
    }
  }
  const std::string_view name = out_.back().command;
  if (G::reads_builtin(name) && builtin(item, node, begin, feed))
    return;
  if (G::prints(name)) {
    printing_command(item, own_text(item, node), begin, feed, printer_word);
    return;
  }
  if (name_expanded_ && expanded_command(item, node, begin, name, feed, sudo))
    return;
  if (vanishes) {
    empty_programs(item, node, begin, feed);
    return;
  }
  // "source" and "." run a script file in the shell that runs them.
  if (G::sources(name)) {
    read_input_script(item, own_text(item, node), begin, name, feed);
    return;
  }
  if (!G::may_run_script(name))
    return;
  // A program that runs its argument as a command line, which the grammar did
  // not read as a shell invocation (a quoted shell name, combined options,
  // busybox sh).
  const auto text = node.tree_text();
  if (words_read(text.data() + begin))
    return;
  std::uint32_t read_to = begin;
  bool unknown_options = false;
  auto sub = G::command_text(text, name_end_, name, name_buffer_, read_to,
                             unknown_options);
  if (sub && unknown_options) {
    // Options that only running tells may hold no "c": the shell may read its
    // input instead. Both are read, whatever the line: the input first, while
    // the command's words are as written (the command text may be written over
    // them), then the command text once more (the buffer held other words).
    read_input_script(item, own_text(item, node), begin, name, feed);
    sub = G::command_text(text, name_end_, name, name_buffer_, read_to,
                          unknown_options);
  }
  if (sub) {
    read_words(text, begin, read_to);
    Item shell_item = item;
    bool zero = false;
    shell_item.positional = G::gives_positional(own_text(item, node), read_to,
                                                &variables_, &zero);
    new_shell(shell_item, name, zero);
    parse_sub_text(shell_item, *sub, G::sub_command_dialect(name, item.dialect),
                   text.substr(name_end_), false,
                   expansion_of(text.substr(name_end_, read_to - name_end_)));
    return;
  }
  if (read_to > begin)
    charge(read_to - begin);
  read_input_script(item, own_text(item, node), begin, name, feed);
}

// A program's word that may expand to no word at all (a variable nothing gives
// a value, "$X"; command substitutions that may print nothing, "$(z)"): the
// shell then runs the next word. Each such word after it is recorded as well
// and passed; the command is read again from the first other word, once: as a
// command of its own, or, when that word names sudo, on from sudo's words in
// this pass ("$X sudo $X sudo … rm" reads each word once).
template <class G>
void Walker<G>::empty_programs(const Item &item, const Node &node,
                               std::uint32_t begin, const Feed &feed) {
  const auto text = own_text(item, node);
  words_after_name(node);
  auto left = static_cast<std::uint32_t>(word_spans_.size());
  std::optional<std::uint32_t> last_word; // where the command's words end, once looked up
  bool rest_read = false; // a word's values were read with the words after it
  for (const TextSpan span : word_spans_) {
    --left; // words after the one being read
    const std::string_view word = text.substr(span.begin, span.end - span.begin);
    charge(word.size());
    const bool expands = G::may_expand(word);
    expanded_.clear();
    const bool known =
        !expands ||
        G::expand_words(word, variables_, positional_set_, expanded_);
    const Output output = known ? Output::kSame : without_output(word);
    // Empty where nothing gives it a value; where the line gives it values that
    // only a subshell sees, the program those name is read as well.
    // (The first such word is read with the words after it; the ones after it
    // alone, so that a line of them costs linear work.)
    const auto values = [&] {
      if (word.find('$') == std::string_view::npos)
        return;
      if (!last_word)
        last_word = words_end(text, node);
      const auto rest =
          rest_read ? std::string_view()
                    : text.substr(span.end, std::max(span.end, *last_word) - span.end);
      rest_read |=
          value_words(item, word, rest, text.data() + begin, feed, {}, true);
    };
    if (G::may_vanish(word, variables_, positional_set_) || output == Output::kVanishes) {
      out_.push_back(record(word, left, item.owned));
      values();
      continue;
    }
    if (expands && known && expanded_.empty()) {
      values();
      continue;
    }
    // The command begins at this word. A sudo it names reads its words here.
    if (!expands)
      expanded_.emplace_back(word);
    const auto meaning =
        output == Output::kNames
            ? std::optional<std::string_view>(output_name_)
        : known ? G::word_meaning(expanded_.front(), name_buffer_)
                : std::nullopt;
    if (!meaning || last_segment_of(*meaning) != "sudo") {
      name_end_ = span.begin;
      const auto end = words_end(text, node);
      const auto pushed =
          parse_sub_text(item, text.substr(span.begin, end - span.begin),
                         item.dialect, {}, true);
      // A printer piped into the command feeds the program it runs.
      if (const auto printer = printer_into(item, feed, text.data() + begin);
          !pushed.empty() && !printer.empty()) {
        feed_ = {pushed.data(), printer};
      }
      return;
    }
    if (output == Output::kNames) {
      out_.push_back(record(word, left, item.owned));
      expanded_.clear();
      if (!G::expand_words(output_word_, variables_, positional_set_,
                           expanded_) ||
          expanded_.empty()) {
        expanded_.assign(1, output_word_);
      }
    }
    const std::size_t sudo = out_.size();
    out_.push_back(ParsedCommand::owning("sudo", 0));
    name_end_ = span.end;
    expanded_sudo(item, node, text, begin, words_end(text, node), feed, sudo);
    return;
  }
}

// The words of the command after its program's word, as the shell parts them:
// the grammar may read one as several arguments parted at a quote ("a\"b\""),
// which are joined again.
template <class G> void Walker<G>::words_after_name(const Node &node) {
  word_spans_.clear();
  for (const Node child : node.children()) {
    if (child.rule() != Rule::cmd_arg || child.begin() < name_end_)
      continue;
    if (!word_spans_.empty() && word_spans_.back().end == child.begin()) {
      word_spans_.back().end = child.end();
    } else {
      word_spans_.push_back({child.begin(), child.end()});
    }
  }
}

// How a word reads when each command substitution in it prints nothing: the
// word so read is kept in output_word_, the program it names in output_name_.
// A variable that only what running gives may set (a script sourced from a
// file or the input, an eval of what a command prints, a name read from
// the input) may as well be unset: a word that only running would tell
// otherwise is read so too.
template <class G>
auto Walker<G>::without_output(std::string_view word) -> Output {
  // (Its own output may be what sets them: "eval l${U}s$(z)".)
  bool runtime = variables_.runtime_names();
  if (!G::without_output(word, tokens_, token_parts_, output_word_)) {
    if (!G::may_expand(word) || !variables_.runtime_names() ||
        G::expand_program(word, variables_, positional_set_, output_buffer_))
      return Output::kSame;
    output_word_.assign(word);
    runtime = true;
  }
  charge(word.size());
  variables_.assume_runtime_unset(runtime);
  const Output output = output_of(output_word_);
  variables_.assume_runtime_unset(false);
  return output;
}

template <class G>
auto Walker<G>::output_of(std::string_view left) -> Output {
  output_more_ = 0;
  if (left.empty())
    return Output::kVanishes;
  if (!G::may_expand(left)) {
    output_name_ = G::program_name(left, output_buffer_);
  } else if (const auto expanded = G::expand_program(
                 left, variables_, positional_set_, output_buffer_)) {
    if (expanded->vanished)
      return Output::kVanishes;
    output_name_ = last_segment_of(expanded->name);
    output_more_ = expanded->more;
  } else {
    // Only running tells what is left, unless it is a variable nothing sets.
    return G::may_vanish(left, variables_, positional_set_) ? Output::kVanishes
                                               : Output::kSame;
  }
  return output_name_.empty() ? Output::kSame : Output::kNames;
}

// Where the command whose program's word ends at name_end_ ends for the shell:
// the grammar may stop short of it, at a quoted word that holds a delimiter.
template <class G>
std::uint32_t Walker<G>::words_end(std::string_view text, const Node &node) {
  const auto grammar_end = std::max(
      name_end_, std::min(node.end(), static_cast<std::uint32_t>(text.size())));
  const auto end =
      std::max(grammar_end, G::command_end(text, name_end_, name_buffer_, &tokens_));
  charge(end - name_end_);
  return end;
}
} // namespace zanthagent::cmdparsers
