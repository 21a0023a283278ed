// Part of the walk (included by walker.h): shells and sudo as the grammar reads
// them, with their sub-commands, and the texts the walk parses on their own.
#pragma once

namespace zanthagent::cmdparsers {

template <class G>
void Walker<G>::shell(const Item &item, const Node &node, std::uint32_t begin) {
  const Feed feed = std::exchange(feed_, Feed{});
  std::string_view name;
  std::uint32_t count = 0;
  std::optional<Node> sub_command;
  std::uint32_t name_end = 0;
  std::string_view flag; // the last flag before the sub-command
  bool xtrace = false;   // an option turns xtrace on
  for (const Node child : node.children()) {
    const Rule rule = child.rule();
    if (G::shell_argument(rule)) {
      if (rule == Rule::shell_subcommand_flags) {
        flag = child.text();
        xtrace |= G::turns_xtrace_on(flag);
      }
      ++count;
    } else if (rule == Rule::redirect) {
    } else if (G::shell_path(rule)) {
      name_end = child.end();
      for (const Node part : child.children()) {
        if (G::shell_name(part.rule())) {
          name = G::program_name(part.text(), name_buffer_);
        } else if (part.rule() != Rule::path) {
          report("ERROR NavAST shell_path - invalid rule ", part);
        }
      }
    } else if (rule == Rule::sub_command) {
      sub_command = child;
      ++count;
    } else {
      report("ERROR NavAST shell_cmd - invalid rule ", child);
    }
  }
  // sudo reads its words with their quotes removed: where they are quoted or
  // escaped, or set the command's environment, the command it runs is found as
  // sudo finds it, and read from its word on.
  std::optional<SudoWords> sudo_words;
  if (node.rule() != Rule::shell_cmd && sub_command && item.shell_text) {
    // (The name may lie in the name buffer.)
    sudo_words = G::sudo_words(own_text(item, node), name_end, *sub_command,
                               words_buffer_);
    if (sudo_words)
      count = sudo_words->options + (sudo_words->command ? 1 : 0);
  }
  reading_in_ = item.compacted;
  out_.push_back(record(name, count, item.owned));
  // The shell expands PS4 before each command it traces.
  if (xtrace) [[unlikely]]
    evaluated_chunk(item, {}, Evaluation::kTrace);
  // A shell's positional parameters are the words after its command text and
  // its "$0".
  Item inner = item;
  if (node.rule() == Rule::shell_cmd) {
    bool zero = false;
    inner.positional = G::gives_positional(own_text(item, node), node.end(),
                                           &variables_, &zero);
    new_shell(inner, name, zero);
  }
  const char *sub_text = nullptr;
  if (sudo_words) {
    const auto text = own_text(item, node);
    const auto stop =
        std::min(node.end(), static_cast<std::uint32_t>(text.size()));
    if (sudo_words->command) {
      // The command, and the command the grammar stopped in, run on to where
      // the shell ends them (the grammar may stop short at a word it cannot
      // read).
      const auto at = *sudo_words->command;
      const auto end =
          std::max({stop, at, G::command_end(text, at, words_buffer_, &tokens_),
                    G::command_end(text, stop, words_buffer_, &tokens_)});
      charge(end - at);
      const auto pushed = parse_sub_text(inner, text.substr(at, end - at),
                                         item.dialect, {}, true);
      if (!pushed.empty())
        sub_text = pushed.data();
    } else {
      // sudo's words run to where the shell ends its command: what the grammar
      // read on past that ("sudo -\a\nid") is read as commands of the sudo's
      // own shell.
      const auto end = G::command_end(text, name_end, words_buffer_, &tokens_);
      if (end < stop)
        parse_sub_text(item, text.substr(end, stop - end), item.dialect, {},
                       true);
    }
  } else if (sub_command) {
    // A shell that reads its script from its input has its words read once
    // its sub-command is: that is never written over them.
    sub_text = walk_sub_command(node.rule() == Rule::shell_cmd ? &item : nullptr,
                                inner, *sub_command,
                                node.rule() == Rule::shell_cmd &&
                                    G::reads_input(flag) && item.shell_text);
  }
  if (!item.shell_text)
    return;
  const auto text = own_text(item, node);
  if (node.rule() == Rule::shell_cmd && G::reads_input(flag)) {
    enter(item);
    read_input_script(item, text, begin, out_.back().command, feed);
  } else if (const auto printer = printer_into(item, feed, text.data() + begin);
             sub_text && !printer.empty()) {
    // sudo gives its standard input to the command it runs.
    feed_ = {sub_text, printer};
  }
}

// Puts the work of a shell's or sudo's sub-command on the stack (`item`: where
// it runs; `caller`: where a shell whose command text it is runs, none for
// sudo's); where its first command begins when that is known.
template <class G>
const char *Walker<G>::walk_sub_command(const Item *caller, const Item &item,
                                        const Node &sub_command,
                                        bool keep_words) {
  const Dialect dialect =
      G::sub_command_dialect(out_.back().command, item.dialect);
  const std::string_view whole = sub_command.text();
  const auto inner = sub_command.first_child();
  // How the calling shell made the text: values it put in may make it read
  // otherwise than as written.
  const Expansion expansion = expansion_of(whole);
  if (caller && expansion.expanded) [[unlikely]]
    texts_with_values(*caller, item, whole, dialect, true);
  // A quoted sub-command's text begins after the quote (and blanks); a bare
  // one's at once.
  const bool quoted = !inner || inner->begin() > sub_command.begin();
  // The grammar read a quoted text in place as the calling shell reads it (or
  // could not): a text whose shell reads an operator otherwise is read on its
  // own.
  if (quoted && (!inner || inner->rule() != Rule::deferred_command) &&
      G::reads_otherwise(G::content_of(whole), item.dialect, dialect)) {
    const auto pushed =
        parse_sub_text(item, G::content_of(whole), dialect, whole, false,
                       expansion);
    if (pushed.empty())
      return nullptr;
    return pushed.data() + G::skip_blank_lines(pushed, 0, dialect);
  }
  // The calling shell expands its own positional parameters in the word
  // (outside single quotes) before the new shell reads it: where it has none,
  // they are nothing.
  const auto without_positional = [&]() -> std::optional<std::string_view> {
    if (whole.find('$') == std::string_view::npos)
      return std::nullopt;
    // (They are the calling shell's: sudo runs in it.)
    enter(caller ? *caller : item);
    if (positional_set_ || variables_.positional_may_be_set())
      return std::nullopt;
    return G::without_positional(whole, words_buffer_, name_buffer_);
  };
  if (inner && inner->rule() == Rule::deferred_command) {
    auto text = G::deferred_text(whole, inner->text(), name_buffer_);
    if (const auto expanded = without_positional())
      text = *expanded;
    // A bare sub-command left as it stands is the rest of the same text, read
    // like it.
    // A backslash the calling shell leaves before an expansion it makes
    // escapes the value's first byte, not the "$" (read after the text as
    // written, which may be given a feed). Reading it may use the buffer the
    // text as written is in: that is kept and put back.
    std::string escaped_words;
    if (const auto escaped = G::escapes_dropped(whole, inner->text(),
                                                escaped_words, command_buffer_)) {
      const bool buffered = in_buffer(text);
      const std::string kept = buffered ? std::string(text) : std::string();
      parse_sub_text(item, *escaped, dialect, {}, false, expansion);
      if (buffered) {
        name_buffer_ = kept;
        text = name_buffer_;
      }
    }
    const auto pushed =
        parse_sub_text(item, text, dialect, keep_words ? std::string_view() : whole,
                       !quoted && !in_buffer(text), expansion);
    if (pushed.empty())
      return nullptr;
    return pushed.data() + G::skip_blank_lines(pushed, 0, dialect);
  }
  // A double-quoted text the grammar read in place is read again without them.
  if (quoted && whole.front() == '"') {
    if (const auto expanded = without_positional()) {
      const auto pushed =
          parse_sub_text(item, *expanded, dialect,
                         keep_words ? std::string_view() : whole, false,
                         expansion);
      if (pushed.empty())
        return nullptr;
      return pushed.data() + G::skip_blank_lines(pushed, 0, dialect);
    }
  }
  Item sub = item;
  sub.dialect = dialect;
  sub.shell_text = true;
  sub.expanded = false;
  mark_expanded(sub, expansion);
  ++sub.depth;
  if (sub.scope.data() == nullptr)
    sub.scope = whole;
  if (quoted) {
    // Whatever the grammar left unread inside the quotes is resumed after, up
    // to the closing quote.
    const std::string_view content = G::content_of(whole);
    // What the quotes hold are commands to the shell that runs them.
    variables_.add_text(content, G::arithmetic_command(dialect));
    const auto offset =
        static_cast<std::uint32_t>(content.data() - whole.data()) +
        sub_command.begin();
    const std::uint32_t read = inner ? inner->end() - offset : 0;
    if (read < content.size())
      push_resume(sub, content, read, sub.split);
    sub.own_end = offset + static_cast<std::uint32_t>(content.size());
  }
  if (!inner)
    return nullptr;
  push(child_item(sub, *inner));
  return sub_command.tree_text().data() + inner->begin();
}

// The texts a shell reads after the calling shell, where `caller` runs,
// expanded `words` into them, where the values the line gives make them read
// otherwise than the words as written (G::texts_with_values): each is read as
// well, in the shell of `item`, as a text whose values are that shell's own.
template <class G>
void Walker<G>::texts_with_values(const Item &caller, const Item &item,
                                  std::string_view words, Dialect dialect,
                                  bool command_text) {
  // (A text read so reads none of its own so again: each level is read once
  // more, not once for each level around it.)
  if (caller.in_value_text || words.find('$') == std::string_view::npos)
    return;
  enter(caller);
  std::vector<std::string> texts;
  const auto before = G::value_work_left(variables_);
  const bool made = G::texts_with_values(words, variables_, positional_set_,
                                         command_text, texts);
  charge(before - G::value_work_left(variables_) + words.size());
  if (made)
    read_texts_with_values(item, texts, dialect);
}

// The same for the body of a here-document that a shell reads as its script.
template <class G>
void Walker<G>::body_with_values(const Item &caller, const Item &item,
                                 std::string_view body, Dialect dialect) {
  if (caller.in_value_text)
    return;
  enter(caller);
  std::vector<std::string> texts;
  const auto before = G::value_work_left(variables_);
  const bool made =
      G::body_with_values(body, variables_, positional_set_, texts);
  charge(before - G::value_work_left(variables_) + body.size());
  if (made)
    read_texts_with_values(item, texts, dialect);
}

template <class G>
void Walker<G>::read_texts_with_values(const Item &item,
                                       const std::vector<std::string> &texts,
                                       Dialect dialect) {
  Item run = item;
  run.in_value_text = true;
  for (const auto &text : texts) {
    command_buffer_ = text;
    parse_sub_text(run, command_buffer_, dialect, {});
  }
}

// A sub-command's text parsed on its own: a view of the text being walked, or a
// text that quote removal built in the name buffer from `source`, a part of the
// text being walked. The walk keeps such a text: over `source` when the walk
// owns that text (the part is read by no remaining work: its delimiters were
// found already and what follows lies past it), else in a copy. In a text cut
// into chunks a later chunk may read the part, so there it is a copy. Returns
// the text put on the stack (empty when none was).
template <class G>
std::string_view
Walker<G>::parse_sub_text(const Item &item, std::string_view text,
                          Dialect dialect, std::string_view source,
                          bool rest_of_text, const Expansion &expansion) {
  Item sub = item;
  sub.own_end = kNoEnd;
  if (!rest_of_text) {
    ++sub.depth;
    sub.joined = false;
    sub.expanded = false;
    sub.expanded_from = {};
  }
  mark_expanded(sub, expansion);
  sub.kind = Item::kParse;
  sub.tree = kNoTree;
  sub.shell_text = true;
  if (!rest_of_text)
    sub.split = false;
  sub.dialect = dialect;
  if (in_buffer(text)) {
    sub.in_chunks = false;
    charge(text.size());
    if (item.owned && !item.in_chunks && text.size() <= source.size()) {
      // The texts added so far are read before one of them changes.
      variables_.read_texts();
      auto *at = const_cast<char *>(source.data());
      std::memcpy(at, text.data(), text.size());
      text = {at, text.size()};
      // Line ends found in the part before are no longer where they were.
      line_ends_ = {};
    } else if (!take_room(text.size())) {
      read_text_as_words(text);
      return {};
    } else {
      owned_texts_.push_back(std::make_unique<std::string>(text));
      text = *owned_texts_.back();
    }
    sub.owned = true;
    variables_.add_text(text, G::arithmetic_command(dialect));
  } else if (!rest_of_text) {
    // A text of its own, which quotes may have held in the text it lies in.
    variables_.add_text(text, G::arithmetic_command(dialect));
  }
  sub.text = text;
  if (sub.compacted != kNoCompacted && !compacted_[sub.compacted].holds(text))
    sub.compacted = kNoCompacted;
  if (sub.scope.data() == nullptr)
    sub.scope = text;
  push(sub);
  return text;
}
} // namespace zanthagent::cmdparsers
