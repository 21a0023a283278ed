// The one compile configuration, the two queries and their edge cases, escaping, error reports,
// the retry limit and sharing compiled patterns between threads.
#include <gtest/gtest.h>

#include <atomic>
#include <initializer_list>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "appfirewall/libinjection/safe_pattern.h"
#include "regex/lazy_regex.h"
#include "regex/regex.h"
#include "../support/recording_logger.h"
#include "../support/small_stack.h"

namespace zanthagent::regex {
namespace {

using agent::logging::Level;
using Span = std::optional<std::pair<std::size_t, std::size_t>>;

// Takes compiled patterns through matching, searching, replacing, error reports and use from
// several threads. Most tests get their pattern from a helper that records a failure and hands
// back a default pattern, which matches nothing, so one bad pattern does not stop a table.
// Patterns that backtrack heavily run until the engine's retry limit ends them. That shows as no
// match, as a debug record when a logger was attached beforehand, and as a charge on the budget
// when one was passed.
Regex compile(std::string_view pattern) {
    auto r = Regex::new_(pattern);
    EXPECT_TRUE(r.has_value()) << pattern;
    return r.value_or(Regex{});
}

TEST(Regex, CompileFailureIsAbsent) {
    EXPECT_FALSE(Regex::new_("a(").has_value());
    EXPECT_FALSE(Regex::new_("[a-z").has_value());
    auto empty = Regex::new_("");
    ASSERT_TRUE(empty.has_value());
    // The empty pattern is valid, and its match of zero bytes covers the whole empty value.
    // Absence therefore means a failed compile, not an empty text.
    EXPECT_TRUE(empty->is_match(""));
    EXPECT_EQ(compile("Admin.*").pattern_text(), "Admin.*");
}

std::string repeated(std::string_view unit, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += unit;
    return out;
}

// The parts one after another.
std::string joined(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (std::string_view part : parts) out += part;
    return out;
}

// Compiling takes a stack frame per level of nesting: a pattern from a policy nested thousands of
// levels deep is refused, on a host thread's stack, instead of overflowing it; realistic nesting
// still compiles.
TEST(Regex, DeeplyNestedPatternsAreRefusedOnAHostStack) {
    zanthagent::testing::run_on_small_stack([] {
        // Each row nests through a different construct. The last has no brackets to count: in
        // a{1,3}{1,3} the second interval wraps the first, so 3000 of them are 3000 levels.
        const struct {
            const char* name;
            std::string pattern;
        } refused[] = {
            {"groups", joined({repeated("(", 2000), "a", repeated(")", 2000)})},
            {"non-capturing groups", joined({repeated("(?:", 2000), "a", repeated(")", 2000)})},
            {"look-aheads", joined({repeated("(?=", 2000), "a", repeated(")", 2000)})},
            {"alternatives in groups", joined({repeated("(?:a|", 2000), "b", repeated(")", 2000)})},
            {"classes", joined({repeated("[a", 6000), repeated("]", 6000)})},
            {"interval quantifiers", joined({"a", repeated("{1,3}", 3000)})},
        };
        for (const auto& row : refused) EXPECT_FALSE(Regex::new_(row.pattern).has_value()) << row.name;
        // Matching "b" means taking the second alternative at each of the 60 levels, which shows
        // that the nested pattern works as well as compiles.
        const Regex nested = compile(joined({repeated("(?:a|", 60), "b", repeated(")", 60)}));
        EXPECT_TRUE(nested.is_match("b"));
        EXPECT_TRUE(compile(joined({"a", repeated("{1,2}", 100)})).is_match("aa"));
    });
}

TEST(Regex, IsMatchNeedsTheFirstMatchAtZeroToCoverTheValue) {
    struct Case {
        const char* pattern;
        std::string text;
        bool expected;
    };
    // The engine is not asked for another match when the first one ends early. For "a|ab" on "ab"
    // it takes "a", which covers one byte of two, and the answer is no. With the alternatives
    // swapped it takes both bytes. Whoever writes a pattern for this query has to put the longer
    // alternative first.
    const Case cases[] = {
        {"abc", "ABC", true},              // case ignored
        {"\xc3\xa4", "\xc3\x84", true},    // ä vs Ä: Unicode case folding
        {".*", "a\nb", true},              // "." matches a line feed
        {"a|ab", "ab", false},             // the engine stops after "a"
        {"ab|a", "ab", true},
        {"b", "abc", false},               // a match must start at 0
        {"abc", "abcd", false},            // and cover the whole value
        {"x*", "", true},                  // empty pattern match on the empty text
        {"^a$", "a\nb", false},
        {"a$\\nb", "a\nb", true},          // "$" before a line feed
        {"[0-9]+", "12a", false},
    };
    for (const auto& c : cases) EXPECT_EQ(compile(c.pattern).is_match(c.text), c.expected) << c.pattern;
}

TEST(Regex, FindAnswersTheLeftmostMatchInBytes) {
    struct Case {
        const char* pattern;
        std::string text;
        Span expected;
    };
    // A span is a start and an end one past the match, in bytes: "select" in "1 union select 2"
    // covers bytes 8 to 13, so the end is 14. An empty match such as {0, 0} is still a match and
    // differs from no result.
    const Case cases[] = {
        {"^b$", "a\nb", Span{{2, 3}}},              // line anchors
        {"b", "abc", Span{{1, 2}}},
        {"b", "xyz", std::nullopt},
        {"x*", "abc", Span{{0, 0}}},                 // the empty match at the start
        {"b", "\xc3\xa9" "b", Span{{2, 3}}},         // é is two bytes
        {"a|ab", "xab", Span{{1, 2}}},               // priority order, not the longest
        {"SELECT", "1 union select 2", Span{{8, 14}}},
    };
    for (const auto& c : cases) EXPECT_EQ(compile(c.pattern).find(c.text), c.expected) << c.pattern;
}

TEST(Regex, DefaultConstructedMatchesNothing) {
    Regex none;
    // Both queries can be called without a compiled pattern. Even the empty text is refused,
    // although an empty compiled pattern would match it.
    EXPECT_FALSE(none.find("abc").has_value());
    EXPECT_FALSE(none.is_match(""));
}

TEST(Regex, ReplaceAll) {
    EXPECT_EQ(compile("[^a-z]").replace_all("ab1c2", ""), "abc");
    EXPECT_EQ(compile("b+").replace_all("abbcb", "X"), "aXcX");
    // Empty matches are replaced too: one before "b", then the run "aaa", then one at the end of
    // the text, which gives three dashes around the "b".
    EXPECT_EQ(compile("a*").replace_all("baaa", "-"), "-b--");
    EXPECT_EQ(compile("x*").replace_all("\xc3\xa9", "-"), "-\xc3\xa9-");  // never splits a character
    EXPECT_EQ(compile("z").replace_all("abc", "X"), "abc");
}

TEST(Regex, Escape) {
    EXPECT_EQ(escape("a.b*c"), "a\\.b\\*c");
    EXPECT_EQ(escape("~"), "\\~");
    EXPECT_EQ(escape("#$&()*+-.?[\\]^{|}~"), "\\#\\$\\&\\(\\)\\*\\+\\-\\.\\?\\[\\\\\\]\\^\\{\\|\\}\\~");
    // Letters, digits, the space, these four marks and bytes outside ASCII pass through unchanged.
    EXPECT_EQ(escape("Ab 09/:@\xc3\xa9"), "Ab 09/:@\xc3\xa9");
    // An escaped text matches itself literally.
    const std::string literal = "https://a.example/p?q=(1)+[2]|{3}$";
    EXPECT_TRUE(compile(escape(literal)).is_match(literal));
    // One dot became "X", which an unescaped dot would have matched.
    EXPECT_FALSE(compile(escape(literal)).is_match("https://aXexample/p?q=(1)+[2]|{3}$"));
}

// A pattern that backtracks exponentially on a long input that almost matches.
const char* kCatastrophic = "(a|aa)+$";
// The final "!" keeps "$" from matching, so the engine tries the ways to split the run into ones
// and twos before it gives up. Three letters split in 3 ways, four in 5 and five in 8, so the work
// explodes long before 200.
std::string almost_matching(std::size_t n) {
    std::string out(n + 1, 'a');
    out.back() = '!';
    return out;
}

TEST(Regex, RetryLimitEndsPathologicalQueriesAsNoMatch) {
    auto logger = std::make_shared<testing::RecordingLogger>();
    Regex r = compile(kCatastrophic);
    // The logger has to be attached before the queries, since reports go out while they run.
    r.set_logger(logger);
    const std::string text = almost_matching(200);
    EXPECT_FALSE(r.find(text).has_value());
    EXPECT_FALSE(r.is_match(text));
    auto records = logger->records();
    // Each query that hits the limit reports once, under its own name.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].level, Level::Debug);
    EXPECT_EQ(records[0].target, "zanthagent::regex");
    EXPECT_TRUE(records[0].message.starts_with("Error calling Regex.find(): Oniguruma error: retry-limit-in-match over."))
        << records[0].message;
    EXPECT_TRUE(records[1].message.starts_with("Error calling Regex.is_match(): Oniguruma error: retry-limit-in-match over."))
        << records[1].message;
    // Each start position stays under the limit, but a search over all of them is bounded as a
    // whole too.
    Regex per_position = compile("(?:x|xx){1,12}\\d");
    // Twelve repetitions with two choices allow at most 4096 full-length paths from one start, but
    // 1000 letters offer 1000 starts. The total is what runs out, so the message names the search
    // limit and not the match limit.
    per_position.set_logger(logger);
    EXPECT_FALSE(per_position.find(std::string(1000, 'x')).has_value());
    // The earlier list is a copy, so it has to be fetched again to see the new record.
    records = logger->records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_TRUE(records[2].message.starts_with("Error calling Regex.find(): Oniguruma error: retry-limit-in-search over."))
        << records[2].message;
}

TEST(Regex, QueriesAtTheRetryLimitAreChargedToTheCallsBudget) {
    std::string words;
    for (int i = 0; i < 2000; ++i) words += "word" + std::to_string(i % 10) + " ";
    // Overwrites the last space, so the text ends in "word9!" and a pattern of words and spaces
    // cannot reach the end.
    words.back() = '!';
    std::string letters;
    // Case is ignored, so [A-Z] in the third pattern accepts these letters. The "1" appended below
    // is what stops it from matching up to the end.
    for (int i = 0; i < 5000; ++i) letters += static_cast<char>('a' + i % 26);
    // Hostile values that backtrack far past the limit.
    const std::pair<const char*, std::string> hostile[] = {
        {kCatastrophic, std::string(3000, 'a') + "b"},
        {"(\\w+\\s?)+$", words},
        {"^(([a-z])+.)+[A-Z]([a-z])+$", letters + "1"},
    };
    for (const auto& [pattern, text] : hostile) {
        const Regex r = compile(pattern);
        // The budget allows two limit hits, so the find below uses the first and the is_match the
        // second. It is made anew for each pattern, because a spent budget stays spent.
        MatchBudget budget(2);
        EXPECT_FALSE(r.find(text, &budget).has_value()) << pattern;
        EXPECT_EQ(budget.limit_hits(), 1u) << pattern;
        EXPECT_FALSE(r.is_match(text, &budget)) << pattern;
        EXPECT_EQ(budget.limit_hits(), 2u) << pattern;
        // Spent: the call's other queries do not run and answer no match.
        EXPECT_TRUE(budget.ran_out());
        // This pattern plainly matches "b", so a negative answer shows that the query was skipped.
        // Skipped queries are counted apart from limit hits.
        const Regex cheap = compile("b");
        EXPECT_FALSE(cheap.find("b", &budget).has_value());
        EXPECT_FALSE(cheap.is_match("b", &budget));
        EXPECT_EQ(budget.skipped(), 2u);
        // The budget belongs to the call and not to the pattern, so the same pattern matches again
        // without one.
        EXPECT_TRUE(cheap.find("b").has_value());
    }

    // Realistic patterns still find what comes at the end of a 100 KB value, well within the limit.
    std::string prose;
    const char* vocabulary[] = {"the ", "parcel ", "union ", "on ", "select ", "from ", "door ", "or ", "script "};
    // Stepping by 7 through nine words visits each of them, in an order where "union" is followed
    // by "the" and never by "select". The prose is full of near matches but holds no real one, so
    // a match has to start exactly where the attack text was appended.
    for (std::size_t i = 0; prose.size() < 100'000; ++i) prose += vocabulary[(i * 7) % std::size(vocabulary)];
    const std::pair<const char*, const char*> realistic[] = {
        {"<script[^>]*>", "<script src=x>"},
        {"union\\s+(all\\s+)?select", "union all select"},
        {"\\bon(error|load|click|mouseover|focus)\\s*=", "onerror ="},
        {"select\\s+[^\\s]+\\s+from\\s", "select name from users"},
    };
    for (const auto& [pattern, attack] : realistic) {
        MatchBudget budget;
        const std::string value = prose + attack;
        const auto span = compile(pattern).find(value, &budget);
        ASSERT_TRUE(span.has_value()) << pattern;
        EXPECT_EQ(span->first, prose.size()) << pattern;
        EXPECT_EQ(budget.limit_hits(), 0u) << pattern;
    }
}

TEST(Regex, ErrorReportQuotesPatternAndShortenedTarget) {
    auto logger = std::make_shared<testing::RecordingLogger>();
    Regex r = compile("a+b");
    r.set_logger(logger);
    // 255 bytes is the longest target quoted whole; one byte more is cut to 255 and marked with
    // dots.
    const std::string exact(255, 't');
    const std::string longer(256, 't');
    // 254 ASCII bytes then a two-byte character across the cut.
    const std::string split = std::string(254, 't') + "\xc3\xa9" + "tail";
    r.log_regex_error("E", exact, "find");
    r.log_regex_error("E", longer, "is_match");
    r.log_regex_error("E", split, "find");
    auto records = logger->records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].message, "Error calling Regex.find(): E.  Original regex: 'a+b'.  Target string: '" + exact + "'");
    EXPECT_EQ(records[1].message,
              "Error calling Regex.is_match(): E.  Original regex: 'a+b'.  Target string: '" + exact + "...'");
    // A cut at 255 would keep the first byte of the two-byte character, so it moves back to 254
    // and the message stays valid UTF-8.
    EXPECT_EQ(records[2].message,
              "Error calling Regex.find(): E.  Original regex: 'a+b'.  Target string: '" + std::string(254, 't') + "...'");
}

TEST(Regex, ErrorReportsNeedDebugEnabledOrALogger) {
    auto info_only = std::make_shared<testing::RecordingLogger>(Level::Info);
    Regex r = compile(kCatastrophic);
    r.set_logger(info_only);
    // The answer is the same whether or not the failure can be reported; only the record is
    // missing.
    EXPECT_FALSE(r.is_match(almost_matching(200)));
    EXPECT_TRUE(info_only->records().empty());
    Regex unlogged = compile(kCatastrophic);
    EXPECT_FALSE(unlogged.is_match(almost_matching(200)));  // no logger: nothing to report to
}

TEST(Regex, CompiledPatternIsSharedBetweenThreads) {
    const Regex r = compile("(?:union\\s+select|or\\s+1=1)");
    const Regex copy = r;  // copies share the compiled pattern
    // The threads just count wrong answers, and the one assertion runs after they have finished.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // The thread number is captured by value because the loop changes it while the thread
        // runs.
        threads.emplace_back([&, t] {
            const Regex& mine = (t % 2) ? r : copy;
            for (int i = 0; i < 2000; ++i) {
                std::string text = std::string(static_cast<std::size_t>(i % 17), 'x') + " UNION  select 1";
                auto span = mine.find(text);
                // The match starts after the padding and one space: for i = 20 there are three
                // letters, so it starts at byte 4.
                if (!span || span->first != static_cast<std::size_t>(i % 17) + 1) ++wrong;
                // The text never starts with the match, so is_match has to refuse it, while "or
                // 1=1" is covered whole.
                if (mine.is_match(text) || !mine.is_match("or 1=1")) ++wrong;
            }
        });
    }
    // Joining comes before the count is read, and before the vector goes away, since destroying a
    // thread that is still joinable ends the program.
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(LazyRegex, CompiledOnceOnFirstUseByConcurrentReaders) {
    constexpr int kThreads = 8;
    // Addresses are stored instead of copies, so that the test can tell one shared object from
    // several equal ones.
    std::vector<const std::optional<Regex>*> seen(kThreads);
    std::vector<std::thread> threads;
    std::atomic<bool> go{false};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            // Each thread writes its own slot, so the vector needs no lock. The flag holds them
            // back until all are started, which brings their first uses close together.
            seen[static_cast<std::size_t>(t)] = &appfirewall::libinjection::SAFE_PATTERN.get();
        });
    }
    go = true;
    for (auto& t : threads) t.join();
    for (auto* s : seen) EXPECT_EQ(s, seen[0]);
    // Checked before the double dereference below, which goes through the pointer and then the
    // optional.
    ASSERT_TRUE(seen[0]->has_value());
    const Regex& safe = **seen[0];
    EXPECT_EQ(safe.pattern_text().size(), 21u);
    EXPECT_TRUE(safe.is_match("abc/DEF+123=(x)_-"));
    EXPECT_FALSE(safe.is_match("1' or '1'='1"));
    // The pattern needs at least one character, so an empty value does not match.
    EXPECT_FALSE(safe.is_match(""));
}

TEST(LazyRegex, TextThatDoesNotCompileStaysAbsent) {
    // constinit requires initialization at compile time, so nothing can be compiled when the
    // object is created. The broken text shows up at the first get, as an empty optional.
    static constinit const LazyRegex broken{"("};
    EXPECT_FALSE(broken.get().has_value());
    // Repeated calls hand back the same stored result, also after a failed compile, so a reference
    // to it can be kept.
    EXPECT_EQ(&broken.get(), &broken.get());
}

}  // namespace
}  // namespace zanthagent::regex
