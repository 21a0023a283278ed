// Programs that start the program named in their words, or hand a text to a shell: each runner of
// the table with a line that makes it run rm; their options, operands and values; runners in front
// of runners, sudo, builtins and shells, and program words with quotes, values and paths; lines
// whose words only hold a program's name as data.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "cmdparsers/sh/driver.h"
#include "cmdparsers/sh/runners.h"
#include "tree_outline.h"

namespace zanthagent::cmdparsers::sh {
namespace {

struct RunnerLine {
    const char* runner;
    const char* line;
    const char* commands;
};
const RunnerLine kRunnerLines[] = {
    {"busybox", "busybox rm x", "busybox:2, rm:1"},
    {"catchsegv", "catchsegv rm x", "catchsegv:2, rm:1"},
    {"chroot", "chroot --userspec=u / rm x", "chroot:4, rm:1"},
    {"chrt", "chrt -f 10 rm x", "chrt:4, rm:1"},
    {"dbus-launch", "dbus-launch --exit-with-session rm x", "dbus-launch:3, rm:1"},
    {"doas", "doas -u root rm x", "doas:4, rm:1"},
    {"env", "env -u NAME -C /tmp A=1 rm x", "env:7, rm:1"},
    {"fakeroot", "fakeroot -- rm x", "fakeroot:3, rm:1"},
    {"find", "find . -name a -exec rm {} \\;", "find:7, rm:1"},
    {"flock", "flock -w 1 f rm x", "flock:5, rm:1"},
    {"ionice", "ionice -c 3 -n7 rm x", "ionice:5, rm:1"},
    {"ltrace", "ltrace -o log rm x", "ltrace:4, rm:1"},
    {"nice", "nice -n 5 rm x", "nice:4, rm:1"},
    {"nohup", "nohup rm x", "nohup:2, rm:1"},
    {"nsenter", "nsenter -t 1 -m rm x", "nsenter:5, rm:1"},
    {"pkexec", "pkexec --user root rm x", "pkexec:4, rm:1"},
    {"runuser", "runuser -u u -- rm x", "runuser:5, rm:1"},
    {"script", "script -q -c 'rm x' log", "script:4, rm:1"},
    {"setsid", "setsid -w rm x", "setsid:3, rm:1"},
    {"sg", "sg wheel -c 'rm x'", "sg:3, rm:1"},
    {"stdbuf", "stdbuf -o0 -e L rm x", "stdbuf:5, rm:1"},
    {"strace", "strace -f -o log rm x", "strace:5, rm:1"},
    {"su", "su - root -c 'rm x'", "su:4, rm:1"},
    {"systemd-run", "systemd-run --user -p X=1 rm x", "systemd-run:5, rm:1"},
    {"taskset", "taskset -c 0 rm x", "taskset:4, rm:1"},
    {"time", "/usr/bin/time -f %e rm x", "time:4, rm:1"},
    {"timeout", "timeout -s KILL 5 rm x", "timeout:5, rm:1"},
    {"unshare", "unshare -m -U rm x", "unshare:4, rm:1"},
    {"valgrind", "valgrind --tool=memcheck -q rm x", "valgrind:4, rm:1"},
    {"watch", "watch -n 1 rm x", "watch:4, rm:1"},
    {"xargs", "xargs -0 -n 1 rm", "xargs:4, rm:0"},
    {"xvfb-run", "xvfb-run -a -s \"-screen 0\" rm x", "xvfb-run:5, rm:1"},
};

TEST(ShRunners, EachRunnerOfTheTableStartsItsProgram) {
    std::set<std::string> rows;
    for (const RunnerLine& row : kRunnerLines) {
        rows.insert(row.runner);
        EXPECT_EQ(testing::commands(parse(row.line, false)), row.commands) << row.line;
        EXPECT_NE(runners::find(row.runner), nullptr) << row.runner;
    }
    for (const auto& runner : runners::table()) EXPECT_TRUE(rows.contains(std::string(runner.name))) << runner.name;
    for (const char* name : {"", "e", "envy", "ls", "rm", "sudo", "exec", "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz"}) {
        EXPECT_EQ(runners::find(name), nullptr) << name;
    }
}

TEST(ShRunners, OptionsOperandsAndShellTexts) {
    testing::expect_commands(&parse, false, {
        // Values attached, in the next word, after "="; digits; "-" and "--".
        {"nice -10 rm x", "nice:3, rm:1"},
        {"nice --adjustment=5 rm x", "nice:3, rm:1"},
        {"timeout --kill-after=1 -v 5 rm x", "timeout:5, rm:1"},
        {"env - rm x", "env:3, rm:1"},
        {"env -- rm x", "env:3, rm:1"},
        {"xargs -I{} rm {}", "xargs:3, rm:1"},
        {"xargs -d \"\\n\" rm", "xargs:3, rm:0"},
        {"xargs -e rm", "xargs:2, rm:0"},  // -e takes its value only in its own word
        {"valgrind --x rm", "valgrind:2, rm:0"},  // its long options take values after "=" only
        // An option not in the table: its next word is the program, or its value.
        {"nice --unknown 5 rm x", "nice:4, rm:1, 5:2"},
        {"nice -Z rm x", "nice:3, rm:1, x:0"},
        {"timeout -Z 5 10 rm x", "timeout:5, rm:1, 10:2"},
        {"nice --unknown -n 5 rm x", "nice:5, rm:1"},
        // Shell texts: su's, runuser's, sg's, flock's, script's, env -S's; watch's words joined.
        {"flock f -c 'rm x'", "flock:3, rm:1"},
        {"runuser -l u -c 'rm x'", "runuser:4, rm:1"},
        {"sg g 'rm x'", "sg:2, rm:1"},
        {"su root -c 'ls' -c 'rm x'", "su:5, ls:0, rm:1"},
        {"su -c 'rm x' root", "su:3, rm:1"},
        {"env -i PATH=/bin -S 'rm x'", "env:4, env:2, rm:1"},
        {"env -iS\"rm x\"", "env:2, env:2, rm:1"},
        // env -S's words are env's own: options and assignments before the program, and the
        // words after the text follow it.
        {"env -S'- rm'; env -S '-i A=1 rm' x; env -S -v rm", "env:2, env:2, rm:0, env:3, env:4, rm:1, env:3, env:2, rm:0"},
        {"env -S \"$x\" rm", "env:3, rm:0, *sh*:1, \"$x\":1"},
        {"watch \"rm x; ls\"", "watch:1, rm:1, ls:0"},
        {"watch -x rm x", "watch:3, rm:1"},
        // Every clause of find, up to ";" or "+" after "{}"; one not ended runs nothing.
        {"find . -exec ls {} \\; -execdir rm {} + -ok cat \\;", "find:12, ls:1, rm:1, cat:0"},
        {"find . -exec rm {} + x \\;", "find:7, rm:1"},
        {"find . -okdir rm {} ';'", "find:5, rm:1"},
        {"find . -exec rm {} ;", "find:4"},
        {"find . -exec find . -exec rm {} \\; \\;", "find:9, find:4"},
        // busybox's applet; xargs without a program runs echo; hash -p binds a name to a program.
        {"busybox sh -c 'rm x'", "busybox:3, sh:2, rm:1"},
        {"xargs", "xargs:0, echo:0"},
        {"hash -p /bin/rm ls; ls x", "hash:3, ls:1, rm:0"},
        {"hash -p \"/bin/rm\" ls; ls", "hash:3, ls:0, rm:0"},
        // time with a path, or quoted, is the program; the keyword is read as such.
        {"\\time rm x", "time:2, rm:1"},
        {"time rm x", "rm:1"},
    });
    // Without a shell, the words are the arguments as they are.
    testing::expect_commands(&parse, true, {
        {"find . -exec rm {} ;", "find:5, rm:1"},
        {"env sh -c rm x", "env:4, sh:2, rm:1"},
        {"nohup rm x", "nohup:2, rm:1"},
    });
}

TEST(ShRunners, RunnersInFrontOfRunnersShellsAndProgramWords) {
    testing::expect_commands(&parse, false, {
        {"sudo env rm x", "sudo:1, env:2, rm:1"},
        {"nohup timeout 5 sh -c 'rm x'", "nohup:5, timeout:4, sh:2, rm:1"},
        {"env -i PATH=/bin bash -c 'rm x'", "env:5, bash:2, rm:1"},
        {"env sh -c 'rm x'", "env:3, sh:2, rm:1"},
        {"exec nice env rm x", "exec:4, nice:3, env:2, rm:1"},
        {"sudo -u root nohup env sudo timeout 5 rm x", "sudo:2, nohup:6, env:5, sudo:1, timeout:3, rm:1"},
        {"find / -exec env rm {} \\;", "find:6, env:2, rm:1"},
        {"su -c \"env sh -c 'rm x'\"", "su:2, env:3, sh:2, rm:1"},
        {"xargs -n1 nohup rm", "xargs:3, nohup:1, rm:0"},
        {"echo 'rm x' | env sh", "echo:1, env:1, sh:0, rm:1"},
        // The program's word as any program's: quotes, escapes, paths, values, empty words.
        {"/usr/bin/env \"r\"m x", "env:3, rm:1"},
        {"\"env\" r\\m x", "env:2, rm:1"},
        {"'nice' -n 1 rm x", "nice:4, rm:1"},
        {"nohup $'rm' x", "nohup:2, rm:1"},
        {"X=rm; env $X x", "env:2, $X:1, rm:1"},
        {"env $U rm x", "env:3, *sh*:2, $U:2, rm:1"},
        {"env $(z) rm x", "z:0, env:3, $(z):2, rm:1"},
        {"env /bin/r? x", "env:2, r?:1"},
        {"f(){ env \"$@\"; }; f rm x", "env:1, \"$@\":0, rm:1, f:2"},
    });
}

// Lines whose words hold rm only as data.
TEST(ShRunners, DataOnlyLinesRunNothingMore) {
    testing::expect_commands(&parse, false, {
        {"env", "env:0"},
        {"env | grep rm", "env:0, grep:1"},
        {"nice ls rm", "nice:2, ls:1"},
        {"timeout 5 ls rm", "timeout:3, ls:1"},
        {"xargs echo rm", "xargs:2, echo:1"},
        {"find . -name rm", "find:3"},
        {"find . -exec ls rm \\;", "find:5, ls:1"},
        {"busybox ls rm", "busybox:2, ls:1"},
        {"watch ls rm", "watch:2, ls:1"},
        {"su -c 'echo rm'", "su:2, echo:1"},
        {"env RM=rm ls", "env:2, ls:0"},
        {"nice -n rm", "nice:2"},
        {"timeout rm", "timeout:1"},
        {"hash rm", "hash:1"},
        {"hash -p /bin/ls rm; rm x", "hash:3, rm:1, ls:0"},
    });
}

// Options not in the table, each of whose next words may be its value: the readings that take them
// for values are read up to a bound, past which the words after them are each a program they may
// run. rm, the program of the reading where every one takes a value, is found on both sides.
TEST(ShRunners, OtherReadingsOfUnknownOptionsAreBounded) {
    const auto line = [](int n) {
        std::string out = "nice";
        for (int i = 0; i < n; ++i) out += " -Z a";
        return out + " -Z rm x";
    };
    for (const int n : {7, 8, 9, 200}) {
        const auto text = line(n);
        const auto list = parse(text, false);
        const bool read = n <= 8;
        EXPECT_TRUE(std::any_of(list.begin(), list.end(),
                                [&](const ParsedCommand& c) { return c.command == "rm" && c.arg_count == (read ? 1u : 0u); }))
            << n << ": " << testing::commands(list);
    }
}

}  // namespace
}  // namespace zanthagent::cmdparsers::sh
