// The Windows grammar's trees: names, paths with either separator, switches, quoted arguments,
// redirections, interpreter sub-commands and what is left unmatched.
#include <gtest/gtest.h>

#include <string>

#include "cmdparsers/cmd/cmd_parser.h"
#include "tree_outline.h"

namespace zanthagent::cmdparsers::cmd {
namespace {

using testing::outline;

using testing::Shape;

// Fixes the set of rules that every case in this file is compared on, so the expected strings name
// only these nodes. Rules outside the list, such as arg, segment and cmd_arg_na, leave no trace in
// them; ArgumentParts calls outline itself to see those. The third string of a case is the input
// left over after the match, empty when all of it was read.
void expect_shapes(Rule start, std::initializer_list<Shape> cases) {
    testing::expect_shapes(start,
                           {Rule::path, Rule::cmd_name, Rule::common_shells, Rule::shell_subcommand_flags,
                            Rule::sub_command, Rule::carroted_new_line, Rule::cmd_arg, Rule::redirect,
                            Rule::cmd_arg_non_exec},
                           cases);
}

// An interpreter is recognised only when its name, a flag it knows and a sub-command all follow
// one another. If one is missing, the line falls back to a plain command: "cmd /c" has nothing
// after the flag, so it gives cmd_name«cmd» cmd_arg«/c», and "/command" is not a flag of cmd.
TEST(CmdGrammar, Interpreters) {
    // The sub_command node spans the text with its quotes, and the commands found inside come
    // after it as nodes of their own. In "dir >x /w" the redirection ends dir's arguments, so "/w"
    // lies within the sub-command but gets no node.
    expect_shapes(Rule::compound_command, {
        {"cmd /c \"dir & echo x\"",
         "common_shells«cmd» shell_subcommand_flags«/c» sub_command«\"dir & echo x\"» cmd_name«dir» cmd_name«echo» "
         "cmd_arg«x»", ""},
        {"C:\\Windows\\System32\\cmd.exe /C dir",
         "path«C:\\Windows\\System32\\» common_shells«cmd.exe» shell_subcommand_flags«/C» sub_command«dir» "
         "cmd_name«dir»", ""},
        {"./cmd /k x", "path«./» common_shells«cmd» shell_subcommand_flags«/k» sub_command«x» cmd_name«x»", ""},
        {"CMD.EXE /c dir", "common_shells«CMD.EXE» shell_subcommand_flags«/c» sub_command«dir» cmd_name«dir»", ""},
        {"powershell_ise.exe -command x",
         "common_shells«powershell_ise.exe» shell_subcommand_flags«-command» sub_command«x» cmd_name«x»", ""},
        {"cmdx /c dir", "cmd_name«cmdx» cmd_arg«/c» cmd_arg«dir»", ""},
        {"cmd /command x", "cmd_name«cmd» cmd_arg«/command» cmd_arg«x»", ""},
        {"cmd /c", "cmd_name«cmd» cmd_arg«/c»", ""},
        {"cmd /c \"dir", "common_shells«cmd» shell_subcommand_flags«/c» sub_command«\"dir» cmd_name«dir»", ""},
        {"cmd /c \" dir\"", "common_shells«cmd» shell_subcommand_flags«/c» sub_command«\" dir\"» cmd_name«dir»", ""},
        // Where the commands stop short of a closing quote, the sub-command runs to the last quote.
        {"cmd /c \"dir >x /w\" & y", "common_shells«cmd» shell_subcommand_flags«/c» sub_command«\"dir >x /w\"» "
                                    "cmd_name«dir» redirect«>x» cmd_name«y»", ""},
        {"cmd /c \"dir\" & echo x",
         "common_shells«cmd» shell_subcommand_flags«/c» sub_command«\"dir\"» cmd_name«dir» cmd_name«echo» cmd_arg«x»",
         ""},
    });
}

// A parse may succeed on a prefix, so these cases pin where it stops. A delimiter with no command
// after it is given back ("a & " leaves "& "), and a redirection ends the argument list, so "dir
// >out /w" leaves "/w".
TEST(CmdGrammar, SimpleCommandsAndDelimiters) {
    // A bare line break only separates words, so in "a\nb" b is an argument, while a caret before
    // the break starts a new command. A slash begins a new argument even without a blank: "/b/c"
    // is two.
    expect_shapes(Rule::compound_command, {
        {"a ^\r\nb", "cmd_name«a» carroted_new_line«^\r\n» cmd_name«b»", ""},
        {"a ^ b", "cmd_name«a» cmd_arg«^» cmd_arg«b»", ""},
        {"a\nb", "cmd_name«a» cmd_arg«b»", ""},
        {"a & ", "cmd_name«a»", "& "},
        {"dir > out.txt", "cmd_name«dir» redirect«> out.txt»", ""},
        {"dir>out.txt", "cmd_name«dir» redirect«>out.txt»", ""},
        {"echo hi 2>&1", "cmd_name«echo» cmd_arg«hi» redirect«2>&1»", ""},
        {"a <in.txt >>out.txt", "cmd_name«a» redirect«<in.txt» redirect«>>out.txt»", ""},
        {"dir >out /w", "cmd_name«dir» redirect«>out»", "/w"},
        {"a 2>&1 b", "cmd_name«a» redirect«2>&1»", "b"},
        {"a \"b c\" d", "cmd_name«a» cmd_arg«\"b c\"» cmd_arg«d»", ""},
        {"x\"y", "cmd_name«x»", "\"y"},
        {"echo #x y", "cmd_name«echo» cmd_arg«#x» cmd_arg«y»", ""},
        // PowerShell text has comments, up to the line's end.
        {"powershell -command \"a #x\" y", "common_shells«powershell» shell_subcommand_flags«-command» "
                                          "sub_command«\"a #x\" y» cmd_name«a»", ""},
        {"\"C:\\Program Files\\x.exe\" a", "cmd_name«\"C:\\Program Files\\x.exe\"» cmd_arg«a»", ""},
        {"C:\\\"Program Files\"\\x.exe", "path«C:\\» cmd_name«\"Program Files\"\\x.exe»", ""},
        {"echo a#b", "cmd_name«echo» cmd_arg«a#b»", ""},
        {"C:\\ foo bar", "cmd_name«C:\\ foo» cmd_arg«bar»", ""},
        {"x\\y z", "path«x\\» cmd_name«y» cmd_arg«z»", ""},
        {"\\\\srv\\share\\x.exe a", "path«\\\\srv\\share\\» cmd_name«x.exe» cmd_arg«a»", ""},
        {"~\\x.bat a", "path«~\\» cmd_name«x.bat» cmd_arg«a»", ""},
        {"a /b/c -d", "cmd_name«a» cmd_arg«/b» cmd_arg«/c» cmd_arg«-d»", ""},
        {"type a.txt | find \"x\"", "cmd_name«type» cmd_arg«a.txt» cmd_name«find» cmd_arg«\"x\"»", ""},
    });
}

// Without a shell, quotes do not hold an argument together across a blank: "b c" in quotes becomes
// two arguments, each keeping its one quote, where compound_command makes one.
TEST(CmdGrammar, NonShellExecution) {
    // An argument that begins with a quote ends at the closing one, so "a"b is two arguments, but
    // x"y" stays one. An ampersand separates commands only inside an interpreter's sub-command, as
    // in the last case.
    expect_shapes(Rule::non_shell_exec, {
        {"C:\\app.exe a \"b\" c",
         "path«C:\\» cmd_name«app.exe» cmd_arg_non_exec«a» cmd_arg_non_exec«\"b\"» cmd_arg_non_exec«c»", ""},
        {"app \"b c\"", "cmd_name«app» cmd_arg_non_exec«\"b» cmd_arg_non_exec«c\"»", ""},
        {"app \"\"", "cmd_name«app» cmd_arg_non_exec«\"\"»", ""},
        {"app \"\"\"", "cmd_name«app» cmd_arg_non_exec«\"\"\"»", ""},
        {"app \"a\"b", "cmd_name«app» cmd_arg_non_exec«\"a\"» cmd_arg_non_exec«b»", ""},
        {"app x\"y\"", "cmd_name«app» cmd_arg_non_exec«x\"y\"»", ""},
        {"cmd.exe /c dir & x",
         "common_shells«cmd.exe» shell_subcommand_flags«/c» sub_command«dir & x» cmd_name«dir» cmd_name«x»", ""},
    });
}

// The parts of an argument: an unquoted one holds one arg, a quoted one an arg per item; a
// redirection's target has no cmd_arg node.
TEST(CmdGrammar, ArgumentParts) {
    const auto tree = CmdParser::parse(Rule::compound_command, "a \"b c\" > \"d e\"");
    ASSERT_TRUE(tree);
    // Parents come before their children. The quotes belong to cmd_arg_na and not to the arg
    // nodes, and the redirect's text includes the operator and the blank after it.
    EXPECT_EQ(outline(*tree->first(), {Rule::cmd_arg, Rule::redirect, Rule::cmd_arg_na, Rule::arg, Rule::segment}),
              "cmd_arg«\"b c\"» cmd_arg_na«\"b c\"» arg«b» segment«b» arg«c» segment«c» redirect«> \"d e\"» "
              "cmd_arg_na«\"d e\"» arg«d» segment«d» arg«e» segment«e»");
}

// With no command matched there is no prefix to return, so the parse fails. An unclosed quote is
// reported at its opening, position 0, whereas x"y succeeds on x and leaves the rest.
TEST(CmdGrammar, FailuresAtTheStart) {
    for (const char* line : {"", " dir", "& x", "\"unclosed"}) {
        const auto r = CmdParser::parse(Rule::compound_command, line);
        // Must stop the test on a successful parse, since the error is read from r just below.
        ASSERT_FALSE(r) << line;
        EXPECT_EQ(r.error().position, 0u) << line;
        EXPECT_FALSE(r.error().expected.empty()) << line;
    }
}

}  // namespace
}  // namespace zanthagent::cmdparsers::cmd
