// The POSIX grammar's trees: which text becomes a name, an argument, a redirection or a
// sub-command, what is left unmatched, and the error of a line that does not parse.
#include <gtest/gtest.h>

#include <string>

#include "cmdparsers/sh/cmd_parser.h"
#include "tree_outline.h"

namespace zanthagent::cmdparsers::sh {
namespace {

using testing::outline;

using testing::Shape;

void expect_shapes(Rule start, std::initializer_list<Shape> cases) {
    testing::expect_shapes(start,
                           {Rule::path, Rule::cmd_name, Rule::common_shells, Rule::sudo, Rule::shell_subcommand_flags,
                            Rule::sudo_args, Rule::sub_command, Rule::arg, Rule::redirect, Rule::cmd_arg_non_exec,
                            Rule::deferred_command},
                           cases);
}

TEST(ShGrammar, SimpleCommands) {
    expect_shapes(Rule::compound_command, {
        {"ls -l /tmp", "cmd_name«ls» arg«-l» arg«/tmp»", ""},
        {"/usr/bin/id -u", "path«/usr/bin/» cmd_name«id» arg«-u»", ""},
        {"ls;", "cmd_name«ls»", ";"},
        {"echo a > f b", "cmd_name«echo» arg«a» redirect«> f» arg«f» arg«b»", ""},
        {"cat 'x", "cmd_name«cat»", "'x"},
        {"ls 2>&1", "cmd_name«ls» redirect«2>&1»", ""},
        {"cat <<<x", "cmd_name«cat» redirect«<<<x» arg«x»", ""},
        {"ls &>>f", "cmd_name«ls» redirect«&>>f» arg«f»", ""},
        {"cat a\\ b", "cmd_name«cat» arg«a\\ b»", ""},
        {"ls a#b", "cmd_name«ls» arg«a#b»", ""},
        {"ls # c", "cmd_name«ls»", ""},
        {"ls 'a b'", "cmd_name«ls» arg«a» arg«b»", ""},
        {"ls 'a\\'b'c d'", "cmd_name«ls» arg«a\\» arg«b» arg«c» arg«d»", ""},  // a backslash in quotes is text
        {"cat 'x;y'", "cmd_name«cat» arg«x»", ""},  // operators in quotes are the word's own
        {"cat .hidden/x", "cmd_name«cat» arg«.hidden» arg«/x»", ""},
        {"./.local/bin/tool a", "path«./.local/bin/» cmd_name«tool» arg«a»", ""},
        {"~user/bin/x", "path«~user/bin/» cmd_name«x»", ""},
        {"ls|&grep x", "cmd_name«ls» cmd_name«grep» arg«x»", ""},
        // A program's name is the whole word as the shell reads it.
        {"r''m -f x", "cmd_name«r''m» arg«-f» arg«x»", ""},
        {"\"/bin/rm\" x", "cmd_name«\"/bin/rm\"» arg«x»", ""},
        {"$(echo a b)/x y", "cmd_name«$(echo a b)/x» arg«y»", ""},
    });
}

// Only digits directly before an operator belong to the redirection; the word before it keeps
// its last character, and a delimiter before it stays a delimiter.
TEST(ShGrammar, RedirectionPrefix) {
    expect_shapes(Rule::compound_command, {
        {"ls>out", "cmd_name«ls» redirect«>out» arg«out»", ""},
        {"echo foo>bar", "cmd_name«echo» arg«foo» redirect«>bar» arg«bar»", ""},
        {"echo a12>f", "cmd_name«echo» arg«a12» redirect«>f» arg«f»", ""},
        {"cat 10<in", "cmd_name«cat» redirect«10<in» arg«in»", ""},
        {"ls a;b>c", "cmd_name«ls» arg«a» cmd_name«b» redirect«>c» arg«c»", ""},
    });
}

TEST(ShGrammar, ShellsAndSudo) {
    expect_shapes(Rule::compound_command, {
        {"bash -c 'ls; cat /etc/passwd'",
         "common_shells«bash» shell_subcommand_flags«-c» sub_command«'ls; cat /etc/passwd'» "
         "cmd_name«ls» cmd_name«cat» arg«/etc/passwd»",
         ""},
        {"sh -c ls -l", "common_shells«sh» shell_subcommand_flags«-c» sub_command«ls -l» "
                        "cmd_name«ls» arg«-l»", ""},
        {"sh-c ls", "cmd_name«sh-c» arg«ls»", ""},  // a shell's name is a whole word
        {"sh -c ' ls'", "common_shells«sh» shell_subcommand_flags«-c» sub_command«' ls'» cmd_name«ls»", ""},
        {"sh -c 'ls # x'", "common_shells«sh» shell_subcommand_flags«-c» sub_command«'ls # x'» cmd_name«ls»", ""},
        {"bash -e -o pipefail -c id", "common_shells«bash» shell_subcommand_flags«-e» shell_subcommand_flags«-o pipefail» "
                                      "shell_subcommand_flags«-c» sub_command«id» cmd_name«id»", ""},
        {"dash -lc -- id", "common_shells«dash» shell_subcommand_flags«-lc» sub_command«id» cmd_name«id»", ""},
        {"sh -s", "cmd_name«sh» arg«-s»", ""},
        {"/bin/bashful -c x", "path«/bin/» cmd_name«bashful» arg«-c» arg«x»", ""},
        {"sudo -u root -g wheel ls", "sudo«sudo» sudo_args«-u root» sudo_args«-g wheel» "
                                     "sub_command«ls» cmd_name«ls»", ""},
        {"sudo --user=root ls", "sudo«sudo» sudo_args«--user=root» sub_command«ls» cmd_name«ls»", ""},
        {"sudo -- ls", "sudo«sudo» sudo_args«--» sub_command«ls» cmd_name«ls»", ""},
        {"sudo -u 'root' ls", "sudo«sudo» sudo_args«-u 'root'» sub_command«ls» cmd_name«ls»", ""},
        {"sudo -iu root ls", "sudo«sudo» sudo_args«-iu root» sub_command«ls» cmd_name«ls»", ""},
        {"sudo -u 'ro ot' ls", "sudo«sudo» sudo_args«-u 'ro ot'» sub_command«ls» cmd_name«ls»", ""},
        {"sudo --user root ls", "sudo«sudo» sudo_args«--user root» sub_command«ls» cmd_name«ls»", ""},
        {"'sudo' ls", "sudo«'sudo'» sub_command«ls» cmd_name«ls»", ""},
        {"sudoedit x", "cmd_name«sudoedit» arg«x»", ""},
        {"sudo -i", "cmd_name«sudo» arg«-i»", ""},
        {"/usr/bin/sudo -E /bin/bash -c id",
         "path«/usr/bin/» sudo«sudo» sudo_args«-E» sub_command«/bin/bash -c id» "
         "path«/bin/» common_shells«bash» shell_subcommand_flags«-c» sub_command«id» "
         "cmd_name«id»",
         ""},
    });
}

// Assignments and redirections before a program belong to its command; a redirection there is a
// node of the command, before the command's own node.
// A reader that only counts arguments keeps no children below them; its arguments are the same
// spans, also where their directories split a word or digits stand before a redirection.
TEST(ShGrammar, LeafArgumentsKeepTheirSpans) {
    for (const char* line : {"ls -l /tmp", "convert /var/a/in.png -resize 50% out.png", "cat .hidden/x ~u/y ~/z",
                             "cat ./a ../b/./c .../d a/..x/b a//b a/ a/~/b", "echo a/2>f 12>g 3&>h 4&&x",
                             "cat a\\ b 'c d' \"e\"f g\"h\" $x", "ls a,b=c:d@e+f_g;ls x|y<z", "ls \xc3\xa9 a\tb"}) {
        peg::Limits leaves;
        leaves.leaves = peg::rule_bits(Rule::cmd_arg);
        const auto whole = CmdParser::parse(Rule::compound_command, line);
        const auto leaf = CmdParser::parse(Rule::compound_command, line, leaves);
        ASSERT_TRUE(whole && leaf) << line;
        EXPECT_EQ(outline(*leaf->first(), {Rule::cmd_name, Rule::cmd_arg, Rule::redirect}),
                  outline(*whole->first(), {Rule::cmd_name, Rule::cmd_arg, Rule::redirect}))
            << line;
    }
}

TEST(ShGrammar, WhatComesBeforeAProgram) {
    expect_shapes(Rule::compound_command, {
        {"A=1 B='x y' rm x", "cmd_name«rm» arg«x»", ""},
        {"X+=1 a[i + 1]=2 b[\"k\"]+= rm x", "cmd_name«rm» arg«x»", ""},
        {"2>&1 >out rm x", "redirect«2>&1» redirect«>out» arg«out» cmd_name«rm» arg«x»", ""},
        {"FOO=1 sudo rm", "sudo«sudo» sub_command«rm» cmd_name«rm»", ""},
    });
}

// A sub-command past the nesting limit, or a double-quoted one whose escapes quote removal takes
// away, is left whole to a deferred node; a quoted one ends where the shell ends its quote.
TEST(ShGrammar, DeferredSubCommands) {
    std::string nine;
    for (int i = 0; i < 9; ++i) nine += "sh -c ";
    const std::string quoted = nine + "'id; x' ; y";
    const auto deep = CmdParser::parse(Rule::compound_command, quoted);
    ASSERT_TRUE(deep);
    EXPECT_EQ(outline(*deep->first(), {Rule::deferred_command}), "deferred_command«id; x»");
    EXPECT_EQ(deep->first()->end(), nine.size() + 11);  // "; y" follows the closing quote
    const std::string plain = nine + "id; x";
    const auto bare = CmdParser::parse(Rule::compound_command, plain);
    ASSERT_TRUE(bare);
    EXPECT_EQ(outline(*bare->first(), {Rule::deferred_command}), "deferred_command«id; x»");

    expect_shapes(Rule::compound_command, {
        {"sh -c \"a \\\"b\\\"\" c", "common_shells«sh» shell_subcommand_flags«-c» sub_command«\"a \\\"b\\\"\"» "
                                        "deferred_command«a \\\"b\\\"»", "c"},
        {"sh -c 'a \"b' c", "common_shells«sh» shell_subcommand_flags«-c» sub_command«'a \"b'» cmd_name«a»", "c"},
        {"sh -c '' x", "common_shells«sh» shell_subcommand_flags«-c» sub_command«''»", "x"},
    });
}

TEST(ShGrammar, NonShellExecution) {
    expect_shapes(Rule::non_shell_exec, {
        {"find . -exec ls {} ';'", "cmd_name«find» cmd_arg_non_exec«.» cmd_arg_non_exec«-exec» "
                                   "cmd_arg_non_exec«ls» cmd_arg_non_exec«{}» cmd_arg_non_exec«';'»", ""},
        {"ls 'a b'", "cmd_name«ls» cmd_arg_non_exec«'a» cmd_arg_non_exec«b'»", ""},
        {"ls 'ab' x", "cmd_name«ls» cmd_arg_non_exec«'ab'» cmd_arg_non_exec«x»", ""},
        {"sh -c ls", "common_shells«sh» shell_subcommand_flags«-c» sub_command«ls» cmd_name«ls»", ""},
    });
}

// Each delimiter opens one more compound_command holding the rest of the chain; every level ends
// where the chain ends, and a node's span takes the blank skipped before a delimiter.
TEST(ShGrammar, ChainsNestToTheRight) {
    const std::string line = "a && b || c ; d";
    const auto tree = CmdParser::parse(Rule::compound_command, line);
    ASSERT_TRUE(tree);
    std::vector<std::string> levels;
    std::optional<NodeRef> node = tree->first();
    while (node) {
        ASSERT_EQ(node->rule(), Rule::compound_command);
        const auto command = *node->first_child();
        levels.push_back(std::string(command.text()) + "|" + std::string(node->text()));
        std::optional<NodeRef> next;
        std::size_t children = 0;
        for (const auto child : node->children()) {
            ++children;
            if (child.rule() == Rule::compound_command) next = child;
        }
        EXPECT_LE(children, 2u);
        node = next;
    }
    EXPECT_EQ(levels, (std::vector<std::string>{"a |a && b || c ; d", "b |b || c ; d", "c |c ; d", "d|d"}));

    const auto trailing = CmdParser::parse(Rule::compound_command, "a & ");
    ASSERT_TRUE(trailing);
    EXPECT_EQ(trailing->first()->text(), "a ");
}

TEST(ShGrammar, TreeNodesAndSpans) {
    const auto tree = CmdParser::parse(Rule::compound_command, "bash -c 'ls -l'");
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->first()->debug_string(),
              "compound_command \"bash -c 'ls -l'\" 0..15 [command \"bash -c 'ls -l'\" 0..15 [shell_cmd \"bash -c "
              "'ls -l'\" 0..15 [shell_path \"bash\" 0..4 [common_shells \"bash\" 0..4], shell_subcommand_flags \"-c\" "
              "5..7, sub_command \"'ls -l'\" 8..15 [compound_command \"ls -l\" 9..14 [command \"ls -l\" 9..14 [base_cmd "
              "\"ls -l\" 9..14 [cmd_path \"ls\" 9..11 [cmd_name \"ls\" 9..11], cmd_arg \"-l\" 12..14 [cmd_arg_na \"-l\" "
              "12..14 [arg \"-l\" 12..14 [segment \"-l\" 12..14]]]]]]]]]]");
}

TEST(ShGrammar, AnyRuleStarts) {
    const auto word = CmdParser::parse(Rule::segment, "abc def");
    ASSERT_TRUE(word);
    EXPECT_EQ(word->first()->text(), "abc");
    const auto silent = CmdParser::parse(Rule::compound_delim, "&& x");
    ASSERT_TRUE(silent);
    EXPECT_FALSE(silent->first());  // a silent start rule leaves no node
    const auto option = CmdParser::parse(Rule::sudo_args, "-u  root x");
    ASSERT_TRUE(option);
    EXPECT_EQ(option->first()->text(), "-u  root");
    EXPECT_FALSE(CmdParser::parse(Rule::sudo_args, "u root"));
}

TEST(ShGrammar, ErrorsPointAtTheFurthestFailure) {
    struct Failure {
        const char* line;
        std::uint32_t position;
        std::uint32_t line_no;
        std::uint32_t column;
        const char* rendered;
    };
    const Failure cases[] = {
        {"", 0, 1, 1, "expected [command] and not [] at line 1 column 1 (byte 0) of \"\""},
        {";", 0, 1, 1, "expected [command] and not [] at line 1 column 1 (byte 0) of \";\""},
        // Only sudo may follow a leading blank, so that is the furthest failure.
        {" ls", 1, 1, 2, "expected [sudo] and not [] at line 1 column 2 (byte 1) of \" ls\""},
    };
    for (const auto& c : cases) {
        const auto r = CmdParser::parse(Rule::compound_command, c.line);
        ASSERT_FALSE(r) << c.line;
        EXPECT_EQ(r.error().position, c.position) << c.line;
        EXPECT_EQ(r.error().location().line, c.line_no) << c.line;
        EXPECT_EQ(r.error().location().column, c.column) << c.line;
        EXPECT_EQ(r.error().debug_string(), c.rendered) << c.line;
    }
}

TEST(ShGrammar, ErrorLocations) {
    const std::string text = "ab\n\xc3\xa9x\r\nz";
    struct Place {
        std::uint32_t position, line, column;
        const char* line_text;
    };
    const Place cases[] = {{0, 1, 1, "ab"}, {2, 1, 3, "ab"}, {3, 2, 1, "\xc3\xa9x"}, {5, 2, 2, "\xc3\xa9x"},
                           {8, 3, 1, "z"}, {9, 3, 2, "z"}};
    for (const auto& c : cases) {
        const auto loc = peg::locate(text, c.position);
        EXPECT_EQ(loc.line, c.line) << c.position;
        EXPECT_EQ(loc.column, c.column) << c.position;
        EXPECT_EQ(loc.line_text, c.line_text) << c.position;
    }
}

}  // namespace
}  // namespace zanthagent::cmdparsers::sh
