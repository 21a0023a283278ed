// Part of the walk (included by walker.h): simple commands: the program a word
// names as the shell expands it, the programs that print into others, run a
// command text or read a script, and programs' words that may expand to
// nothing.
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
  for (const Node child : node.children()) {
    switch (child.rule()) {
    case Rule::cmd_path:
      path = child.text();
      if (shell_syntax && G::may_expand(child.text())) {
        if (const auto word = G::expand_program(
                child.text(), variables_, positional_set_, name_buffer_)) {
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
      if (vanished) {
        const auto word = G::may_expand(child.text())
                              ? G::expand_program(child.text(), variables_,
                                                  positional_set_, name_buffer_)
                              : std::nullopt;
        vanished = word && word->vanished;
        if (!vanished) {
          name_word_ = child.text();
          name = word ? last_segment_of(word->name)
                      : G::program_name(child.text(), name_buffer_);
          count += word ? word->more : 0;
        }
        name_end_ = child.end();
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
      also_ = ParsedCommand::owning(std::string(last_segment_of(word->name)),
                                    count);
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
  out_.push_back(base_cmd(node, item.owned));
  if (also_)
    out_.push_back(std::move(*also_));
  if (node.rule() != Rule::base_cmd)
    return;
  const std::string_view name = out_.back().command;
  if (G::reads_builtin(name) && builtin(item, node, begin, feed))
    return;
  if (G::prints(name)) {
    printing_command(item, own_text(item, node), begin, feed);
    return;
  }
  if (name_expanded_ && expanded_command(item, node, begin, name, feed))
    return;
  if (!name_expanded_ && G::empty_variable(name, variables_)) {
    empty_programs(item, node);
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
  if (const auto sub =
          G::command_text(text, name_end_, name, name_buffer_, read_to)) {
    read_words(text, begin, read_to);
    Item shell_item = item;
    shell_item.positional = G::gives_positional(own_text(item, node), read_to);
    new_shell(shell_item);
    parse_sub_text(shell_item, *sub, item.dialect, text.substr(name_end_));
    return;
  }
  if (read_to > begin)
    charge(read_to - begin);
  read_input_script(item, own_text(item, node), begin, name, feed);
}

// A program's word that is a variable nothing gives a value ("$X", "${X}") may
// be empty, and the shell then runs the next word: each such word after it is
// taken for a program as well, and the command is read again from the first
// other word, as a command of its own.
template <class G>
void Walker<G>::empty_programs(const Item &item, const Node &node) {
  const auto text = own_text(item, node);
  word_spans_.clear();
  const auto end = G::command_words(text, name_end_, name_buffer_, word_spans_);
  charge(end - name_end_);
  std::size_t k = 0;
  for (; k < word_spans_.size(); ++k) {
    const auto word = text.substr(word_spans_[k].begin,
                                  word_spans_[k].end - word_spans_[k].begin);
    if (!G::empty_variable(word, variables_))
      break;
    out_.push_back(
        record(word, static_cast<std::uint32_t>(word_spans_.size() - k - 1),
               item.owned));
  }
  if (k == word_spans_.size())
    return;
  const auto from = word_spans_[k].begin;
  parse_sub_text(item, text.substr(from, std::max(end, from) - from),
                 item.dialect, {}, true);
}
} // namespace zanthagent::cmdparsers
