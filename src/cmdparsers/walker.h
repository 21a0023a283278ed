// The parse driver shared by both command-line grammars: runs the grammar over a command line and
// walks the tree into the list of simple commands with their argument counts, depth first in input
// order, a shell or sudo invocation before the commands of its sub-command.
//
// The walk keeps its own stack of work: nodes still to visit, texts still to parse, and stretches
// after which reading resumes. Nothing recurses per nesting level or per delimiter.
//  - A sub-command that the grammar read in place (within its nesting limit) is walked in the tree
//    the grammar built; its text is never parsed again.
//  - A sub-command past the nesting limit, or one whose meaning differs from its spelling (a
//    double-quoted text with escapes), is a deferred node: its text (after quote removal where
//    needed) is parsed on its own with a fresh limit when the walk reaches it.
//  - Where the grammar stops short of the end of a shell text (a parse error included), reading
//    resumes after the next command delimiter outside quotes, found by the grammar's own reader of
//    the text, so that no command after an unreadable stretch goes unseen. The delimiter is found
//    at once, before any sub-command of the stretch is walked.
//  - A shell text with compound forms (groups, conditionals, loops, substitutions) is first cut
//    into chunks of plain commands, in the order the shell starts them; each chunk is parsed once,
//    from a copy in which each substitution it holds, read before it as a chunk of its own, is a
//    token (text_chunks.h). No byte of a substitution is read again as part of the command that
//    holds it, nor of a text built from that command: a substitution in a shell's double-quoted
//    command text runs in the calling shell and is read once, there.
//  - A shell that runs no command text and no script file reads its script from its standard
//    input. When the line itself gives that input (a here-string, or the output of a command that
//    prints literal text piped into the shell), the script is read as a command text of its own
//    right after the shell, as a "-c" command text is. A printing command is remembered until the
//    next command is visited, which takes its output only when it begins where the pipe leads
//    (sudo passes it on to the command it runs).
//  - A program whose word the shell expands to a shell's or sudo's name is read as the shell
//    reads it after expansion (see expanded_program.h): the expanded words and the rest of the
//    command, up to where the grammar ended it, are built into a text of the walk's own, or the
//    command sudo runs is parsed from the word where it begins.
//  - A text that quote removal builds from a text the walk owns is written over the part it came
//    from (it is never longer), which no remaining work reads. Texts built from chunks are copies.
//  - A line's reading takes room that is a fixed multiple of the line (set_room): work, texts
//    built, names. What does not fit is read as words.
//
// G describes a grammar:
//   using Rule = ...;  using Dialect = ...;             its rules and the readings of its texts
//   static constexpr std::string_view target;           the diagnostics' log target
//   static peg::ParseResult<Rule> parse(Rule, std::string_view, Dialect, peg::LineEnds*);
//   static bool read_forms(std::string_view, Dialect, TextChunks&, std::uint64_t& scanned,
//                          const SubstitutionTokens&);
//                                                        false: no compound form, read it whole
//   static std::string_view own_text(std::string_view chunk, std::string& buffer);  a backquoted text's meaning
//   static constexpr bool shell_invocation(Rule);       nodes walked as a shell with a sub-command
//   static constexpr bool shell_path(Rule);             the program path inside such a node
//   static constexpr bool shell_name(Rule);             the name inside that path
//   static constexpr bool shell_argument(Rule);         children counted as the shell's arguments
//   static std::uint32_t skip_blank_lines(std::string_view, std::uint32_t, Dialect);
//   static Delimiter next_delimiter(std::string_view, std::uint32_t at, Dialect, std::uint64_t& scanned);
//   static constexpr bool reads_from_stop;              whether its reader may start where the grammar stopped
//   static bool join_lines(std::string_view, std::string& buffer);  the text with its line
//                                                        continuations removed, built in `buffer`;
//                                                        false when it holds none
//   static bool splits_words(unsigned char);            a byte between words, for a line read as words
//   static std::string_view decoded(std::string_view word, std::string& buffer);  a word with its
//                                                        quotes removed once, expansions as written
//   static bool names_with(char);                       a byte program names are made of
//   static std::string_view program_name(std::string_view word, std::string& buffer);
//   using Variables = ...;                              what the line's texts may give a value, with
//                                                        add_text(std::string_view),
//                                                        add_joined_text(text, joined copy),
//                                                        positional_may_be_empty(),
//                                                        assume_no_positional(bool) and
//                                                        set_scope(std::string_view scope,
//                                                                  std::string_view function)
//   static bool may_expand(std::string_view word);      a program's word the shell may expand
//   static std::optional<ExpandedName> expand_program(std::string_view word, Variables&,
//                                                     bool positional_set, std::string& buffer);
//   static bool expand_words(std::string_view word, Variables&, bool positional_set,
//                            std::vector<std::string>& out);  the words the shell makes of a word,
//                                                        quotes kept; false when only running tells
//   static std::optional<std::string_view> word_meaning(std::string_view word, std::string& buffer);
//                                                        a word after quote removal, if known
//   static SudoArgument sudo_argument(std::string_view word);  what a word is to sudo
//   static std::optional<SudoWords> sudo_words(std::string_view text, std::uint32_t after_name,
//                                              const Node& sub_command, std::string& buffer);
//                                                        sudo's words when it reads them otherwise
//                                                        than the grammar (none: as the grammar does)
//   static std::uint32_t command_end(std::string_view text, std::uint32_t pos, std::string& buffer);
//                                                        where the command whose words go on at pos ends
//   static std::uint32_t command_words(std::string_view text, std::uint32_t pos, std::string& buffer,
//                                      std::vector<TextSpan>& words);  the same, with its words
//   static bool empty_variable(std::string_view word, Variables&);  a word that is a variable
//                                                        nothing gives a value, which may be empty
//   static bool gives_positional(std::string_view, std::uint32_t pos);  a shell whose command text
//                                                        ends at pos is given positional parameters
//   static Dialect sub_command_dialect(std::string_view shell, Dialect outer);
//   static std::string_view content_of(std::string_view sub_command);  the text inside its quotes
//   static std::string_view deferred_text(std::string_view sub_command, std::string_view deferred,
//                                         std::string& buffer);
//   static std::optional<std::string_view> command_text(std::string_view text, std::uint32_t after_name,
//                                                       std::string_view name, std::string& buffer,
//                                                       std::uint32_t& read_to);
//   static bool prints(std::string_view name);          a program that prints its arguments
//   static bool may_run_script(std::string_view name);  false for a program that certainly runs no
//                                                        command text and reads no script
//   static bool reads_input(std::string_view flag);     whether a shell given this flag reads its
//                                                        script from its input
//   static std::optional<std::uint32_t> printed_into(std::string_view text, std::uint32_t begin,
//                                                    std::string& buffer, std::uint32_t& read_to);
//                                                        a printing command, beginning at `begin`,
//                                                        piped into the next: where that begins
//   static std::optional<std::string_view> input_script(std::string_view text, std::uint32_t begin,
//                                                       std::string_view name, std::string_view printer,
//                                                       Variables&, bool positional_set,
//                                                       std::string& buffer, std::size_t limit,
//                                                       std::uint32_t& read_to, bool& too_long,
//                                                       bool& arguments);
//                                                        the script a shell reads from its input when
//                                                        the line gives it; `printer` the command piped
//                                                        into it (or empty), at most `limit` bytes built;
//                                                        `arguments`: the shell is given positional
//                                                        parameters
//   (both read the command's words up to `read_to`)
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "cmdparsers/parse_observer.h"
#include "cmdparsers/parsed_command.h"
#include "cmdparsers/peg/parser.h"
#include "cmdparsers/text_chunks.h"

namespace zanthagent::cmdparsers {

// A program's word as the shell expands it when the line alone tells: the program's name (with
// its directory), the words a brace expansion added after it, or no word at all.
struct ExpandedName {
    std::string_view name;
    std::uint32_t more = 0;
    bool vanished = false;
};

// sudo's words as sudo reads them: how many of them are options (each with its value), and where
// the command it runs begins, if any.
struct SudoWords {
    std::uint32_t options = 0;
    std::optional<std::uint32_t> command;
};

// What a word before the command that sudo runs is to sudo.
enum class SudoArgument : std::uint8_t {
    Option,          // an option
    OptionAndValue,  // an option whose value is the next word
    LastOption,      // "--": the next word is the command
    Setting,         // a variable of the command's environment ("NAME=value")
    Command,         // the command
};

template <class G>
class Walker {
public:
    using Rule = typename G::Rule;
    using Node = peg::NodeRef<Rule>;
    using Dialect = typename G::Dialect;

    Walker(ParseObserver* observer, std::vector<ParsedCommand>& out) : observer_(observer), out_(out) {}
    ~Walker() {
        if (stack_.capacity() == 0) return;
        stack_.clear();
        if (stack_.capacity() <= kKeptStack) stack_.swap(spare_stack());
    }
    Walker(const Walker&) = delete;
    Walker& operator=(const Walker&) = delete;

    // The commands of a whole command line.
    void parse_line(std::string_view line, bool non_shell_exec) {
        set_room(line);
        variables_.add_text(line);
        Item item;
        item.kind = Item::kParse;
        item.text = line;
        item.scope = line;
        item.shell_text = !non_shell_exec;
        parse(item);
        run();
    }

    // The commands of a node of a tree parsed elsewhere and of everything below it.
    void walk(const Node& node) {
        set_room(node.tree_text());
        variables_.add_text(node.tree_text());
        Item item;
        item.kind = Item::kNode;
        set_node(item, node);
        item.scope = node.tree_text();
        push(item);
        run();
    }

    ParsedCommand base_cmd(const Node& node, bool owned_text) {
        const bool shell_syntax = node.rule() == Rule::base_cmd;
        std::string_view path;  // the program's word, as written
        std::string_view name;
        std::uint32_t count = 0;
        bool vanished = false;  // the program's word expanded to no word: the next one is the program
        name_expanded_ = false;
        for (const Node child : node.children()) {
            switch (child.rule()) {
                case Rule::cmd_path:
                    path = child.text();
                    if (shell_syntax && G::may_expand(child.text())) {
                        if (const auto word = G::expand_program(child.text(), variables_, positional_set_, name_buffer_)) {
                            vanished = word->vanished;
                            name_expanded_ = true;
                            name_word_ = child.text();
                            name = vanished ? G::program_name(child.text(), name_buffer_) : word->name;
                            count += word->more;
                            name_end_ = child.end();
                            if (!vanished) name = last_segment_of(name);
                            break;
                        }
                    }
                    for (const Node part : child.children()) {
                        if (part.rule() == Rule::cmd_name) {
                            name = shell_syntax ? G::program_name(part.text(), name_buffer_) : part.text();
                            name_end_ = part.end();
                        } else if (part.rule() != Rule::path) {
                            report("ERROR NavAST cmd_path - invalid rule ", part);
                        }
                    }
                    break;
                case Rule::cmd_arg:
                    if (vanished) {
                        const auto word = G::may_expand(child.text())
                                              ? G::expand_program(child.text(), variables_, positional_set_, name_buffer_)
                                              : std::nullopt;
                        vanished = word && word->vanished;
                        if (!vanished) {
                            name_word_ = child.text();
                            name = word ? last_segment_of(word->name) : G::program_name(child.text(), name_buffer_);
                            count += word ? word->more : 0;
                        }
                        name_end_ = child.end();
                        break;
                    }
                    ++count;
                    break;
                case Rule::cmd_arg_non_exec: ++count; break;
                case Rule::redirect: break;
                default: report("ERROR NavAST base_cmd - invalid rule ", child);
            }
        }
        also_.reset();
        // A function's body runs with the words of each of its calls: where one gives none, its
        // parameters are empty as well, and the program's word read so names a program too.
        if (shell_syntax && !name_expanded_ && !positional_set_ && G::may_expand(path) &&
            variables_.positional_may_be_empty()) {
            variables_.assume_no_positional(true);
            const auto word = G::expand_program(path, variables_, false, also_buffer_);
            variables_.assume_no_positional(false);
            if (word && !word->vanished && word->name != name) {
                also_ = ParsedCommand::owning(std::string(last_segment_of(word->name)), count);
            }
        }
        return record(name, count, owned_text);
    }

private:
    static std::string_view last_segment_of(std::string_view path) {
        const auto slash = path.rfind('/');
        return slash == std::string_view::npos ? path : path.substr(slash + 1);
    }

    struct Item {
        enum Kind : std::uint8_t { kParse, kNode, kReport, kChunks } kind = kParse;
        Dialect dialect{};
        bool owned = false;       // the text is the walker's own: names found in it are copied
        bool shell_text = true;   // kParse: leading blanks skipped, unreadable stretches resumed after
        bool split = false;       // kParse: a text known to hold no compound form
        // The text lies in a text cut into chunks, whose later chunks may read any part of it.
        bool in_chunks = false;
        // Positional parameters may be set where the text runs (a shell given arguments after its
        // command text, a script); a command line itself has none.
        bool positional = false;
        // The function whose body the text lies in (none: empty): positional parameters are its
        // arguments.
        std::string_view function;
        // How many texts read from the words of a command hold the text (a shell's command text,
        // a script, a backquoted command).
        std::uint32_t depth = 0;
        // How many of them are here-documents' scripts.
        std::uint32_t scripts = 0;
        // The shell text's line continuations were removed, or it holds none.
        bool joined = false;
        // The text of the shell process the text runs in (none: a new shell's, whose text is this
        // one once the walk keeps it).
        std::string_view scope;
        // A chunk's: the text it was cut from, where a command may read on past the chunk's end.
        std::string_view cut;
        // kNode: where the text of the quoted sub-command that holds the node ends in the tree's
        // text (kNoEnd: where the tree's text does).
        std::uint32_t own_end = kNoEnd;
        const char* opening = nullptr;  // kReport: the diagnostic's opening text
        std::string_view text;    // kParse: the text; kChunks: the text cut into chunks
        std::uint32_t at = 0;     // kChunks: chunks left
        std::uint32_t tree = kNoTree;  // kNode, kReport: the walk's tree the node is in, if any
        const peg::NodeBuffer* nodes = nullptr;
        std::uint32_t index = 0;  // kNode, kReport: the node; kChunks: the next chunk in chunks_
        // The chunk whose substitutions were replaced by tokens that the text lies in, if any
        // (an entry of compacted_).
        std::uint32_t compacted = kNoCompacted;
    };
    static constexpr std::uint32_t kNoTree = UINT32_MAX;
    static constexpr std::uint32_t kNoEnd = UINT32_MAX;
    static constexpr std::uint32_t kNoCompacted = UINT32_MAX;
    // A command printing literal text, piped into the command that begins at `at`.
    struct Feed {
        const char* at = nullptr;
        std::string_view printer;  // its text, from where it begins
    };

    // The room a line's reading may take, a fixed multiple of the line, so that no line costs more
    // than linear time and memory however its forms nest.
    //  - Work: grammar steps, bytes read by the readers of shell text, bytes of the texts built.
    //    Reading a line once takes a few dozen units per byte; each level of quoting, printed
    //    script or here-document script read anew takes as many again for the bytes it holds.
    //  - Texts built by quote removal, printing commands, here-strings and expanded words. Each
    //    level of quoting escapes the quotes and backslashes of the levels inside it once more, so
    //    that a line holds few such levels, and texts built side by side are parts of the one
    //    around them: only lines quoted many levels deep around long words take much of it.
    //  - Names, which hold the substitutions nested in them (see record).
    // Past the room for work, the rest of the line is read no further as the shell reads it: each
    // word of the line is taken for a program it may run (read_as_words). A text that the room left
    // for texts cannot hold is read as words instead (the printer's, for a printed script); past
    // the room for names, a substitution in a name is written "$(…)".
    static constexpr std::uint64_t kWorkPerByte = 256;
    static constexpr std::uint64_t kWorkBase = std::uint64_t{1} << 18;
    static constexpr std::size_t kBuiltPerByte = 8;
    static constexpr std::size_t kBuiltBase = 16384;
    // Here-documents' scripts nest at most this deep: each holds the ones inside it, read again
    // with it, so that each byte of a line is read at most this many times as such a script. A
    // script deeper still is read as words.
    static constexpr std::uint32_t kDeepestScripts = 8;
    void set_room(std::string_view line) {
        line_ = line;
        work_budget_ = kWorkPerByte * line.size() + kWorkBase;
        built_budget_ = kBuiltPerByte * line.size() + kBuiltBase;
        names_room_ = built_budget_;
    }
    // Work of a grammar run over `text`, and of any other reading or building of `bytes` bytes.
    void charge_run(std::string_view text, std::uint64_t steps) {
        work_ += steps;
        if (observer_) observer_->ran(text, steps);
    }
    void charge(std::uint64_t bytes) {
        work_ += bytes;
        if (observer_) observer_->scanned(bytes);
    }
    // Room for a text of `size` bytes to be built, if there is any left.
    bool take_room(std::size_t size) {
        if (size > built_budget_) return false;
        built_budget_ -= size;
        return true;
    }

    // What is left of a line whose reading took more work than the line's room: its words (see
    // read_as_words).
    void read_rest_as_words() {
        if (observer_) observer_->diagnostic(G::target, "ERROR line read as words: its reading used up its room");
        stack_.clear();
        read_as_words(line_);
    }
    // A text read as words: each word of it, as a shell may mean it at any depth of quoting, that
    // no command reported so far is named by, is reported as a program without arguments, once, in
    // the order of the text. The meanings tried: the word with its quotes removed once (escapes
    // decoded), as the shell expands it when the line alone tells (braces, defaults), and each run
    // of the bytes program names are made of in the word with its quotes removed once (what is
    // left of quotes nested deeper, and of expansions, parts them).
    void read_as_words(std::string_view text) {
        for (; named_upto_ < out_.size(); ++named_upto_) named_.insert(out_[named_upto_].command);
        const auto* data = reinterpret_cast<const unsigned char*>(text.data());
        const std::size_t size = text.size();
        // Words end at the bytes that part them and at tokens, whose substitutions were read.
        const auto splits = [&](std::size_t i) {
            return G::splits_words(data[i]) || (data[i] == '$' && tokens_.at(text, i) != 0);
        };
        std::string decoded;
        for (std::size_t i = 0; i < size;) {
            if (splits(i)) {
                i += std::max<std::size_t>(1, tokens_.at(text, i));
                continue;
            }
            const auto begin = i;
            while (i < size && !splits(i)) ++i;
            const auto word = text.substr(begin, i - begin);
            report_word(G::program_name(word, name_buffer_));
            if (G::may_expand(word)) {
                const auto expanded = G::expand_program(word, variables_, positional_set_, name_buffer_);
                if (expanded && !expanded->vanished) report_word(last_segment_of(expanded->name));
            }
            decoded.assign(G::decoded(word, name_buffer_));
            for (std::size_t k = 0; k < decoded.size();) {
                while (k < decoded.size() && (!G::names_with(decoded[k]) || decoded[k] == '-')) ++k;
                const auto run = k;
                while (k < decoded.size() && G::names_with(decoded[k])) ++k;
                if (k > run) report_word(std::string_view(decoded).substr(run, k - run));
            }
        }
        named_upto_ = out_.size();
        charge(size);
    }
    // A text the room left cannot hold, read as words instead.
    void read_text_as_words(std::string_view text) {
        if (observer_) observer_->diagnostic(G::target, "ERROR text read as words: no room left to build it");
        read_as_words(text);
    }
    void report_word(std::string_view name) {
        if (name.empty() || named_.contains(name)) return;
        const std::less_equal<const char*> le;
        if (le(line_.data(), name.data()) && le(name.data() + name.size(), line_.data() + line_.size())) {
            out_.emplace_back(name, 0);
        } else {
            out_.push_back(ParsedCommand::owning(std::string(name), 0));
        }
        named_.insert(out_.back().command);
    }

    static constexpr std::size_t kKeptStack = 1024;

    static std::vector<Item>& spare_stack() {
        thread_local std::vector<Item> spare;
        return spare;
    }

    static void set_node(Item& item, const Node& node) {
        item.nodes = node.nodes();
        item.text = node.tree_text();
        item.index = node.index();
    }
    // A node of the walk's own trees is found through the tree's slot, which stays put while its
    // node vector may have moved with the slots.
    Node node_of(const Item& item) {
        if (item.tree == kNoTree) return Node(item.nodes, item.text, item.index);
        return Node(slot(item.tree).tree->nodes(), item.text, item.index);
    }

    // A tree is dropped as soon as no work on the stack refers to it any more.
    void push(const Item& item) {
        if (item.tree != kNoTree) ++slot(item.tree).live;
        take_stack();
        stack_.push_back(item);
    }
    // A thread's walks reuse one stack's room, taken when the first work is put aside (a line of
    // one simple command needs none), so that a typical line allocates none for it.
    void take_stack() {
        if (stack_.capacity() == 0) [[unlikely]] stack_.swap(spare_stack());
    }

    void run() {
        while (!stack_.empty()) {
            if (work_ > work_budget_) [[unlikely]] {
                read_rest_as_words();
                return;
            }
            const Item item = stack_.back();
            stack_.pop_back();
            switch (item.kind) {
                case Item::kParse: parse(item); break;
                case Item::kNode: visit(item, node_of(item)); break;
                case Item::kReport: report(item.opening, node_of(item)); break;
                case Item::kChunks: next_chunk(item); break;
            }
            if (item.tree != kNoTree) release(item.tree);
        }
    }

    void parse(const Item& given) {
        const Item& item = given.joined || !given.shell_text ? given : join_lines(given);
        std::string_view text = item.text;
        bool plain = item.split;
        if (item.shell_text) {
            text = text.substr(G::skip_blank_lines(text, 0, item.dialect));
            if (text.empty()) return;
            if (!plain) {
                std::uint64_t scanned = 0;
                const bool forms = G::read_forms(text, item.dialect, reading_, scanned, tokens_);
                charge(scanned);
                if (forms) {
                    push_chunks(item, text);
                    return;
                }
                // Neither the text nor any rest of it holds a form.
                plain = true;
            }
        }
        const Rule start = item.shell_text ? Rule::compound_command : Rule::non_shell_exec;
        auto result = G::parse(start, text, item.dialect, &line_ends_);
        if (!result) {
            charge_run(text, result.error().steps);
            if (observer_) observer_->diagnostic(G::target, "ERROR " + result.error().debug_string());
            if (item.shell_text) push_resume(item, text, 0, plain);
            return;
        }
        charge_run(text, result->steps());
        const auto top = result->first();
        if (!top) return;
        if (item.shell_text && top->end() < text.size()) push_resume(item, text, top->end(), plain);
        // Most lines are one simple command: its record is made at once, and the tree is not kept.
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
        Slot& own = slot(next.tree);
        ++own.live;
        visit(next, node_of(next));
        release(next.tree);
    }

    // A shell text with its line continuations removed (a copy of the walk's own), or as it stands
    // when it holds none or the room left for texts cannot hold the copy. The texts read from it
    // need no such reading.
    const Item& join_lines(const Item& item) {
        joining_ = item;
        joining_.joined = true;
        if (!G::join_lines(item.text, join_buffer_)) return joining_;
        charge(item.text.size());
        if (!take_room(join_buffer_.size())) return joining_;
        owned_texts_.push_back(std::make_unique<std::string>(std::move(join_buffer_)));
        // A shell's whole text is its joined copy.
        if (item.scope.data() == item.text.data() && item.scope.size() == item.text.size()) {
            joining_.scope = *owned_texts_.back();
        }
        joining_.text = *owned_texts_.back();
        joining_.owned = true;
        joining_.in_chunks = false;
        joining_.compacted = kNoCompacted;
        variables_.add_joined_text(item.text, joining_.text);
        return joining_;
    }

    // The simple command that is all a tree holds, if it is so.
    static std::optional<Node> lone_simple_command(const Node& top) {
        std::optional<Node> command = top;
        if (top.rule() == Rule::compound_command) {
            command = top.first_child();
            if (!command || !command->last_of(top) || command->rule() != Rule::command) return std::nullopt;
        } else if (top.rule() != Rule::non_shell_exec) {
            return std::nullopt;
        }
        const Rule simple = command->rule() == Rule::command ? Rule::base_cmd : Rule::cmd_and_args_non_exec;
        const auto child = command->first_child();
        if (!child || !child->last_of(*command) || child->rule() != simple) return std::nullopt;
        return child;
    }

    // The chunks of a text with compound forms, to be read in order: each chunk of plain commands
    // as it stands, each backquoted text as a text of its own. They are kept in the walk's store and
    // taken one at a time, so that a text of many chunks needs no more work on the stack than one.
    void push_chunks(const Item& item, std::string_view text) {
        if (reading_.chunks.empty()) return;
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
        }
        chunks_.parts.insert(chunks_.parts.end(), reading_.parts.begin(), reading_.parts.end());
        push(next);
    }
    void next_chunk(const Item& item) {
        const TextChunk chunk = chunks_.chunks[item.index];
        if (item.at > 1) {
            Item rest = item;
            ++rest.index;
            --rest.at;
            push(rest);
        }
        const auto stretch = item.text.substr(chunk.begin, chunk.end - chunk.begin);
        Item next = item;
        if (chunk.function.end > chunk.function.begin) {
            next.function = item.text.substr(chunk.function.begin, chunk.function.end - chunk.function.begin);
        }
        if (chunk.own_text) {
            if (chunk.script && ++next.scripts > kDeepestScripts) {
                read_as_words(stretch);
                return;
            }
            // A here-document's script is a new shell's whole text.
            if (chunk.script) new_shell(next);
            // A script's substitutions ran in the shell that gives it: it reads what they printed.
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
            parse_sub_text(next, chunk.literal ? text : G::own_text(text, name_buffer_), item.dialect, stretch);
            return;
        }
        next.kind = Item::kParse;
        next.split = true;
        next.text = stretch;
        next.cut = item.text;
        if (chunk.part_count != 0) compact(next, item.text, chunk);
        push(next);
    }

    // A "<<-" script as the shell reads it, its lines' leading tabs gone: a copy the walk owns,
    // made within the room for built texts (false when there is none left).
    bool untab(std::string_view& text) {
        if (text.find("\n\t") == std::string_view::npos && (text.empty() || text.front() != '\t')) return true;
        if (!take_room(text.size())) return false;
        owned_texts_.push_back(std::make_unique<std::string>());
        std::string& out = *owned_texts_.back();
        out.reserve(text.size());
        bool line_start = true;
        for (const char c : text) {
            if (line_start && c == '\t') continue;
            line_start = c == '\n';
            out += c;
        }
        charge(text.size());
        variables_.add_text(out);
        text = out;
        return true;
    }

    // The chunk's text with each of its substitutions, read on their own already, replaced by a
    // token: a copy of the walk's own, which the walk reads instead.
    void compact(Item& next, std::string_view cut, const TextChunk& chunk) {
        Compacted compacted;
        compacted.source = next.text;
        compacted.source_owned = next.owned;
        compacted.first_shift = static_cast<std::uint32_t>(shifts_.size());
        const auto out = tokenized(cut, chunk);
        compacted.shift_count = static_cast<std::uint32_t>(shifts_.size()) - compacted.first_shift;
        compacted.text = out;
        next.compacted = static_cast<std::uint32_t>(compacted_.size());
        compacted_.push_back(compacted);
        next.text = out;
        next.owned = true;
        // Texts built from it are copies: names read in it are found through what it was built from.
        next.in_chunks = true;
    }
    // The copy of the chunk of `cut` with its substitutions replaced by tokens; where each token
    // ends in it, and where its substitution ended in the chunk, go to shifts_.
    std::string_view tokenized(std::string_view cut, const TextChunk& chunk) {
        parts_.assign(chunks_.parts.begin() + chunk.first_part,
                      chunks_.parts.begin() + chunk.first_part + chunk.part_count);
        std::sort(parts_.begin(), parts_.end(), [](const TextSpan& a, const TextSpan& b) { return a.begin < b.begin; });
        owned_texts_.push_back(std::make_unique<std::string>());
        std::string& out = *owned_texts_.back();
        std::uint32_t from = chunk.begin;
        for (const TextSpan& part : parts_) {
            // A substitution inside one replaced already is gone with it.
            const auto begin = std::max(part.begin, from);
            const auto end = std::min(part.end, chunk.end);
            if (begin >= end) continue;
            out.append(cut.substr(from, begin - from));
            const auto original = cut.substr(begin, end - begin);
            // An empty substitution is no token: the shell's expansion of its word tells.
            if (SubstitutionTokens::empty(original)) {
                out.append(original.front() == '`' ? "``" : "$()");
            } else if (tokens_.at(original, 0) == original.size()) {
                out.append(original);
            } else {
                tokens_.append(out, static_cast<std::uint32_t>(token_parts_.size()));
                token_parts_.push_back(original);
            }
            shifts_.push_back({static_cast<std::uint32_t>(out.size()), end - chunk.begin});
            from = end;
        }
        out.append(cut.substr(from, chunk.end - from));
        charge(out.size());
        return out;
    }

    // Reading of the stretch resumes after the next delimiter at or after `at`. The stretch is read
    // from its start, where a command begins, unless the grammar's reader knows its state where
    // reading stopped.
    void push_resume(const Item& from, std::string_view stretch, std::uint32_t at, bool plain) {
        std::uint64_t scanned = 0;
        const auto start = G::reads_from_stop ? at : 0;
        const auto read = stretch.substr(start);
        const auto delimiter = G::next_delimiter(read, at - start, from.dialect, scanned);
        charge(scanned);
        if (!delimiter.found()) return;
        Item next = from;
        next.kind = Item::kParse;
        next.tree = kNoTree;
        next.own_end = kNoEnd;
        next.shell_text = true;
        next.split = plain;
        next.text = read.substr(delimiter.pos + delimiter.length);
        push(next);
    }


    Item child_item(const Item& item, const Node& child, Item::Kind kind = Item::kNode, const char* opening = nullptr) {
        Item out = item;
        out.kind = kind;
        out.opening = opening;
        set_node(out, child);
        return out;
    }

    void visit(const Item& item, Node node) {
        Rule rule = node.rule();
        // A list of commands: its children after the first go on the stack last first, so that
        // they are visited in input order; the first is walked at once.
        while (rule == Rule::compound_command) {
            std::size_t count = 0;
            for (auto it = node.children().begin(); it != node.children().end(); ++it) ++count;
            if (count == 0) return;
            std::size_t at = stack_.size() + count - 1;
            take_stack();
            stack_.resize(at);
            std::optional<Node> first;
            for (const Node child : node.children()) {
                const bool walked = child.rule() == Rule::command || child.rule() == Rule::compound_command;
                if (!first) {
                    first = child;
                    continue;
                }
                stack_[--at] = walked ? child_item(item, child)
                                      : child_item(item, child, Item::kReport,
                                                   "ERROR NavAST Compound Command - invalid rule ");
                if (item.tree != kNoTree) ++slot(item.tree).live;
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
            if (!child) return;
            const Rule simple = rule == Rule::command ? Rule::base_cmd : Rule::cmd_and_args_non_exec;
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

    // The text a command's words are read in: the tree's text, up to the quote that closes the
    // sub-command read in place that holds it.
    static std::string_view own_text(const Item& item, const Node& node) {
        const auto text = node.tree_text();
        return item.own_end < text.size() ? text.substr(0, item.own_end) : text;
    }

    // A command whose node is `node` and whose text (with what comes before its name) begins at
    // `begin` of the tree's text.
    void simple_command(const Item& item, const Node& node, std::uint32_t begin) {
        const Feed feed = std::exchange(feed_, Feed{});
        enter(item);
        reading_in_ = item.compacted;
        out_.push_back(base_cmd(node, item.owned));
        if (also_) out_.push_back(std::move(*also_));
        if (node.rule() != Rule::base_cmd) return;
        const std::string_view name = out_.back().command;
        if (G::prints(name)) {
            printing_command(item, own_text(item, node), begin, feed);
            return;
        }
        if (name_expanded_ && expanded_command(item, node, begin, name, feed)) return;
        if (!name_expanded_ && G::empty_variable(name, variables_)) {
            empty_programs(item, node);
            return;
        }
        if (!G::may_run_script(name)) return;
        // A program that runs its argument as a command line, which the grammar did not read as a
        // shell invocation (a quoted shell name, combined options, busybox sh).
        const auto text = node.tree_text();
        if (words_read(text.data() + begin)) return;
        std::uint32_t read_to = begin;
        if (const auto sub = G::command_text(text, name_end_, name, name_buffer_, read_to)) {
            read_words(text, begin, read_to);
            Item shell_item = item;
            shell_item.positional = G::gives_positional(own_text(item, node), read_to);
            new_shell(shell_item);
            parse_sub_text(shell_item, *sub, item.dialect, text.substr(name_end_));
            return;
        }
        if (read_to > begin) charge(read_to - begin);
        read_input_script(item, own_text(item, node), begin, name, feed);
    }

    // A program's word that is a variable nothing gives a value ("$X", "${X}") may be empty, and
    // the shell then runs the next word: each such word after it is taken for a program as well,
    // and the command is read again from the first other word, as a command of its own.
    void empty_programs(const Item& item, const Node& node) {
        const auto text = own_text(item, node);
        word_spans_.clear();
        const auto end = G::command_words(text, name_end_, name_buffer_, word_spans_);
        charge(end - name_end_);
        std::size_t k = 0;
        for (; k < word_spans_.size(); ++k) {
            const auto word = text.substr(word_spans_[k].begin, word_spans_[k].end - word_spans_[k].begin);
            if (!G::empty_variable(word, variables_)) break;
            out_.push_back(record(word, static_cast<std::uint32_t>(word_spans_.size() - k - 1), item.owned));
        }
        if (k == word_spans_.size()) return;
        const auto from = word_spans_[k].begin;
        parse_sub_text(item, text.substr(from, std::max(end, from) - from), item.dialect, {}, true);
    }

    // The commands read next run where `item` does.
    void enter(const Item& item) {
        depth_ = item.depth;
        positional_set_ = item.positional;
        variables_.set_scope(item.scope, item.function);
    }
    // The text of `item` is run by a new shell: its parameters and functions' bodies are its own.
    static void new_shell(Item& item) {
        item.scope = {};
        item.function = {};
    }

    // The words of printing commands and shells are read as the shell reads them, which is where
    // the pipe after a printing command is (the grammar may end the command before it). A command
    // that the grammar finds inside the words of the one read last, in a text as deep, is the
    // grammar's misreading: its words are not read, so that no part of a text is read twice this
    // way. (A script or command text that those words hold is deeper.)
    bool words_read(const char* at) const {
        const std::less<const char*> before;
        return read_.depth == depth_ && !before(at, read_.begin) && before(at, read_.end);
    }
    void read_words(std::string_view text, std::uint32_t begin, std::uint32_t read_to) {
        if (read_to <= begin) return;
        read_ = {text.data() + begin, text.data() + read_to, depth_};
        charge(read_to - begin);
    }

    // A printing command that begins at `begin`: remembered when it prints literal text into the
    // next command, alone or with the printing commands after it in its group ("{ echo a; echo b; }
    // | sh"), which are read with it (the feed stays remembered while they are visited). A group
    // may end past the chunk the command was cut into: it is read on in the text of its shell.
    void printing_command(const Item& item, std::string_view text, std::uint32_t begin, const Feed& feed) {
        if (words_read(text.data() + begin)) {
            feed_ = feed;
            return;
        }
        // The text of its shell, or, for a chunk of a copy of its own (a backquoted text with its
        // escapes removed), the copy, or the copy of the chunk with its substitutions replaced
        // where the command was read in a text taken from that copy (sudo's command).
        const std::less_equal<const char*> le;
        const auto compacted = item.compacted != kNoCompacted ? compacted_[item.compacted].text : std::string_view();
        const char* own_end = text.data() + text.size();
        for (const auto outer : {item.scope, item.cut, compacted}) {
            if (le(outer.data(), text.data()) && le(text.data() + text.size(), outer.data() + outer.size())) {
                text = outer.substr(static_cast<std::size_t>(text.data() - outer.data()));
                break;
            }
        }
        std::uint32_t read_to = begin;
        const auto target = G::printed_into(text, begin, name_buffer_, read_to);
        read_words(text, begin, read_to);
        if (!target) return;
        feed_ = {text.data() + *target, text.substr(begin, *target - begin)};
        // A command past the text read here lies in a later chunk (one with substitutions of its
        // own, which are read first): it finds its printer by where it begins.
        if (!std::less<const char*>()(text.data() + *target, own_end)) cut_feeds_[feed_.at] = feed_;
    }
    // The printer piped into the command that begins at `at` of the text being read: the one
    // visited last, or one read in an earlier chunk. Empty when there is none.
    std::string_view printer_into(const Item& item, const Feed& last, const char* at) {
        if (last.at == at) return last.printer;
        if (cut_feeds_.empty()) return {};
        if (item.compacted != kNoCompacted && compacted_[item.compacted].holds({at, 0})) {
            at = compacted_[item.compacted].source_of({at, 0}, shifts_).data();
        }
        const auto found = cut_feeds_.find(at);
        if (found == cut_feeds_.end()) return {};
        return found->second.printer;
    }

    // The script a shell reads from its standard input, when the line gives it: a here-string, or
    // the output of the printing command `feed` when it is piped into this one.
    void read_input_script(const Item& item, std::string_view text, std::uint32_t begin, std::string_view name,
                           const Feed& feed) {
        if (words_read(text.data() + begin)) return;
        read_words(text, begin, input_script(item, text, begin, name, printer_into(item, feed, text.data() + begin)));
    }
    // The script the shell `name`, whose command begins at `begin` of `text`, reads from its input
    // when the line gives it (`printer`: the command piped into it, or empty) is put on the stack;
    // where reading its words stopped.
    std::uint32_t input_script(const Item& item, std::string_view text, std::uint32_t begin, std::string_view name,
                               std::string_view printer) {
        std::uint32_t read_to = begin;
        bool too_long = false;
        bool arguments = false;
        const auto script =
            G::input_script(text, begin, name, printer, variables_, positional_set_, name_buffer_, built_budget_,
                            read_to, too_long, arguments);
        // A script printed longer than the room left is read as the printer's words.
        if (too_long) read_text_as_words(printer);
        // It is a text of its own, never written over the text it came from.
        Item script_item = item;
        script_item.positional = arguments;
        new_shell(script_item);
        if (script && !script->empty()) parse_sub_text(script_item, *script, item.dialect, {});
        return read_to;
    }

    bool expanded_command(const Item& item, const Node& node, std::uint32_t begin, std::string_view name,
                          const Feed& feed);
    void expanded_shell(const Item& item, std::string_view text, std::uint32_t begin, std::uint32_t end,
                        std::string_view name, const Feed& feed);
    void expanded_sudo(const Item& item, const Node& node, std::string_view text, std::uint32_t begin,
                       std::uint32_t end, const Feed& feed);

    void shell(const Item& item, const Node& node, std::uint32_t begin) {
        const Feed feed = std::exchange(feed_, Feed{});
        std::string_view name;
        std::uint32_t count = 0;
        std::optional<Node> sub_command;
        std::uint32_t name_end = 0;
        std::string_view flag;  // the last flag before the sub-command
        for (const Node child : node.children()) {
            const Rule rule = child.rule();
            if (G::shell_argument(rule)) {
                if (rule == Rule::shell_subcommand_flags) flag = child.text();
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
        // sudo reads its words with their quotes removed: where they are quoted or escaped, or
        // set the command's environment, the command it runs is found as sudo finds it, and read
        // from its word on.
        std::optional<SudoWords> sudo_words;
        if (node.rule() != Rule::shell_cmd && sub_command && item.shell_text) {
            // (The name may lie in the name buffer.)
            sudo_words = G::sudo_words(own_text(item, node), name_end, *sub_command, words_buffer_);
            if (sudo_words) count = sudo_words->options + (sudo_words->command ? 1 : 0);
        }
        reading_in_ = item.compacted;
        out_.push_back(record(name, count, item.owned));
        // A shell's positional parameters are the words after its command text and its "$0".
        Item inner = item;
        if (node.rule() == Rule::shell_cmd) {
            inner.positional = G::gives_positional(own_text(item, node), node.end());
            new_shell(inner);
        }
        const char* sub_text = nullptr;
        if (sudo_words) {
            const auto text = own_text(item, node);
            const auto stop = std::min(node.end(), static_cast<std::uint32_t>(text.size()));
            if (sudo_words->command) {
                // The command, and the command the grammar stopped in, run on to where the shell
                // ends them (the grammar may stop short at a word it cannot read).
                const auto at = *sudo_words->command;
                const auto end = std::max({stop, at, G::command_end(text, at, words_buffer_),
                                           G::command_end(text, stop, words_buffer_)});
                charge(end - at);
                const auto pushed = parse_sub_text(inner, text.substr(at, end - at), item.dialect, {}, true);
                if (!pushed.empty()) sub_text = pushed.data();
            } else {
                // sudo's words run to where the shell ends its command: what the grammar read on
                // past that ("sudo -\a\nid") is read as commands of the sudo's own shell.
                const auto end = G::command_end(text, name_end, words_buffer_);
                if (end < stop) parse_sub_text(item, text.substr(end, stop - end), item.dialect, {}, true);
            }
        } else if (sub_command) {
            sub_text = walk_sub_command(inner, *sub_command);
        }
        if (!item.shell_text) return;
        const auto text = own_text(item, node);
        if (node.rule() == Rule::shell_cmd && G::reads_input(flag)) {
            enter(item);
            read_input_script(item, text, begin, out_.back().command, feed);
        } else if (const auto printer = printer_into(item, feed, text.data() + begin); sub_text && !printer.empty()) {
            // sudo gives its standard input to the command it runs.
            feed_ = {sub_text, printer};
        }
    }

    // Puts the work of a shell's or sudo's sub-command on the stack; where its first command begins
    // when that is known.
    const char* walk_sub_command(const Item& item, const Node& sub_command) {
        const Dialect dialect = G::sub_command_dialect(out_.back().command, item.dialect);
        const std::string_view whole = sub_command.text();
        const auto inner = sub_command.first_child();
        // A quoted sub-command's text begins after the quote (and blanks); a bare one's at once.
        const bool quoted = !inner || inner->begin() > sub_command.begin();
        if (inner && inner->rule() == Rule::deferred_command) {
            const auto text = G::deferred_text(whole, inner->text(), name_buffer_);
            // A bare sub-command left as it stands is the rest of the same text, read like it.
            const auto pushed = parse_sub_text(item, text, dialect, whole, !quoted && !in_buffer(text));
            if (pushed.empty()) return nullptr;
            return pushed.data() + G::skip_blank_lines(pushed, 0, dialect);
        }
        Item sub = item;
        sub.dialect = dialect;
        sub.shell_text = true;
        ++sub.depth;
        if (sub.scope.data() == nullptr) sub.scope = whole;
        if (quoted) {
            // Whatever the grammar left unread inside the quotes is resumed after, up to the
            // closing quote.
            const std::string_view content = G::content_of(whole);
            // What the quotes hold are commands to the shell that runs them.
            variables_.add_text(content);
            const auto offset = static_cast<std::uint32_t>(content.data() - whole.data()) + sub_command.begin();
            const std::uint32_t read = inner ? inner->end() - offset : 0;
            if (read < content.size()) push_resume(sub, content, read, sub.split);
            sub.own_end = offset + static_cast<std::uint32_t>(content.size());
        }
        if (!inner) return nullptr;
        push(child_item(sub, *inner));
        return sub_command.tree_text().data() + inner->begin();
    }

    // Whether `text` lies in the name buffer (quote removal built it there) or in the text of a
    // command built after its program's word was expanded.
    bool in_buffer(std::string_view text) const {
        const std::less_equal<const char*> le;
        const auto in = [&](const std::string& buffer) {
            return le(buffer.data(), text.data()) && le(text.data() + text.size(), buffer.data() + buffer.size());
        };
        return !text.empty() && (in(name_buffer_) || in(command_buffer_));
    }

    // A sub-command's text parsed on its own: a view of the text being walked, or a text that
    // quote removal built in the name buffer from `source`, a part of the text being walked. The
    // walk keeps such a text: over `source` when the walk owns that text (the part is read by no
    // remaining work: its delimiters were found already and what follows lies past it), else in a
    // copy. In a text cut into chunks a later chunk may read the part, so there it is a copy.
    // Returns the text put on the stack (empty when none was).
    std::string_view parse_sub_text(const Item& item, std::string_view text, Dialect dialect, std::string_view source,
                                    bool rest_of_text = false) {
        Item sub = item;
        sub.own_end = kNoEnd;
        if (!rest_of_text) {
            ++sub.depth;
            sub.joined = false;
        }
        sub.kind = Item::kParse;
        sub.tree = kNoTree;
        sub.shell_text = true;
        if (!rest_of_text) sub.split = false;
        sub.dialect = dialect;
        if (in_buffer(text)) {
            sub.in_chunks = false;
            charge(text.size());
            if (item.owned && !item.in_chunks && text.size() <= source.size()) {
                auto* at = const_cast<char*>(source.data());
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
            variables_.add_text(text);
        } else if (!rest_of_text) {
            // A text of its own, which quotes may have held in the text it lies in.
            variables_.add_text(text);
        }
        sub.text = text;
        if (sub.compacted != kNoCompacted && !compacted_[sub.compacted].holds(text)) sub.compacted = kNoCompacted;
        if (sub.scope.data() == nullptr) sub.scope = text;
        push(sub);
        return text;
    }

    // The record of a command whose name was read from the text being walked (or built in the
    // name buffer by quote removal). A name read in a chunk whose substitutions were replaced by
    // tokens is the word as the chunk was written; tokens left in a name read elsewhere (in a text
    // built from such a chunk) are written as their substitutions were. Such names hold the text
    // of the substitutions nested in them, read on their own: within the room for names, a line's
    // names hold it whole, past it a substitution is written "$(…)", so that the names of a line,
    // which every caller copies and matches, together stay within a fixed multiple of it.
    ParsedCommand record(std::string_view name, std::uint32_t count, bool owned_text) {
        if (reading_in_ != kNoCompacted && compacted_[reading_in_].holds(name)) {
            const Compacted& compacted = compacted_[reading_in_];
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
        if (owned_text || in_buffer(name)) return ParsedCommand::owning(std::string(name), count);
        return {name, count};
    }

    // `text` with its tokens written as the substitutions they stand for, themselves written out
    // in turn, within the room for names: past it a token is written "$(…)".
    std::string written(std::string_view text) {
        std::string out;
        std::vector<std::string_view> rest{text};
        while (!rest.empty()) {
            std::string_view part = rest.back();
            rest.pop_back();
            for (std::size_t i = 0; i < part.size();) {
                const auto mark = part.find(SubstitutionTokens::kMark, i);
                std::uint32_t id = 0;
                const auto length =
                    mark == std::string_view::npos || mark < 2 ? 0 : tokens_.at(part, mark - 2, &id);
                if (length == 0 || id >= token_parts_.size()) {
                    const auto end = mark == std::string_view::npos ? part.size() : mark + 1;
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

    void report(std::string_view opening, const Node& node) const {
        if (!observer_) return;
        observer_->diagnostic(G::target, std::string(opening) + node.debug_string() + " found");
    }

    ParseObserver* observer_;
    std::vector<ParsedCommand>& out_;
    std::vector<Item> stack_;
    // The trees parsed by the walk, each with the work on the stack that refers to it.
    struct Slot {
        std::optional<peg::ParseTree<Rule>> tree;
        std::uint32_t live = 0;
        std::uint32_t next_free = kNoTree;
    };
    Slot& slot(std::uint32_t tree) { return tree == 0 ? first_tree_ : trees_[tree - 1]; }
    // A tree kept in a free slot (one whose tree was dropped), or in a new one.
    std::uint32_t keep(peg::ParseTree<Rule>&& tree) {
        std::uint32_t at = free_slot_;
        if (at != kNoTree) {
            free_slot_ = slot(at).next_free;
        } else {
            at = tree_count_++;
            if (at != 0) trees_.emplace_back();
        }
        slot(at).tree.emplace(std::move(tree));
        return at;
    }
    // Drops the tree, and frees its slot, when no work refers to it any more.
    void release(std::uint32_t tree) {
        Slot& own = slot(tree);
        if (--own.live != 0) return;
        own.tree.reset();
        own.next_free = free_slot_;
        free_slot_ = tree;
    }
    Slot first_tree_;  // most lines need one tree only
    std::vector<Slot> trees_;
    std::uint32_t free_slot_ = kNoTree;  // the first free slot, each leading to the next
    std::uint32_t tree_count_ = 0;
    std::vector<std::unique_ptr<std::string>> owned_texts_;
    Item joining_;  // the text being read, once joined
    std::string join_buffer_;
    // Chunks whose substitutions were replaced by tokens: where each token ends in the copy, and
    // where the substitution it stands for ended in the chunk.
    struct Shift {
        std::uint32_t end;
        std::uint32_t source_end;
    };
    struct Compacted {
        std::string_view text;    // the copy
        std::string_view source;  // the chunk
        bool source_owned = false;
        std::uint32_t first_shift = 0;  // its tokens' entries of shifts_
        std::uint32_t shift_count = 0;
        bool holds(std::string_view view) const {
            const std::less_equal<const char*> le;
            return le(text.data(), view.data()) && le(view.data() + view.size(), text.data() + text.size());
        }
        // The part of the chunk that a part of the copy was built from.
        std::string_view source_of(std::string_view view, const std::vector<Shift>& shifts) const {
            const auto first = shifts.begin() + first_shift;
            const auto last = first + shift_count;
            const auto at = [&](std::size_t offset) {
                const auto after = std::upper_bound(first, last, offset,
                                                    [](std::size_t o, const Shift& s) { return o < s.end; });
                if (after == first) return offset;
                const Shift& shift = *(after - 1);
                return std::min<std::size_t>(shift.source_end + (offset - shift.end), source.size());
            };
            const auto begin = at(static_cast<std::size_t>(view.data() - text.data()));
            const auto end = at(static_cast<std::size_t>(view.data() - text.data()) + view.size());
            return source.substr(begin, end - begin);
        }
    };
    std::vector<Compacted> compacted_;
    std::vector<Shift> shifts_;
    std::vector<TextSpan> parts_;
    SubstitutionTokens tokens_;
    std::vector<std::string_view> token_parts_;  // the substitution each token stands for
    // Names reported, out_[0, named_upto_), for texts read as words.
    std::unordered_set<std::string_view> named_;
    std::size_t named_upto_ = 0;
    std::size_t names_room_ = 0;
    std::uint32_t reading_in_ = kNoCompacted;  // the compacted chunk the command read last lies in
    peg::LineEnds line_ends_;
    TextChunks reading_;  // the last reading of compound forms
    TextChunks chunks_;   // the chunks of all readings of the walk, with their substitutions
    std::string name_buffer_;
    std::uint32_t name_end_ = 0;
    // The word that named the program of the command read last, and whether the shell expands it
    // (or a word before it that vanished).
    std::string_view name_word_;
    bool name_expanded_ = false;
    // A command as the shell reads it once its program's word is expanded, and the words of an
    // expanded word.
    std::string command_buffer_;
    std::vector<std::string> expanded_;
    std::vector<std::string> argument_words_;
    std::vector<TextSpan> word_spans_;
    std::string words_buffer_;
    typename G::Variables variables_;
    bool positional_set_ = false;  // positional parameters may be set where the command runs
    // The program a command names too where its function's parameters are empty, and the buffer
    // its word is expanded in.
    std::optional<ParsedCommand> also_;
    std::string also_buffer_;
    std::string_view line_;
    std::uint64_t work_ = 0;
    std::uint64_t work_budget_ = 0;
    std::size_t built_budget_ = 0;
    Feed feed_;  // the printing command visited last, until the next command is visited
    // Printing commands piped into a command cut into a later chunk, by where that command begins.
    std::unordered_map<const char*, Feed> cut_feeds_;
    // The words of the printing command or shell read last.
    struct {
        const char* begin = nullptr;
        const char* end = nullptr;
        std::uint32_t depth = 0;
    } read_;
    std::uint32_t depth_ = 0;  // the depth of the command being read
};

// The three entries of a driver module.
template <class G>
std::vector<ParsedCommand> parse_command_line(std::string_view text, bool non_shell_exec, ParseObserver* observer) {
    std::vector<ParsedCommand> out;
    Walker<G>(observer, out).parse_line(text, non_shell_exec);
    return out;
}

template <class G>
std::vector<ParsedCommand> navigate_node(const peg::NodeRef<typename G::Rule>& node, ParseObserver* observer) {
    std::vector<ParsedCommand> out;
    Walker<G>(observer, out).walk(node);
    return out;
}

template <class G>
ParsedCommand base_command(const peg::NodeRef<typename G::Rule>& node, ParseObserver* observer) {
    std::vector<ParsedCommand> out;
    return Walker<G>(observer, out).base_cmd(node, false);
}

}  // namespace zanthagent::cmdparsers

#include "cmdparsers/expanded_program.h"
