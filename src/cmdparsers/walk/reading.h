// Part of the walk (included by walker.h): the walk's loop over its stack of
// work, the parse of a shell text (joined, cut into chunks where it holds
// compound forms, resumed where the grammar stops short) and the visit of a
// tree's nodes.
#pragma once

namespace zanthagent::cmdparsers {

// The work on the stack, then the values of the aliases whose names were run,
// until neither is left. Past the room for work, what is left (the aliases'
// values among it) is read as words.
template <class G> void Walker<G>::run() {
  do {
    run_stack();
  } while (work_ <= work_budget_ && builtins_ && !builtins_->aliases.empty() &&
           read_aliases());
  if (work_ > work_budget_ && !read_as_words_) [[unlikely]]
    read_rest_as_words();
}

template <class G> void Walker<G>::run_stack() {
  while (!stack_.empty()) {
    if (work_ > work_budget_) [[unlikely]] {
      read_rest_as_words();
      return;
    }
    const Item item = stack_.back();
    stack_.pop_back();
    switch (item.kind) {
    case Item::kParse:
      parse(item);
      break;
    case Item::kNode:
      visit(item, node_of(item));
      break;
    case Item::kReport:
      report(item.opening, node_of(item));
      break;
    case Item::kChunks:
      next_chunk(item);
      break;
    case Item::kName:
      out_.push_back(record(item.text, 0, true));
      break;
    }
    if (item.tree != kNoTree)
      release(item.tree);
  }
}

template <class G> void Walker<G>::parse(const Item &given) {
  const Item &item =
      given.joined || !given.shell_text ? given : join_lines(given);
  std::string_view text = item.text;
  bool plain = item.split;
  if (item.shell_text) {
    text = text.substr(G::skip_blank_lines(text, 0, item.dialect));
    if (text.empty())
      return;
    if (!plain) {
      std::uint64_t scanned = 0;
      const bool forms =
          G::read_forms(text, item.dialect, reading_, scanned, tokens_);
      charge(scanned);
      if (forms) {
        push_chunks(item, text);
        return;
      }
      // Neither the text nor any rest of it holds a form.
      plain = true;
    }
  }
  const Rule start =
      item.shell_text ? Rule::compound_command : Rule::non_shell_exec;
  auto result = G::parse(start, text, item.dialect, &line_ends_);
  if (!result) {
    charge_run(text, result.error().steps);
    if (observer_)
      observer_->diagnostic(G::target,
                            "ERROR " + result.error().debug_string());
    if (item.shell_text)
      push_resume(item, text, 0, plain);
    return;
  }
  charge_run(text, result->steps());
  const auto top = result->first();
  if (!top)
    return;
  if (item.shell_text && top->end() < text.size())
    push_resume(item, text, top->end(), plain);
  // Most lines are one simple command: its record is made at once, and the tree
  // is not kept.
  if (const auto simple = lone_simple_command(*top)) {
    simple_command(item, *simple, top->begin());
    return;
  }
  Item next = item;
  next.kind = Item::kNode;
  next.split = plain;
  set_node(next, *top);
  next.tree = keep(std::move(*result));
  // The tree's top is walked at once, as if taken from the stack.
  Slot &own = slot(next.tree);
  ++own.live;
  visit(next, node_of(next));
  release(next.tree);
}

// A shell text with its line continuations removed (a copy of the walk's own),
// or as it stands when it holds none or the room left for texts cannot hold the
// copy. The texts read from it need no such reading.
template <class G>
auto Walker<G>::join_lines(const Item &item) -> const Item & {
  joining_ = item;
  joining_.joined = true;
  if (!G::join_lines(item.text, item.dialect, join_buffer_))
    return joining_;
  charge(item.text.size());
  if (!take_room(join_buffer_.size())) {
    // Read as it stands, a continued line would part what the shell joins:
    // it is read as words instead.
    read_text_as_words(item.text);
    joining_.text = {};
    return joining_;
  }
  owned_texts_.push_back(
      std::make_unique<std::string>(std::move(join_buffer_)));
  // A shell's whole text is its joined copy.
  if (item.scope.data() == item.text.data() &&
      item.scope.size() == item.text.size()) {
    joining_.scope = *owned_texts_.back();
  }
  joining_.text = *owned_texts_.back();
  joining_.owned = true;
  joining_.in_chunks = false;
  joining_.compacted = kNoCompacted;
  variables_.add_joined_text(item.text, joining_.text,
                             G::arithmetic_command(item.dialect));
  return joining_;
}

template <class G> void Walker<G>::visit(const Item &item, Node node) {
  Rule rule = node.rule();
  // A list of commands: its children after the first go on the stack last
  // first, so that they are visited in input order; the first is walked at
  // once.
  while (rule == Rule::compound_command) {
    std::size_t count = 0;
    for (auto it = node.children().begin(); it != node.children().end(); ++it)
      ++count;
    if (count == 0)
      return;
    std::size_t at = stack_.size() + count - 1;
    take_stack();
    stack_.resize(at);
    std::optional<Node> first;
    for (const Node child : node.children()) {
      const bool walked = child.rule() == Rule::command ||
                          child.rule() == Rule::compound_command;
      if (!first) {
        first = child;
        continue;
      }
      stack_[--at] =
          walked ? child_item(item, child)
                 : child_item(item, child, Item::kReport,
                              "ERROR NavAST Compound Command - invalid rule ");
      if (item.tree != kNoTree)
        ++slot(item.tree).live;
    }
    node = *first;
    rule = node.rule();
    if (rule != Rule::command && rule != Rule::compound_command) {
      report("ERROR NavAST Compound Command - invalid rule ", node);
      return;
    }
  }
  if (rule == Rule::command || rule == Rule::non_shell_exec) {
    // Redirections before a command's name are no part of the command itself.
    std::optional<Node> child;
    for (const Node c : node.children()) {
      if (c.rule() != Rule::redirect) {
        child = c;
        break;
      }
    }
    if (!child)
      return;
    const Rule simple =
        rule == Rule::command ? Rule::base_cmd : Rule::cmd_and_args_non_exec;
    if (G::shell_invocation(child->rule())) {
      shell(item, *child, node.begin());
    } else if (child->rule() == simple) {
      simple_command(item, *child, node.begin());
    } else {
      report("ERROR NavAST Command - invalid rule ", *child);
    }
  } else if (G::shell_invocation(rule)) {
    shell(item, node, node.begin());
  } else {
    report("ERROR NavAST top - invalid rule ", node);
  }
}
} // namespace zanthagent::cmdparsers
