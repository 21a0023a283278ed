// The command-line reader against the real bash: lines run among stand-in programs that record
// themselves, and every program bash started must be one that a rule naming it blocks the line for.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "line_generator.h"
#include "reader_check.h"
#include "sandbox.h"

namespace zanthagent::features::cmdi::shell_check {
namespace {

bool have_shell() { return access("/bin/bash", X_OK) == 0; }

std::string outline(const LineRun& run) {
    std::string out = run.timed_out ? "timed out:" : "";
    for (const auto& program : run.programs) out += " " + program.name + "/" + std::to_string(program.arg_count);
    return out;
}

TEST(ShellCheck, StandInsRecordWhatBashStarts) {
    if (!have_shell()) GTEST_SKIP() << "no /bin/bash";
    struct Case {
        std::string line;
        std::string programs;
    };
    const std::vector<Case> cases = {
        {"rm -rf x; r$()m a", " rm/2 rm/1"},
        {"sh -c 'id -u'", " sh/2 id/1"},
        {"dash -c 'ls'", " dash/2 ls/0"},
        {"bash <<< 'touch a b'", " bash/0 touch/2"},
        {"echo 'curl x' | sh", " sh/0 curl/1"},
        {"echo rm | cat", " cat/0"},
        {"cat <<'E'\nrm\nE", " cat/0"},
        {"cat <<E\n$(id)\nE", " id/0 cat/0"},
        {"sudo -u x -E rm -f a", " sudo/6 rm/2"},
        {"sudo -iu x -- sudo ls", " sudo/5 sudo/1 ls/0"},
        {"nc $(wget) x", " wget/0 nc/1"},
        // Background jobs and process substitutions are waited for.
        {"(: ; : ; nc) & echo", " nc/0"},
        {"echo >(perl)", " perl/0"},
        {"{fd}>f touch; fa() { id; }; fa", " touch/0 id/0"},
        {"mkdir x; ls <in x", " mkdir/1 ls/1"},
        {"while :; do :; done", "timed out:"},
        // A program started under another argv[0], or with an emptied environment, records its
        // own name; a shell or sudo started so runs the stand-ins, not the system's programs.
        {"exec -a x -l rm a", " rm/1"},
        {"exec -c sh -c 'id; exec -c sudo -u x ls'", " sh/2 id/0 sudo/3 ls/0"},
        {"sudo -E A=1 'B=2' rm x", " sudo/5 rm/1"},
        {"trap id EXIT; exec 3>f; command -v rm; exec nc; ls", " nc/0"},
        {"shopt -s expand_aliases; alias al='uname -a'\nal", " uname/1"},
        {"source /dev/stdin <<< id; sh <(echo curl) | . /dev/stdin", " id/0 sh/1 curl/0"},
        // Programs named through values: an exported one reaches the shells the stand-ins start.
        {"declare -x V=ls; sh -c '$V x'; V=nc dash -c '$V'", " sh/2 ls/1 dash/2 nc/0"},
        {"( IFS=_; V=rm_x; $V ); cat${IFS}-f; A=(x id); ${A[1]}", " rm/1 cat/1 id/0"},
        {"fv() { shift; $1 a; }; fv x uname; for V in x wget; do :; done; $V", " uname/1 wget/0"},
        // Words that expand to nothing; shells named by variables: SHELL and CONFIG_SHELL name
        // stand-ins, also after `exec -c` emptied the environment.
        {"$u${v#a} \"$@\" ${w[@]} rm x; E=(); sudo \"${E[@]}\" $* ls", " rm/1 sudo/1 ls/0"},
        {"$SHELL -c id; $CONFIG_SHELL -c ls; $BASH -c nc; $0 -c uname", " bash/2 id/0 sh/2 ls/0 bash/2 nc/0 bash/2 uname/0"},
        {"exec -c sh -c '$SHELL -c id'", " sh/2 bash/2 id/0"},
        {"g1() { sudo \"$@\"; }; g0() { shift; g1 \"$@\"; }; g0 x rm a", " sudo/2 rm/1"},
        // Runners run the program their options and operands leave, through PATH; a text under
        // bash, which is not recorded; xargs adds its input's words, find runs each clause once.
        {"env -iu X -- A=1 rm x; nice -n 5 timeout -s KILL 5 id; env -S'ls -l' a; env A=1 -- ls",
         " env/6 rm/1 nice/7 timeout/4 id/0 env/2 ls/2 env/3"},
        {"xargs -n 1 rm -f <<< 'a b'; echo a | xargs -I {} id {}; xargs -r ls < in; xargs <<< 'rm x'",
         " xargs/4 rm/3 xargs/4 id/1 xargs/2 xargs/0"},
        {"find . -exec rm {} \\; -execdir id + -ok ls {} +; find -exec nc", " find/12 rm/1 id/4 find/2"},
        {"su - x -c 'rm x'; flock -w 1 f -c id; sg y ls; watch -n 1 'nc a'; watch -x cat x", " su/4 rm/1 flock/5 id/0 sg/2 ls/0 watch/3 nc/1 watch/3 cat/1"},
        {"busybox sh -c 'runuser -u x -- strace -fo f rm'", " busybox/3 sh/2 runuser/7 strace/3 rm/0"},
    };
    Sandbox sandbox(ZANTH_SHELL_CHECK_STAND_IN);
    std::vector<std::string> lines;
    for (const auto& c : cases) lines.push_back(c.line);
    const auto runs = sandbox.run(lines, 3, std::chrono::milliseconds(1000));
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(outline(runs[i]), cases[i].programs) << cases[i].line;
}

TEST(ShellCheck, LinesStayWithinTheAllowList) {
    // Nothing outside the scratch directory and the stand-ins: no path but /dev/stdin, written or
    // held; source and "." only through /dev/stdin or a process substitution; command -p, which
    // looks its program up in the system's directories, only before builtins.
    for (const char* line :
         {"cd x", "pushd x", "ls /tmp", "kill -9 0", "hash -p x rm", "source f", ". f", "\\source f", "sh -c '. in'",
          "x/dev/stdin", "cat /dev/stdin/x", "echo $'\\057'", "printf '\\x2f'", "echo -e '\\0057'", "$_ x",
          "${_%h} x", "shopt -s extglob", "command -p rm", "command -p -- 'r'm", "\\command \"-p\" \\\n sh",
          "eval 'command -p $U rm'", "builtin command -p ls", "command $u -p rm", "\\command \"$@\" ${v} -p sh", "echo; set -f", "\\set x",
          ">$BASH", "echo x>>\"$X\"", "sh -c '>\\$SHELL'", "exec 3<>${A[0]}", "&> `echo`"}) {
        EXPECT_FALSE(allowed_line(line)) << line;
    }
    for (const char* line :
         {"eval rm", "exec -c rm", "trap rm EXIT", "source /dev/stdin <<< rm", ". <(echo rm)", "sh '/dev/stdin'",
          "shopt -s expand_aliases; alias a=rm", "command -pv rm", "command -p -V rm", "command -p eval rm",
          "command -- -p", "a.txt ..", "$_a", "echo $'\\0157'", "command $u rm", "command $u -p eval x",
          "$BASH -c rm", "2>&1 $u rm", "echo > >($SHELL)", ">f $0 -c rm", "taskset 1 rm", "typeset -A M"}) {
        EXPECT_TRUE(allowed_line(line)) << line;
    }
    LineGenerator generator(7);
    LineGenerator again(7);
    LineGenerator other(8);
    bool differs = false;
    for (int i = 0; i < 200; ++i) {
        const std::string line = generator.next();
        EXPECT_TRUE(allowed_line(line)) << line;
        EXPECT_EQ(again.next(), line);
        differs |= other.next() != line;
    }
    EXPECT_TRUE(differs);
}

// Each way of naming a program through values reaches the lines: a form the allow-list always
// rejects, or a branch nothing picks, would leave the reader untried without a word.
TEST(ShellCheck, LinesNameProgramsThroughEveryFormOfValue) {
    const std::vector<std::string> forms = {
        // a word in the program's place, its values given at the start of the script
        "${VN0B}", "#x}", "%x}\"", ",,}", ":0:", ":-x}", ":+", ":?}", "%%x*}", "##*x}", "[0]}", "[-1]}", "[@]}",
        "[*]}", "${!VN", "~~}", "@L}", "^^x}", "declare -a VN", "declare -l VN", "read VN", "printf -v VN",
        // a command: loops, functions' and shells' positional parameters, IFS, exported values
        "for VN", "do :; done", "while read VN", "\"$@\"", "shift; $1", "${@:2}", " -s ", "IFS=$VN", "IFS=$' \\t\\n'",
        " eval '$VN", "declare -x VN", "${IFS}", "$IFS-",
        // bash's declarations: appends, keyed and indexed elements, references, case attributes
        "=(); VN", "+=('", "declare -A VN", "typeset -", "+=([k]=", "=([3]=", "-n VN", "-n VR=$1", "[1]'; ",
        "declare -u VN", "-l VN0; ",
        // arguments forwarded through functions, the last defined first or after its caller
        "g1 \"$@\"", "shift; g", "g2 x ", "; }; g0() {", "{ sudo \"$@\"",
        // words that expand to nothing, several in a row; shells named by variables
        "${u:0:1}", "\"${VE", "$VE", "${v-}$u", "\"$@\" $", "sudo ${", "exec ${", "time -p ", "$0 -c", "$BASH",
        "\"${SHELL}\" -c", "$CONFIG_SHELL",
        // values put into a text a shell reads
        "<<EV", "printf '%s\\n' \"$VN", "echo \"${VN"};
    LineGenerator generator(11);
    std::vector<std::string> lines;
    for (int i = 0; i < 4000; ++i) lines.push_back(generator.next());
    for (const auto& form : forms) {
        const bool found = std::any_of(lines.begin(), lines.end(),
                                       [&](const std::string& line) { return line.find(form) != std::string::npos; });
        EXPECT_TRUE(found) << form;
    }
}

// Every runner, each way of giving it a program or a text, reaches the lines.
TEST(ShellCheck, LinesStartProgramsThroughEveryRunner) {
    std::vector<std::string> forms = {"env -S", "xargs -I", "<<< ", "| xargs ", " {} +", "\\;", "su -c", "sg y",
                                      "flock f -c", "script -", "watch -x", "runuser -l", "busybox sh -c"};
    for (const char* runner : {"env", "nice", "nohup", "timeout", "setsid", "stdbuf", "ionice", "taskset", "chrt",
                               "flock", "chroot", "unshare", "nsenter", "doas", "pkexec", "runuser", "strace",
                               "ltrace", "valgrind", "fakeroot", "systemd-run", "xvfb-run", "dbus-launch",
                               "catchsegv", "su", "sg", "script", "watch", "xargs", "find", "busybox"}) {
        forms.push_back(std::string(runner) + " ");
    }
    LineGenerator generator(12);
    std::vector<std::string> lines;
    for (int i = 0; i < 4000; ++i) lines.push_back(generator.next());
    for (const auto& form : forms) {
        const bool found = std::any_of(lines.begin(), lines.end(),
                                       [&](const std::string& line) { return line.find(form) != std::string::npos; });
        EXPECT_TRUE(found) << form;
    }
}

TEST(ShellCheck, ShrinkingKeepsTheMissedProgram) {
    if (!have_shell()) GTEST_SKIP() << "no /bin/bash";
    Sandbox sandbox(ZANTH_SHELL_CHECK_STAND_IN);
    const ReaderCheck check;
    // The program's name is what echo prints: only running the line tells it, so no reader can.
    const std::string line = "id; $(echo rm) b | ls";
    const auto runs = sandbox.run({line}, 1);
    ASSERT_EQ(check.missed(line, runs[0]), std::vector<std::string>{"rm"});
    const std::string minimal = shrink(sandbox, check, line, "rm", 3);
    EXPECT_EQ(minimal, "$(echo rm)");
}

// The lines of one seed, as many as run in about a minute on two cores (a process costs much on a
// loaded machine; scripts/shell-check runs more): no program that bash starts escapes a rule naming
// it.
TEST(ShellCheck, ReaderFindsEveryProgramBashStarts) {
    if (!have_shell()) GTEST_SKIP() << "no /bin/bash";
    constexpr std::uint64_t kSeed = 26;
    constexpr std::size_t kLines = 800;
    LineGenerator generator(kSeed);
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < kLines; ++i) lines.push_back(generator.next());
    Sandbox sandbox(ZANTH_SHELL_CHECK_STAND_IN);
    const auto runs = sandbox.run(lines, 2);
    const ReaderCheck check;
    std::size_t started = 0;
    std::size_t skipped = 0;
    std::size_t syntax_errors = 0;
    std::vector<std::string> failures;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        skipped += runs[i].timed_out;
        syntax_errors += runs[i].syntax_error;
        started += !runs[i].programs.empty();
        for (const auto& program : check.missed(lines[i], runs[i])) {
            failures.push_back(std::to_string(i) + ":" + program + ": " + printable(lines[i]));
        }
    }
    // The lines exercise the reader: most start programs, few are cut by the deadline or misread.
    EXPECT_GT(started, kLines * 3 / 4);
    EXPECT_LT(skipped, kLines / 100);
    EXPECT_LT(syntax_errors, kLines / 20);
    std::string listing;
    for (std::size_t i = 0; i < failures.size() && i < 40; ++i) listing += "\n  " + failures[i];
    EXPECT_TRUE(failures.empty()) << failures.size() << " programs bash started that their rule does not block"
                                  << " (scripts/shell-check --seed " << kSeed << " --count " << kLines
                                  << " shrinks them):" << listing;
}

}  // namespace
}  // namespace zanthagent::features::cmdi::shell_check
