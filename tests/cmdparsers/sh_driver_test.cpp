// The parse driver over the POSIX grammar: command lines to commands with argument counts, names
// as views of the line, diagnostics only to an observer, and bounded work on hostile lines.
#include <gtest/gtest.h>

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
        {"sh-c ls", "sh:2, ls:0"},
        {"/bin/sh -c 'id'", "sh:2, id:0"},
        {"sh -c ' ls'", "sh:2"},         // no shell: a base_cmd with -c and the quoted argument
        {"sh -c 'ls # x'", "sh:1"},      // the comment takes the closing quote
        {"sh -s", "sh:1"},
        {"/bin/bashful -c x", "bashful:2"},
        {"sudo -u root ls", "sudo:2, ls:0"},
        {"sudo -u root -g wheel ls", "sudo:3, ls:0"},
        {"sudo --user=root ls", "sudo:2, ls:0"},
        {"sudo -- ls", "sudo:2, ls:0"},
        {"sudo -u 'root' ls", "sudo:2, ls:0"},
        {"sudo -iu root ls", "sudo:2, root:1"},
        {"sudo -u 'ro ot' ls", "sudo:2, ro:1"},
        {"sudo -i", "sudo:1"},
        {" sudo ls", "sudo:1, ls:0"},
        {"/usr/bin/sudo -E /bin/bash -c id", "sudo:2, bash:2, id:0"},
        {"sudo sh -c 'a && b | c'", "sudo:1, sh:2, a:0, b:0, c:0"},
        {"a && b || c ; d", "a:0, b:0, c:0, d:0"},
        {"a||b", "a:0, b:0"},
        {"a\nb\r\nc\rd", "a:0, b:0, c:0, d:0"},
        {"ls|&grep x", "ls:0"},
        {"ls;", "ls:0"},
        {"echo a > f b", "echo:1"},
        {"cat 'x", "cat:0"},
        {"cat <<<x", "cat:0"},
        {"cat a\\ b", "cat:1"},
        {"ls a#b", "ls:1"},
        {"ls # c", "ls:0"},
        {"ls # c\nrm x", "ls:0, rm:1"},
        {"ls 'a b'", "ls:1"},
        {"ls 'a b\"", "ls:1"},           // a quote may be closed by the other kind
        {"cat 'x;y'", "cat:0"},
        {"cat ''", "cat:1"},
        {"cat .hidden/x", "cat:2"},
        {"./.local/bin/tool a", ".local:2"},
        {"~user/bin/x", "~user:1"},
        {"a 2>&1 b", "a:0"},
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

TEST(ShDriver, NonShellExecution) {
    testing::expect_commands(&parse, true, {
        {"find . -exec ls {} ';'", "find:5"},
        {"ls 'a b'", "ls:2"},
        {"ls 'ab' x", "ls:2"},
        {"ls a;b>c", "ls:1"},
        {"/bin/echo \"\" x", "echo:2"},
        {"sh -c ls", "sh:2, ls:0"},
        {"sh -c 'a; b'", "sh:2, a:0, b:0"},
        {"sudo -u root id", "sudo:2, id:0"},
    });
}

TEST(ShDriver, UnparsableLinesGiveNoCommands) {
    for (const char* line : {"", " ls", "\tls", "'ls'", ";", "|ls", ">out", "2>x"}) {
        EXPECT_TRUE(parse(line, false).empty()) << line;
        EXPECT_TRUE(parse(line, true).empty()) << line;
    }
}

TEST(ShDriver, NamesAreViewsOfTheCommandLine) {
    const std::string line = "sudo bash -c 'cd /tmp && /bin/ls -l'; echo done";
    const auto list = parse(line, false);
    ASSERT_EQ(commands(list), "sudo:1, bash:2, cd:1, ls:1, echo:1");
    const std::vector<std::size_t> offsets = {0, 5, 14, 30, 38};
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].command.data(), line.data() + offsets[i]) << i;
    }
}

TEST(ShDriver, ParsingTwiceGivesEqualLists) {
    const char* line = "sudo -u a sh -c 'x | y' && z 2>/dev/null";
    EXPECT_EQ(parse(line, false), parse(line, false));
}

// Diagnostics reach an observer and nothing else; without one nothing is formatted.
TEST(ShDriver, DiagnosticsGoOnlyToTheObserver) {
    testing::RecordingObserver seen;
    EXPECT_TRUE(parse(" ls", false, &seen).empty());
    ASSERT_EQ(seen.diagnostics.size(), 1u);
    EXPECT_EQ(seen.diagnostics[0].target, "zanthagent::cmdparsers::sh");
    EXPECT_TRUE(seen.diagnostics[0].message.starts_with("ERROR expected [")) << seen.diagnostics[0].message;

    testing::RecordingObserver quiet;
    EXPECT_EQ(commands(parse("bash -c 'ls -l' && x", false, &quiet)), "bash:2, ls:1, x:0");
    EXPECT_TRUE(quiet.diagnostics.empty());
    EXPECT_EQ(quiet.runs, 2u);  // the line, then the sub-command again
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

// Steps of all grammar runs of one parse.
std::uint64_t work(const std::string& line) {
    testing::RecordingObserver seen;
    (void)parse(line, false, &seen);
    return seen.steps;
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

// Sub-commands nest only so deep; the shell past the limit reads as a simple command, and every
// outer command is still reported.
TEST(ShDriver, DeepShellNestingIsBounded) {
    const std::size_t n = 2000;
    const std::size_t limit = peg::kDefaultMaxNesting;
    const auto line = repeat("sh -c ", n) + "id";
    const auto list = parse(line, false);
    ASSERT_EQ(list.size(), limit + 1);
    for (std::size_t i = 0; i < limit; ++i) EXPECT_EQ(list[i], (ParsedCommand{"sh", 2})) << i;
    EXPECT_EQ(list[limit], (ParsedCommand{"sh", static_cast<std::uint32_t>(2 * (n - limit))}));
    const auto within = repeat("sh -c ", limit) + "id";
    EXPECT_EQ(parse(within, false).back(), (ParsedCommand{"id", 0}));

    const auto sudos = repeat("sudo ", 40) + "id";
    EXPECT_EQ(commands(parse(sudos, false)).substr(0, 14), "sudo:1, sudo:1");
    expect_linear("", "sh -c ", "id", n);
    expect_linear("", "sudo ", "id", n);
    expect_linear("", "bash -c '", "id", n);
    expect_linear("", "sh -c \"a; ", "id", n);
}

}  // namespace
}  // namespace zanthagent::cmdparsers::sh
