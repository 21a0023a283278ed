// The parse driver over the POSIX grammar: command lines to commands with argument counts, names
// as views of the line, diagnostics only to an observer, and bounded work on hostile lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cmdparsers/sh/driver.h"
#include "recording_observer.h"
#include "tree_outline.h"

namespace zanthagent::cmdparsers::sh {
namespace {

using testing::commands;

TEST(ShDriver, CommandsOfCommandLines) {
    testing::expect_commands(&parse, false, {
        {"ls -l /tmp", "ls:2"},
        {"/usr/bin/id -u", "id:1"},
        {"bash -c \"ls -l\"", "bash:2, ls:1"},
        {"bash -c 'ls -l'", "bash:2, ls:1"},
        {"bash -c 'ls; cat /etc/passwd'", "bash:2, ls:0, cat:1"},
        {"sh -c ls -l", "sh:2, ls:1"},
        {"sh-c ls", "sh-c:1"},  // a shell's name is a whole word
        {"/bin/sh -c 'id'", "sh:2, id:0"},
        {"sh -c ' ls'", "sh:2, ls:0"},   // blanks before a sub-command are skipped
        {"sh -c 'ls # x'", "sh:2, ls:0"},  // the comment ends at the closing quote
        {"sh -s", "sh:1"},
        {"/bin/bashful -c x", "bashful:2"},
        {"sudo -u root ls", "sudo:2, ls:0"},
        {"sudo -u root -g wheel ls", "sudo:3, ls:0"},
        {"sudo --user=root ls", "sudo:2, ls:0"},
        {"sudo -- ls", "sudo:2, ls:0"},
        {"sudo -u 'root' ls", "sudo:2, ls:0"},
        {"sudo -iu root ls", "sudo:2, ls:0"},
        {"sudo -u 'ro ot' ls", "sudo:2, ls:0"},
        {"sudo -i", "sudo:1"},
        {" sudo ls", "sudo:1, ls:0"},
        {"/usr/bin/sudo -E /bin/bash -c id", "sudo:2, bash:2, id:0"},
        {"sudo sh -c 'a && b | c'", "sudo:1, sh:2, a:0, b:0, c:0"},
        {"a && b || c ; d", "a:0, b:0, c:0, d:0"},
        {"a||b", "a:0, b:0"},
        {"a\nb\r\nc\rd", "a:0, b:0, c:0, d:0"},
        {"ls|&grep x", "ls:0, grep:1"},
        {"ls;", "ls:0"},
        {"echo a > f b", "echo:2"},
        {"cat 'x", "cat:0"},
        {"cat <<<x", "cat:0"},
        {"cat a\\ b", "cat:1"},
        {"ls a#b", "ls:1"},
        {"ls # c", "ls:0"},
        {"ls # c\nrm x", "ls:0, rm:1"},
        {"ls 'a b'", "ls:1"},
        {"ls 'a b\"", "ls:1"},           // a quote may be closed by the other kind
        {"cat 'x;y'", "cat:1"},
        {"cat ''", "cat:1"},
        {"cat .hidden/x", "cat:2"},
        {"./.local/bin/tool a", "tool:1"},
        {"~user/bin/x", "x:0"},
        {"a 2>&1 b", "a:1"},
        {"cat <in >>out 2>err", "cat:0"},
        {"cat x > \"a b\"", "cat:1"},
        {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9:1"},
    });
}

// Only digits directly before a redirection operator are its file-descriptor number; every other
// character before it stays with the word, and the operator never swallows a delimiter.
TEST(ShDriver, RedirectionPrefixIsOnlyDigits) {
    testing::expect_commands(&parse, false, {
        {"ls>out", "ls:0"},
        {"whoami>x", "whoami:0"},
        {"echo foo>bar", "echo:1"},
        {"echo a2>f", "echo:1"},
        {"echo hi 2>&1", "echo:1"},
        {"ls 2>&1", "ls:0"},
        {"cat 10<in", "cat:0"},
        {"ls &>out", "ls:0"},
        {"ls a;b>c", "ls:1, b:0"},
        {"ls x;whoami>/dev/null", "ls:1, whoami:0"},
        {"2>x", ""},
    });
}

// Where the grammar stops short of the end, reading resumes after the next delimiter outside
// quotes: a quoted delimiter, a word after a redirection, a quote the grammar pairs otherwise than
// the shell, an operator it does not know.
TEST(ShDriver, ReadingResumesAfterAnUnreadableStretch) {
    testing::expect_commands(&parse, false, {
        {"ping -c 1 'a;b' ; rm -rf /tmp/x", "ping:3, rm:2"},
        {"echo a > f b; rm -rf /tmp/x", "echo:2, rm:2"},
        {"ls 2>&1>/dev/null; rm -rf /tmp/x", "ls:0, rm:2"},
        {"ls; echo \"x'y\" ; rm -rf /tmp/x", "ls:0, echo:1, rm:2"},
        {"cat 'x;y' && id", "cat:1, id:0"},
        {"ls &>>f; id", "ls:0, id:0"},
        {"ls a;rm>x", "ls:1, rm:0"},
        {";ls", "ls:0"},
        {"|ls", "ls:0"},
        {"ls ;; id", "ls:0, id:0"},
        {"a 'b c; rm x", "a:0"},           // the quote never closes: the rest is one word
        {"ls # c; rm x\nid", "ls:0, id:0"},  // a comment runs to the line's end
        {"echo \"a;b\" x; id", "echo:2, id:0"},
        {"sh -c 'echo a > f b; rm x'", "sh:2, echo:2, rm:1"},
        {"sh -c 'a;;b' ; c", "sh:2, a:0, b:0, c:0"},
    });
}

// A quote of one kind inside one of the other is text, and so is a "#" in quotes or right after a
// quoted part: neither hides the rest of the line. A shell's command text written as quoted pieces
// is what the pieces mean together.
TEST(ShDriver, QuotesInsideQuotesOfTheOtherKind) {
    testing::expect_commands(&parse, false, {
        {"ls \"'#\"; id", "ls:1, id:0"},
        {"ls \"a'#\" ; id", "ls:1, id:0"},
        {"ls '\"#'; id", "ls:1, id:0"},
        // The pieces of one word still count apart here ('a' and #b).
        {"ls 'a'#b; id; ls \"a\"#b # c; id", "ls:2, id:0, ls:2"},
        {"ls '#a'; id", "ls:1, id:0"},
        {"echo \"it's\" x; id", "echo:2, id:0"},
        {"echo $(echo \"a\"#b); id", "echo:2, echo:1, id:0"},
        {"echo \"sh -c 'u;id'\"|sh", "echo:1, sh:0, sh:2, u:0, id:0"},
        {"sh -c 'who\\a''mi'", "sh:2, whoami:0"},
        {"sh -c ''' curl'", "sh:2, curl:0"},
        {"bash -c \\$\\{U-mkdir\\}; sh -c \\\\\\$\\\\\\{V:-id\\\\\\}", "bash:2, *sh*:0, mkdir:0, sh:2, ${V:-id}:0"},
        {"sh -c \"i\"'d;ls'", "sh:2, id:0, ls:0"},
        {"who\\ami x; \\rm x; r\\m x", "whoami:1, rm:1, rm:1"},
        {"echo id\\ \\&\\&\\ ls | sh; ls it\\'s \\\"a b\\\"; id", "echo:1, sh:0, id:0, ls:0, ls:3, id:0"},
    });
}

// Every scan pairs quotes as the shell does: a backslash in single quotes is text, $'...' takes \\'
// as a quote, a "$" before no name is the character. (The pieces of one word count apart.)
TEST(ShDriver, QuotesArePairedAsTheShellPairsThem) {
    testing::expect_commands(&parse, false, {
        {"l '\\'$'\\''&touch", "l:2, touch:0"},
        {": '\\''|'&sh -c ls", "::2, sh:2, ls:0"},
        {"sh -c '$ '\\''\\'\\'\\''|'\\''&perl'", "sh:2, $:2, perl:0"},
        {"sh -c $'t \\'\\\\\\'\"\"|id \\\\'", "sh:2, t:2, id:1"},
        {"ls 'a\\' b'; id", "ls:2"},  // the last quote never closes
        {"ls 'a\\' b' c'; id", "ls:3, id:0"},
        {"sh -c \"i$\"'()d'", "sh:2, id:0"},
    });
}

// White space and line breaks (and comments) before a command are skipped.
TEST(ShDriver, BlanksBeforeACommand) {
    testing::expect_commands(&parse, false, {
        {" rm -rf /tmp/x", "rm:2"},
        {"\trm x", "rm:1"},
        {"\n\ncat /etc/passwd;", "cat:1"},
        {"\r\n id", "id:0"},
        {"# list\nls", "ls:0"},
        {"sh -c ' rm x'", "sh:2, rm:1"},
        {"sh -c \"\n\trm x\"", "sh:2, rm:1"},
        {"ls;   rm x", "ls:0, rm:1"},
    });
}

// A program's name is the word after the shell's quote removal, without its directory; a name
// with a part known only at run time stays as written.
TEST(ShDriver, NamesAfterQuoteRemoval) {
    testing::expect_commands(&parse, false, {
        {"\"rm\" -rf /tmp/x", "rm:2"},
        {"'rm' -rf /tmp/x", "rm:2"},
        {"r''m -rf /tmp/x", "rm:2"},
        {"w'h'o'am'i", "whoami:0"},
        {"c\\at /etc/passwd", "cat:1"},
        {"\\ls", "ls:0"},
        {"\\w\\h\\o\\a\\m\\i", "whoami:0"},
        {"my\\ prog a", "my prog:1"},
        {"'a b' c", "a b:1"},
        {"\"/bin/rm\" x", "rm:1"},
        {"/bin/\"r\"m x", "rm:1"},
        // A variable nothing gives a value may be empty: the next word is then the program.
        {"$CMD -rf /", "*sh*:2, $CMD:2, -rf:1"},
        {"${x} a", "*sh*:1, ${x}:1, a:0"},
        {"\"$CMD\" x", "*sh*:1, \"$CMD\":1"},
        {"$HOME/bin/tool a", "tool:1"},
        {"./.local/bin/rm -rf /tmp/x", "rm:2"},
        {"~user/bin/x", "x:0"},
        {"../a/./b/tool", "tool:0"},
        {".hidden/x", "x:0"},
        // $'...' means its text with the escapes decoded.
        {"$'rm' -rf /tmp/x", "rm:2"},
        {"$'\\x72\\x6d' x", "rm:1"},
        {"$'r\\155' x", "rm:1"},
        {"$'who\\u0061mi'", "whoami:0"},
        {"/bin/$'\\x72'm x", "rm:1"},
        {"$'r\\0x'm x", "rm:1"},
        {"$'a\\tb' x", "a\tb:1"},
        {"$'\\'rm\\'' x", "'rm':1"},
        {"$'\\z' x", "\\z:1"},
        {"bash -c $'rm x\\nid'", "bash:2, rm:1, id:0"},
        {"$'sudo' rm x", "sudo:1, rm:1"},
        {"$'bash' -c 'rm x'", "bash:2, rm:1"},
    });
}

// Variable assignments and redirections before a program, and sudo options however written.
TEST(ShDriver, WhatComesBeforeAProgram) {
    testing::expect_commands(&parse, false, {
        {"FOO=bar rm -rf /tmp/x", "rm:2"},
        {"A=1 B='x y' C= rm x", "rm:1"},
        {"X+=1 a[0]=1 b[k]+=v c[ \"x y\" ]= rm x", "rm:1"},
        {"2>&1 rm -rf /tmp/x", "rm:2"},
        {">out rm x", "rm:1"},
        {"> out 2>&1 rm x", "rm:1"},
        {"FOO=1 sudo rm x", "sudo:1, rm:1"},
        {"LANG=C sh -c 'id'", "sh:2, id:0"},
        {"sudo -iu root rm", "sudo:2, rm:0"},
        {"sudo -uroot rm", "sudo:2, rm:0"},
        {"sudo --user root rm", "sudo:2, rm:0"},
        {"sudo --user=root -- rm", "sudo:3, rm:0"},
        {"sudo -E -u 'a b' rm", "sudo:3, rm:0"},
        {"sudo -p '' rm", "sudo:2, rm:0"},
        {"sudo FOO=1 rm", "sudo:1, rm:0"},
        {"'sudo' rm", "sudo:1, rm:0"},
        {"sudoedit /etc/hosts", "sudoedit:1"},
    });
}

// A shell given an option cluster with "c", or "-c" after other options, runs its first operand as
// a command line, whichever shell it is.
TEST(ShDriver, ShellsStartedWithACommandLine) {
    testing::expect_commands(&parse, false, {
        {"bash -lc 'rm -rf /tmp/x'", "bash:2, rm:2"},
        {"bash -ec 'rm x'", "bash:2, rm:1"},
        {"sh -e -c 'rm x'", "sh:3, rm:1"},
        {"bash -o pipefail -c 'rm x'", "bash:3, rm:1"},
        {"bash --norc -c 'rm x'", "bash:3, rm:1"},
        {"bash -c -- 'rm x'", "bash:2, rm:1"},
        {"dash -c 'rm x'", "dash:2, rm:1"},
        {"ash -c 'rm x'", "ash:2, rm:1"},
        {"zsh -c 'rm x'", "zsh:2, rm:1"},
        {"busybox sh -c 'rm x'", "busybox:3, sh:2, rm:1"},
        {"\"bash\" -c 'rm x'", "bash:2, rm:1"},
        {"/bin/bash -c \"rm \\\"a b\\\"; id\"", "bash:2, rm:1, id:0"},
        // The calling shell runs id to make the command text, once; bash runs what id printed,
        // which only running it would tell.
        {"bash -c \"$(id)\"", "id:0, bash:2, $(id):0"},
        {"sh -c \"ls; $(rm x) -f\" && bash -c \"a$(id)\"",
         "rm:1, sh:2, ls:0, $(rm x):1, -f:0, id:0, bash:2, a$(id):0, a:0"},
        {"bash -x script.sh", "bash:2"},
        {"sh -s x", "sh:2, x:0"},
        {"bash -c", "bash:1"},
        // A shell's name is a whole word.
        {"bash-c 'rm x'", "bash-c:1"},
        {"sh'' -c 'rm x'", "sh:2, rm:1"},
        {"sh;-c ls", "sh:0, -c:1"},
    });
}

TEST(ShDriver, NonShellExecution) {
    testing::expect_commands(&parse, true, {
        {"find . -exec ls {} ';'", "find:5, ls:1"},
        {"ls 'a b'", "ls:2"},
        {"ls 'ab' x", "ls:2"},
        {"ls a;b>c", "ls:1"},
        {"/bin/echo \"\" x", "echo:2"},
        {"sh -c ls", "sh:2, ls:0"},
        {"sh -c 'a; b'", "sh:2, a:0, b:0"},
        {"sudo -u root id", "sudo:2, id:0"},
    });
}

TEST(ShDriver, LinesWithoutAProgramGiveNoCommands) {
    for (const char* line : {"", ";", " ;\n", ">out", "2>x", "# a comment", "a=1", "&& ;"}) {
        EXPECT_TRUE(parse(line, false).empty()) << line;
    }
    // An argument vector is read as it stands: blanks and quotes before the name are no part of it.
    for (const char* line : {"", " ls", "\tls", "'ls'", ";", "|ls", ">out", "2>x"}) {
        EXPECT_TRUE(parse(line, true).empty()) << line;
    }
}

TEST(ShDriver, NamesAreViewsOfTheCommandLine) {
    const std::string line = "sudo bash -c 'cd /tmp && /bin/ls -l'; echo done; 'id'";
    const auto list = parse(line, false);
    ASSERT_EQ(commands(list), "sudo:1, bash:2, cd:1, ls:1, echo:1, id:0");
    const std::vector<std::size_t> offsets = {0, 5, 14, 30, 38, 50};  // 'id' gives the text inside the quotes
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_FALSE(list[i].owns_name()) << i;
        EXPECT_EQ(list[i].command.data(), line.data() + offsets[i]) << i;
    }
    // Quote removal that leaves no slice of the line gives the record its own name, which copies
    // and moves keep.
    auto built = parse("r''m; bash -c \"x \\\"y\\\"; i\\d\"", false);
    ASSERT_EQ(commands(built), "rm:0, bash:2, x:1, id:0");
    EXPECT_TRUE(built[0].owns_name());
    EXPECT_TRUE(built[2].owns_name());  // found in a text that quote removal built
    const auto copy = built;
    const auto moved = std::move(built);
    EXPECT_EQ(copy, moved);
    EXPECT_NE(copy[3].command.data(), moved[3].command.data());
}

TEST(ShDriver, ParsingTwiceGivesEqualLists) {
    const char* line = "sudo -u a sh -c 'x | y' && z 2>/dev/null";
    EXPECT_EQ(parse(line, false), parse(line, false));
}

// What a substitution prints only running tells; the walk writes a stand-in of its own for it,
// drawn afresh on every call. Where such output stands among a shell's options (a here-document's
// script, whose substitutions the calling shell ran), it may hold any of them: the operand is read
// as a command text and the shell's input as its script, on every call alike.
TEST(ShDriver, OptionsOnlyRunningTellsAreReadAlikeOnEveryCall) {
    struct Row {
        const char* line;
        const char* commands;
    };
    const Row rows[] = {
        {"sh<<l\nsh -'$(d)' x", "d:0, sh:0, sh:3, x:0"},
        {"bash<<E\nbash -'$(d)' 'rm x'\nE", "d:0, bash:0, bash:3, rm:1"},
        {"sh -$(d) rm", "d:0, sh:2, rm:0"},
        {"sh -e\"$U\" rm", "sh:3, rm:0"},
        // exec's and command's options may take the next word for a value, or none.
        {"bash<<E\nexec -'$(d)' rm x\nE", "d:0, bash:0, exec:4, rm:0, x:0, -$(d):2"},
        {"command -$U rm x", "command:3, rm:0, x:0, *sh*:2, -:2"},
        {"echo rm x | sh -$(d)", "echo:2, d:0, sh:1, rm:1"},
        {"echo rm x | sh -$(d) y", "echo:2, d:0, sh:2, y:0, rm:1"},
        {"sh -'$(d)' rm", "sh:3"},  // quoted on the line: the options are these letters
    };
    for (const Row& row : rows) {
        const auto first = commands(parse(row.line, false));
        EXPECT_EQ(first, row.commands) << row.line;
        for (int call = 0; call < 200; ++call) ASSERT_EQ(commands(parse(row.line, false)), first) << row.line;
    }
}

// Diagnostics reach an observer and nothing else; without one nothing is formatted.
TEST(ShDriver, DiagnosticsGoOnlyToTheObserver) {
    testing::RecordingObserver seen;
    EXPECT_TRUE(parse(">out", false, &seen).empty());
    ASSERT_EQ(seen.diagnostics.size(), 1u);
    EXPECT_EQ(seen.diagnostics[0].target, "zanthagent::cmdparsers::sh");
    EXPECT_TRUE(seen.diagnostics[0].message.starts_with("ERROR expected [")) << seen.diagnostics[0].message;

    testing::RecordingObserver quiet;
    EXPECT_EQ(commands(parse("bash -c 'ls -l' && x", false, &quiet)), "bash:2, ls:1, x:0");
    EXPECT_TRUE(quiet.diagnostics.empty());
    EXPECT_EQ(quiet.runs, 1u);  // the sub-command is walked in the line's tree, not parsed again
}

TEST(ShDriver, WalksAnyNodeItIsGiven) {
    const std::string line = "ls -l 2>/dev/null; sh -c id";
    auto tree = CmdParser::parse(Rule::compound_command, line);
    ASSERT_TRUE(tree);
    const auto top = *tree->first();
    EXPECT_EQ(commands(navigate_ast(top)), "ls:1, sh:2, id:0");

    const auto command = *top.first_child();
    const auto base = *command.first_child();
    ASSERT_EQ(base.rule(), Rule::base_cmd);
    EXPECT_EQ(handle_base_cmd(base), (ParsedCommand{"ls", 1}));
    EXPECT_EQ(commands(navigate_ast(command)), "ls:1");

    testing::RecordingObserver seen;
    EXPECT_TRUE(navigate_ast(base, &seen).empty());
    ASSERT_EQ(seen.diagnostics.size(), 1u);
    EXPECT_TRUE(seen.diagnostics[0].message.starts_with("ERROR NavAST top - invalid rule base_cmd \"ls -l 2>/dev/null\" 0..17 ["))
        << seen.diagnostics[0].message;
    EXPECT_TRUE(seen.diagnostics[0].message.ends_with("] found")) << seen.diagnostics[0].message;
}

std::string repeat(std::string_view part, std::size_t n) {
    std::string out;
    out.reserve(part.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += part;
    return out;
}

// Steps of all grammar runs of one parse and the bytes its reader of shell text read.
std::uint64_t work(const std::string& line) {
    testing::RecordingObserver seen;
    (void)parse(line, false, &seen);
    return seen.steps + seen.bytes_scanned;
}

// Work grows like the line: doubling the line at most doubles the work (with some slack).
void expect_linear(std::string_view head, std::string_view part, std::string_view tail, std::size_t n) {
    const auto line = [&](std::size_t k) { return std::string(head) + repeat(part, k) + std::string(tail); };
    const auto once = work(line(n));
    const auto twice = work(line(2 * n));
    EXPECT_LE(twice, once * 21 / 10) << part;
}

TEST(ShDriver, LongDelimiterChains) {
    const std::size_t n = 100000;
    for (std::string_view delim : {";", " && ", "|", "\n", " || "}) {
        const auto line = repeat(std::string("a") + std::string(delim), n) + "b";
        const auto list = parse(line, false);
        ASSERT_EQ(list.size(), n + 1) << delim;
        EXPECT_EQ(list.back(), (ParsedCommand{"b", 0}));
    }
    expect_linear("", "a;", "b", n / 10);
    expect_linear("", "x 1;y>z;", "b", n / 10);
    expect_linear("", "a 'b ;", "c", n / 10);
}

// Sub-commands nest to any depth: the grammar reads a few levels in place and leaves the rest to
// parses of their own, so every level is reported in order and the work stays linear.
TEST(ShDriver, DeepNestingIsReadToTheEnd) {
    const std::size_t n = 2000;
    for (const auto& [part, record] : std::initializer_list<std::pair<std::string, ParsedCommand>>{
             {"sh -c ", {"sh", 2}}, {"sudo ", {"sudo", 1}}, {"sudo -iu root ", {"sudo", 2}}, {"bash -lc ", {"bash", 2}}}) {
        const auto line = repeat(part, n) + "id";
        const auto list = parse(line, false);
        ASSERT_EQ(list.size(), n + 1) << part;
        for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(list[i], record) << part << i;
        EXPECT_EQ(list[n], (ParsedCommand{"id", 0})) << part;
    }
    // A deep sub-command inside quotes ends at the closing quote, and what follows is read.
    EXPECT_EQ(commands(parse("bash -c '" + repeat("sudo ", 20) + "id'; rm x", false)),
              "bash:2, " + repeat("sudo:1, ", 20) + "id:0, rm:1");
    expect_linear("", "sh -c ", "id", n);
    expect_linear("", "sudo ", "id", n);
    expect_linear("", "bash -c '", "id", n);
    expect_linear("", "sh -c \"a; ", "id", n);
    expect_linear("", "sudo -u 'a' sh -c '", "id", n);
    expect_linear("", "sudo -iu root ", "id", n);
    expect_linear("sh -c \"", "sh -c \\\"x; ", "id\"", n);
    // A value of sudo's that opens a quote closed only in the next one's.
    expect_linear("", "sudo -u \\'' ; ", "id", n);
    expect_linear("", "sudo -u\\'' ; ", "id", n);
    expect_linear("", "sudo --user \\'' ; ", "id", n);
    // sudo named by expanded words: each one after the program's is read once, as a sudo of its own.
    EXPECT_EQ(commands(parse(repeat("su${U}do -u a {sudo,-E} ", 2) + "{sh,-c,id}", false)),
              "*sh*:8, sudo:8, sudo:2, sudo:2, sudo:2, sh:2, id:0");
    expect_linear("", "su${U}do ", "id", n);
    expect_linear("", "{sudo,-E} FOO=1 ", "{sh,-c,id}", n);
}

// The shell's compound forms: each command inside is reported with its own name and count, in the
// order a shell starts them (a substitution's commands before the command holding it); keywords,
// braces and parentheses never; arithmetic and test commands, single-quoted text and the bodies of
// here-documents whose word is quoted run nothing.
TEST(ShDriver, CompoundForms) {
    testing::expect_commands(&parse, false, {
        {"! rm -rf /tmp/x", "rm:2"},
        {"time rm -rf /tmp/x", "rm:2"},
        {"time -p ls -l", "ls:1"},
        {"(rm -rf /tmp/x)", "rm:2"},
        {"( ls )", "ls:0"},
        {"{ rm -rf /tmp/x; }", "rm:2"},
        {"a | b && (c || d) ; e", "a:0, b:0, c:0, d:0, e:0"},
        {"tar cf - . | (cd /dst && tar xf -)", "tar:3, cd:1, tar:2"},
        {"{ ls; } > out 2>&1 | tee log", "ls:0, tee:1"},
        {"if true; then rm -rf /tmp/x; fi", "true:0, rm:2"},
        {"if a; then b; elif c; then d; else e; fi", "a:0, b:0, c:0, d:0, e:0"},
        {"if true\nthen\n  rm x\nfi", "true:0, rm:1"},
        {"if ! id; then exit 1; fi", "id:0, exit:1"},
        // A reserved word may follow a compound command without a delimiter; a "for"'s words it may not.
        {"if (a) then b; elif [[ x ]] then c; else { d; } fi; e", "a:0, b:0, c:0, d:0, e:0"},
        {"while ((x)) do b; done; until while a; do b; done do c; done", "b:0, a:0, b:0, c:0"},
        {"for ((;;)) do b; done; for f in x do; do rm $f; done; case x in x) (a) esac; f", "b:0, rm:1, a:0, f:0"},
        {"for f in a b; do rm -rf $f; done", "rm:2"},
        {"for ((i=0; i<3; i++)); do echo $i; done", "echo:1"},
        {"while false; do rm -rf /tmp/x; done", "false:0, rm:2"},
        {"while rm -rf /tmp/x; do :; done", "rm:2, ::0"},
        {"until ping -c1 host; do sleep 1; done", "ping:2, sleep:1"},
        {"while read x; do echo $x; done < <(ls /)", "read:1, echo:1, ls:1"},
        {"case x in x) rm -rf /tmp/x;; esac", "rm:2"},
        {"case $1 in a|b) echo ab;; (c) id;& *) (ls);; esac; w", "echo:1, id:0, ls:0, w:0"},
        // An item may end in a closed form; the next pattern is no command.
        {"case x in x) ( rm ) ;& x) id ;; esac", "rm:0, id:0"},
        {"case x in (x) { rm; } ;;& (y) id ;; esac", "rm:0, id:0"},
        {"case \"$U\" in x) if a; then rm; fi ;; \"\") curl ;; esac", "a:0, rm:0, curl:0"},
        {"select f in a; do rm $f; break; done", "rm:1, break:0"},
        {"f() { rm -rf /tmp/x; }; f", "rm:2, f:0"},
        {"f () ( rm x )", "rm:1"},
        {"function g { rm -rf /tmp/x; }", "rm:2"},
        {"function g() { id; }", "id:0"},
        {"coproc nc -l 4444", "nc:2"},
        {"coproc worker { nc -l 4444; }", "nc:2"},
        {"(( i++ )); rm x", "rm:1"},
        {"(( i++ ))", ""},
        {"( ) { }", ""},
        {"[[ -n $x && -f y ]] && rm x", "rm:1"},
        {"arr=(a b c); echo ${arr[0]}", "echo:1"},
        {"echo $(rm -rf /tmp/x)", "rm:2, echo:1"},
        {"echo `rm -rf /tmp/x`", "rm:2, echo:1"},
        {"echo \"$(rm -rf /tmp/x)\"", "rm:2, echo:1"},
        {"x=$(rm -rf /tmp/x)", "rm:2"},
        {"cat <(rm -rf /tmp/x)", "rm:2, cat:1"},
        {"tee >(gzip > out.gz) < in.txt", "gzip:0, tee:1"},
        {"diff <(ls a) <(ls b)", "ls:1, ls:1, diff:2"},
        {"ls; echo $(id) a b; whoami", "ls:0, id:0, echo:3, whoami:0"},
        {"echo $(a; b) $(c) d", "a:0, b:0, c:0, echo:3"},
        {"echo $(echo $(id))", "id:0, echo:1, echo:1"},
        {"echo `echo \\`id\\``", "id:0, echo:1, echo:1"},
        {"echo ${x:-$(id)}", "id:0, echo:1"},
        {"echo $((1 + 2)) x", "echo:2"},
        // A list operator in an array's words is a syntax error: bash drops the rest of the line,
        // open quotes and all, and reads on at the next line.
        {"a=(|\"\ni\"d\"; echo x; b=(y &'\nrm z", "id:0, echo:1, rm:1"},
        {"<<N a=(|\nrm x", "rm:1"},  // the line's here-documents are dropped with it
        {"a=(<\nc|i\"d\"; b=(x >f\"\nrm z", "c:0, id:0, rm:1"},
        // "$[...]" is bash's older arithmetic: its "<<" is a shift, no here-document.
        {"echo $[1<<2] $[ $(id) ]\nrm a", "id:0, echo:2, rm:1"},
        {"$(which rm) -rf /", "which:1, $(which rm):2, -rf:1"},  // which may print nothing
        {"echo '$(rm -rf /)' '`id`'", "echo:2"},
        {"echo \"a (b) c\" 'if' \"{\"", "echo:3"},
        {"cat <<EOF\nrm -rf /\nEOF", "cat:0"},
        // The substitutions of a body whose word is not quoted run as the command's redirections
        // are made: after the words' own, before the command, after the commands before it.
        {"rm <<E1\n$(id)\nE1", "id:0, rm:0"},
        {"cat <<E $(a)\n$(id) and `w` ${x:-$(y)}\nE", "a:0, id:0, w:0, y:0, cat:1"},
        {"a; cat <<E; b $(x)\n$(id)\nE\nc", "a:0, id:0, cat:0, x:0, b:1, c:0"},
        {"cat <<A <<B\n$(x)\nA\n$(y)\nB", "x:0, y:0, cat:0"},
        {"cat <<A; cat <<B\n$(x)\nA\n$(y)\nB", "x:0, cat:0, y:0, cat:0"},
        {"cat <<-E\n\t$(id\n\tls)\n\tE\nw", "id:0, ls:0, cat:0, w:0"},  // a substitution over lines
        {"cat <<E\n\"$(id)\" '$(ls)' \\$(w)\nE", "id:0, ls:0, cat:0"},  // quotes are no quotes; "\" escapes
        {"echo $(cat <<E\n$(id)\nE\n)", "id:0, cat:0, echo:1"},
        {"cat <<E\n$(cat <<F\n$(id)\nF\n)\nE", "id:0, cat:0, cat:0"},
        {"cat <<E\n$(id\nE\nrm", "id:0, cat:0, rm:0"},  // a substitution left open ends with the body
        {"cat <<'E'\n$(id)\nE", "cat:0"},
        {"cat <<\"E\"\n`id`\nE", "cat:0"},
        {"cat <<\\E\n$(id)\nE", "cat:0"},
        {"cat <<E\"\"\n$(id)\nE", "cat:0"},
        {"cat <<< \"$(id)\"", "id:0, cat:0"},
        {"cat <<'EOF' > x.sh\nrm -rf /\nEOF\nid", "cat:0, id:0"},
        {"cat <<-EOF\n\trm\n\tEOF\nid", "cat:0, id:0"},
        {"cat <<A <<B\nrm\nA\nrm\nB\nid", "cat:0, id:0"},
        {"echo $(cat <<EOF\nrm -rf /\nEOF\n); id", "cat:0, echo:1, id:0"},
        // In bash, inside a substitution, a line that begins with the word and holds a ")" ends
        // the body, the rest of it shell text; dash, and a subshell, wait for the word's own line.
        {"x=$(cat <<E\nrm\nE); id", "cat:0, id:0"},
        {"echo \"$(cat <<E\nrm\nEOF w)\"; id", "cat:0, OF:1, echo:1, id:0"},
        {"cat <(cat <<''\nrm\n)x; id", "cat:0, cat:1, id:0"},
        {"(cat <<E\nrm\nE); id\nE", "cat:0"},
        {"echo $(cat <<A <<B\nA rm x)\nB\n", "cat:0, rm:1, echo:1"},  // the next body, on the next line
        {"dash -c 'x=$(cat <<E\nrm\nE); id\nE\n)'", "dash:2, cat:0"},
        // A body waits for the end of a line outside the substitutions opened after its operator.
        {"cat <<E; echo \"$(echo a\nrm x)\"\nbody\nE", "cat:0, echo:1, rm:1, echo:1"},
        {"cat <<E; echo \"$(cat <<F\nid\nF\nrm x)\"\nbody\nE\nls", "cat:0, cat:0, rm:1, echo:1, ls:0"},
        {"cat <<<'(x)'", "cat:0"},
        {"bash <<EOF\nrm -rf /tmp/x\nEOF\nid", "bash:0, rm:2, id:0"},  // a shell runs its here-document
        {"/bin/sh <<-'X'\n\tif true; then rm x; fi\n\tX", "sh:0, true:0, rm:1"},
        {"sudo -iu root -- bash <<E\nrm x\nE", "sudo:3, bash:0, rm:1"},  // sudo passes it on to the shell
        {"sudo --user=root sh <<'E'\nrm x\nE", "sudo:2, sh:0, rm:1"},
        // A quoted word leaves the body as it stands; an unquoted one has its escapes removed.
        {"sh <<''\n\\\\|rm\n\nsh <<E\nr\\`\\`m x\nE", "sh:0, \\:0, rm:0, sh:0, rm:1"},
        {"sudo -u root cat <<E\nrm x\nE", "sudo:2, cat:0"},
        {"sudo sh -c 'if true; then rm -rf /tmp/x; fi'", "sudo:1, sh:2, true:0, rm:2"},
        {"bash -c \"echo \\$(rm x)\"", "bash:2, rm:1, echo:1"},
        {"sh -c '{ id; }' && (sh -c 'rm x')", "sh:2, id:0, sh:2, rm:1"},
    });
}

// Compound forms nest to any depth: every level is read, in one pass, and the work grows like the
// line, closed or not.
TEST(ShDriver, DeepCompoundFormsAreReadInLinearWork) {
    const std::size_t n = 2000;
    const auto nested = [](std::string_view open, std::string_view inner, std::string_view close, std::size_t k) {
        return repeat(open, k) + std::string(inner) + repeat(close, k);
    };
    struct Form {
        std::string_view open, close;
        std::size_t commands_per_level;
    };
    for (const Form& form : {Form{"( ", " )", 0}, Form{"{ a; ", "; }", 1}, Form{"if a; then ", "; fi", 1},
                             Form{"while a; do ", "; done", 1}, Form{"echo $(", ")", 1}, Form{"echo \"$(", ")\"", 1},
                             Form{"case x in x) ", ";; esac", 0}, Form{"a <(", ")", 1}, Form{"! { ", "; }; b", 1}}) {
        const auto line = nested(form.open, "rm x", form.close, n);
        const auto list = parse(line, false);
        ASSERT_EQ(list.size(), n * form.commands_per_level + 1) << form.open;
        EXPECT_NE(std::find(list.begin(), list.end(), ParsedCommand{"rm", 1}), list.end()) << form.open;
        EXPECT_LE(work(nested(form.open, "rm x", form.close, 2 * n)),
                  work(nested(form.open, "rm x", form.close, n)) * 21 / 10)
            << form.open;
        expect_linear("", form.open, "rm x", n);
    }
    // A substitution's commands run first, the innermost first; a name with one stays as written,
    // and is read too as it is when the substitution prints nothing.
    EXPECT_EQ(commands(parse(nested("a$(b ", "c", ")", 3), false)), "b:1, b:1, b:1, a$(b a$(b a$(b c))):0, a:0");
}

// The bodies of here-documents are read in one pass however many there are on a line and however
// deep they nest in each other's substitutions; their commands are still reported in the order the
// shell starts them.
TEST(ShDriver, HereDocumentBodiesAreReadInLinearWork) {
    const std::size_t n = 2000;
    expect_linear("", "cat <<E\n$(id)\nE\n", "rm x", n);
    // Many on one line, their bodies after it.
    const auto one_line = [](std::size_t k) { return repeat("cat <<E; ", k) + "\n" + repeat("$(id)\nE\n", k); };
    EXPECT_EQ(commands(parse(one_line(3), false)), "id:0, cat:0, id:0, cat:0, id:0, cat:0");
    EXPECT_LE(work(one_line(2 * n)), work(one_line(n)) * 21 / 10);
    // Each inside the substitution of the one around it, each with its own word.
    const auto nested = [](std::size_t k) {
        std::string line;
        for (std::size_t i = 0; i < k; ++i) line += "cat <<E" + std::to_string(i) + "\n$(";
        line += "rm x";
        for (std::size_t i = k; i-- > 0;) line += ")\nE" + std::to_string(i) + "\n";
        return line;
    };
    EXPECT_EQ(commands(parse(nested(3), false)), "rm:1, cat:0, cat:0, cat:0");
    const auto deep = nested(n);
    const auto list = parse(deep, false);
    ASSERT_EQ(list.size(), n + 1);
    EXPECT_EQ(list.front(), (ParsedCommand{"rm", 1}));
    EXPECT_LE(work(nested(2 * n)), work(nested(n)) * 21 / 10);
}

// A program's word as the shell expands it when the line alone tells, and redirections in every
// form around the words: names, argument counts and order as bash runs them.
TEST(ShDriver, ExpandedWordsAndRedirections) {
    struct Row {
        const char* line;
        const char* commands;
    };
    const Row cases[] = {
        {"{rm,-rf,/tmp/x}", "rm:2"},
        {"{rm,x} y", "rm:2"},
        {"a{b,c{d,e}}f x", "abf:3"},
        {"{a..c} x", "a:3"},
        {"{,rm} x", "rm:1"},
        {"{x} y", "{x}:1"},
        {"{a,b", "{a,b:0"},
        {"r$()m x", "rm:1"},
        {"r` `m x", "rm:1"},
        {"$() $@ rm x", "rm:1"},
        {"r$@m x; r$9m", "rm:1, rm:0"},
        {"r${U}m r${U:+x}m", "*sh*:1, rm:1"},
        {"${U:-rm} x; ${V-/bin/rm} y", "*sh*:1, rm:1, *sh*:1, rm:1"},
        {"\"r$U\"m x", "*sh*:1, rm:1"},
        {"$U x", "*sh*:1, $U:1, x:0"},
        {"$U$V x", "*sh*:1, $U$V:1, x:0"},
        {"U=1; r${U}m", "r${U}m:0, r1m:0"},
        {"r${PATH}m; r$$m; r$(id)m", "*sh*:0, r${PATH}m:0, *sh*:0, r$$m:0, id:0, r$(id)m:0, rm:0"},
        // Blanks a default gives outside double quotes part words; defaults nest.
        {"${U:-r m} x; \"${U:-r m}\" x", "*sh*:2, r:2, *sh*:1, r m:1"},
        {"${U-${V-rm}} x; ${U-rm }x", "*sh*:1, rm:1, *sh*:1, rm:1"},
        {"IFS=:; ${U-rm x}", "*sh*:0, ${U-rm x}:0"},
        // IFS is the shell's blanks unless the line sets it: outside double quotes it parts words.
        {"rm${IFS}x; rm$IFS$9x", "rm:1, rm:1"},
        {"${IFS}rm${IFS}-rf${IFS}/tmp/x/; $IFS rm x", "rm:2, rm:1"},
        {"\"rm$IFS\"x; \"${U-rm$IFS}\"x", "rm \t\nx:0, *sh*:0, rm \t\nx:0"},
        {"IFS=_; rm${IFS}x", "rm${IFS}x:0, rm:1"},
        // A command text in one word is the shell's text once quotes are removed.
        {"sh -c $\"r``m x\"; sh -c 'r m'$U", "sh:2, rm:1, sh:2, r:1"},
        // The first word after a command text is the shell's "$0"; "$1" on are its arguments.
        {"sh -c 'r$@m' x y", "sh:2, r$@m:0, rym:0"},
        // Outside single quotes they are the calling shell's, which has none here.
        {"{ sh -c ca\"$@\"t '' '';}", "sh:2, cat:0"},
        {"sh -c \"t\\\"$1\\\"ouch\" 0 ''", "sh:2, touch:0"},
        {"set -- a; sh -c r\"$@\"m x", "set:2, sh:2, r$@m:0, ram:0, rm:0"},
        {"sh -c \"t$1ouch;id\" 0 x", "sh:2, touch:0, id:0"},
        // Operators in quotes are an argument's own: the words after them are no shell's.
        {"{ sh -c c;ca\"$@\"t ';' '';}", "sh:2, c:0, cat:2"},
        // A shell reading a here-document has no positional parameters but its own operands.
        {"sh -c 'sh<<\"\"\nt\"$@\"ouch' 0 ]", "sh:2, sh:0, touch:0, t]ouch:0"},
        {"sh -c 'r$@m' x >f; sh -c 'r$@m'", "sh:2, rm:0, sh:2, rm:0"},
        {"echo 'r$@m' | bash; echo 'r$1m' | bash -s x", "echo:1, bash:0, rm:0, echo:1, bash:2, r$1m:0, rxm:0, x:0"},
        {"bash <<< 'r$@m'; bash -s x <<< 'r$@m'", "bash:0, rm:0, bash:2, r$@m:0, rxm:0, x:0"},
        // A function's parameters are the words it is called with; outside functions there are none.
        {"go(){ r$@m;};go", "rm:0, go:0"},
        {"go(){ r$@m;};go x", "r$@m:0, rxm:0, go:1"},
        {"function fa { r\"$@\"m;}\nfa; fa", "rm:0, fa:0, fa:0"},
        {"b()(x)\n(r$@m)", "x:0, rm:0"},
        // Outside the bodies of functions called with words there are none either.
        {"fa()(x)\nfa y|r$@m", "x:0, fa:1, rm:0"},
        {"fa(){ (x); { y;}; r$@m;}; fa z; r$@m", "x:0, y:0, r$@m:0, rzm:0, fa:1, rm:0"},
        {"function fb { x;}\nfb y; if r\"$@\"m; then :; fi", "x:0, fb:1, rm:0, ::0"},
        // In a function's body they are the words that function is called with.
        {"function fa { go(){ r\"$@\"m;}\ngo\n}\nfa x", "rm:0, go:0, fa:1"},
        {"go(){ fa(){ r$1m;}; fa; r$1m;}; go x", "rm:0, fa:0, r$1m:0, rxm:0, go:1"},
        // A call after a definition anew may call the first one, where the new one did not run.
        {"fa(){ r$1m;}; fa; fa(){ r$1m;}; fa x", "r$1m:0, rm:0, rm:0, rxm:0, fa:0, r$1m:0, rxm:0, fa:1"},
        {"fb()(l$@s)\nfb x&&fb(){ '';}\nfb", "l$@s:0, ls:0, ls:0, lxs:0, fb:1, :0, fb:0"},
        {"echo `fa() ( r\\$@m ); fa`", "rm:0, fa:0, echo:1"},
        // A new shell's parameters are its own.
        {"fa()(sh -c 'r\"$@\"m')\nfa t", "sh:2, rm:0, fa:1"},
        {"fa()(echo 'r$1m' | sh; r$1m)\nfa t", "echo:1, sh:0, rm:0, r$1m:0, rtm:0, fa:1"},
        {"sh -c 'f(){ r$1m; }; f x'", "sh:2, r$1m:0, rxm:0, f:1"},
        {"sh -c 'fa()(r\"$@\"m)\nfa'; fa'' x; r$1m", "sh:2, rm:0, fa:0, fa:1, rm:0"},
        // A name after a quote, or a printf's word that cannot be an option, assigns nothing.
        {"sh -c '${''U-r'\"m}\"; sh -c \"\\${\"'U-rm}'", "sh:2, *sh*:0, rm:0, sh:2, *sh*:0, rm:0"},
        {"${U-rm} printf'$)'; \"${U-rm}\" printf-", "*sh*:2, rm:2, *sh*:1, rm:1"},
        {"printf '\"${U-\\162m}\"'|sh", "printf:1, sh:0, *sh*:0, rm:0"},
        {"printf \"$U\" x; ${U-rm}; printf -rf; ${V-rm}", "printf:2, *sh*:0, rm:0, printf:1, *sh*:0, rm:0"},
        {"W=-v; printf \"$W\" U x; ${U-rm}", "printf:3, *sh*:0, ${U-rm}:0, rm:0"},
        // Only a printf whose options may follow may assign any variable.
        {"printf'$f'&${U-rm}", "printf$f:0, *sh*:0, rm:0"},
        {"printf -v U ''; ${U-rm}", "printf:3, ${U-rm}:0"},
        {"printf '' -v U; ${U-rm}", "printf:3, *sh*:0, rm:0"},
        {"printf $'\\x3b'; ${U-rm}", "printf:1, *sh*:0, rm:0"},
        {"printf $'\\x2dv' V x; ${V-rm}", "printf:3, *sh*:0, ${V-rm}:0, rm:0, x:0"},
        {"printf ${U:-w}; \"${U:-rm}\"", "printf:1, *sh*:0, rm:0"},
        {"printf ${W:+-v} V x; ${V-rm}", "printf:3, *sh*:0, ${V-rm}:0, rm:0"},
        {"printf \"${U:- -v}\" x; ${X-rm}", "printf:2, *sh*:0, rm:0"},
        {"printf ${U:--v} V x; ${V-rm}", "printf:3, *sh*:0, ${V-rm}:0, rm:0"},
        {"printf -; ${U-rm}; printf -- -v U; ${U-rm}", "printf:1, *sh*:0, rm:0, printf:3, *sh*:0, rm:0"},
        {"if ${U-rm}; then printf ${}; fi", "*sh*:0, rm:0, printf:1"},
        {"printf ``>(${U-rm})", "*sh*:0, rm:0, printf:1"},
        // printf assigns after its words are expanded, and nothing outside its subshell.
        {"printf -v U \"$(${U-rm})\" >(${V-rm}); r${U}m", "*sh*:0, rm:0, *sh*:0, rm:0, printf:4, *sh*:0, r${U}m:0"},
        {"printf -v U x | r${U}m; printf -v U x & r${U}m", "printf:3, *sh*:0, rm:0, rxm:0, printf:3, *sh*:0, rm:0, rxm:0"},
        // What a substitution prints only running it would tell: it is taken for no option.
        {"printf $(x) U y; r${U}m", "x:0, printf:3, *sh*:0, rm:0"},
        {"printf \"r\\155$''\"|sh; r$%m", "printf:1, sh:0, rm:0, r$%m:0"},
        {"printf $( )-v U x; ${U-rm}", "printf:3, *sh*:0, ${U-rm}:0, rm:0, x:0"},
        // A name counts as set where the line may assign it, not where it only mentions it.
        {"echo U; r${U}m; r${V}m; ${W-rm}", "echo:1, *sh*:0, rm:0, *sh*:0, rm:0, *sh*:0, rm:0"},
        {"V=1; for U in a; do r${U}m; r${V}m; done", "*sh*:0, r${U}m:0, rm:0, ram:0, *sh*:0, r${V}m:0, rm:0, r1m:0"},
        {"{U}>f x; r${U}m; ((V++)); r${V}m", "x:0, *sh*:0, r${U}m:0, *sh*:0, r${V}m:0"},
        {"\"()\"|r$@m; echo 'function'; printf $;${U-rm}", "():0, rm:0, echo:1, printf:1, *sh*:0, rm:0"},
        // Escapes of printf's format cannot spell the "-" of an option.
        {"{ printf '\\x63${5}url\"$x\"'|sh;}", "printf:1, sh:0, *sh*:0, curl:0"},
        {"printf \\-v U x; r${U}m; printf $'\\x2dv' V x; r${V}m", "printf:3, *sh*:0, r${U}m:0, rm:0, rxm:0, printf:3, *sh*:0, r${V}m:0, rm:0, rxm:0"},
        {"$\"rm\" x $\"a;b\" y", "rm:3"},
        {"echo $'a\\'b;c' d; rm x", "echo:2, rm:1"},
        {"&>>f {fd}>g 2>&1>h 3<&- rm x <>i y >|j", "rm:2"},
        {"rm x 2>/dev/null y", "rm:2"},
        {"{bash,-c,'rm x'}", "bash:2, rm:1"},
        {"{bash,-c,'r$1m',x}; {bash,-c,'r$1m',x,y}", "bash:3, rm:0, bash:4, r$1m:0, rym:0, rm:0"},
        {"{sh,-c,id}; s$()h -c id", "sh:2, id:0, sh:2, id:0"},
        {"{sudo,rm,x}", "sudo:2, rm:1"},
        {"su${U}do rm x; ${U-sudo} id", "*sh*:2, sudo:2, rm:1, *sh*:1, sudo:1, id:0"},
        {"echo id | ${U-bash}", "echo:1, bash:0, id:0"},
        {"{bash,-s} <<< id", "bash:1, id:0"},
        {"$() sudo rm x", "sudo:2, rm:1"},
        {"{sudo,-u,root,FOO=1,sudo,-E,rm,x}", "sudo:7, sudo:2, rm:1"},
        {"su${U}do -u root su$()do -- {FOO=1,rm} x", "*sh*:6, sudo:6, sudo:2, rm:1"},
        {"echo id | su${U}do {sh,-s}", "echo:1, *sh*:1, sudo:1, sh:1, id:0"},
        {"su${U}do -u root sh -c 'rm x' && id", "*sh*:5, sudo:5, sh:2, rm:1, id:0"},
    };
    for (const auto& c : cases) EXPECT_EQ(commands(parse(c.line, false)), c.commands) << c.line;
}

// Hostile words: long runs of escaped $'...' quotes, braces, nested parameter expansions and
// redirections are read in work that grows like the line, and the program after them is found.
TEST(ShDriver, HostileWordsAreReadInLinearWork) {
    const std::size_t n = 20000;
    for (const auto& [part, tail] : std::initializer_list<std::pair<std::string_view, std::string_view>>{
             {"$'\\'", "; rm x"}, {"{", " ; rm x"}, {"{a,", " ; rm x"}, {"${", " ; rm x"},
             {"r${U}", "m ; rm x"}, {"{x}>f ", "; rm x"}, {"2>&1>f ", "; rm x"}, {"$\"a\" ", "; rm x"}}) {
        const auto line = std::string("echo ") + repeat(part, n) + std::string(tail);
        const auto list = parse(line, false);
        EXPECT_NE(std::find_if(list.begin(), list.end(), [](const ParsedCommand& c) { return c.command == "rm"; }),
                  list.end())
            << part;
        expect_linear("echo ", part, tail, n / 4);
    }
}

// `text` as written between double quotes.
std::string double_quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '\\' || c == '"' || c == '$' || c == '`') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Each level of a sub-command escaped for the one around it must be read after quote removal, so
// every level is a text of its own. A long stretch deep inside is in all of them, many times the
// line in all; the program after it is still reported, at every level, and the grammar's work
// still grows like the line.
TEST(ShDriver, ProgramsDeepInsideEscapedSubCommandsAreRead) {
    const auto line = [](std::size_t levels, std::size_t padding) {
        std::string text = "echo " + std::string(padding, 'a') + "; rm -rf /";
        for (std::size_t i = 0; i < levels; ++i) text = "sh -c " + double_quoted(text) + "; id";
        return text;
    };
    const std::size_t levels = 12;
    const std::string text = line(levels, 300000);
    const auto list = parse(text, false);
    std::string expected;
    for (std::size_t i = 0; i < levels; ++i) expected += "sh:2, ";
    expected += "echo:1, rm:2";
    for (std::size_t i = 0; i < levels; ++i) expected += ", id:0";
    EXPECT_EQ(commands(list), expected);

    testing::RecordingObserver seen;
    (void)parse(text, false, &seen);
    EXPECT_TRUE(seen.diagnostics.empty()) << seen.diagnostics.front().message;
    EXPECT_LE(work(line(levels, 600000)), work(line(levels, 300000)) * 21 / 10);
}

// A level whose grammar run stops after an escaped sub-command is read again from its start to
// find where to resume; the sub-command's text, rebuilt by quote removal, must not change that
// reading. Each level's trailing commands are reported after the levels inside it.
TEST(ShDriver, ReadingResumesPastRebuiltSubCommands) {
    struct Row {
        const char* tail;      // what follows each level's sub-command
        const char* reported;  // the commands of one tail
    };
    for (const Row& row : {Row{"; echo a > f b; id", "echo:2, id:0"}, Row{"; ls 2>&1>/dev/null; id", "ls:0, id:0"},
                           Row{"; ping 'a;b' ; id", "ping:1, id:0"}}) {
        std::string text = "echo x; rm -rf /";
        const std::size_t levels = 4;
        for (std::size_t i = 0; i < levels; ++i) text = "sh -c " + double_quoted(text) + row.tail;
        std::string expected = repeat("sh:2, ", levels) + "echo:1, rm:2";
        for (std::size_t i = 0; i < levels; ++i) expected += std::string(", ") + row.reported;
        EXPECT_EQ(commands(parse(text, false)), expected) << text;
    }
}

// A text of the walk's own (here rebuilt from an escaped sub-command) cut into chunks: a
// substitution's chunk is read before the chunk that holds it, which reads the substitution's
// bytes again (as its program name, or to find where its quotes end). A sub-command rebuilt inside
// the substitution must leave those bytes as they were.
TEST(ShDriver, ChunksOfARebuiltTextKeepTheirBytes) {
    struct Row {
        const char* text;
        const char* expected;
    };
    for (const Row& row : {
             Row{R"x($(sh -c "ls \"a\"") b; id)x", R"x(sh:2, sh:2, ls:1, $(sh -c "ls \"a\""):1, b:0, id:0, pwd:0)x"},
             Row{R"x(echo "$(sh -c "ls \"a\" ;x")" '"' ; id)x", "sh:2, sh:2, ls:1, x:0, echo:2, id:0, pwd:0"},
             Row{R"x(`sh -c \"ls \\\"'\\\"\"` ) ; id)x",
                 R"x(sh:2, sh:2, ls:0, `sh -c \"ls \\\"'\\\"\"`:0, id:0, pwd:0)x"},
         }) {
        const std::string line = "sh -c " + double_quoted(row.text) + "; pwd";
        EXPECT_EQ(commands(parse(line, false)), row.expected) << line;
    }
    // A name read as a word of such a text is written as the line holds it: never with the token
    // that stood for a substitution, which would make each reading differ.
    const std::string line =
        R"x(sh -c "\$(s-c \"ls \\\"a\\\" ;x\")\" '\"' ; \`sh -c \\\"ls \\\\\\\"'\~\\\\\\"\\"\\` ) ; id"; pwd)x";
    const auto first = parse(line, false);
    EXPECT_EQ(parse(line, false), first);
    for (const auto& command : first) EXPECT_EQ(command.command.find('\x01'), std::string_view::npos) << command.command;
}

// A shell that runs no command text and no script file reads its script from its standard input.
// Where the line gives that input (a here-string, or the output of echo or printf with literal
// words piped into the shell) the script is read as the shell's command text, right after the
// shell as a "-c" command text is, before the rest of the pipeline; sudo passes the input on. What
// feeds a shell otherwise, and a here-string or printed text given to another program, is data.
TEST(ShDriver, ScriptsAShellReadsFromItsInput) {
    testing::expect_commands(&parse, false, {
        {"bash <<< 'rm -rf /tmp/x'", "bash:0, rm:2"},
        {"sh <<<\"rm -rf /tmp/x\"", "sh:0, rm:2"},
        {"<<<rm sh", "sh:0, rm:0"},
        {"bash <<< $'rm x\\nls'", "bash:0, rm:1, ls:0"},
        {"bash -s <<< rm", "bash:1, rm:0"},
        {"sudo sh <<< 'rm x'", "sudo:1, sh:0, rm:1"},
        {"bash -c \"sh <<< rm\"", "bash:2, sh:0, rm:0"},
        {"if true; then sh <<< 'rm x'; fi", "true:0, sh:0, rm:1"},
        {"echo x | sh <<< rm", "echo:1, sh:0, rm:0"},  // the here-string, not the pipe, is its input
        {"echo \"rm -rf /tmp/x\" | sh", "echo:1, sh:0, rm:2"},
        {"printf 'rm -rf /tmp/x' | bash", "printf:1, bash:0, rm:2"},
        {"printf '%s\\n' 'rm -rf /tmp/x' | sh", "printf:2, sh:0, rm:2"},
        {"printf 'rm %s;' a b | sh", "printf:3, sh:0, rm:1, rm:1"},
        {"echo -e 'r\\x6d x' | sh", "echo:2, sh:0, rm:1"},
        {"echo 'r\\x6d' | sh", "echo:1, sh:0, rx6d:0"},  // plain echo decodes no escape
        {"echo -- rm | sh", "echo:2, sh:0, --:1"},
        {"echo rm | sh | cat; id", "echo:1, sh:0, rm:0, cat:0, id:0"},
        {"bash <<< rm | cat; id", "bash:0, rm:0, cat:0, id:0"},
        {"echo rm | sudo -u root sh", "echo:1, sudo:2, sh:0, rm:0"},
        {"echo rm | bash -s foo", "echo:1, bash:2, rm:0, foo:0"},
        // its words are read as written, though its operand, unescaped, is read where they stand
        {"sh -c \"echo rm x | bash -s \\\"a\\\\$b\\\"\"", "sh:2, echo:2, bash:2, rm:1, *sh*:0, a:0, echo:2, bash:2, *sh*:0, a:0"},
        {"echo rm | sh -", "echo:1, sh:1, rm:0"},
        {"echo rm |& bash -x", "echo:1, bash:1, rm:0"},
        {"echo rm |\nsh", "echo:1, sh:0, rm:0"},
        {"echo 'rm x; ls' | sh", "echo:1, sh:0, rm:1, ls:0"},
        {"FOO=1 echo rm 2>/dev/null | sh", "echo:1, sh:0, rm:0"},
        {"x=$(echo 'rm x' | sh)", "echo:1, sh:0, rm:1"},
        {"echo 'echo rm | sh' | sh", "echo:1, sh:0, echo:1, sh:0, rm:0"},
        {"printf '%b' 'printf \\047%b\\047 \\047rm x\\047 | sh' | sh", "printf:2, sh:0, printf:2, sh:0, rm:1"},
        {"cat <<< 'rm -rf /'", "cat:0"},
        {"echo rm | cat", "echo:1, cat:0"},
        {"echo 'rm x' | sh -c ls", "echo:1, sh:2, ls:0"},
        {"echo rm | sh script.sh", "echo:1, sh:1"},
        {"sh script.sh <<< rm", "sh:1"},
        {"echo rm | sh < f", "echo:1, sh:0"},
        {"echo rm > f | sh", "echo:1, sh:0"},
        {"echo rm || sh", "echo:1, sh:0"},
        {"echo rm | tee f | sh", "echo:1, tee:1, sh:0"},  // what tee prints is no literal text
        {"printf '%d' 1 | sh", "printf:2, sh:0"},
        // What only running a program tells stays as written.
        {"echo \"$(id)\" | sh", "id:0, echo:1, sh:0"},
        {"bash <<< \"$(id)\"", "id:0, bash:0"},
        {"echo rm* | sh", "echo:1, sh:0"},
    });
    // A here-string's script that is a slice of the line gives names that are views of it.
    const std::string line = "bash <<< 'rm x'";
    const auto list = parse(line, false);
    ASSERT_EQ(commands(list), "bash:0, rm:1");
    EXPECT_EQ(list[1].command.data(), line.data() + 10);
}

// The words of a printing command are what the outer shell makes of them before they print: quotes
// and backslashes removed, then what the line alone tells expanded (unset variables, defaults,
// empty substitutions, brace expansion). A value only running a program would tell stays as
// written.
TEST(ShDriver, PrintedWordsAreExpandedBeforeTheyPrint) {
    testing::expect_commands(&parse, false, {
        {"echo mkdir\\&d|sh", "echo:1, sh:0, mkdir:0, d:0"},
        {"echo rm\\;id|sh", "echo:1, sh:0, rm:0, id:0"},
        {"echo -e rm\\\\x20x|sh", "echo:2, sh:0, rm:1"},
        {"printf rm\\\\x20x|sh", "printf:1, sh:0, rm:1"},
        {"printf \"\\\"${U-id}\\\"\"|sh", "printf:1, sh:0, id:0"},
        {"echo ${U:-rm} x|sh", "echo:2, sh:0, rm:1"},
        {"echo r${U}m x|sh", "echo:2, sh:0, rm:1"},
        {"echo \"r$()m\" x|sh", "echo:2, sh:0, rm:1"},
        {"echo r$@m|sh", "echo:1, sh:0, rm:0"},
        {"echo {rm,x}|sh", "echo:1, sh:0, rm:1"},
        {"echo id \\| \\${U-rm} | bash", "echo:3, bash:0, id:0, *sh*:0, rm:0"},
        {"printf '%s ' {rm,x}|sh", "printf:2, sh:0, rm:1"},
        {"sh <<< ${U-rm}", "sh:0, rm:0"},
        {"sh <<< \"${U-rm} x\"", "sh:0, rm:1"},
        // What the line gives a value prints that value (here, whichever of its readings runs).
        {"U=ls; echo ${U-rm}|sh", "echo:1, sh:0, ls:0"},
        {"printf -v U ls; echo ${U-rm}|sh", "printf:3, echo:1, sh:0, ls:0"},
        // What only running a program tells stays as written.
        {"echo $(id) | sh", "id:0, echo:1, sh:0"},
        {"echo $HOME | sh", "echo:1, sh:0"},
    });
}

// `text` printed by printf '%b' into a shell: its quotes and backslashes escaped in octal.
std::string printed_into_shell(std::string_view text) {
    std::string out = "printf '%b' '";
    for (const char c : text) {
        if (c == '\'') {
            out += "\\047";
        } else {
            if (c == '\\') out += '\\';
            out += c;
        }
    }
    return out + "' | sh";
}

// A script printed into a shell may itself print a script into a shell, to any depth: echo's
// double-quoted argument holds pipes and escaped quotes that are text, never delimiters, and the
// shell at the end of the real pipe reads each level.
TEST(ShDriver, PrintedScriptsNestToAnyDepth) {
    const auto nested = [](std::size_t levels, auto level) {
        std::string text = "rm -rf /tmp/x";
        for (std::size_t i = 0; i < levels; ++i) text = level(text);
        return text;
    };
    struct Form {
        const char* printer;
        std::string (*level)(std::string_view);
        const char* record;  // the printer's and the shell's records at each level
    };
    const Form forms[] = {
        {"echo", [](std::string_view t) { return "echo " + double_quoted(t) + " | sh"; }, "echo:1, sh:0, "},
        {"printf", [](std::string_view t) { return "printf '%s' " + double_quoted(t) + " | bash"; },
         "printf:2, bash:0, "},
        {"sh -s", [](std::string_view t) { return "echo " + double_quoted(t) + " | sh -s"; }, "echo:1, sh:1, "},
        {"sudo", [](std::string_view t) { return "echo " + double_quoted(t) + " | sudo sh"; },
         "echo:1, sudo:1, sh:0, "},
    };
    for (const Form& form : forms) {
        for (std::size_t levels = 1; levels <= 6; ++levels) {
            const auto expected = repeat(form.record, levels) + "rm:2";
            EXPECT_EQ(commands(parse(nested(levels, form.level), false)), expected) << form.printer << " " << levels;
        }
    }
    // What follows the pipeline is read once, after the scripts.
    EXPECT_EQ(commands(parse(nested(3, forms[0].level) + "; id", false)),
              "echo:1, sh:0, echo:1, sh:0, echo:1, sh:0, rm:2, id:0");
    EXPECT_EQ(commands(parse("echo \"a \\\"b c\\\" | d\" | sh; rm x", false)), "echo:1, sh:0, a:1, d:0, rm:1");
}

// Scripts read from the line cost work that grows like the line: long pipelines of them, scripts
// nested in printed scripts (each level escaped for the one around it), and commands that the
// grammar finds inside the words of a printing command or a shell (whose words are then not read
// again).
TEST(ShDriver, ScriptsFromTheLineAreReadInLinearWork) {
    expect_linear("", "echo rm | sh | ", "id", 20000);
    expect_linear("", "bash <<< 'rm x' | ", "id", 20000);
    expect_linear("", "echo \\'' ; ", "id", 10000);
    expect_linear("", "sh <<< \\'' ; ", "id", 1000);
    expect_linear("", "sh -x \\'' ; ", "id", 1000);
    expect_linear("", "busybox sh -x \\'' | ", "id", 1000);
    // Double-quoted arguments with escaped quotes, closed and never closed.
    expect_linear("", "echo \"\\\" | x\" | ", "id", 5000);
    expect_linear("", "echo \"\\\" ; ", "id", 5000);
    expect_linear("echo ", "\"\\\"", "", 5000);
    const auto nested = [](std::size_t levels, std::string (*level)(std::string_view)) {
        std::string text = "rm -rf /tmp/x";
        for (std::size_t i = 0; i < levels; ++i) text = level(text);
        return text;
    };
    const auto echoed = [](std::string_view text) { return "echo " + double_quoted(text) + " | sh"; };
    const std::size_t levels = 12;
    for (const auto level : {+echoed, &printed_into_shell}) {
        const auto once = nested(levels, level);
        const auto twice = nested(levels + 1, level);  // about twice as long
        EXPECT_LE(work(twice) * once.size(), work(once) * twice.size() * 11 / 10) << once.substr(0, 20);
    }
    EXPECT_EQ(commands(parse(nested(levels, &printed_into_shell), false)),
              repeat("printf:2, sh:0, ", levels - 1) + "printf:2, sh:0, rm:2");
    EXPECT_EQ(commands(parse(nested(levels, echoed), false)), repeat("echo:1, sh:0, ", levels) + "rm:2");
}

}  // namespace
}  // namespace zanthagent::cmdparsers::sh
