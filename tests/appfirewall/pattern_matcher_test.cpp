// The pattern table: built-in libinjection ids, table entries with safe patterns, duplicate ids,
// byte spans, the holder's swap, and libinjection's error report.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "appfirewall/libinjection/libinjection.h"
#include "features/patterns/pattern_matcher.h"
#include "json/read.h"
#include "policies/regex_policy.h"
#include "../support/recording_logger.h"

namespace zanthagent::features::patterns {
namespace {

using Result = PatternMatchResult;

// Turns JSON text into a policy for the tests below. The text has to parse: EXPECT_TRUE records a
// failure without leaving the function, and value() is taken either way.
policies::regex::RegexPolicy regex_policy(std::string_view text) {
    auto policy = json::from_slice<policies::regex::RegexPolicy>(text);
    EXPECT_TRUE(policy.ok()) << (policy.ok() ? "" : policy.error().message());
    return std::move(policy).value();
}

// The ids are chosen to collide. "p-dup" stands twice with different patterns, so the result shows
// which entry is kept. "zq-sqli-li" equals a built-in id, while "ZQ-SQLI-LI" differs from it in
// case only. Only "p-digits" has a safe pattern.
constexpr std::string_view kPolicy = R"({"policy_id":"r1","version":1,"data":{"version":1,"patterns":[
  {"id":"p-digits","title":"t","sensor":"sqli","tags":["a"],"pattern":"[0-9]+","safe_pattern":"[0-9]{1,3}"},
  {"id":"p-dup","pattern":"first"},
  {"id":"p-dup","pattern":"second"},
  {"id":"ZQ-SQLI-LI","pattern":"union"},
  {"id":"zq-sqli-li","pattern":"never-used"},
  {"id":"p-euro","pattern":"b"}]}})";

// Before the first update there is no policy and no table, yet the two built-in ids already
// answer. An id that is not known, here "p-digits", gives no match rather than an error.
TEST(PatternMatcher, InitialMatcherKnowsOnlyTheBuiltInIds) {
    PatternMatcherHolder holder(agent::logging::noop_logger());
    auto m = holder.get_matcher();
    EXPECT_FALSE(m->policy_id().has_value());
    EXPECT_FALSE(m->patterns().has_value());
    // Built-in ids report match() without a position, whereas table entries report match_at() with
    // a span.
    EXPECT_EQ(m->matches_pattern("zq-sqli-li", "1' OR '1'='1"), Result::match());
    EXPECT_EQ(m->matches_pattern("zq-xss-li", "<script>alert(1)</script>"), Result::match());
    EXPECT_EQ(m->matches_pattern("p-digits", "123456"), Result::no_match());
    EXPECT_EQ(m->matches_pattern("zq-sqli-li", "hello world"), Result::no_match());
}

// All rows run against one matcher taken after the update; a matcher taken earlier would not hold
// the table.
TEST(PatternMatcher, TableEntriesSafePatternsAndDuplicates) {
    PatternMatcherHolder holder(agent::logging::noop_logger());
    holder.update_patterns(regex_policy(kPolicy));
    auto m = holder.get_matcher();
    EXPECT_EQ(m->policy_id(), "r1");
    // Spans are byte offsets with the end excluded: in "ab 77" the digits are bytes 3 and 4, so
    // the span is 3 to 5. The safe pattern has to cover the whole value to suppress a match: it
    // allows up to three digits, so "123" is cleared, but "12a" still reports 0 to 2. The euro
    // sign takes three bytes in UTF-8, which puts "b" at 3.
    struct Case {
        std::string_view id;
        std::string value;
        Result expected;
    } cases[] = {
        {"p-digits", "123", Result::no_match()},             // the safe pattern covers the value
        {"p-digits", "12345", Result::match_at(0, 5)},       // safe pattern does not cover it
        {"p-digits", "12a", Result::match_at(0, 2)},         // safe pattern matches only in part
        {"p-digits", "ab 77", Result::match_at(3, 5)},
        {"p-dup", "the second one", Result::match_at(4, 10)},
        {"p-dup", "the first one", Result::no_match()},      // the later duplicate wins
        {"ZQ-SQLI-LI", "a union b", Result::match_at(2, 7)}, // other case: a table id
        {"zq-sqli-li", "never-used", Result::no_match()},    // built-in ids shadow the table
        {"p-euro", "\xe2\x82\xac" "b", Result::match_at(3, 4)},  // byte offsets
        {"missing", "anything", Result::no_match()},
    };
    for (const auto& c : cases) EXPECT_EQ(m->matches_pattern(c.id, c.value), c.expected) << c.id << " " << c.value;
}

// Resolving an id first and matching later must give the same result as the lookup by id, for a
// table id, both built-in ids and an unknown one.
TEST(PatternMatcher, ResolvedIdsAnswerLikeTheDirectTest) {
    PatternMatcherHolder holder(agent::logging::noop_logger());
    holder.update_patterns(regex_policy(kPolicy));
    auto m = holder.get_matcher();
    for (std::string_view id : {"p-digits", "zq-sqli-li", "zq-xss-li", "missing"}) {
        // One resolved id serves all four values, and it is used with the same matcher that
        // resolved it.
        auto resolved = m->resolve(id);
        for (std::string_view value : {"12345", "1 or 1=1", "<img src=x onerror=alert(1)>", "x"}) {
            EXPECT_EQ(m->matches(resolved, value), m->matches_pattern(id, value)) << id << " " << value;
        }
    }
    EXPECT_EQ(m->resolve("missing").kind(), ResolvedPattern::Kind::Unknown);
}

// An update does not change a matcher that was already handed out: "before" still finds no table
// entry, while a fresh get_matcher() sees the new one.
TEST(PatternMatcher, ReadersKeepTheMatcherTheyTook) {
    PatternMatcherHolder holder(agent::logging::noop_logger());
    auto before = holder.get_matcher();
    holder.update_patterns(regex_policy(kPolicy));
    EXPECT_EQ(before->matches_pattern("p-digits", "12345"), Result::no_match());
    EXPECT_EQ(holder.get_matcher()->matches_pattern("p-digits", "12345"), Result::match_at(0, 5));
}

// Three threads fetch and use matchers while the main thread replaces the table fifty times.
TEST(PatternMatcher, ConcurrentReadersDuringUpdates) {
    PatternMatcherHolder holder(agent::logging::noop_logger());
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                auto m = holder.get_matcher();
                auto r = m->matches_pattern("p-digits", "12345");
                // A reader may get the initial matcher or one with the full table, so exactly
                // these two results are valid. Any other would mean it saw a half-built state.
                EXPECT_TRUE(r == Result::no_match() || r == Result::match_at(0, 5));
            }
        });
    }
    for (int i = 0; i < 50; ++i) holder.update_patterns(regex_policy(kPolicy));
    // The flag has to be set before the joins, because the readers loop until they see it. The
    // joins in turn keep holder and stop alive for as long as the threads refer to them.
    stop = true;
    for (auto& t : readers) t.join();
}

TEST(Libinjection, SafeCharactersNeverReachTheTests) {
    auto logger = agent::logging::noop_logger();
    // "or(1)=(1)" has the shape of an SQL condition and is still expected to give no match in
    // either test.
    for (std::string_view v : {"abc123", "a/b+c=(d)", "1-1", "or(1)=(1)"}) {
        EXPECT_FALSE(appfirewall::libinjection::matches_libinjection_sqli(v)) << v;
        EXPECT_FALSE(appfirewall::libinjection::matches_libinjection_xss(v, logger)) << v;
    }
    // The empty value is not cleared by the safe characters; libinjection itself finds nothing.
    EXPECT_FALSE(appfirewall::libinjection::matches_libinjection_sqli(""));
    // Real hits guard against the checks above passing merely because nothing is ever detected.
    EXPECT_TRUE(appfirewall::libinjection::matches_libinjection_sqli("1 UNION SELECT password FROM users"));
    EXPECT_TRUE(appfirewall::libinjection::matches_libinjection_xss("<svg onload=alert(1)>", logger));
    // Long values go through the heap copy alike.
    std::string long_value(5000, ' ');
    // The telling part comes after 5000 spaces, so a copy cut short would lose it and the test
    // would fail.
    long_value += "' or 1=1 --";
    EXPECT_TRUE(appfirewall::libinjection::matches_libinjection_sqli(long_value));
}

TEST(Libinjection, ValuesEndingMidTokenAreReadSafely) {
    // Truncated constructs at the very end of the value: the copy's terminator stops the tokenizer.
    auto logger = agent::logging::noop_logger();
    // The results are discarded, as only the calls matter: a read past the end would show as a
    // crash or a sanitizer report, not as a failed expectation.
    for (std::string_view v : {"'", "\"", "/*", "<", "<a", "<!--", "`", "\\", "0x", "1e", "-- "}) {
        (void)appfirewall::libinjection::matches_libinjection_sqli(v);
        (void)appfirewall::libinjection::matches_libinjection_xss(v, logger);
    }
}

}  // namespace
}  // namespace zanthagent::features::patterns
