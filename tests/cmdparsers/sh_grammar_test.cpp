// The POSIX grammar's trees: which text becomes a name, an argument, a redirection or a
// sub-command, what is left unmatched, and the error of a line that does not parse.
#include <gtest/gtest.h>

#include <string>

#include "cmdparsers/sh/cmd_parser.h"
#include "tree_outline.h"

namespace zanthagent::cmdparsers::sh {
namespace {

using testing::outline;

struct Shape {
    const char* line;
    const char* outline;  // the nodes of the rules below, in pre-order
    const char* rest;     // the text after the start rule's match
};

std::string shape(const ParseTree& tree) {
    return outline(*tree.first(), {Rule::path, Rule::cmd_name, Rule::common_shells, Rule::sudo,
                                   Rule::shell_subcommand_flags, Rule::sudo_args, Rule::sub_command, Rule::arg,
                                   Rule::redirect, Rule::cmd_arg_non_exec});
}

std::string rest(const ParseTree& tree) { return std::string(tree.text().substr(tree.first()->end())); }

void expect_shapes(Rule start, std::initializer_list<Shape> cases) {
    for (const auto& c : cases) {
        const auto tree = CmdParser::parse(start, c.line);
        ASSERT_TRUE(tree) << c.line << ": " << tree.error().debug_string();
        EXPECT_EQ(shape(*tree), c.outline) << c.line;
        EXPECT_EQ(rest(*tree), c.rest) << c.line;
    }
}

TEST(ShGrammar, SimpleCommands) {
    expect_shapes(Rule::compound_command, {
        {"ls -l /tmp", "cmd_name\u00abls\u00bb arg\u00ab-l\u00bb arg\u00ab/tmp\u00bb", ""},
        {"/usr/bin/id -u", "path\u00ab/usr/bin/\u00bb cmd_name\u00abid\u00bb arg\u00ab-u\u00bb", ""},
        {"ls;", "cmd_name\u00abls\u00bb", ";"},
        {"echo a > f b", "cmd_name\u00abecho\u00bb arg\u00aba\u00bb redirect\u00ab> f\u00bb arg\u00abf\u00bb", "b"},
        {"cat 'x", "cmd_name\u00abcat\u00bb", "'x"},
        {"ls 2>&1", "cmd_name\u00abls\u00bb redirect\u00ab2>&1\u00bb arg\u00ab1\u00bb", ""},
        {"cat <<<x", "cmd_name\u00abcat\u00bb redirect\u00ab<<<x\u00bb arg\u00abx\u00bb", ""},
        {"ls &>>f", "cmd_name\u00abls\u00bb", "&>>f"},
        {"cat a\\ b", "cmd_name\u00abcat\u00bb arg\u00aba\\ b\u00bb", ""},
        {"ls a#b", "cmd_name\u00abls\u00bb arg\u00aba#b\u00bb", ""},
        {"ls # c", "cmd_name\u00abls\u00bb", ""},
        {"ls 'a b'", "cmd_name\u00abls\u00bb arg\u00aba\u00bb arg\u00abb\u00bb", ""},
        {"cat 'x;y'", "cmd_name\u00abcat\u00bb", "'x;y'"},
        {"cat .hidden/x", "cmd_name\u00abcat\u00bb arg\u00ab.hidden\u00bb arg\u00ab/x\u00bb", ""},
        {"./.local/bin/tool a", "path\u00ab./\u00bb cmd_name\u00ab.local\u00bb arg\u00ab/bin/tool\u00bb arg\u00aba\u00bb", ""},
        {"~user/bin/x", "cmd_name\u00ab~user\u00bb arg\u00ab/bin/x\u00bb", ""},
        {"ls|&grep x", "cmd_name\u00abls\u00bb", "|&grep x"},
    });
}

// Only digits directly before an operator belong to the redirection; the word before it keeps
// its last character, and a delimiter before it stays a delimiter.
TEST(ShGrammar, RedirectionPrefix) {
    expect_shapes(Rule::compound_command, {
        {"ls>out", "cmd_name\u00abls\u00bb redirect\u00ab>out\u00bb arg\u00about\u00bb", ""},
        {"echo foo>bar", "cmd_name\u00abecho\u00bb arg\u00abfoo\u00bb redirect\u00ab>bar\u00bb arg\u00abbar\u00bb", ""},
        {"echo a12>f", "cmd_name\u00abecho\u00bb arg\u00aba12\u00bb redirect\u00ab>f\u00bb arg\u00abf\u00bb", ""},
        {"cat 10<in", "cmd_name\u00abcat\u00bb redirect\u00ab10<in\u00bb arg\u00abin\u00bb", ""},
        {"ls a;b>c", "cmd_name\u00abls\u00bb arg\u00aba\u00bb cmd_name\u00abb\u00bb redirect\u00ab>c\u00bb arg\u00abc\u00bb", ""},
    });
}

TEST(ShGrammar, ShellsAndSudo) {
    expect_shapes(Rule::compound_command, {
        {"bash -c 'ls; cat /etc/passwd'",
         "common_shells\u00abbash\u00bb shell_subcommand_flags\u00ab-c\u00bb sub_command\u00ab'ls; cat /etc/passwd'\u00bb "
         "cmd_name\u00abls\u00bb cmd_name\u00abcat\u00bb arg\u00ab/etc/passwd\u00bb",
         ""},
        {"sh -c ls -l", "common_shells\u00absh\u00bb shell_subcommand_flags\u00ab-c\u00bb sub_command\u00abls -l\u00bb "
                        "cmd_name\u00abls\u00bb arg\u00ab-l\u00bb", ""},
        {"sh-c ls", "common_shells\u00absh\u00bb shell_subcommand_flags\u00ab-c\u00bb sub_command\u00abls\u00bb cmd_name\u00abls\u00bb", ""},
        {"sh -c ' ls'", "cmd_name\u00absh\u00bb arg\u00ab-c\u00bb arg\u00abls\u00bb", ""},
        {"sh -c 'ls # x'", "cmd_name\u00absh\u00bb arg\u00ab-c\u00bb", "'ls # x'"},
        {"sh -s", "cmd_name\u00absh\u00bb arg\u00ab-s\u00bb", ""},
        {"/bin/bashful -c x", "path\u00ab/bin/\u00bb cmd_name\u00abbashful\u00bb arg\u00ab-c\u00bb arg\u00abx\u00bb", ""},
        {"sudo -u root -g wheel ls", "sudo\u00absudo\u00bb sudo_args\u00ab-u root\u00bb sudo_args\u00ab-g wheel\u00bb "
                                     "sub_command\u00abls\u00bb cmd_name\u00abls\u00bb", ""},
        {"sudo --user=root ls", "sudo\u00absudo\u00bb sudo_args\u00ab--user=root\u00bb sub_command\u00abls\u00bb cmd_name\u00abls\u00bb", ""},
        {"sudo -- ls", "sudo\u00absudo\u00bb sudo_args\u00ab--\u00bb sub_command\u00abls\u00bb cmd_name\u00abls\u00bb", ""},
        {"sudo -u 'root' ls", "sudo\u00absudo\u00bb sudo_args\u00ab-u 'root'\u00bb sub_command\u00abls\u00bb cmd_name\u00abls\u00bb", ""},
        {"sudo -iu root ls", "sudo\u00absudo\u00bb sudo_args\u00ab-iu\u00bb sub_command\u00abroot ls\u00bb "
                             "cmd_name\u00abroot\u00bb arg\u00abls\u00bb", ""},
        {"sudo -u 'ro ot' ls", "sudo\u00absudo\u00bb sudo_args\u00ab-u\u00bb sub_command\u00ab'ro ot'\u00bb "
                               "cmd_name\u00abro\u00bb arg\u00abot\u00bb", "ls"},
        {"sudo -i", "cmd_name\u00absudo\u00bb arg\u00ab-i\u00bb", ""},
        {"/usr/bin/sudo -E /bin/bash -c id",
         "path\u00ab/usr/bin/\u00bb sudo\u00absudo\u00bb sudo_args\u00ab-E\u00bb sub_command\u00ab/bin/bash -c id\u00bb "
         "path\u00ab/bin/\u00bb common_shells\u00abbash\u00bb shell_subcommand_flags\u00ab-c\u00bb sub_command\u00abid\u00bb "
         "cmd_name\u00abid\u00bb",
         ""},
    });
}

TEST(ShGrammar, NonShellExecution) {
    expect_shapes(Rule::non_shell_exec, {
        {"find . -exec ls {} ';'", "cmd_name\u00abfind\u00bb cmd_arg_non_exec\u00ab.\u00bb cmd_arg_non_exec\u00ab-exec\u00bb "
                                   "cmd_arg_non_exec\u00abls\u00bb cmd_arg_non_exec\u00ab{}\u00bb cmd_arg_non_exec\u00ab';'\u00bb", ""},
        {"ls 'a b'", "cmd_name\u00abls\u00bb cmd_arg_non_exec\u00ab'a\u00bb cmd_arg_non_exec\u00abb'\u00bb", ""},
        {"ls 'ab' x", "cmd_name\u00abls\u00bb cmd_arg_non_exec\u00ab'ab'\u00bb cmd_arg_non_exec\u00abx\u00bb", ""},
        {"sh -c ls", "common_shells\u00absh\u00bb shell_subcommand_flags\u00ab-c\u00bb sub_command\u00abls\u00bb cmd_name\u00abls\u00bb", ""},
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
    const auto option = CmdParser::parse(Rule::sudo_args, "-u  root");  // two blanks: "-u" alone
    ASSERT_TRUE(option);
    EXPECT_EQ(option->first()->text(), "-u");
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
        {"'ls'", 0, 1, 1, "expected [command] and not [] at line 1 column 1 (byte 0) of \"'ls'\""},
        // Only sudo may follow a leading blank, so that is the furthest failure.
        {" ls", 1, 1, 2, "expected [sudo] and not [] at line 1 column 2 (byte 1) of \" ls\""},
    };
    for (const auto& c : cases) {
        const auto r = CmdParser::parse(Rule::compound_command, c.line);
        ASSERT_FALSE(r) << c.line;
        EXPECT_EQ(r.error().position, c.position) << c.line;
        EXPECT_EQ(r.error().location.line, c.line_no) << c.line;
        EXPECT_EQ(r.error().location.column, c.column) << c.line;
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
