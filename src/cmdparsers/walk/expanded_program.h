// Part of the walk (included by walker.h): a program whose word the shell expands to the name of a
// shell or of sudo ("{bash,-c,'rm x'}", "su${U}do rm x", "${U-sh}", "$() sudo rm"). The grammar
// knows shells and sudo by their written names only, so it reads such a command as any other
// program; what the program runs is read here from the words the expansion makes, followed by
// the rest of the command's text, as the shell reads them once the word is expanded.
//  - A shell: the expanded words and the rest of the command, up to where the grammar ended it,
//    are built into one text, whose command text or input script is read as for a shell named as
//    written. Reading its words stops in the command, so each command's text is built once.
//  - sudo: its options, and the settings of the command's environment, are read word by word,
//    each word expanded on its own; a sudo that one of them names is recorded and read on the
//    same way, so that sudo after sudo is read in one pass over the words. The command found
//    after them is parsed, with the rest of the text, once: as a view of the text when it begins
//    at one of its words, else built after the words that its word expanded to before it.
#pragma once

namespace zanthagent::cmdparsers {

// Whether the command was read here (nothing more is to be read of it); false when the program is
// no shell or sudo, or its word means what only running the line would tell.
// `sudo_record`: the record of the sudo named, when it counts its options and command as one named
// as written does.
template <class G>
bool Walker<G>::expanded_command(const Item& item, const Node& node, std::uint32_t begin, std::string_view name,
                                 const Feed& feed, std::optional<std::size_t> sudo_record) {
    const bool sudo = name == "sudo";
    if (!sudo && !G::may_run_script(name)) return false;
    const auto text = own_text(item, node);
    if (words_read(text.data() + begin)) return true;
    expanded_.clear();
    if (!G::expand_words(name_word_, variables_, positional_set_, expanded_) || expanded_.empty()) return false;
    // The command runs on to where the shell ends it.
    const auto end = words_end(text, node);
    if (sudo) {
        expanded_sudo(item, node, text, begin, end, feed, sudo_record);
    } else {
        expanded_shell(item, text, begin, end, name, feed);
    }
    return true;
}

template <class G>
void Walker<G>::expanded_shell(const Item& item, std::string_view text, std::uint32_t begin, std::uint32_t end,
                               std::string_view name, const Feed& feed) {
    std::string& built = command_buffer_;
    built.clear();
    for (const auto& word : expanded_) {
        if (!built.empty()) built += ' ';
        built += word;
    }
    const auto prefix = static_cast<std::uint32_t>(built.size());
    built.append(text.substr(name_end_, end - name_end_));
    charge(built.size());
    // The command's text from its beginning, up to where reading stopped in the built one.
    const auto mark_read = [&](std::uint32_t read_to) {
        const auto to = read_to <= prefix ? name_end_ : name_end_ + (read_to - prefix);
        if (to > begin) {
            read_.begin = text.data() + begin;
            read_.end = text.data() + to;
            read_.depth = 0;
        }
        charge(read_to);
    };
    std::uint32_t read_to = 0;
    const auto first = static_cast<std::uint32_t>(expanded_.front().size());
    bool unknown_options = false;
    if (const auto sub = G::command_text(built, first, name, name_buffer_, read_to, unknown_options)) {
        Item shell_item = item;
        bool zero = false;
        shell_item.positional = G::gives_positional(built, read_to, &variables_, &zero);
        new_shell(shell_item, name, zero);
        // (The words were built: which names they expand is not told.)
        parse_sub_text(shell_item, *sub, G::sub_command_dialect(name, item.dialect), text.substr(begin, end - begin),
                       false, {G::outer_expands(built), {}});
        // Options that only running tells may hold no "c": the shell may read its input instead.
        if (!unknown_options) {
            mark_read(read_to);
            return;
        }
        read_to = 0;
    }
    charge(read_to);
    mark_read(input_script(item, built, 0, name, printer_into(item, feed, text.data() + begin)));
}

// A program's word whose value only the host's environment tells ("$U", "\"${U:-cat}\"") may name
// any program, a shell among them: the command is read once more as a shell the walk cannot tell
// reads it, its command text or the script it reads from its input (a here-string, what a printer
// pipes into it), besides as it is read otherwise. Words after it that may expand to nothing are
// passed: any of them may be that shell as well. (Its here-document is the reader of compound
// forms' to take for a script.) True where it read such a script.
template <class G>
bool Walker<G>::host_shell(const Item& item, const Node& node, std::uint32_t begin, std::uint32_t end,
                            const Feed& feed) {
    const auto text = own_text(item, node);
    std::uint32_t from = name_end_;
    auto next = from;
    while (next < end && (text[next] == ' ' || text[next] == '\t')) ++next;
    if (next < end && text[next] == '$') {
        words_after_name(node);
        for (const TextSpan span : word_spans_) {
            if (!G::may_vanish(text.substr(span.begin, span.end - span.begin), variables_, positional_set_)) break;
            from = span.end;
        }
    }
    if (from > end) return false;
    bool script = false;  // a shell's script was read
    std::string& built = command_buffer_;
    built.assign(G::any_shell_word);
    const auto first = static_cast<std::uint32_t>(built.size());
    built.append(text.substr(from, end - from));
    charge(built.size());
    const auto printer = printer_into(item, feed, text.data() + begin);
    std::uint32_t read_to = 0;
    bool unknown_options = false;
    if (const auto sub = G::command_text(built, first, G::any_shell, name_buffer_, read_to, unknown_options)) {
        if (!sub->empty() && std::all_of(sub->begin(), sub->end(), G::names_with) && !G::may_run_script(*sub) &&
            !G::reads_builtin(*sub) && !G::sources(*sub) && take_room(sub->size())) {
            // A text of one plain word runs the program it names ("$CC -c foo.c"): no more to read
            // where that reads no script.
            owned_texts_.push_back(std::make_unique<std::string>(*sub));
            Item name = item;
            name.kind = Item::kName;
            name.tree = kNoTree;
            name.text = *owned_texts_.back();
            push(name);
        } else {
            script = true;
            Item shell_item = item;
            bool zero = false;
            shell_item.positional = G::gives_positional(built, read_to, &variables_, &zero);
            new_shell(shell_item, G::any_shell, zero);
            const auto dialect = G::sub_command_dialect(G::any_shell, item.dialect);
            const auto pushed = parse_sub_text(shell_item, *sub, dialect, {}, false, {G::outer_expands(built), {}});
            // The shell gives its input to the command text (found by where that begins: the
            // readings after this one may be given it too).
            if (!pushed.empty() && !printer.empty()) {
                const char* at = pushed.data() + G::skip_blank_lines(pushed, 0, dialect);
                cut_feeds_[at] = {at, printer};
            }
        }
        // Options that only running tells may hold no "c": the shell may read its input instead.
        if (!unknown_options) return script;
    }
    // A script given on its input: printed into it, a here-string, a file that a substitution fills.
    if (printer.empty() && built.find("<<<") == std::string::npos && built.find("$(") == std::string::npos) return script;
    input_script(item, built, 0, G::any_shell, printer);
    return true;
}

template <class G>
void Walker<G>::expanded_sudo(const Item& item, const Node& node, std::string_view text, std::uint32_t begin,
                              std::uint32_t end, const Feed& feed, std::optional<std::size_t> sudo_record) {
    static constexpr std::string_view kSudo = "sudo";
    enum class Next : std::uint8_t { Option, Value, Command } next = Next::Option;
    // The record of the sudo met last when a word after the program's names it (or the record
    // given): it counts its options and its command, as the grammar counts a sudo named as written.
    std::optional<std::size_t> inner = sudo_record;
    const auto counted = [&] {
        if (inner) ++out_[*inner].arg_count;
    };
    const auto argument_of = [&](std::string_view word, std::optional<std::string_view> meaning) {
        return meaning                               ? G::sudo_argument(*meaning)
               : G::sudo_setting(word, name_buffer_) ? SudoArgument::Setting
                                                     : SudoArgument::Command;
    };
    // Whether the word (expanded, quotes kept) is the command that sudo runs; a sudo it names is
    // recorded, and the words after it are its own.
    const auto is_command = [&](std::string_view word) {
        const auto meaning = G::word_meaning(word, name_buffer_);
        const auto argument = argument_of(word, meaning);
        switch (next) {
            case Next::Value: next = Next::Option; return false;
            case Next::Option:
                if (argument == SudoArgument::Setting) next = Next::Command;
                if (argument == SudoArgument::Command || argument == SudoArgument::Setting) break;
                counted();
                next = argument == SudoArgument::OptionAndValue ? Next::Value
                       : argument == SudoArgument::LastOption   ? Next::Command
                                                                : Next::Option;
                return false;
            case Next::Command: break;
        }
        if (argument == SudoArgument::Setting) return false;
        counted();
        if (!meaning || last_segment_of(*meaning) != kSudo) return true;
        inner = out_.size();
        out_.push_back(ParsedCommand::owning(std::string(kSudo), 0));
        next = Next::Option;
        return false;
    };
    // The command is read from the word at `at` of `words`, which came from the text before
    // `after`, on with the rest of the command's text.
    const auto parse_command = [&](const std::vector<std::string>& words, std::size_t at, std::uint32_t after) {
        std::string& built = command_buffer_;
        built.clear();
        for (std::size_t i = at; i < words.size(); ++i) {
            if (!built.empty()) built += ' ';
            built += words[i];
        }
        built.append(text.substr(after, end - after));
        charge(built.size());
        return parse_sub_text(item, built, item.dialect, text.substr(begin, end - begin));
    };
    std::string_view pushed;
    bool found = false;
    for (std::size_t i = 1; i < expanded_.size() && !found; ++i) {
        if (is_command(expanded_[i])) {
            pushed = parse_command(expanded_, i, name_end_);
            found = true;
        }
    }
    words_after_name(node);
    auto left = static_cast<std::uint32_t>(word_spans_.size());
    for (const TextSpan span : word_spans_) {
        if (found) break;
        --left;  // words after the one being read
        const std::string_view word = text.substr(span.begin, span.end - span.begin);
        argument_words_.clear();
        if (!G::may_expand(word) || !G::expand_words(word, variables_, positional_set_, argument_words_)) {
            // Command substitutions that may print nothing, other than in an option's value: where
            // the word may be the command, it is recorded as written, and read on as it reads
            // without them (sudo after sudo in this pass, "su$(x)do su$(x)do rm").
            const auto output =
                next != Next::Value && G::may_expand(word) ? without_output(word) : Output::kSame;
            if (output == Output::kVanishes) {
                out_.push_back(record(word, left, item.owned));
                continue;
            }
            if (output == Output::kNames) {
                argument_words_.clear();
                if (!G::expand_words(output_word_, variables_, positional_set_, argument_words_) ||
                    argument_words_.empty()) {
                    argument_words_.assign(1, output_word_);
                }
                // (An option or a setting stays one whatever its substitutions print.)
                const auto& first = argument_words_.front();
                const auto argument = argument_of(first, G::word_meaning(first, name_buffer_));
                if (argument == SudoArgument::Command || (next == Next::Command && argument != SudoArgument::Setting)) {
                    out_.push_back(record(word, left, item.owned));
                }
            } else {
                if (!is_command(word)) continue;
                // The command begins at this word: the rest of the text is read as it stands.
                pushed = parse_sub_text(item, text.substr(span.begin, end - span.begin), item.dialect, {}, true);
                found = true;
                break;
            }
        }
        for (std::size_t i = 0; i < argument_words_.size(); ++i) {
            if (is_command(argument_words_[i])) {
                pushed = parse_command(argument_words_, i, span.end);
                found = true;
                break;
            }
        }
    }
    // sudo gives its standard input to the command it runs.
    if (const auto printer = printer_into(item, feed, text.data() + begin); !pushed.empty() && !printer.empty()) {
        feed_ = {pushed.data() + G::skip_blank_lines(pushed, 0, item.dialect), printer};
    }
}

// A program's word whose variables the line gives values ("X=rm; $X x", "a=r;b=m;$a$b"): the
// command is read once more for each reading the values make, as the shell reads it with that
// reading's words in place of the word, in the shell the command runs in. (`end`: where the shell
// ends the command.)
template <class G>
void Walker<G>::value_commands(const Item& item, const Node& node, std::uint32_t begin, std::uint32_t end,
                               const Feed& feed, std::string_view named, bool vanishing) {
    const auto text = own_text(item, node);
    if (name_end_ > end) return;
    value_words(item, name_word_, text.substr(name_end_, end - name_end_), text.data() + begin, feed, named,
                vanishing);
}

// The readings of `word` the values the line gives make, in value_readings_. A name that only
// running may set (an eval of what a command prints, a script read from a file) is read as one the
// host's environment gives: unset, the word as written being the other reading.
template <class G>
bool Walker<G>::read_values(std::string_view word) {
    const auto before = G::value_work_left(variables_);
    variables_.assume_runtime_unset(true);
    const bool read = G::value_readings(word, variables_, positional_set_, value_readings_);
    variables_.assume_runtime_unset(false);
    charge(before - G::value_work_left(variables_));
    return read;
}

// The readings of the program's word `word`, each read with `rest` (the command's words after it)
// as a command of its own; a reading that names `named` was read already, and so was one of no word
// where the word is `vanishing` (the caller reads on from the next word). False when it has none.
template <class G>
bool Walker<G>::value_words(const Item& item, std::string_view word, std::string_view rest, const char* begin,
                            const Feed& feed, std::string_view named, bool vanishing) {
    if (!read_values(word)) return false;
    for (const auto& reading : value_readings_) {
        if (vanishing && reading.empty()) continue;
        // The name the word was read as already (its expansion of the shell's own IFS): read once.
        if (!reading.empty() && reading.front().size() == named.size() + 2 &&
            std::string_view(reading.front()).substr(1, named.size()) == named) {
            continue;
        }
        // Read after the reading, which a feed is given to.
        if (outer_value(item, word)) value_as_text(item, reading, rest);
        std::string& built = command_buffer_;
        built.clear();
        for (const auto& w : reading) {
            built += w;
            built += ' ';
        }
        built.append(rest);
        const auto pushed = parse_sub_text(item, built, item.dialect, {});
        // A command given the output of a printing command: each reading is given it, found by
        // where it begins (the readings are read last first).
        if (const auto printer = printer_into(item, feed, begin); !pushed.empty() && !printer.empty()) {
            // (A reading of no word leaves the blanks before the next word.)
            feed_ = {pushed.data() + G::skip_blank_lines(pushed, 0, item.dialect), printer};
            cut_feeds_[feed_.at] = feed_;
        }
    }
    return true;
}

// In a text a shell expands before it reads it, a value among a command's arguments is shell text
// as well ("sh -c \"echo $X\"" with X='a;rm' runs rm): each reading of a word that refers to one
// is read as a program's is, with the command's words after it.
template <class G>
void Walker<G>::argument_values(const Item& item, const Node& node) {
    const auto text = own_text(item, node);
    words_after_name(node);
    const auto end = words_end(text, node);
    // The first word whose values are read as text is read with the words after it; the ones
    // after it alone (what they begin runs on into those words, read already), so that a command
    // of many such words costs linear work.
    bool rest_read = false;
    for (const TextSpan span : word_spans_) {
        const auto word = text.substr(span.begin, span.end - span.begin);
        charge(word.size());
        if (word.find('$') == std::string_view::npos || !outer_value(item, word)) continue;
        if (!read_values(word)) continue;
        const auto rest =
            rest_read ? std::string_view() : text.substr(span.end, std::max(span.end, end) - span.end);
        for (const auto& reading : value_readings_) rest_read |= value_as_text(item, reading, rest);
    }
}

// In a text a shell expands before it reads it ("sh -c \"$X\"", "eval $X"), the reading's words are
// shell text: joined by blanks they are read once more with `rest` as commands of their own, where
// they hold what the shell reads otherwise than as a word's bytes ("a;rm", "X=rm;$X", "{rm,x}").
template <class G>
bool Walker<G>::value_as_text(const Item& item, const std::vector<std::string>& reading, std::string_view rest) {
    std::string& built = command_buffer_;
    built.clear();
    for (const auto& w : reading) {
        const auto meaning = G::word_meaning(w, value_word_);
        built += meaning ? *meaning : std::string_view(w);
        built += ' ';
    }
    if (built.find_first_of(";&|<>()\n`$'\"\\{=#~") == std::string::npos) return false;
    built.append(rest);
    Item text = item;
    text.in_value_text = true;
    parse_sub_text(text, built, item.dialect, {});
    return true;
}

}  // namespace zanthagent::cmdparsers
