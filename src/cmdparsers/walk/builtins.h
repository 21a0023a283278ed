// Part of the walk (included by walker.h): builtins of the shell that run what
// their words hold (the table, and the readers of their words, are the
// grammar's: sh/builtins.h for the POSIX shell). The words are a command of its
// own (exec, command, builtin), read on from where it begins to where the shell
// ends the command, as sudo's command is; or texts of the same shell (eval's
// words, trap's action, a callback, a name's subscript), read as a "-c" text is
// but where the builtin runs; or aliases' values, read once the walk is done
// wherever their names were run as programs, or followed the name of an alias
// whose value ends in a blank. A test command's words ("[[ … ]]") are read so
// too, for the subscripts bash evaluates in them.
#pragma once

namespace zanthagent::cmdparsers {

// The builtin whose command `node` was read last (its text beginning at
// `begin`): the programs it passes its words on to are reported, and what the
// last of them runs goes on the stack. True when that is a command, which is
// then all there is to read of it.
template <class G>
bool Walker<G>::builtin(const Item &item, const Node &node,
                        std::uint32_t begin, const Feed &feed) {
  const auto text = own_text(item, node);
  const auto stop =
      std::max(name_end_, std::min(node.end(), static_cast<std::uint32_t>(text.size())));
  if (words_read(text.data() + begin) ||
      !G::reads_builtin_words(out_.back().command,
                              text.substr(name_end_, stop - name_end_),
                              text.substr(stop)))
    return false;
  if (!builtins_)
    builtins_ = std::make_unique<Builtins>();
  BuiltinRuns &runs = builtins_->runs;
  // (A program given its arguments without a shell reads them as they are.)
  if (node.rule() == Rule::base_cmd) {
    G::builtin_runs(text, name_end_, out_.back().command, tokens_, runs);
  } else {
    G::argument_runs(text, name_end_, out_.back().command, tokens_, runs);
  }
  if (runs.read_to > name_end_)
    charge(runs.read_to - name_end_);
  evaluate_again(text, runs);
  for (const auto &program : runs.programs) {
    const auto word = text.substr(program.word.begin,
                                  program.word.end - program.word.begin);
    const auto name = program.name.empty()
                          ? G::program_name(word, name_buffer_)
                          : program.name;
    out_.push_back(record(name, program.count, item.owned));
  }
  builtin_texts(item, text, runs);
  Item next = item;
  const bool deepest = ++next.builtins > kDeepestBuiltins;
  // The command runs on to where the shell ends it (the grammar may have
  // stopped short at a word it cannot read, or read on).
  const auto end = std::max(stop, runs.read_to);
  if (runs.possible_programs && *runs.possible_programs < end) {
    read_as_words(text.substr(*runs.possible_programs,
                              end - *runs.possible_programs));
  }
  // Further commands (a runner's), each read on its own, in their order.
  for (auto it = runs.commands.rbegin(); it != runs.commands.rend(); ++it) {
    const auto command = text.substr(it->begin, it->end - it->begin);
    if (deepest) {
      read_as_words(command);
    } else {
      parse_sub_text(next, command, item.dialect, {}, true);
    }
  }
  if (!runs.command)
    return !runs.commands.empty();
  const auto at = *runs.command;
  if (runs.command_is_text)
    mark_expanded(next, expansion_of(text.substr(at, std::max(at, end) - at)));
  if (runs.command_name) {
    variables_.shell_zero(*runs.command_name);
    next.renamed = true;
  }
  if (deepest) {
    read_as_words(text.substr(at, std::max(at, end) - at));
    return true;
  }
  const auto pushed = parse_sub_text(
      next, text.substr(at, std::max(at, end) - at), item.dialect, {}, true);
  // The command is given the builtin's standard input.
  if (const auto printer = printer_into(item, feed, text.data() + begin);
      !pushed.empty() && !printer.empty()) {
    feed_ = {pushed.data(), printer};
  }
  return true;
}

// The texts of the same shell that a builtin (or a test command) whose words
// are `text` runs, put on the stack to be read where it runs them.
template <class G>
void Walker<G>::builtin_texts(const Item &item, std::string_view text,
                              const BuiltinRuns &runs) {
  Item next = item;
  const bool deepest = ++next.builtins > kDeepestBuiltins;
  // The texts go on the stack last first, to be read in their order. A text
  // may be written over the words it came from, once: the others that one
  // word gives (a subscript and a value) are copies.
  const std::string_view built = runs.buffer;
  std::uint32_t written_from = UINT32_MAX;
  for (auto it = runs.texts.rbegin(); it != runs.texts.rend(); ++it) {
    const auto value = (it->built ? built : text)
                           .substr(it->value.begin,
                                   it->value.end - it->value.begin);
    if (deepest) {
      read_as_words(value);
    } else if (!it->shell.empty()) {
      // A text a new shell runs (su -c, watch), as a shell's command text.
      Item run = item;
      new_shell(run, it->shell);
      const auto words =
          text.substr(it->source.begin, it->source.end - it->source.begin);
      const bool over = it->source.end <= written_from;
      written_from = std::min(written_from, it->source.begin);
      const Dialect dialect = G::sub_command_dialect(it->shell, item.dialect);
      parse_sub_text(run, value, dialect, over ? words : std::string_view(),
                     false, expansion_of(words));
      if (it->from_words) [[unlikely]]
        texts_with_values(item, run, words, dialect, true);
    } else if (it->is_alias) {
      // Function calls are looked for in its value in place of its words, as
      // for the texts below.
      Item run = next;
      run.scope_part = static_cast<std::uint32_t>(scope_parts_.size());
      const auto words =
          text.substr(it->source.begin, it->source.end - it->source.begin);
      scope_parts_.push_back({{words, {}}, next.scope_part});
      scope_parts_.back().in_words.text = keep_alias(
          run, built.substr(it->alias.begin, it->alias.end - it->alias.begin),
          value);
    } else {
      // What runs as the shell exits sees no function's parameters.
      Item run = next;
      if (it->at_exit)
        run.function = {};
      // Function calls in the shell's text are read in the text the builtin
      // runs in place of its words.
      run.scope_part = static_cast<std::uint32_t>(scope_parts_.size());
      const auto words =
          text.substr(it->source.begin, it->source.end - it->source.begin);
      scope_parts_.push_back({{words, {}}, next.scope_part});
      const bool over = it->source.end <= written_from;
      written_from = std::min(written_from, it->source.begin);
      scope_parts_.back().in_words.text =
          parse_sub_text(run, value, item.dialect,
                         over ? words : std::string_view(), false,
                         expansion_of(words));
      if (it->from_words) [[unlikely]]
        texts_with_values(item, run, words, item.dialect, false);
      if (it->also_at_exit && !run.function.empty()) {
        run.function = {};
        parse_sub_text(run, value, item.dialect, {}, false, expansion_of(words));
      }
    }
  }
}

// A test command's words ("[[ … ]]"), whose subscripts bash evaluates.
template <class G>
void Walker<G>::test_command(const Item &item, std::string_view words) {
  if (!builtins_)
    builtins_ = std::make_unique<Builtins>();
  BuiltinRuns &runs = builtins_->runs;
  G::test_runs(words, tokens_, runs);
  charge(words.size());
  if (!runs.evaluated.empty()) {
    enter(item);
    evaluate_again(words, runs);
  }
  builtin_texts(item, words, runs);
}

// The values bash evaluates again where the words `text` (of a builtin, a test
// command, arithmetic, a parameter expansion) stand, runs.evaluated: what that
// runs is added to runs.texts, read with the others. A name that only running
// may set is read as unset, as for a program's word.
template <class G>
void Walker<G>::evaluate_again(std::string_view text, BuiltinRuns &runs) {
  if (runs.evaluated.empty())
    return;
  const auto before = G::value_work_left(variables_);
  variables_.assume_runtime_unset(true);
  G::evaluated_runs(text, variables_, positional_set_, runs);
  variables_.assume_runtime_unset(false);
  charge(before - G::value_work_left(variables_));
}

// Arithmetic, or a parameter expansion, whose values bash evaluates again: what
// that runs is read where it stands.
template <class G>
void Walker<G>::evaluated_chunk(const Item &item, std::string_view text,
                                Evaluation how) {
  enter(item);
  if (!builtins_)
    builtins_ = std::make_unique<Builtins>();
  BuiltinRuns &runs = builtins_->runs;
  runs.clear();
  runs.evaluated.push_back({{0, static_cast<std::uint32_t>(text.size())}, how});
  charge(text.size());
  evaluate_again(text, runs);
  builtin_texts(item, text, runs);
}

// An alias's value, kept (with its name) to be read where the alias was
// defined once its name is found run as a program. A value that ends in a
// blank, or is empty, has the shell take the word after the alias's name for
// an alias too: its name is kept for that. Returns the value kept (empty when
// none is).
template <class G>
std::string_view Walker<G>::keep_alias(const Item &item, std::string_view name,
                                       std::string_view value) {
  const auto size = name.size() + value.size();
  charge(size);
  if (!take_room(size)) {
    read_text_as_words(value);
    return {};
  }
  owned_texts_.push_back(std::make_unique<std::string>(name));
  owned_texts_.back()->append(value);
  G::alias_value(*owned_texts_.back(), name.size(), item.dialect);
  const std::string_view kept = *owned_texts_.back();
  value = kept.substr(name.size());
  const char last = value.empty() ? ' ' : value.back();
  if (last == ' ' || last == '\t' || last == '\n')
    builtins_->blank[kept.substr(0, name.size())] |= value.empty();
  if (value.empty())
    return {};
  typename Builtins::Alias alias{kept.substr(0, name.size()), item};
  alias.item.text = kept.substr(name.size());
  alias.item.owned = true;
  alias.item.in_chunks = false;
  alias.item.compacted = kNoCompacted;
  alias.item.tree = kNoTree;
  builtins_->aliases.push_back(alias);
  return alias.item.text;
}

// The command whose node is `node` runs the program `name`: where that is an
// alias whose value ends in a blank, the word after it is taken for an alias's
// name too, and so on while each is such an alias. A word with quotes or
// expansions is none; after an empty value, the command's assignments come
// before the word.
template <class G>
void Walker<G>::follow_alias(const Item &item, const Node &node,
                             std::string_view name) {
  Builtins &b = *builtins_;
  auto alias = b.blank.find(name);
  if (alias == b.blank.end())
    return;
  const auto text = own_text(item, node);
  words_after_name(node);
  for (std::size_t k = 0; k < word_spans_.size(); ++k) {
    const TextSpan span = word_spans_[k];
    const auto word = text.substr(span.begin, span.end - span.begin);
    charge(word.size());
    const auto eq = word.find('=');
    if (alias->second && eq != 0 && eq != std::string_view::npos)
      continue;
    // After an empty value the word is the program, the words after it its
    // arguments.
    if (alias->second)
      out_.push_back(record(G::program_name(word, name_buffer_),
                            static_cast<std::uint32_t>(word_spans_.size() - k - 1),
                            item.owned));
    if (!std::all_of(word.begin(), word.end(), G::names_with))
      return;
    b.followers.push_back(record(word, 0, item.owned));
    alias = b.blank.find(word);
    if (alias == b.blank.end())
      return;
  }
}

// Once the walk has nothing left to read: the value of each alias whose name
// was reported as a program goes on the stack, once. Each name reported and
// each alias is looked at once, however many rounds the values read make.
// True when a value was put on the stack.
template <class G> bool Walker<G>::read_aliases() {
  Builtins &b = *builtins_;
  bool pushed = false;
  const auto read = [&](std::size_t k) {
    const Item &item = b.aliases[k].item;
    parse_sub_text(item, item.text, item.dialect, {});
    pushed = true;
  };
  for (; b.aliases_seen < b.aliases.size(); ++b.aliases_seen) {
    const auto name = b.aliases[b.aliases_seen].name;
    if (b.names.contains(name)) {
      read(b.aliases_seen);
    } else {
      b.waiting.emplace(name, b.aliases_seen);
    }
  }
  const auto named = [&](std::string_view name) {
    b.names.insert(name);
    const auto [first, last] = b.waiting.equal_range(name);
    for (auto it = first; it != last; ++it)
      read(it->second);
    b.waiting.erase(first, last);
  };
  for (; b.names_upto < out_.size(); ++b.names_upto)
    named(out_[b.names_upto].command);
  for (; b.followers_upto < b.followers.size(); ++b.followers_upto)
    named(b.followers[b.followers_upto].command);
  return pushed;
}
} // namespace zanthagent::cmdparsers
