// Part of the walk (included by walker.h): what is read as words when the room
// for a line's reading or for its texts is used up.
#pragma once

namespace zanthagent::cmdparsers {

// What is left of a line whose reading took more work than the line's room: its
// words (see read_as_words).
template <class G> void Walker<G>::read_rest_as_words() {
  if (observer_)
    observer_->diagnostic(
        G::target, "ERROR line read as words: its reading used up its room");
  stack_.clear();
  read_as_words_ = true;
  read_as_words(line_);
}

// A text read as words: each word of it, as a shell may mean it at any depth of
// quoting, that no command reported so far is named by, is reported as a
// program without arguments, once, in the order of the text. The meanings
// tried: the word with its quotes removed once (escapes decoded), as the shell
// expands it when the line alone tells (braces, defaults), and each run of the
// bytes program names are made of in the word with its quotes removed once
// (what is left of quotes nested deeper, and of expansions, parts them), and
// in the word as it reads at any depth of quoting (every quote gone, escapes
// decoded whatever the backslashes before them, escaped blanks parting runs or
// not).
template <class G> void Walker<G>::read_as_words(std::string_view text) {
  // The name buffer is written below: a text built there is read from a copy.
  std::string copy;
  if (in_buffer(text)) {
    copy.assign(text);
    text = copy;
  }
  for (; named_upto_ < out_.size(); ++named_upto_)
    named_.insert(out_[named_upto_].command);
  const auto *data = reinterpret_cast<const unsigned char *>(text.data());
  const std::size_t size = text.size();
  // Words end at the bytes that part them and at tokens, whose substitutions
  // were read; a line break after a backslash may join the word to the next
  // line's.
  const auto splits = [&](std::size_t i) {
    if (data[i] == '\n' && i > 0 && data[i - 1] == '\\')
      return false;
    return G::splits_words(data[i]) ||
           (data[i] == '$' && tokens_.at(text, i) != 0);
  };
  std::string decoded;
  for (std::size_t i = 0; i < size;) {
    if (splits(i)) {
      i += std::max<std::size_t>(1, tokens_.at(text, i));
      continue;
    }
    const auto begin = i;
    while (i < size && !splits(i))
      ++i;
    const auto word = text.substr(begin, i - begin);
    report_word(G::program_name(word, name_buffer_));
    if (G::may_expand(word)) {
      const auto expanded =
          G::expand_program(word, variables_, positional_set_, name_buffer_);
      if (expanded && !expanded->vanished)
        report_word(last_segment_of(expanded->name));
    }
    // Each run, and each part of it between dashes (what is left of an
    // expansion's operator: "${U-rm}" holds "U-rm").
    const auto runs = [&] {
      for (std::size_t k = 0; k < decoded.size();) {
        while (k < decoded.size() &&
               (!G::names_with(decoded[k]) || decoded[k] == '-'))
          ++k;
        const auto run = k;
        while (k < decoded.size() && G::names_with(decoded[k]))
          ++k;
        if (k == run)
          continue;
        const auto whole = std::string_view(decoded).substr(run, k - run);
        report_word(whole);
        if (whole.find('-') == std::string_view::npos)
          continue;
        for (std::size_t p = 0; p < whole.size();) {
          const auto dash = std::min(whole.find('-', p), whole.size());
          if (dash > p)
            report_word(whole.substr(p, dash - p));
          p = dash + 1;
        }
      }
    };
    decoded.assign(G::decoded(word, name_buffer_));
    runs();
    for (const bool separating : {false, true}) {
      decoded.clear();
      G::at_any_depth(word, separating, decoded);
      runs();
    }
    // A word whose variables the line gives values: each reading's first word
    // names a program, and so does each run in each of its words (a value may
    // stand anywhere in a printed script).
    if (word.find('$') != std::string_view::npos) [[unlikely]] {
      std::vector<std::vector<std::string>> readings;
      const auto before = G::value_work_left(variables_);
      if (G::value_readings(word, variables_, positional_set_, readings)) {
        for (const auto &reading : readings) {
          for (std::size_t k = 0; k < reading.size(); ++k) {
            if (k == 0)
              report_word(G::program_name(reading[k], name_buffer_));
            decoded.assign(G::decoded(reading[k], name_buffer_));
            runs();
          }
        }
      }
      charge(before - G::value_work_left(variables_));
    }
  }
  named_upto_ = out_.size();
  charge(size);
}

// A text the room left cannot hold, read as words instead.
template <class G> void Walker<G>::read_text_as_words(std::string_view text) {
  if (observer_)
    observer_->diagnostic(G::target,
                          "ERROR text read as words: no room left to build it");
  read_as_words(text);
}

template <class G> void Walker<G>::report_word(std::string_view name) {
  if (name.empty() || named_.contains(name))
    return;
  const std::less_equal<const char *> le;
  if (le(line_.data(), name.data()) &&
      le(name.data() + name.size(), line_.data() + line_.size())) {
    out_.emplace_back(name, 0);
  } else {
    out_.push_back(ParsedCommand::owning(named(name), 0));
  }
  named_.insert(out_.back().command);
}
} // namespace zanthagent::cmdparsers
