/*
 * Checks how an inspector built from a policy judges command lines. The tests make policies with
 * the shared builders, pass them to CommandInjectionInspector::new_ and compare what apply
 * returns, mostly flattened by outline into one string. The expected strings therefore fix the
 * order of commands and matches as well as their content. Without a grammar argument the lines are
 * read as shell lines; the Windows tests pass the parser of cmd instead.
 */
#include "features/cmdi/inspector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmdi_policy_builders.h"
#include "cmdparsers/cmd/driver.h"
#include "json/read.h"

namespace zanthagent::features::cmdi {
namespace {

using namespace testing;

// Results in one line: blocked, the commands with their argument counts, the matches.
std::string outline(const CommandInjectionApplyResults& r) {
    // A match whose rule has no command prints as "null", which keeps it apart from an empty name.
    // The full command line is added only when the result holds one, so its absence is checked as
    // well.
    std::string out = r.blocked ? "blocked" : "passed";
    out += " [";
    for (const auto& c : r.commands) out += " " + c.command + "/" + std::to_string(c.arg_count);
    out += " ] {";
    for (const auto& m : r.matches) out += " " + m.rule_id + ":" + m.command.value_or("null");
    out += " }";
    if (r.full_commandline) out += " full=" + *r.full_commandline;
    return out;
}

// Fields not set here keep the defaults of CommandExeInfo; a test that needs non_shell_exec sets
// it afterwards.
CommandExeInfo command(std::string line, std::optional<std::string> path = std::nullopt,
                       std::optional<std::string> method = std::nullopt) {
    CommandExeInfo info;
    info.command = std::move(line);
    info.path = std::move(path);
    info.method = std::move(method);
    return info;
}

// Four ways to have no rule that acts: no data, empty lists, rules that all ignore, and actions
// such as "Block" or "allow" that are not known words and so count as ignoring. Each policy with
// data also asks for the full command line, which must not enable the inspector.
TEST(CommandInjectionInspector, DisabledWithoutRulesThatAct) {
    const std::vector<CommandInjectionPolicy> disabled = {
        CommandInjectionPolicy{"p", 1, std::nullopt},
        policy({}, {}, true),
        policy({rule("ignore", "a", "ls"), rule("ignore", "b", "curl*"), rule("ignore", "c")},
               {rule("ignore", "d")}, true),
        policy({rule("Block", "a"), rule("allow", "b")}, {}, true),
    };
    for (const auto& p : disabled) {
        const auto inspector = CommandInjectionInspector::new_(p);
        EXPECT_FALSE(inspector.enabled());
        // Nothing at all, the full command line included.
        EXPECT_EQ(outline(inspector.apply(command("ls; rm -rf /"))), "passed [ ] { }");
    }
}

// Building splits the rules four ways: a map from command to exact rules, a list of pattern rules,
// and a single default and a single compound rule, both picked by rank.
TEST(CommandInjectionInspector, BuildingSortsRules) {
    const auto inspector = CommandInjectionInspector::new_(policy(
        {rule("block", "ls1", "ls"), rule("report", "glob", "ls*"), rule("report", "ls2", "ls", exact("/a")),
         rule("report", "def1"), rule("block", "def2"), rule("block", "def3"), rule("ignore", "def4", std::nullopt,
                                                                                     exact("/a"))},
        {rule("report", "cmp1"), rule("ignore", "cmp2", "cmd"), rule("Ignore", "cmp3", "cmd")}));
    EXPECT_TRUE(inspector.enabled());
    ASSERT_EQ(inspector.exact_rules().size(), 1u);
    const auto& ls = inspector.exact_rules().at("ls");
    // Both rules for ls share one key. ls1 stands first although ls2 outranks it by its path, so
    // the list is not in falling rank and the choice is left to apply.
    ASSERT_EQ(ls.size(), 2u);
    EXPECT_EQ(ls[0].rule_id, "ls1");
    EXPECT_EQ(ls[1].rule_id, "ls2");
    ASSERT_EQ(inspector.glob_rules().size(), 1u);
    // The greatest default rule, the first among equals; ignoring default rules are dropped.
    EXPECT_EQ(inspector.default_rule()->rule_id, "def2");
    // Compound rules other than exactly "ignore" are candidates, whatever their action; one naming
    // a command outranks one without.
    EXPECT_EQ(inspector.compound_rule()->rule_id, "cmp3");
}

// Each case builds its own inspector and judges one line. In the first case both curl and curls
// fit "curl x", but curl has a matching path and outranks the pattern rule, so the line is only
// reported and passes, although curls would block it.
TEST(CommandInjectionInspector, Judgements) {
    struct Case {
        const char* what;
        CommandInjectionPolicy policy;
        CommandExeInfo info;
        // Written as outline prints it: the number after a slash counts the words after the
        // program's name. For bash -c 'ls; rm -rf /tmp/x' that gives bash/2 for the option and the
        // script, then ls/0 and rm/2 from inside the script.
        std::string expected;
    };
    // Some rules that several cases share: commands are listed only when something matched, and
    // then all of them; names lose their directory, so /bin/ls is listed as ls; the compound rule
    // needs at least two commands and does not keep the commands from being matched one by one.
    const std::vector<Case> cases = {
        {"an exact rule with a path outranks a pattern rule without",
         policy({rule("report", "curl", "curl", exact("/a")), rule("block", "curls", "curl*")}), command("curl x", "/a"),
         "passed [ curl/1 ] { curl:curl }"},
        {"where the path does not match only the pattern rule is a candidate",
         policy({rule("report", "curl", "curl", exact("/a")), rule("block", "curls", "curl*")}), command("curl x", "/b"),
         "blocked [ curl/1 ] { curls:curl }"},
        {"request path and method are lower-cased",
         policy({rule("block", "r", "curl", PathPredicate{"/Admin", std::nullopt, "POST"})}),
         command("curl x", "/ADMIN", "Post"), "blocked [ curl/1 ] { r:curl }"},
        {"a pattern rule's path only ranks it",
         policy({rule("block", "g", "rm*", exact("/a"))}), command("rm x", "/b"), "blocked [ rm/1 ] { g:rm }"},
        {"the compound rule, without a command of its own",
         policy({}, {rule("block", "c")}), command("a; b"), "blocked [ a/0 b/0 ] { c:null }"},
        {"one command never uses the compound rule",
         policy({rule("report", "r", "b")}, {rule("block", "c")}), command("b"), "passed [ b/0 ] { r:b }"},
        {"the compound match comes first; every command is listed",
         policy({rule("report", "r", "b")}, {rule("report", "c", "compound")}), command("a && b | c"),
         "passed [ a/0 b/0 c/0 ] { c:compound r:b }"},
        {"nothing matched: no commands",
         policy({rule("block", "r", "rm")}), command("ls -l; cat x"), "passed [ ] { }"},
        {"the default rule takes commands no other rule covers, whatever its path",
         policy({rule("report", "d", std::nullopt, exact("/z")), rule("ignore", "ls", "ls")}),
         command("ls; id -u", "/a"), "passed [ ls/0 id/1 ] { d:id }"},
        {"an ignoring rule leaves its command alone",
         policy({rule("block", "d"), rule("ignore", "ls", "ls")}), command("ls"), "passed [ ] { }"},
        {"equal ranks: the first rule wins",
         policy({rule("report", "first", "id"), rule("report", "second", "id*"), rule("report", "third", "id")}),
         command("id"), "passed [ id/0 ] { first:id }"},
        {"the greater action wins among equal paths",
         policy({rule("report", "r", "id"), rule("block", "b", "id")}), command("id"), "blocked [ id/0 ] { b:id }"},
        {"a glob matches whole names, ignoring case",
         policy({rule("block", "g", "ls*")}), command("LS; lsof; /bin/ls; als"),
         "blocked [ LS/0 lsof/0 ls/0 als/0 ] { g:LS g:lsof g:ls }"},
        {"a dot in a glob is literal",
         policy({rule("block", "g", "tool2.*")}), command("tool2.10; tool2x10"),
         "blocked [ tool2.10/0 tool2x10/0 ] { g:tool2.10 }"},
        {"a command without a star is never a pattern",
         policy({rule("block", "e", "tool2.1")}), command("tool2x1; tool2.1"), "blocked [ tool2x1/0 tool2.1/0 ] { e:tool2.1 }"},
        {"exact names are case-sensitive here",
         policy({rule("block", "e", "whoami")}), command("WHOAMI; whoami"), "blocked [ WHOAMI/0 whoami/0 ] { e:whoami }"},
        {"shells and their sub-commands",
         policy({rule("report", "sh", "bash"), rule("block", "rm", "rm")}), command("bash -c 'ls; rm -rf /tmp/x'"),
         "blocked [ bash/2 ls/0 rm/2 ] { sh:bash rm:rm }"},
        {"a line that does not parse gives nothing",
         policy({rule("block", "d")}, {rule("block", "c")}), command("|"), "passed [ ] { }"},
        {"blanks before a command are skipped",
         policy({rule("block", "d")}, {rule("block", "c")}), command(" ls"), "blocked [ ls/0 ] { d:ls }"},
        {"the full command line when the policy collects it",
         policy({rule("report", "d")}, {}, true), command("id"), "passed [ id/0 ] { d:id } full=id"},
        {"the full command line also when nothing matched",
         policy({rule("report", "r", "rm")}, {}, true), command("id"), "passed [ ] { } full=id"},
    };
    for (const auto& c : cases) {
        const auto inspector = CommandInjectionInspector::new_(c.policy);
        EXPECT_EQ(outline(inspector.apply(c.info)), c.expected) << c.what;
    }
}

// "r* x" runs whatever file the glob finds, rm among them: the strongest rule of the names it
// may match, or the catch-all rule, applies.
TEST(CommandInjectionInspector, PatternNamesTakeTheRulesOfTheNamesTheyMatch) {
    struct Case {
        const char* what;
        CommandInjectionPolicy policy;
        const char* line;
        std::string expected;
        // Stands last with a default so that only the case about request paths has to give one.
        std::optional<std::string> path = std::nullopt;
    };
    // Blocks the single name rm, so a match shows that a pattern was found able to expand to rm.
    const auto rm = policy({rule("block", "rm", "rm")});
    // In the pattern-rule case *l7 meets curl* because both fit the name curl7. A lone ? is one
    // character, too short for curl, and cu[!rR]* rules out the r that curl needs. The question
    // marks written as \? keep the text from forming a trigraph.
    const std::vector<Case> cases = {
        {"?, *, brackets, in the name or the directory", rm, "/bin/r? x; /?\?\?/r? x; r[m] x; r* x; * x; [a-s]? x",
         "blocked [ r?/1 r?/1 r[m]/1 r*/1 */1 [a-s]?/1 ] { rm:r? rm:r? rm:r[m] rm:r* rm:* rm:[a-s]? }"},
        {"patterns that match no name of a rule", rm, "r[!m] x; r?? x; l* x; [ x ]; r[m x",
         "passed [ ] { }"},
        {"a class stands for any character", rm, "r[[:alpha:]]", "blocked [ r[[:alpha:]]/0 ] { rm:r[[:alpha:]] }"},
        {"an unclosed bracket is itself", policy({rule("block", "b", "r[m")}), "r[m; r[?",
         "blocked [ r[m/0 r[?/0 ] { b:r[m b:r[? }"},
        {"a pattern rule meets a pattern where both may match one name", policy({rule("report", "c", "curl*")}),
         "c?r* x; *l7; ?; cu[!rR]*", "passed [ c?r*/1 *l7/0 ?/0 cu[!rR]*/0 ] { c:c?r* c:*l7 }"},
        {"exact rule paths still count", policy({rule("block", "rm", "rm", exact("/a"))}), "r*",
         "passed [ ] { }", "/b"},
        {"the default rule counts too: a pattern may name what no rule names",
         policy({rule("ignore", "rm", "rm"), rule("block", "d")}), "r* x", "blocked [ r*/1 ] { d:r* }"},
        {"the rule that acts most wins", policy({rule("report", "rm", "rm"), rule("block", "rmdir", "rmdir")}),
         "rm* x", "blocked [ rm*/1 ] { rmdir:rm* }"},
    };
    for (const auto& c : cases) {
        const auto inspector = CommandInjectionInspector::new_(c.policy);
        EXPECT_EQ(outline(inspector.apply(command(c.line, c.path))), c.expected) << c.what;
    }
    // The Windows interpreter expands no patterns.
    constexpr CommandLineGrammar windows{&cmdparsers::cmd::parse, true};
    // Under this grammar r* is a plain name, which is not rm, so the rule stays out although the
    // shell grammar would block the same line.
    EXPECT_FALSE(CommandInjectionInspector::new_(policy({rule("block", "rm", "rm")}), windows)
                     .apply(command("r*"))
                     .blocked);
}

// With non_shell_exec set the text is a list of arguments that no shell has read, so ";" is an
// ordinary word. It is the fifth argument of find and ends its -exec, which gives rm with {} as
// its one argument.
TEST(CommandInjectionInspector, NonShellExecution) {
    const auto inspector = CommandInjectionInspector::new_(policy({rule("block", "d")}));
    auto info = command("find . -exec rm {} ;");
    info.non_shell_exec = true;
    EXPECT_EQ(outline(inspector.apply(info)), "blocked [ find/5 rm/1 ] { d:find d:rm }");
    // Through a shell the ";" ends the command, so find sees no end to its -exec and runs nothing.
    info.non_shell_exec = false;
    EXPECT_EQ(outline(inspector.apply(info)), "blocked [ find/4 ] { d:find }");
}

// With this grammar the exact rules are stored under upper-cased names and looked up the same way,
// so the rule WhoAmI finds whoami.
TEST(CommandInjectionInspector, WindowsNamesIgnoreCase) {
    constexpr CommandLineGrammar windows{&cmdparsers::cmd::parse, true};
    const auto inspector = CommandInjectionInspector::new_(
        policy({rule("report", "cmd", "cmd.exe"), rule("block", "who", "WhoAmI"), rule("block", "ps", "power*")}),
        windows);
    ASSERT_TRUE(inspector.exact_rules().contains("CMD.EXE"));
    // Matches keep the case of the command line.
    EXPECT_EQ(outline(inspector.apply(command("CMD.EXE /c whoami & Powershell -Command x"))),
              "blocked [ CMD.EXE/2 whoami/0 Powershell/2 x/0 ] { cmd:CMD.EXE who:whoami ps:Powershell }");
    // The directory is dropped before the name is looked up, and a report alone leaves the line
    // unblocked.
    EXPECT_EQ(outline(inspector.apply(command("C:\\Windows\\System32\\Cmd.Exe /C dir"))),
              "passed [ Cmd.Exe/2 dir/0 ] { cmd:Cmd.Exe }");
}

// The Windows reading, with a rule blocking calc: the program written as {} is blocked whether the
// line hides it behind a "#", leading blanks, quotes around its name, nesting or a stretch the
// grammar cannot read, and the same line with a harmless program passes.
TEST(CommandInjectionInspector, WindowsLinesAreJudgedAsTheInterpreterReadsThem) {
    constexpr CommandLineGrammar windows{&cmdparsers::cmd::parse, true};
    // Both spellings need a rule, as exact rules compare the whole name and some of the lines
    // write the program with .exe and others without.
    const auto inspector = CommandInjectionInspector::new_(policy({rule("block", "calc", "calc.exe"),
                                                                   rule("block", "calc-bare", "calc")}),
                                                            windows);
    // Twenty interpreters inside each other, so the program is found only if the reading goes down
    // through all of them.
    std::string deep;
    for (int i = 0; i < 20; ++i) deep += "cmd /c ";
    const std::string lines[] = {
        "ping x #& {}", " {}", "\t\r\n{}", "\"{}.exe\"", "\"C:\\Windows\\System32\\{}.exe\" /x",
        "cmd /c \"  {}\"", "dir >out /w & {}", "type \"a & b\" & {}", "cmd /c \"dir >out /w & {}\"", deep + "{}",
    };
    for (const auto& line : lines) {
        // Puts the program in place of the {} mark. A line without the mark would make replace
        // throw, so a new entry must hold one.
        const auto with = [&line](std::string_view program) {
            std::string out = line;
            out.replace(out.find("{}"), 2, program);
            return out;
        };
        // The two checks belong together: the first shows that the program is found, the second
        // that the block comes from its name and not from the shape of the line.
        EXPECT_TRUE(inspector.apply(command(with("calc"))).blocked) << line;
        EXPECT_FALSE(inspector.apply(command(with("more"))).blocked) << line;
    }
    // Quotes and carets inside a name are dropped before it is compared, so both of these read as
    // calc.
    EXPECT_TRUE(inspector.apply(command("c\"al\"c")).blocked);
    EXPECT_TRUE(inspector.apply(command("c^alc")).blocked);
}

TEST(CommandInjectionInspector, ResultsDocument) {
    const auto inspector = CommandInjectionInspector::new_(policy({rule("report", "r", "rm")}, {rule("block", "c")}));
    // With no match the keys are all still written, the lists empty and the missing command line
    // as null.
    EXPECT_EQ(json::to_string(inspector.apply(command("id"))),
              R"({"blocked":false,"commands":[],"matches":[],"full_commandline":null})");
    // Two commands bring in the compound rule c, which blocks and has no command to show. r only
    // reports, so the blocked flag comes from c alone.
    EXPECT_EQ(json::to_string(inspector.apply(command("id; rm -f x"))),
              R"({"blocked":true,"commands":[{"command":"id","arg_count":0},{"command":"rm","arg_count":2}],)"
              R"("matches":[{"rule_id":"c","command":null},{"rule_id":"r","command":"rm"}],"full_commandline":null})");
}

}  // namespace
}  // namespace zanthagent::features::cmdi
