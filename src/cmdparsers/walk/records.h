// Part of the walk (included by walker.h): the records of commands, their names
// written out of the texts whose substitutions were replaced by tokens, within
// the room for names.
#pragma once

namespace zanthagent::cmdparsers {

// The record of a command whose name was read from the text being walked (or
// built in the name buffer by quote removal). A name read in a chunk whose
// substitutions were replaced by tokens is the word as the chunk was written;
// tokens left in a name read elsewhere (in a text built from such a chunk) are
// written as their substitutions were. Such names hold the text of the
// substitutions nested in them, read on their own: within the room for names, a
// line's names hold it whole, past it a substitution is written "$(…)", so that
// the names of a line, which every caller copies and matches, together stay
// within a fixed multiple of it.
template <class G>
ParsedCommand Walker<G>::record(std::string_view name, std::uint32_t count,
                                bool owned_text) {
  if (reading_in_ != kNoCompacted && compacted_[reading_in_].holds(name)) {
    const Compacted &compacted = compacted_[reading_in_];
    const auto source = compacted.source_of(name, shifts_);
    if (!compacted.source_owned && source.size() <= names_room_) {
      names_room_ -= source.size();
      return {source, count};
    }
    return ParsedCommand::owning(written(name), count);
  }
  if (name.find(SubstitutionTokens::kMark) != std::string_view::npos) {
    return ParsedCommand::owning(written(name), count);
  }
  names_room_ -= std::min(names_room_, name.size());
  if (owned_text || in_buffer(name))
    return ParsedCommand::owning(std::string(name), count);
  return {name, count};
}

// A name built from a text read (an expanded word), owned: the tokens it may
// hold are written as the substitutions they stand for.
template <class G> std::string Walker<G>::named(std::string_view name) {
  if (name.find(SubstitutionTokens::kMark) != std::string_view::npos)
    return written(name);
  return std::string(name);
}

// `text` with its tokens written as the substitutions they stand for,
// themselves written out in turn, within the room for names: past it a token is
// written "$(…)".
template <class G> std::string Walker<G>::written(std::string_view text) {
  std::string out;
  std::vector<std::string_view> rest{text};
  while (!rest.empty()) {
    std::string_view part = rest.back();
    rest.pop_back();
    for (std::size_t i = 0; i < part.size();) {
      const auto mark = part.find(SubstitutionTokens::kMark, i);
      std::uint32_t id = 0;
      const auto length = mark == std::string_view::npos || mark < 2
                              ? 0
                              : tokens_.at(part, mark - 2, &id);
      if (length == 0 || id >= token_parts_.size()) {
        const auto end =
            mark == std::string_view::npos ? part.size() : mark + 1;
        out.append(part.substr(i, end - i));
        // What is left of a token cut apart shows no key.
        i = end == part.size() ? end : end + tokens_.key_at(part, end);
        continue;
      }
      out.append(part.substr(i, mark - 2 - i));
      const auto original = token_parts_[id];
      if (original.size() > names_room_) {
        out.append("$(\xe2\x80\xa6)");
        i = mark - 2 + length;
        continue;
      }
      names_room_ -= original.size();
      rest.push_back(part.substr(mark - 2 + length));
      rest.push_back(original);
      break;
    }
  }
  return out;
}
} // namespace zanthagent::cmdparsers
