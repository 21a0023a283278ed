// The reader of POSIX shell text that answers what the grammar cannot: where words and quoted
// texts end, where the next command begins, what a word means after quote removal, which word
// a shell runs as a command line, where a shell reads its script otherwise, and what echo and
// printf print into it.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "cmdparsers/sh/printed_text.h"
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

// Long words remembered for one text end where the plain reading ends them, from any start and in
// any order: words that run into the quotes of the ones after them, long words with other ends,
// and another text at the same place once forgotten.
TEST(ShScanner, LongWordsEndWhereTheShellEndsThem) {
    const std::string pad(200, 'p');
    std::string chained;
    for (int i = 0; i < 40; ++i) chained += "sudo -u \\'' ; ";
    const std::string texts[] = {
        chained + "id",
        "a" + pad + "'x y' b" + pad + "\"q ' r\" c" + pad + " ; d'" + pad + "' e",
        "x" + pad + "$(a 'b' \"c\")" + pad + "`d`" + pad + " '" + pad,
    };
    scan::LongWords words;
    std::uint64_t scanned = 0;
    for (const auto& text : texts) {
        words.forget();
        for (std::uint32_t pos = 0; pos < text.size(); ++pos) {
            ASSERT_EQ(words.word_end(text, pos, scanned), scan::word_end(text, pos)) << pos << " " << text;
        }
        for (std::uint32_t pos = static_cast<std::uint32_t>(text.size()); pos-- > 0;) {
            ASSERT_EQ(words.word_end(text, pos, scanned), scan::word_end(text, pos)) << pos << " " << text;
        }
    }
    // The same bytes rewritten: forgotten, the new ends are read.
    std::string text = "'" + pad + "' ; x";
    words.forget();
    EXPECT_EQ(words.word_end(text, 0, scanned), pad.size() + 2);
    text[pad.size() + 1] = 'q';
    words.forget();
    EXPECT_EQ(words.word_end(text, 0, scanned), text.size());
    // A very long word's room is given back; the same text read again after that takes new room.
    const std::string long_word(100000, 'w');
    for (int round = 0; round < 2; ++round) {
        words.forget();
        EXPECT_EQ(words.word_end(long_word, 0, scanned), long_word.size());
    }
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
             // A "$" that begins no expansion is the character itself.
             {"\"pyt$\"'{U}hon'", "pyt${U}hon", false, false},
             {"\"a$\"", "a$", false, true},
             {"a$ \"$/\"", "a$ $/", false, false},
             {"\"$-\"", "$-", true, true},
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
        std::uint32_t read_to = 0;
        const auto word =
            words::command_text_word(text, static_cast<std::uint32_t>(std::strlen(c.program)), c.program, read_to);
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

// A shell without a command text or a script file reads its script from its standard input: the
// pipe into it, or the last redirection of that input when it is a here-string.
TEST(ShScanner, WhereAShellReadsItsScript) {
    using From = words::ScriptInput::From;
    struct Case {
        const char* command;
        From from;
        const char* here_string = "";
    };
    for (const auto& c : std::initializer_list<Case>{
             {"sh", From::Input},
             {"bash --norc --rcfile f -x -o pipefail", From::Input},
             {"sh -", From::Input},
             {"sh -- ", From::Input},
             {"bash -s a b", From::Input},
             {"bash -is", From::Input},
             {"FOO=1 2>/dev/null sh", From::Input},
             {"X+=1 a[i + 1]=$(id) b=(x 'y z') sh", From::Input},
             {"busybox sh", From::Input},
             {"sh 2>err 3<in", From::Input},
             {"sh script.sh", From::Elsewhere},
             {"sh - script.sh", From::Elsewhere},
             {"bash --rcfile f script.sh", From::Elsewhere},
             {"bash -ec id", From::Elsewhere},
             {"bash --version", From::Elsewhere},
             {"busybox ls", From::Elsewhere},
             {"ls", From::Elsewhere},
             {"sh < in", From::Elsewhere},
             {"sh <<EOF", From::HereDocument},
             {"sh 0<&3", From::Elsewhere},
             {"sh $x", From::Elsewhere},  // an operand known only at run time
             {"sh <<< 'rm -rf /tmp/x'", From::HereString, "rm -rf /tmp/x"},
             {"<<<\"rm x\" sh", From::HereString, "rm x"},
             {"sh 0<<< $'rm\\tx'", From::HereString, "rm\tx"},
             {"sh <<< rm*", From::HereString, "rm*"},  // a here-string's word is no pattern
             {"bash -s a <<< rm", From::HereString, "rm"},
             {"sh <<< rm < in", From::Elsewhere},  // the last redirection counts
             {"sh < in <<< rm", From::HereString, "rm"},
             {"sh 3<<< rm", From::Input},
             // A word whose meaning expansion tells is given as written.
             {"sh <<< \"$x\"", From::HereString, "\"$x\""},
             {"sh <<< ~/x", From::HereString, "~/x"},
             {"sh <<< \"$(id)\"", From::Elsewhere},
             // A script file that is the standard input reads it; so do "source" and ".".
             {"sh /dev/stdin", From::Input},
             {"sh -e /dev/fd/0 a <<< rm", From::HereString, "rm"},
             {"source /dev/stdin", From::Input},
             {". -- /dev/stdin <<< rm", From::HereString, "rm"},
             {"source f <<< rm", From::Elsewhere},
             {"source -x /dev/stdin", From::Elsewhere},  // no option but "--"
             {"source <<< rm", From::Nothing},           // no file: nothing runs
         }) {
        const std::string_view text = c.command;
        const auto name_end = text.find(' ');
        std::string name(text.substr(0, name_end));
        if (name.find('=') != std::string::npos || name.starts_with("<")) name = "sh";
        std::string buffer;
        std::uint32_t read_to = 0;
        const auto input = words::script_input(text, 0, name, buffer, read_to);
        EXPECT_EQ(input.from, c.from) << text;
        EXPECT_EQ(input.here_string, c.here_string) << text;
        EXPECT_LE(read_to, text.size()) << text;
    }
}

// A process substitution read already stands in the command as a token: as the script file, or
// as the input's target, it is where the script comes from, and the words after a script file are
// its arguments. A token glued to other text, or any other expansion, tells nothing.
TEST(ShScanner, AScriptFromASubstitutionReadAlready) {
    using From = words::ScriptInput::From;
    const SubstitutionTokens tokens;
    std::string token;
    tokens.append(token, 0);
    struct Case {
        std::string command;
        From from;
        bool arguments = false;
    };
    for (const auto& c : std::initializer_list<Case>{
             {"sh " + token, From::File},
             {"sh -e -- " + token + " a", From::File, true},
             {"source " + token + " a b", From::File, true},
             {"sh < " + token, From::File},
             {"bash -s 0<" + token + " a", From::File, true},
             {"sh /dev/stdin <" + token, From::File},
             {"sh " + token + " < in", From::File},  // the script file wins
             {"sh <> " + token, From::Elsewhere},
             {"sh x" + token, From::Elsewhere},
             {"sh x < " + token, From::Elsewhere},
             {"sh $x < " + token, From::Elsewhere},
         }) {
        const std::string_view text = c.command;
        const std::string name(text.substr(0, text.find(' ')));
        std::string buffer;
        std::uint32_t read_to = 0;
        const auto input = words::script_input(text, 0, name, buffer, read_to, {}, &tokens);
        EXPECT_EQ(input.from, c.from) << text;
        EXPECT_EQ(input.arguments, c.arguments) << text;
        if (c.from == From::File) {
            EXPECT_EQ(input.file, token) << text;
        }
        EXPECT_LE(read_to, text.size()) << text;
        // A reader that knows no tokens takes one for what only running tells.
        EXPECT_EQ(words::script_input(text, 0, name, buffer, read_to).from, From::Elsewhere) << text;
    }
}

// What a printing command prints, as bash's echo and printf print it (each output taken from bash).
TEST(ShScanner, WhatEchoAndPrintfPrint) {
    struct Case {
        const char* command;
        std::optional<std::string_view> printed;  // none: not decoded here
    };
    using namespace std::string_view_literals;
    for (const auto& c : std::initializer_list<Case>{
             {"echo rm  -rf   /tmp/x", "rm -rf /tmp/x"},
             {"echo -n rm", "rm"},
             {"echo -e 'r\\x6d\\tx'", "rm\tx"},
             {"echo 'r\\x6d\\tx'", "r\\x6d\\tx"},
             {"echo -eE 'r\\x6d'", "r\\x6d"},
             {"echo -Ee 'r\\x6d'", "rm"},
             {"echo -ne 'a\\0101\\101\\1'", "aA\\101\\1"},
             {"echo -e 'a\\cb' c", "a"},
             {"echo -- rm", "-- rm"},
             {"echo -x rm", "-x rm"},
             {"echo - rm", "- rm"},
             {"echo -e 'a\\' b", "a\\ b"},
             {"echo -e '\\\"\\?\\u00e9\\U00000041\\x4g\\x'", "\\\"\\?\xC3\xA9" "A\x04g\\x"},
             {"FOO=1 2>&1 /bin/echo a\"b\"'c'$'\\x64' \\e", "abcd e"},
             {"printf 'rm -rf /tmp/x'", "rm -rf /tmp/x"},
             {"printf '%s\\n' 'rm x' 'ls y'", "rm x\nls y\n"},
             {"printf 'rm %s;' a b c", "rm a;rm b;rm c;"},
             {"printf '%s-%s|' a b c", "a-b|c-|"},
             {"printf '%b|%s\\n' 'r\\0155\\1\\101' 'r\\155'", "rm\x01" "A|r\\155\n"},
             {"printf '\\x72\\155\\0101|\\\"\\?\\c|\\q'", "rm\b1|\"?\\c|\\q"},
             {"printf '\\%s' x", "\\x"},
             {"printf '%%s %s' rm", "%s rm"},
             {"printf -- '%s' rm", "rm"},
             {"printf -- -x", "-x"},
             {"printf '%b;%s' 'rm\\c' ls", "rm"},
             {"printf 'lit\\n' a b", "lit\n"},
             {"printf '%s'", ""},
             {"printf '%b' 'a\\0' 'b'", "a\0b"sv},
             {"printf '%d' 1", std::nullopt},
             {"printf '%5s' rm", std::nullopt},
             {"printf 'a%'", std::nullopt},
             {"printf -v x rm", std::nullopt},
             {"printf", std::nullopt},
             {"echo $x", ""},
             {"echo r${x}m \"$x\" ${x-a}", "rm  a"},
             // A value the line gives, where it may be another: as written, for the shell that
             // reads it to read with each.
             {"x=1 echo $x", "$x"},
             {"echo $HOME", std::nullopt},
             {"echo \"$(id)\"", std::nullopt},
             {"echo `id`", std::nullopt},
             {"echo rm*", std::nullopt},
             {"echo {rm,x}", "rm x"},
             {"echo ~", std::nullopt},
             {"echo 'open", std::nullopt},
         }) {
        std::string out;
        expand::Variables variables;
        variables.add_text(c.command);
        const auto printed = printed::print(c.command, variables, false, out, 1000);
        EXPECT_EQ(printed == printed::Printed::Text ? std::optional<std::string_view>(out) : std::nullopt, c.printed)
            << c.command;
    }
    // The format is printed again for each group of arguments, up to the room given.
    std::string out;
    expand::Variables none;
    EXPECT_EQ(printed::print("printf 'rm -rf /tmp/x;%s' a b c d", none, false, out, 40), printed::Printed::TooLong);
    EXPECT_EQ(printed::print("printf 'rm -rf /tmp/x;%s' a b", none, false, out, 40), printed::Printed::Text);
}

// The pipe after a printing command whose words are all literal and whose standard output no
// redirection takes: where the command it feeds begins.
TEST(ShScanner, WhereAPrintingCommandIsPiped) {
    struct Case {
        const char* text;
        const char* fed;  // the text from where the fed command begins, or "none"
    };
    for (const auto& c : std::initializer_list<Case>{
             {"echo rm | sh", "sh"},
             {"echo rm|&sh", "sh"},
             {"echo rm |\n  # c\n  sh", "sh"},
             {"echo 'a|b' \"c|d\" e\\| | sh", "sh"},
             {"echo rm 2>f {fd}>g 0<h | sh", "sh"},
             {"echo rm || sh", "none"},
             {"echo rm; sh", "none"},
             {"echo rm > f | sh", "none"},
             {"echo rm 1>&2 | sh", "none"},
             {"echo rm >&2 | sh", "none"},
             {"echo rm &>f | sh", "none"},
             {">f echo rm | sh", "none"},
             {"echo $x | sh", "sh"},
             {"echo \"$(id)\" | sh", "none"},
             {"echo rm <(id) | sh", "none"},
             {"echo rm", "none"},
         }) {
        const std::string_view text = c.text;
        std::string buffer;
        std::uint32_t read_to = 0;
        const auto target = printed::piped(text, 0, buffer, read_to);
        EXPECT_EQ(target ? std::string(text.substr(*target)) : "none", c.fed) << text;
        EXPECT_LE(read_to, text.size()) << text;
    }
}

}  // namespace
}  // namespace zanthagent::cmdparsers::sh
