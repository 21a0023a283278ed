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
//    (sudo passes it on to the command it runs). The output of a compound form (a group, a
//    subshell, a conditional, a loop) piped on is that of the printing commands inside it, which
//    the reader of compound forms tells them, each read once where it stands: their texts are
//    joined into one kept for the command the pipe leads to. A shell given "/dev/stdin" as its
//    script file reads its input the same way; one given a process substitution as its script
//    file, or as its input, reads what the printing commands in it print, joined so too. "source"
//    and "." read their script file so too, as a text of the shell that runs them.
//  - A program whose word the shell expands to a shell's or sudo's name is read as the shell
//    reads it after expansion (see walk/expanded_program.h): the expanded words and the rest of the
//    command, up to where the grammar ended it, are built into a text of the walk's own, or the
//    command sudo runs is parsed from the word where it begins.
//  - A command substitution glued to a program's word ("`e`rm", "su$(x)do", "$(z) rm") may print
//    nothing: after the word as written, the program the word then names is recorded and read as
//    an expanded name is; where no word is left, the next word is the program, as for a variable
//    nothing sets (walk/commands.h).
//  - Arithmetic and prompts evaluate the values they refer to again (a chunk marked `evaluated`,
//    and the words of builtins that evaluate them): what that runs is read as texts of the shell
//    where they stand, as a builtin's texts are.
//  - A builtin of the shell that runs what its words hold (see walk/builtins.h) has them read by
//    the grammar's reader of builtins: the command exec or command runs is parsed from its word on,
//    as sudo's is; eval's words, trap's action and the like are texts of the same shell, parsed
//    as a "-c" command text is but where the builtin runs; an alias's value is read once the rest
//    is, where its name was run or followed the name of an alias whose value ends in a blank.
//  - A text that quote removal builds from a text the walk owns is written over the part it came
//    from (it is never longer), which no remaining work reads. Texts built from chunks are copies.
//  - A line's reading takes room that is a fixed multiple of the line (set_room): work, texts
//    built, names. What does not fit is read as words.
//
// G describes a grammar: see walk/grammar_needs.h.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "cmdparsers/builtin_runs.h"
#include "cmdparsers/parse_observer.h"
#include "cmdparsers/parsed_command.h"
#include "cmdparsers/peg/parser.h"
#include "cmdparsers/text_chunks.h"
#include "cmdparsers/walk/grammar_needs.h"

namespace zanthagent::cmdparsers {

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
        if (observer_) observer_->scanned(variables_.scanned());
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
        if (observer_) observer_->scanned(variables_.scanned());
    }

    // The one command of a base_cmd or cmd_and_args_non_exec node (walk/commands.h).
    ParsedCommand base_cmd(const Node& node, bool owned_text);

private:
    static std::string_view last_segment_of(std::string_view path) {
        const auto slash = path.rfind('/');
        return slash == std::string_view::npos ? path : path.substr(slash + 1);
    }

    struct Item {
        // kName: a program a text of one plain word names, recorded where the text would be read.
        enum Kind : std::uint8_t { kParse, kNode, kReport, kChunks, kName } kind = kParse;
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
        // How many texts or commands read from a builtin's words hold the text.
        std::uint32_t builtins = 0;
        // The shell text's line continuations were removed, or it holds none.
        bool joined = false;
        // The text is one a shell read after expanding it (a shell's command text, eval's words):
        // a value expanded in it may hold operators and quotes that the shell then reads.
        bool expanded = false;
        // The words it was read from, where they tell which names the calling shell expanded
        // (empty: any name may have been).
        std::string_view expanded_from;
        // The text lies in a value read as shell text (or in what that runs): its values are
        // read as words only, so that a value that refers to itself is read as text once.
        bool in_value_text = false;
        // The shell the text runs in, by the number G::shell_of gives the name it was started as
        // (0 for the shell the host runs the line with too), and whether a word after its command
        // text gives its "$0"; the same for the shell that started it.
        std::uint8_t shell = 0;
        std::uint8_t calling_shell = 0;
        bool zero_given = false;
        bool calling_zero_given = false;
        // The command the text begins with is run under a name a builtin gave it (exec -a): a shell
        // it starts has that for its "$0".
        bool renamed = false;
        // The text of the shell process the text runs in (none: a new shell's, whose text is this
        // one once the walk keeps it).
        std::string_view scope;

        // The text a builtin of that shell runs (eval, trap…) that holds this one, with the words
        // it was read from (an entry of scope_parts_; kNoScopePart: none).
        std::uint32_t scope_part = kNoScopePart;
        // A chunk's: the text it was cut from, where a command may read on past the chunk's end.
        std::string_view cut;
        // kNode: where the text of the quoted sub-command that holds the node ends in the tree's
        // text (kNoEnd: where the tree's text does).
        std::uint32_t own_end = kNoEnd;
        const char* opening = nullptr;  // kReport: the diagnostic's opening text
        std::string_view text;    // kParse, kName: the text; kChunks: the text cut into chunks
        std::uint32_t at = 0;     // kChunks: chunks left
        std::uint32_t tree = kNoTree;  // kNode, kReport: the walk's tree the node is in, if any
        const peg::NodeBuffer* nodes = nullptr;
        std::uint32_t index = 0;  // kNode, kReport: the node; kChunks: the next chunk in chunks_
        // The chunk whose substitutions were replaced by tokens that the text lies in, if any
        // (an entry of compacted_).
        std::uint32_t compacted = kNoCompacted;
        // Where the standard output of the commands read goes when they send it nowhere else and
        // the line tells (TextChunk::output): the command a pipe leads it to, or the "<(" of the
        // process substitution whose file it fills, in the text cut into chunks; none otherwise.
        const char* output = nullptr;
    };
    static constexpr std::uint32_t kNoTree = UINT32_MAX;
    static constexpr std::uint32_t kNoEnd = UINT32_MAX;
    static constexpr std::uint32_t kNoCompacted = UINT32_MAX;
    static constexpr std::uint32_t kNoScopePart = UINT32_MAX;
    // How the calling shell made a text from the words it was read from: whether it expanded
    // something there, and those words (empty: which names it expanded is not told).
    struct Expansion {
        bool expanded = false;
        std::string_view words;
    };
    static Expansion expansion_of(std::string_view words) { return {G::outer_expands(words), words}; }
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
    // Texts and commands read from builtins' words nest at most this deep: each is read again
    // where it was read as words of the builtin, and texts that quote removal builds may pair
    // their quotes anew at each level ("eval \"eval 'eval \"…"), so that a line holds as many
    // levels as it has quotes. Deeper ones are read as words.
    static constexpr std::uint32_t kDeepestBuiltins = 4;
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

    // Texts read as words where the room is used up (walk/as_words.h).
    void read_rest_as_words();
    void read_as_words(std::string_view text);
    void read_text_as_words(std::string_view text);
    void report_word(std::string_view name);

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

    // The loop over the work, the parse of a text and the visit of a tree (walk/reading.h).
    void run();
    void run_stack();

    void parse(const Item& given);

    const Item& join_lines(const Item& item);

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

    // Texts cut into chunks (walk/chunks.h).
    void push_chunks(const Item& item, std::string_view text);
    void next_chunk(const Item& item);

    bool untab(std::string_view& text);

    void compact(Item& next, std::string_view cut, const TextChunk& chunk);
    std::string_view tokenized(std::string_view cut, const TextChunk& chunk);

    void push_resume(const Item& from, std::string_view stretch, std::uint32_t at, bool plain);


    Item child_item(const Item& item, const Node& child, Item::Kind kind = Item::kNode, const char* opening = nullptr) {
        Item out = item;
        out.kind = kind;
        out.opening = opening;
        set_node(out, child);
        return out;
    }

    void visit(const Item& item, Node node);

    // The text a command's words are read in: the tree's text, up to the quote that closes the
    // sub-command read in place that holds it.
    static std::string_view own_text(const Item& item, const Node& node) {
        const auto text = node.tree_text();
        return item.own_end < text.size() ? text.substr(0, item.own_end) : text;
    }

    // Simple commands (walk/commands.h).
    void simple_command(const Item& item, const Node& node, std::uint32_t begin);

    void empty_programs(const Item& item, const Node& node, std::uint32_t begin, const Feed& feed);

    // How a word reads when each command substitution in it prints nothing (walk/commands.h).
    enum class Output : std::uint8_t {
        kSame,      // no differently: it holds none whose output only running would tell
        kVanishes,  // as no word at all
        kNames,     // as the word output_word_, which names the program output_name_
    };
    Output without_output(std::string_view word);
    Output output_of(std::string_view left);
    std::uint32_t words_end(std::string_view text, const Node& node);
    void words_after_name(const Node& node);

    // The commands read next run where `item` does.
    [[gnu::always_inline]] void enter(const Item& item) {
        depth_ = item.depth;
        positional_set_ = item.positional;
        variables_.set_shell({item.shell, item.zero_given}, {item.calling_shell, item.calling_zero_given},
                             item.expanded && !item.in_value_text);
        if (item.scope_part == kNoScopePart) {
            variables_.set_scope(item.scope, item.function);
            return;
        }
        if (item.scope_part != texts_in_scope_of_) {
            // The builtins' texts that hold the item's, outermost first.
            texts_in_scope_.clear();
            for (auto i = item.scope_part; i != kNoScopePart; i = scope_parts_[i].outer)
                texts_in_scope_.push_back(scope_parts_[i].in_words);
            std::reverse(texts_in_scope_.begin(), texts_in_scope_.end());
            texts_in_scope_of_ = item.scope_part;
        }
        variables_.set_scope(item.scope, item.function, texts_in_scope_);
    }
    // The text of `item` is run by a new shell, started as `program`: its parameters and
    // functions' bodies are its own, and its "$0" is its name unless a word gives it (`zero_given`).
    static void new_shell(Item& item, std::string_view program, bool zero_given = false) {
        zero_given |= std::exchange(item.renamed, false);
        item.scope = {};
        item.function = {};
        item.scope_part = kNoScopePart;
        item.calling_shell = item.shell;
        item.calling_zero_given = item.zero_given;
        item.shell = G::shell_of(program);
        item.zero_given = zero_given;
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
    // Where `at`, in the copy of a chunk with its substitutions replaced (the item's), lies in the
    // text the copy was made from; `at` itself elsewhere.
    const char* in_source(const Item& item, const char* at) const {
        if (item.compacted == kNoCompacted || !compacted_[item.compacted].holds({at, 0})) return at;
        return compacted_[item.compacted].source_of({at, 0}, shifts_).data();
    }
    void read_words(std::string_view text, std::uint32_t begin, std::uint32_t read_to) {
        if (read_to <= begin) return;
        read_.begin = text.data() + begin;
        read_.end = text.data() + read_to;
        read_.depth = depth_;
        charge(read_to - begin);
    }

    // Printers and the scripts shells read from their input (walk/input_scripts.h).
    void printing_command(const Item& item, std::string_view text, std::uint32_t begin, const Feed& feed,
                          std::string_view program = {});
    std::string_view read_on_in(const Item& item, std::string_view part, bool copy) const;
    bool piped_past_copy(const Item& item, std::string_view text, std::uint32_t begin, std::uint32_t read_to,
                         std::string_view program);
    void print_into(const char* output, std::string_view program, std::string_view words);
    std::string_view printer_into(const Item& item, const Feed& last, const char* at);

    void read_input_script(const Item& item, std::string_view text, std::uint32_t begin, std::string_view name,
                           const Feed& feed);
    std::uint32_t input_script(const Item& item, std::string_view text, std::uint32_t begin, std::string_view name,
                               std::string_view printer);

    // Programs whose word expands to a shell or sudo (walk/expanded_program.h).
    bool expanded_command(const Item& item, const Node& node, std::uint32_t begin, std::string_view name,
                          const Feed& feed, std::optional<std::size_t> sudo = std::nullopt);
    void expanded_shell(const Item& item, std::string_view text, std::uint32_t begin, std::uint32_t end,
                        std::string_view name, const Feed& feed);
    void expanded_sudo(const Item& item, const Node& node, std::string_view text, std::uint32_t begin,
                       std::uint32_t end, const Feed& feed, std::optional<std::size_t> sudo = std::nullopt);
    // A program's word read with each value the line gives its variables (walk/expanded_program.h).
    void value_commands(const Item& item, const Node& node, std::uint32_t begin, std::uint32_t end,
                        const Feed& feed, std::string_view named, bool vanishing);
    void host_shell(const Item& item, const Node& node, std::uint32_t begin, std::uint32_t end, const Feed& feed);
    void argument_values(const Item& item, const Node& node);
    bool value_as_text(const Item& item, const std::vector<std::string>& reading, std::string_view rest);
    bool value_words(const Item& item, std::string_view word, std::string_view rest, const char* begin,
                     const Feed& feed, std::string_view named, bool vanishing = false);
    bool read_values(std::string_view word);

    // Builtins that run what their words hold, and aliases' values (walk/builtins.h).
    bool builtin(const Item& item, const Node& node, std::uint32_t begin, const Feed& feed);
    void builtin_texts(const Item& item, std::string_view text, const BuiltinRuns& runs);
    void test_command(const Item& item, std::string_view words);
    void evaluate_again(std::string_view text, BuiltinRuns& runs);
    [[gnu::noinline]] void evaluated_chunk(const Item& item, std::string_view text, Evaluation how);
    std::string_view keep_alias(const Item& item, std::string_view name, std::string_view value);
    void follow_alias(const Item& item, const Node& node, std::string_view name);
    bool read_aliases();

    // Shells and sudo with their sub-commands, and texts parsed on their own (walk/shells.h).
    void shell(const Item& item, const Node& node, std::uint32_t begin);

    const char* walk_sub_command(const Item* caller, const Item& item, const Node& sub_command, bool keep_words = false);

    // Whether `text` lies in the name buffer (quote removal built it there), in the text of a
    // command built after its program's word was expanded, or among the texts a builtin runs.
    bool in_buffer(std::string_view text) const {
        const std::less_equal<const char*> le;
        const auto in = [&](const std::string& buffer) {
            return le(buffer.data(), text.data()) && le(text.data() + text.size(), buffer.data() + buffer.size());
        };
        return !text.empty() &&
               (in(name_buffer_) || in(command_buffer_) || (builtins_ && in(builtins_->runs.buffer)));
    }

    // `expansion`: how the calling shell made the text (a text of its own is otherwise none it
    // expanded; the rest of a text is what that text is).
    std::string_view parse_sub_text(const Item& item, std::string_view text, Dialect dialect, std::string_view source,
                                    bool rest_of_text = false, const Expansion& expansion = {});
    void texts_with_values(const Item& caller, const Item& item, std::string_view words, Dialect dialect,
                           bool command_text);
    void body_with_values(const Item& caller, const Item& item, std::string_view body, Dialect dialect);
    void read_texts_with_values(const Item& item, const std::vector<std::string>& texts, Dialect dialect);

    // Records and their names (walk/records.h).
    ParsedCommand record(std::string_view name, std::uint32_t count, bool owned_text);
    std::string named(std::string_view name);

    std::string written(std::string_view text);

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
    // A text that a builtin runs, with the words it was read from, and the entry of the builtin's
    // text that holds it, if any.
    struct ScopePart {
        TextInWords in_words;
        std::uint32_t outer = kNoScopePart;
    };
    std::vector<ScopePart> scope_parts_;
    std::vector<TextInWords> texts_in_scope_;  // of the entry texts_in_scope_of_
    std::uint32_t texts_in_scope_of_ = kNoScopePart;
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
    // (or a word before it that vanished); whether it holds anything the shell may expand.
    std::string_view name_word_;
    bool name_expanded_ = false;
    bool name_may_expand_ = false;
    // A word as it reads when the command substitutions in it print nothing, the program it names
    // (a view of it or of the buffer) and the further words its brace expansion makes.
    std::string output_word_;
    std::string output_buffer_;
    std::string_view output_name_;
    std::uint32_t output_more_ = 0;
    // A command as the shell reads it once its program's word is expanded, and the words of an
    // expanded word.
    std::string command_buffer_;
    std::vector<std::string> expanded_;
    std::vector<std::vector<std::string>> value_readings_;
    // The words a text was read from, kept for as long as the text (the view may lie in a buffer
    // that is written over); empty (any name) where they are longer than is told or no room is left.
    std::string_view keep_expanded_from(std::string_view words) {
        if (words.empty() || words.size() > kToldExpansionWords || !take_room(words.size())) return {};
        owned_texts_.push_back(std::make_unique<std::string>(words));
        return *owned_texts_.back();
    }
    // Marks `sub` as a text its calling shell expanded, where `expansion` says it did.
    void mark_expanded(Item& sub, const Expansion& expansion) {
        if (!expansion.expanded) return;
        sub.expanded = true;
        sub.expanded_from = keep_expanded_from(expansion.words);
    }
    // Whether the calling shell of the text `item` is in expanded a name `word` refers to.
    bool outer_value(const Item& item, std::string_view word) const {
        return item.expanded && !item.in_value_text &&
               (item.expanded_from.empty() || G::expands_name_in(item.expanded_from, word));
    }
    // The room a value reading's words take as quote removal reads them.
    std::string value_word_;
    std::vector<std::string> argument_words_;
    std::vector<TextSpan> word_spans_;  // the words of a command after its program's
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
    bool read_as_words_ = false;  // past the room for work, the line was read as words
    std::size_t built_budget_ = 0;
    Feed feed_;  // the printing command visited last, until the next command is visited
    // Printing commands piped into a command cut into a later chunk, by where that command begins.
    std::unordered_map<const char*, Feed> cut_feeds_;
    // Printing commands whose output goes where their chunk's does, into a pipe or a file the line
    // opens (TextChunk::output), by where that leads: their texts, joined.
    PrintedInto outputs_;
    // The words of the printing command or shell read last.
    struct {
        const char* begin = nullptr;
        const char* end = nullptr;
        std::uint32_t depth = 0;
    } read_;
    std::uint32_t depth_ = 0;  // the depth of the command being read
    // What the builtins that run their words need, made for the first of them: what the one read
    // last runs; the aliases defined, each read once where its name was reported as a program or
    // followed one whose value ends in a blank, the names so far, out_[0, names_upto) and
    // followers[0, followers_upto), and the aliases not read yet by name.
    struct Builtins {
        BuiltinRuns runs;
        struct Alias {
            std::string_view name;
            Item item;  // its value, to be read where the alias was defined
        };
        std::vector<Alias> aliases;
        std::size_t aliases_seen = 0;
        // The aliases whose values end in a blank, each with whether a value of it is empty.
        std::unordered_map<std::string_view, bool> blank;
        // The words that followed such an alias's name, where the shell takes them for aliases too.
        std::vector<ParsedCommand> followers;
        std::unordered_set<std::string_view> names;
        std::size_t names_upto = 0;
        std::size_t followers_upto = 0;
        std::unordered_multimap<std::string_view, std::size_t> waiting;
    };
    std::unique_ptr<Builtins> builtins_;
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

#include "cmdparsers/walk/as_words.h"
#include "cmdparsers/walk/builtins.h"
#include "cmdparsers/walk/chunks.h"
#include "cmdparsers/walk/commands.h"
#include "cmdparsers/walk/expanded_program.h"
#include "cmdparsers/walk/input_scripts.h"
#include "cmdparsers/walk/reading.h"
#include "cmdparsers/walk/records.h"
#include "cmdparsers/walk/shells.h"
