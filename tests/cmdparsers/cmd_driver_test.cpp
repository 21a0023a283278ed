// The parse driver over the Windows grammar: command lines to commands with argument counts.
#include <gtest/gtest.h>

#include <string>

#include "cmdparsers/cmd/driver.h"
#include "recording_observer.h"
#include "tree_outline.h"

namespace zanthagent::cmdparsers::cmd {
namespace {

using testing::commands;

// Expected results list each command as name:argument count, in the order of the line. The
// directory is dropped from the name. An interpreter counts its flag and the command text as two
// arguments, and the commands inside that text follow as entries of their own: cmd /c "dir & echo
// x" gives cmd:2, dir:0, echo:1.
TEST(CmdDriver, CommandsOfCommandLines) {
    // Some rows differ by one character. A caret before a line break separates commands, a caret
    // before a blank is an argument (a:2), and a bare line break only separates arguments (a:1).
    // Words after a redirection are not counted, so "dir >out /w" gives dir:0.
    testing::expect_commands(&parse, false, {
        {"cmd /c \"dir & echo x\"", "cmd:2, dir:0, echo:1"},
        {"C:\\Windows\\System32\\cmd.exe /C dir", "cmd.exe:2, dir:0"},
        {"CMD /C dir", "CMD:2, dir:0"},
        {"./cmd /k x", "cmd:2, x:0"},
        {"powershell -Command \"Get-Item x; del y\"", "powershell:2, Get-Item:1, del:1"},
        {"powershell_ise.exe -command x", "powershell_ise.exe:2, x:0"},
        {"pwsh -Command x", "pwsh:2, x:0"},
        {"ise /c x", "ise:2, x:0"},
        {"cmd /c cmd /c whoami", "cmd:2, cmd:2, whoami:0"},
        {"cmdx /c dir", "cmdx:2"},
        {"cmd /c", "cmd:1"},
        {"cmd /c \"dir", "cmd:2, dir:0"},
        {"cmd /c \" dir\"", "cmd:2, dir:0"},
        {"cmd /c \"dir\" & echo x", "cmd:2, dir:0, echo:1"},
        {"a && b || c | d ; e", "a:0, b:0, c:0, d:0, e:0"},
        {"a&&b||c|d;e", "a:0, b:0, c:0, d:0, e:0"},
        {"a ^\r\nb", "a:0, b:0"},
        {"a ^\nb", "a:0, b:0"},
        {"a ^ b", "a:2"},
        {"a\nb", "a:1"},
        {"a & ", "a:0"},
        {"dir > out.txt", "dir:0"},
        {"echo hi 2>&1", "echo:1"},
        {"a <in.txt >>out.txt", "a:0"},
        {"dir >out /w", "dir:0"},
        {"a 2>&1 b", "a:0"},
        {"dir > \"a b\"", "dir:0"},
        {"a \"b c\" d", "a:2"},
        {"x\"y", "x:0"},
        {"echo #x y", "echo:2"},
        {"echo a#b", "echo:1"},
        {"C:\\ foo bar", "C:\\ foo:1"},
        {"x\\y z", "y:1"},
        {"\\\\srv\\share\\x.exe a", "x.exe:1"},
        {"~\\x.bat a", "x.bat:1"},
        {"a /b/c -d", "a:3"},
        {"type a.txt | find \"x\"", "type:1, find:1"},
    });
}

// ".exe" after an interpreter's name matches in any case, a flag ends at a word boundary, and only
// digits before a redirection operator are its file-descriptor number.
TEST(CmdDriver, InterpreterNamesFlagsAndRedirections) {
    // In "/c_x" the flag does not end after the c, so the line is an ordinary call with two
    // arguments and y is no command; a quote directly after /c does end it. In "echo a2>f" the 2
    // belongs to the word a2, which stays an argument, while the lone 2 in "type x 2>nul" is not
    // counted.
    testing::expect_commands(&parse, false, {
        {"CMD.EXE /c dir", "CMD.EXE:2, dir:0"},
        {"C:\\WINDOWS\\system32\\Cmd.Exe /C whoami", "Cmd.Exe:2, whoami:0"},
        {"PowerShell.EXE -Command Get-Process", "PowerShell.EXE:2, Get-Process:0"},
        {"cmd /command x", "cmd:2"},
        {"cmd /cdir", "cmd:1"},
        {"cmd /c_x y", "cmd:2"},
        {"cmd /c\"dir\"", "cmd:2, dir:0"},
        {"cmd.exex /c dir", "cmd.exex:2"},
        {"dir>out.txt", "dir:0"},
        {"whoami>x", "whoami:0"},
        {"echo a2>f", "echo:1"},
        {"type x 2>nul", "type:1"},
        {"dir a&whoami>nul", "dir:1, whoami:0"},
    });
}

// With true as the second argument of parse, operators are plain characters: "a&b>c" is one
// argument. Text handed to an interpreter is still split, so "cmd.exe /c dir & x" yields dir and
// x. A quoted argument ends at its closing quote, so "a"b counts as two, but x"y" counts as one.
TEST(CmdDriver, NonShellExecution) {
    testing::expect_commands(&parse, true, {
        {"C:\\app.exe a \"b\" c", "app.exe:3"},
        {"cmd.exe /c dir & x", "cmd.exe:2, dir:0, x:0"},
        {"app \"b c\"", "app:2"},
        {"app \"\"", "app:1"},
        {"app \"\"\"", "app:1"},
        {"app \"a\"b", "app:2"},
        {"app x\"y\"", "app:1"},
        {"app a&b>c", "app:1"},
    });
}

TEST(CmdDriver, LinesWithoutAProgramGiveNoCommands) {
    // Blanks, a redirection or a separator alone name no program, so the list is empty.
    for (const char* line : {"", "  ", ">out", "&"}) EXPECT_TRUE(parse(line, false).empty()) << line;
    // An argument vector is read as it stands.
    for (const char* line : {"", " dir", "\"C:\\Program Files\\x.exe\" a", "& x", ">out"}) {
        // Here a leading blank or an opening quote before the program name already leaves the list
        // empty, although the same forms yield a command when the flag is false.
        EXPECT_TRUE(parse(line, true).empty()) << line;
    }
}

// cmd has no comments ("#" is a character like any other), PowerShell has; leading white space is
// skipped; a quoted program name is read by cmd's quoting (quotes, carets); reading resumes after
// the next "&", "&&", "|" or "||" outside quotes where the grammar stops short.
TEST(CmdDriver, LinesAsTheInterpreterReadsThem) {
    // The # rows show that comments follow the innermost interpreter. Inside the PowerShell quotes
    // "# & calc" is a comment and calc is not found; once the quote has closed, the outer line
    // follows cmd's rules again and calc is a command. In "dir >out /w & calc" the grammar stops
    // at /w, and reading resumes after the &.
    testing::expect_commands(&parse, false, {
        {"ping x #& calc", "ping:2, calc:0"},
        {"cmd /c \"ping x #& calc\"", "cmd:2, ping:2, calc:0"},
        {"powershell -Command \"Get-Item x # & calc\"", "powershell:2, Get-Item:1"},
        {"powershell -Command \"Get-Item x\" #& calc", "powershell:2, Get-Item:1, calc:0"},
        {" calc", "calc:0"},
        {"\t\r\ncalc", "calc:0"},
        {"cmd /c \"  calc\"", "cmd:2, calc:0"},
        {"\"calc.exe\"", "calc.exe:0"},
        {"\"C:\\Program Files\\x.exe\" a", "x.exe:1"},
        {"C:\\\"Program Files\"\\x.exe a", "x.exe:1"},
        {"c\"al\"c", "calc:0"},
        {"c^alc", "calc:0"},
        {"C:\\ foo bar", "C:\\ foo:1"},
        {"dir >out /w & calc", "dir:0, calc:0"},
        {"type \"a & b\" & calc", "type:0, calc:0"},
        {"cmd /c \"dir >out /w & calc\"", "cmd:2, dir:0, calc:0"},
        {"cmd /c \"dir >out /w\" & calc", "cmd:2, dir:0, calc:0"},
        {"& calc", "calc:0"},
        {"a 2>&1 b & calc", "a:0, calc:0"},
    });
}

// The caret line break is the one delimiter that leaves a node; the walk reports and skips it.
TEST(CmdDriver, CaretLineBreakOnlyDrawsADiagnostic) {
    testing::RecordingObserver seen;
    // The diagnostics must not cost a command: all three are still returned.
    EXPECT_EQ(commands(parse("a ^\r\nb ^\nc", false, &seen)), "a:0, b:0, c:0");
    // ASSERT rather than EXPECT, because the lines below index both entries.
    ASSERT_EQ(seen.diagnostics.size(), 2u);
    EXPECT_EQ(seen.diagnostics[0].target, "zanthagent::cmdparsers::cmd");
    // Positions are byte offsets with the end excluded. The first caret is byte 2 and its line
    // break fills 3 and 4, giving 2..5; the second, with a lone line feed, gives 7..9.
    EXPECT_EQ(seen.diagnostics[0].message,
              "ERROR NavAST Compound Command - invalid rule carroted_new_line \"^\\r\\n\" 2..5 found");
    EXPECT_EQ(seen.diagnostics[1].message,
              "ERROR NavAST Compound Command - invalid rule carroted_new_line \"^\\n\" 7..9 found");
}

// The returned names point into the line, so the string has to outlive the list; hence the named
// variable instead of a temporary.
TEST(CmdDriver, NamesAreViewsOfTheCommandLine) {
    const std::string line = "cmd /c \"C:\\tools\\a.exe x & b\"";
    const auto list = parse(line, false);
    ASSERT_EQ(commands(list), "cmd:2, a.exe:1, b:0");
    EXPECT_EQ(list[0].command.data(), line.data());
    // Comparing pointers proves that nothing was copied. The name starts after the directory, at
    // byte 17, and b stands at byte 27.
    EXPECT_EQ(list[1].command.data(), line.data() + 17);
    EXPECT_EQ(list[2].command.data(), line.data() + 27);
}

std::string repeat(std::string_view part, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += part;
    return out;
}

// Long chains and deep nesting must neither lose commands nor exhaust the stack, and the work must
// grow in step with the length.
TEST(CmdDriver, HostileLinesStayBounded) {
    const auto chain = repeat("a&", 100000) + "b";
    EXPECT_EQ(parse(chain, false).size(), 100001u);
    const auto carets = repeat("a ^\n", 20000) + "b";
    EXPECT_EQ(parse(carets, false).size(), 20001u);

    // Interpreters nest to any depth.
    for (const char* part : {"cmd /c ", "cmd /c \"", "powershell -Command "}) {
        // Each of the 5000 interpreters adds one entry and whoami is the last, at index 5000. The
        // second form leaves all of its quotes open.
        const auto nested = repeat(part, 5000) + "whoami";
        const auto list = parse(nested, false);
        ASSERT_EQ(list.size(), 5001u) << part;
        EXPECT_EQ(list[4999].arg_count, 2u) << part;
        EXPECT_EQ(list[5000], (ParsedCommand{"whoami", 0})) << part;
    }

    // Counted steps and bytes are compared instead of time, so the result does not depend on the
    // machine.
    testing::RecordingObserver small, large;
    const auto quoted = [](std::size_t n) { return repeat("cmd /c \"", n) + "x"; };
    (void)parse(quoted(1000), false, &small);
    (void)parse(quoted(2000), false, &large);
    // Doubling the depth may cost at most 2.1 times the work. Quadratic growth would come to about
    // four times and fail.
    EXPECT_LE(large.steps + large.bytes_scanned, (small.steps + small.bytes_scanned) * 21 / 10);
}

}  // namespace
}  // namespace zanthagent::cmdparsers::cmd
