// The parsing-expression engine on a toy grammar: implicit whitespace, the node modes, dropped
// nodes of failed attempts, the iterative chain against its recursive definition, the nesting
// bound, the furthest failure and the look-ahead shortcut.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "cmdparsers/peg/combinators.h"
#include "cmdparsers/peg/parser.h"

namespace zanthagent::cmdparsers::peg {
namespace toy {

enum class T : std::uint16_t {
    ws, word, digits, plain_list, atomic_list, compound_list, inner, atomic_outer, nonatomic_in_atomic, silent_word,
    option_tail, chain_it, chain_rec, item, nested, pair, guarded, quick_guard,
};

std::string_view rule_name(T t) {
    static constexpr std::string_view names[] = {
        "ws", "word", "digits", "plain_list", "atomic_list", "compound_list", "inner", "atomic_outer",
        "nonatomic_in_atomic", "silent_word", "option_tail", "chain_it", "chain_rec", "item", "nested", "pair",
        "guarded", "quick_guard"};
    return names[static_cast<std::size_t>(t)];
}

struct ws : RuleDef<T::ws, Kind::Silent, AtomicBody<One<' '>>> {};
struct word : RuleDef<T::word, Kind::Atomic, Plus<Range<'a', 'z'>>> {};
struct digits : RuleDef<T::digits, Kind::Normal, Plus<Range<'0', '9'>>> {};
struct plain_list : RuleDef<T::plain_list, Kind::Normal, Seq<word, Star<Seq<Str<",">, word>>>> {};
struct atomic_list : RuleDef<T::atomic_list, Kind::Atomic, Seq<word, Star<Seq<Str<",">, word>>>> {};
struct compound_list : RuleDef<T::compound_list, Kind::CompoundAtomic, Seq<word, Star<Seq<Str<",">, word>>>> {};
struct inner : RuleDef<T::inner, Kind::NonAtomic, Seq<word, word>> {};
struct atomic_outer : RuleDef<T::atomic_outer, Kind::Atomic, Seq<Str<"<">, inner, Str<">">>> {};
struct nonatomic_in_atomic : RuleDef<T::nonatomic_in_atomic, Kind::Normal, Seq<atomic_outer, digits>> {};
struct silent_word : RuleDef<T::silent_word, Kind::Silent, word> {};
struct option_tail : RuleDef<T::option_tail, Kind::Normal, Seq<word, Opt<digits>, Str<";">>> {};

struct item : RuleDef<T::item, Kind::Normal, Choice<word, digits>> {};
using delim = Choice<Str<"&&">, Str<";">>;
struct chain_it : Chain<T::chain_it, item, delim> {};
struct chain_rec : RuleDef<T::chain_rec, Kind::NonAtomic, Seq<item, Star<Seq<delim, chain_rec>>>> {};

struct nested : RuleDef<T::nested, Kind::Normal, Choice<Seq<Str<"(">, Bounded<nested>, Str<")">>, word>> {};
struct pair : RuleDef<T::pair, Kind::Normal, Seq<word, Str<"=">, digits>> {};
struct guarded : RuleDef<T::guarded, Kind::Atomic, Plus<Seq<NotAt<Choice<Str<"ab">, One<'_'>>>, Any>>> {};
struct quick_guard : RuleDef<T::quick_guard, Kind::Atomic, Plus<Seq<NotAt<Seq<Str<"a">, Str<"b">>>, Any>>> {};

inline void skip(State& s) {
    while (ws::match(s)) {
    }
}

using Rules = RuleTable<ws, word, digits, plain_list, atomic_list, compound_list, inner, atomic_outer,
                        nonatomic_in_atomic, silent_word, option_tail, chain_it, chain_rec, item, nested, pair,
                        guarded, quick_guard>;

ParseResult<T> parse(T start, std::string_view text, Limits limits = {}) {
    return run<T, Rules>(start, text, &skip, limits);
}

}  // namespace toy

namespace {

using toy::T;

// The tree of a successful parse, or "error at P: [rules]".
std::string result(T start, std::string_view text, Limits limits = {}) {
    const auto r = toy::parse(start, text, limits);
    if (!r) {
        std::string out = "error at " + std::to_string(r.error().position) + ": [";
        for (std::size_t i = 0; i < r.error().expected.size(); ++i) {
            if (i) out += ", ";
            out += toy::rule_name(r.error().expected[i]);
        }
        return out + "]";
    }
    std::string out;
    for (const auto node : r->top()) out += node.debug_string();
    return out;
}

TEST(PegEngine, ImplicitWhitespaceOnlyInNonAtomicMode) {
    EXPECT_EQ(result(T::plain_list, "a , b"),
              "plain_list \"a , b\" 0..5 [word \"a\" 0..1, word \"b\" 4..5]");
    EXPECT_EQ(result(T::atomic_list, "a,b , c"), "atomic_list \"a,b\" 0..3");
    EXPECT_EQ(result(T::compound_list, "a,b , c"), "compound_list \"a,b\" 0..3 [word \"a\" 0..1, word \"b\" 2..3]");
    // Nothing is skipped before the first item.
    EXPECT_EQ(result(T::plain_list, " a"), "error at 0: [word]");
    // Whitespace skipped between two repetitions is given back when the second fails ...
    EXPECT_EQ(result(T::plain_list, "a,b ,"), "plain_list \"a,b\" 0..3 [word \"a\" 0..1, word \"b\" 2..3]");
    // ... but whitespace between two items of a sequence stays, also when the second is a
    // repetition or option that matches nothing.
    EXPECT_EQ(result(T::plain_list, "a ,"), "plain_list \"a \" 0..2 [word \"a\" 0..1]");
    EXPECT_EQ(result(T::option_tail, "ab ;"), "option_tail \"ab ;\" 0..4 [word \"ab\" 0..2]");
}

TEST(PegEngine, NodesFollowTheModes) {
    // Inside an atomic rule plain rules make no nodes, a non-atomic rule makes its own and restores
    // them for what it calls; a silent rule never makes one of its own, what it calls may.
    EXPECT_EQ(result(T::nonatomic_in_atomic, "<ab cd>12"),
              "nonatomic_in_atomic \"<ab cd>12\" 0..9 [atomic_outer \"<ab cd>\" 0..7 [inner \"ab cd\" 1..6 [word "
              "\"ab\" 1..3, word \"cd\" 4..6]], digits \"12\" 7..9]");
    EXPECT_EQ(result(T::silent_word, "abc"), "word \"abc\" 0..3");
    // A failed attempt leaves none of its nodes.
    EXPECT_EQ(result(T::item, "12"), "item \"12\" 0..2 [digits \"12\" 0..2]");
    EXPECT_EQ(result(T::pair, "ab=x"), "error at 3: [digits]");
}

TEST(PegEngine, LeafRulesKeepNoChildren) {
    Limits leaves;
    leaves.leaves = rule_bits(T::atomic_outer);
    EXPECT_EQ(result(T::nonatomic_in_atomic, "<ab cd>12", leaves),
              "nonatomic_in_atomic \"<ab cd>12\" 0..9 [atomic_outer \"<ab cd>\" 0..7, digits \"12\" 7..9]");
    // Only atomic rules are cut short; the others keep their children.
    leaves.leaves = rule_bits(T::plain_list, T::atomic_outer);
    EXPECT_EQ(result(T::plain_list, "a,b", leaves), "plain_list \"a,b\" 0..3 [word \"a\" 0..1, word \"b\" 2..3]");
}

// Trees far larger than the room a thread keeps grow, keep every node and leave the kept room for
// the next run; trees alive at the same time never share room.
TEST(PegEngine, LargeTreesKeepEveryNode) {
    std::string text = "a";
    for (int i = 0; i < 20000; ++i) text += i % 2 ? ",ab" : ",b";
    for (int round = 0; round < 2; ++round) {
        const auto small = toy::parse(T::plain_list, "x,y");
        const auto large = toy::parse(T::plain_list, text);
        ASSERT_TRUE(small && large);
        ASSERT_EQ(large->node_count(), 20002U);
        std::uint32_t words = 0;
        std::uint32_t end = 0;
        for (const auto word : large->first()->children()) {
            EXPECT_EQ(word.begin(), end == 0 ? 0 : end + 1);
            EXPECT_EQ(word.text(), words == 0 ? "a" : words % 2 ? "b" : "ab");
            end = word.end();
            ++words;
        }
        EXPECT_EQ(words, 20001U);
        EXPECT_EQ(small->first()->debug_string(), "plain_list \"x,y\" 0..3 [word \"x\" 0..1, word \"y\" 2..3]");
    }
}

// A tree may be dropped while its thread ends, after the room the thread keeps is gone: its nodes
// are freed then, once.
TEST(PegEngine, TreesDroppedAsTheirThreadEnds) {
    std::thread([] {
        thread_local std::optional<ParseResult<T>> late;  // destroyed after the room, made later
        std::string text = "x";
        for (int i = 0; i < 50; ++i) text += ",y";
        late.emplace(toy::parse(T::plain_list, text));
        ASSERT_TRUE(static_cast<bool>(*late));
        const auto early = toy::parse(T::plain_list, "a,b");  // a smaller room, kept when it ends
        EXPECT_EQ((*late)->node_count(), 52U);
    }).join();
}

// The chain is walked in a loop but yields exactly the tree of its recursive definition.
TEST(PegEngine, IterativeChainEqualsTheRecursiveRule) {
    for (std::string_view text : {"a", "a;b", "a && b ; 12 && c", "a ;", "a ; ;b", "a&&b&&", "a;b ; ", "1;"}) {
        auto it = result(T::chain_it, text);
        auto rec = result(T::chain_rec, text);
        const auto pos = rec.find("chain_rec");
        for (auto p = pos; p != std::string::npos; p = rec.find("chain_rec", p)) rec.replace(p, 9, "chain_it");
        EXPECT_EQ(it, rec) << text;
    }
    EXPECT_EQ(result(T::chain_it, ";a"), "error at 0: [item]");
}

TEST(PegEngine, NestingIsBounded) {
    EXPECT_EQ(result(T::nested, "((a))", Limits{2}),
              "nested \"((a))\" 0..5 [nested \"(a)\" 1..4 [nested \"a\" 2..3 [word \"a\" 2..3]]]");
    // One level too deep: the attempt fails where it stands and the next alternative is tried.
    EXPECT_EQ(result(T::nested, "((a))", Limits{1}), "error at 1: [word]");
    EXPECT_EQ(result(T::nested, "(a)", Limits{1}), "nested \"(a)\" 0..3 [nested \"a\" 1..2 [word \"a\" 1..2]]");
    EXPECT_EQ(result(T::nested, "a", Limits{0}), "nested \"a\" 0..1 [word \"a\" 0..1]");
}

TEST(PegEngine, FurthestFailure) {
    // The furthest position wins; a rule that failed there through exactly one inner rule leaves
    // that rule to stand for it, one that failed through several stands for them.
    EXPECT_EQ(result(T::pair, "ab="), "error at 3: [digits]");
    EXPECT_EQ(result(T::pair, "ab"), "error at 0: [pair]");
    EXPECT_EQ(result(T::item, "-"), "error at 0: [item]");
    EXPECT_EQ(result(T::plain_list, "-"), "error at 0: [word]");
}

// A negative look-ahead answers from the next byte when it can; the outcome is the same.
TEST(PegEngine, LookAheadShortcut) {
    EXPECT_EQ(result(T::guarded, "xyab"), "guarded \"xy\" 0..2");
    EXPECT_EQ(result(T::guarded, "x_"), "guarded \"x\" 0..1");
    EXPECT_EQ(result(T::quick_guard, "xaxab"), "quick_guard \"xax\" 0..3");
    EXPECT_EQ(result(T::guarded, "\xc3\xa9" "ab"), "guarded \"\xc3\xa9\" 0..2");
    static_assert(!toy::guarded::nullable);
    static_assert(Choice<Str<"ab">, One<'_'>>::first().has('a') && !Choice<Str<"ab">, One<'_'>>::first().has('b'));
    static_assert(Seq<Opt<Str<"x">>, Str<"y">>::first().has('z'));  // may begin after skipped whitespace
}

TEST(PegEngine, AnyCountsCharactersNotBytes) {
    // Ill-formed UTF-8 is walked one maximal ill-formed part at a time and never overruns.
    EXPECT_EQ(result(T::guarded, "\xe2\x82"), "guarded \"\xe2\x82\" 0..2");
    EXPECT_EQ(result(T::guarded, "\xff\xfe"), "guarded \"\xff\xfe\" 0..2");
    EXPECT_EQ(result(T::quick_guard, "\xf0\x9f\x98"), "quick_guard \"\xf0\x9f\x98\" 0..3");
}

}  // namespace
}  // namespace zanthagent::cmdparsers::peg
