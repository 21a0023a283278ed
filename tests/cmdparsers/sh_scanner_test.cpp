// The reader of POSIX shell text that answers what the grammar cannot: where words and quoted
// texts end, where the next command begins, what a word means after quote removal, and which word
// a shell runs as a command line.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cmdparsers/sh/scanner.h"
#include "cmdparsers/sh/shell_words.h"

namespace zanthagent::cmdparsers::sh {
namespace {

// The text from `pos` to `end`, or "none".
std::string span(std::string_view text, std::uint32_t pos, std::uint32_t end) {
    return end == scan::kNone ? "none" : std::string(text.substr(pos, end - pos));
}

TEST(ShScanner, WordsAndQuotesEndWhereTheShellEndsThem) {
    struct Case {
        const char* text;
        const char* word;
    };
    for (const auto& c : std::initializer_list<Case>{
             {"ls -l", "ls"},
             {"a'b c'd e", "a'b c'd"},
             {"\"a \\\" b\" c", "\"a \\\" b\""},
             {"a\\ b c", "a\\ b"},
             {"$(echo a b) c", "$(echo a b)"},
             {"\"$(echo \")\")\" c", "\"$(echo \")\")\""},
             {"`a b` c", "`a b`"},
             {"${x:-a b} c", "${x:-a b}"},
             {"$(a (b) c) d", "$(a (b) c)"},
             {"$(a # ) c\n) d", "$(a # ) c\n)"},
             {"$'a\\' b' c", "$'a\\' b'"},
             {"a;b", "a"},
             {"a|b", "a"},
             {"ls>out", "ls"},
             {"'never closed", "'never closed"},
             {"$(never", "$(never"},
         }) {
        EXPECT_EQ(span(c.text, 0, scan::word_end(c.text, 0)), c.word) << c.text;
    }
    EXPECT_EQ(span("'a\"b' x", 0, scan::closing_quote("'a\"b' x", 0)), "'a\"b");
    EXPECT_EQ(span("\"a'b\\\"c\" x", 0, scan::closing_quote("\"a'b\\\"c\" x", 0)), "\"a'b\\\"c");
    EXPECT_EQ(scan::closing_quote("'open", 0), scan::kNone);
    EXPECT_EQ(scan::closing_quote("x", 0), scan::kNone);
}

TEST(ShScanner, TheNextDelimiterIsOutsideQuotesAndComments) {
    struct Case {
        const char* text;
        std::uint32_t at;
        const char* rest;  // the text after the delimiter, or "none"
    };
    for (const auto& c : std::initializer_list<Case>{
             {"a; b", 0, " b"},
             {"a 'x;y' ; b", 3, " b"},
             {"a \"x;y\" && b", 0, " b"},
             {"a && b || c", 3, " c"},
             {"ls |& b", 0, " b"},
             {"ls 2>&1 >&2 &>f &>>g; b", 0, " b"},
             {"ls >| f; b", 0, " b"},
             {"a # c; d\nb", 0, "b"},
             {"a#c; b", 0, " b"},
             {"a \\; b; c", 0, " c"},
             {"a $(b; c) d; e", 0, " e"},
             {"a <(b; c) ; e", 0, " e"},
             {"a `b; c`; e", 0, " e"},
             {"a\r\nb", 0, "b"},
             {"a 'x; y", 0, "none"},
             {"a; b; c", 2, " c"},
         }) {
        std::uint64_t scanned = 0;
        const std::string_view text = c.text;
        const auto d = scan::next_delimiter(text, c.at, scanned);
        EXPECT_EQ(d.found() ? std::string(text.substr(d.pos + d.length)) : "none", c.rest) << c.text;
        EXPECT_LE(scanned, text.size()) << c.text;
    }
    EXPECT_EQ(scan::skip_blank_lines(" \t\n# c\n\\\n  x", 0), 11u);
}

TEST(ShScanner, QuoteRemoval) {
    struct Case {
        const char* word;
        const char* value;
        bool runtime;
        bool slice;  // the value is a view of the word
    };
    for (const auto& c : std::initializer_list<Case>{
             {"ls", "ls", false, true},
             {"'rm'", "rm", false, true},
             {"\"rm\"", "rm", false, true},
             {"r''m", "rm", false, false},
             {"w'h'o'am'i", "whoami", false, false},
             {"c\\at", "cat", false, false},
             {"a\\\nb", "ab", false, false},
             {"\"a\\\"b\\$c\\d\"", "a\"b$c\\d", false, false},
             {"'a\\b'", "a\\b", false, true},
             {"$CMD", "$CMD", true, false},
             {"\"$CMD\"", "$CMD", true, true},
             {"a$(b c)d", "a$(b c)d", true, false},
             {"$'\\x41'", "A", false, false},
             {"$'a\\0b'c", "ac", false, false},
             {"$'\\u00e9\\U0001F600\\cA\\1012'", "\xC3\xA9\xF0\x9F\x98\x80\x01" "A2", false, false},
             {"$'\\x41'$x", "A$x", true, false},
         }) {
        std::string buffer;
        const std::string_view word = c.word;
        const auto u = scan::unquote(word, buffer);
        EXPECT_EQ(u.value, c.value) << c.word;
        EXPECT_EQ(u.runtime, c.runtime) << c.word;
        EXPECT_EQ(u.value.data() >= word.data() && u.value.data() < word.data() + word.size(), c.slice) << c.word;
    }
}

TEST(ShScanner, TheWordAShellRunsAsACommandLine) {
    struct Case {
        const char* program;
        const char* arguments;
        const char* word;  // or "none"
    };
    for (const auto& c : std::initializer_list<Case>{
             {"bash", " -c 'id' x", "'id'"},
             {"bash", " -lc id", "id"},
             {"sh", " -e -c id", "id"},
             {"bash", " -o pipefail -c id", "id"},
             {"bash", " -euo pipefail -c id", "id"},
             {"bash", " --rcfile f -c id", "id"},
             {"bash", " -c -- id", "id"},
             {"bash", " >/dev/null -c id", "id"},
             {"busybox", " sh -c id", "id"},
             {"busybox", " ls -c id", "none"},
             {"bash", " -x script.sh", "none"},
             {"bash", " +c id", "none"},
             {"bash", " -c; id", "none"},
             {"ls", " -c id", "none"},
         }) {
        const std::string text = std::string(c.program) + c.arguments;
        const auto word = words::command_text_word(text, static_cast<std::uint32_t>(std::strlen(c.program)), c.program);
        EXPECT_EQ(word ? text.substr(word->begin, word->end - word->begin) : "none", c.word) << text;
    }
    EXPECT_EQ(words::shell_name_length("ksh93 -c", 0), 5u);
    // The name is a whole word.
    EXPECT_EQ(words::shell_name_length("shx", 0), 0u);
    EXPECT_EQ(words::shell_name_length("sh-c ls", 0), 0u);
    EXPECT_EQ(words::shell_name_length("sh;ls", 0), 2u);
    EXPECT_EQ(words::shell_name_length("sh", 0), 2u);
    EXPECT_EQ(words::shell_name_length("ls", 0), 0u);
}

}  // namespace
}  // namespace zanthagent::cmdparsers::sh
