// The command-injection export with a live agent: a policy applied through update_policies, the
// answers of cmdi_apply, and the "cmdi" events that reach the loopback service.
#include <functional>
#include <string>
#include <string_view>

#include "service_fixture.h"

namespace zanthagent::testing {
namespace {

std::string policy(int version) {
    return R"({"cmdi":{"policy_id":"cp","version":)" + std::to_string(version) + R"(,"data":{
  "collect_full_commandline":true,
  "command_rules":[
    {"action":"block","rule_id":"no-curl","command":"curl"},
    {"action":"report","rule_id":"admin-ls","command":"ls","path":{"starts_with":"/admin","method":"POST"}}]}}})";
}

// Every rule only ignores: the policy leaves no inspector.
constexpr std::string_view kIgnoringPolicy = R"({"cmdi":{"policy_id":"cp","version":2,"data":{
  "command_rules":[{"action":"ignore","rule_id":"quiet","command":"curl"}]}}})";

// HMAC-SHA256 of "sess-1" under the test configuration's key "app-1", first 16 bytes in hex.
constexpr std::string_view kHashedSession = "44eaa8d31f5f923b23dfc01e82b1bdf3";

class CmdiExportsTest : public ServiceExportsTest {
protected:
    void SetUp() override { start(service_.http_url(), {{"send_events", true}, {"send_mode", "Demo"}}); }

    Answer cmdi(std::string_view command) const { return agent_call("cmdi_apply", command); }
};

TEST_F(CmdiExportsTest, BlockedAndReportedCommandsArePostedWithTheSessionHashed) {
    EXPECT_EQ(apply_policies(policy(1))["enablements"]["cmdi"], true);

    EXPECT_EQ(cmdi(R"({"command":"curl http://x","method":"GET","path":"/a","full_uri":"/a?token=secret",
                      "session_id":"sess-1","remote_address":"127.0.0.2","route_id":"r1","user_id":"u1"})"),
              answered(R"({"blocked":true})"));
    // The reporting rule is limited to POST under /admin (compared without case).
    EXPECT_EQ(cmdi(R"({"command":"ls -l","method":"GET","path":"/admin/x"})"), answered(R"({"blocked":false})"));
    EXPECT_EQ(cmdi(R"({"command":"ls -l /tmp","method":"POST","path":"/Admin/x","session_id":" "})"),
              answered(R"({"blocked":false})"));

    const auto events = wait_for_posted("cmdi", 2);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].dump(),
              nlohmann::json::parse(std::string(R"({"event_type":"cmdi","commands":[{"command":"curl","arg_count":1}],)"
                                                R"("blocked":true,"matches":[{"rule_id":"no-curl","command":"curl"}],)"
                                                R"("remote_addr":"127.0.0.2","rid":"r1","sid":")") +
                                    std::string(kHashedSession) +
                                    R"(","uid":"u1","uri":"/a?token=","m":"GET","full_commandline":"curl http://x"})")
                  .dump());
    // A blank session id is left out.
    EXPECT_EQ(events[1].dump(),
              nlohmann::json::parse(R"({"event_type":"cmdi","commands":[{"command":"ls","arg_count":2}],"blocked":false,)"
                                    R"("matches":[{"rule_id":"admin-ls","command":"ls"}],"m":"POST",)"
                                    R"("full_commandline":"ls -l /tmp"})")
                  .dump());
}

TEST_F(CmdiExportsTest, APolicyThatOnlyIgnoresLeavesNoInspector) {
    apply_policies(policy(1));
    EXPECT_EQ(apply_policies(kIgnoringPolicy)["enablements"]["cmdi"], false);
    EXPECT_EQ(cmdi(R"({"command":"curl http://x","route_id":"while-ignoring"})"), answered(R"({"blocked":false})"));

    // Events of one sender arrive in order: the next one posted is the one after the policy is back.
    apply_policies(policy(3));
    EXPECT_EQ(cmdi(R"({"command":"curl http://x","route_id":"after"})"), answered(R"({"blocked":true})"));
    const auto events = wait_for_posted("cmdi", 1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].value("rid", ""), "after");
}

// A policy that blocks one program and collects command lines.
std::string blocking(std::string_view program) {
    return R"({"cmdi":{"policy_id":"cp","version":1,"data":{"collect_full_commandline":true,)"
           R"("command_rules":[{"action":"block","rule_id":"no-)" +
           std::string(program) + R"(","command":")" + std::string(program) + R"("}]}}})";
}

std::string repeat(std::string_view part, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += part;
    return out;
}

// `line` with every "{}" replaced by `program`.
std::string with_program(std::string_view line, std::string_view program) {
    std::string out;
    std::size_t from = 0;
    for (auto at = line.find("{}"); at != std::string_view::npos; at = line.find("{}", from)) {
        out.append(line.substr(from, at - from));
        out.append(program);
        from = at + 2;
    }
    out.append(line.substr(from));
    return out;
}

// Lines on which a shell runs the program written as {}: blocked with rm there, passed with a
// harmless program in its place. Each hides the program from a reading that stops at nesting,
// at an unreadable stretch, at leading white space, at quotes in a name, at a directory, at what
// comes before a name, at a shell started in another way, or at the shell's compound forms
// (pipeline prefixes, subshells and groups, conditionals, loops, case, functions, substitutions,
// arithmetic and test commands), or at a script that the line gives a shell on its input (a
// here-document, a here-string, what echo or printf print into it), or at the substitutions the
// shell expands in a here-document's body.
TEST_F(CmdiExportsTest, EveryProgramAShellRunsIsJudged) {
    apply_policies(blocking("rm"));
    const std::string nested_shells = repeat("sh -c ", 9) + "'{} -rf /'";
    const std::string nested_sudo = repeat("sudo ", 9) + "{} -rf /";
    const std::string deep = repeat("sudo -u root sh -c ", 300) + "{}";
    const std::string lines[] = {
        repeat("sh -c ", 8) + "'{} -rf /'", nested_shells, nested_sudo, deep,
        "ping -c 1 'a;b' ; {} -rf /tmp/x", "echo a > f b; {} -rf /tmp/x", "ls 2>&1>/dev/null; {} -rf /tmp/x",
        "ls; echo \"x'y\" ; {} -rf /tmp/x", "ls a;{}>x", "ls |& {} -rf /tmp/x",
        " {} -rf /tmp/x", "\t{} -rf /tmp/x", "sh -c ' {} -rf /tmp/x'", "\n{} /etc/passwd;",
        "\"{}\" -rf /tmp/x", "'{}' -rf /tmp/x", "\\{} -rf /tmp/x", "/bin/\"{}\" x",
        "./.local/bin/{} -rf /tmp/x", "~user/bin/{}",
        "FOO=bar {} -rf /tmp/x", "2>&1 {} -rf /tmp/x", ">out {} -rf /tmp/x", "sudo -iu root {}",
        "bash -lc '{} -rf /tmp/x'", "bash -ec '{} -rf /tmp/x'", "sh -e -c '{} -rf /tmp/x'",
        "dash -c '{} -rf /tmp/x'", "ash -c '{} -rf /tmp/x'", "busybox sh -c '{} -rf /tmp/x'",
        "! {} -rf /tmp/x", "time {} -rf /tmp/x", "({} -rf /tmp/x)", "( {} )", "{ {} -rf /tmp/x; }",
        "if true; then {} -rf /tmp/x; fi", "for f in a; do {} -rf $f; done", "while false; do {} -rf /tmp/x; done",
        "until false; do {} -rf /tmp/x; done", "case x in x) {} -rf /tmp/x;; esac", "select f in a; do {} $f; done",
        "f() { {} -rf /tmp/x; }; f", "function g { {} -rf /tmp/x; }", "while {} -rf /tmp/x; do :; done",
        "echo $({} -rf /tmp/x)", "echo `{} -rf /tmp/x`", "echo \"$({} -rf /tmp/x)\"", "x=$({} -rf /tmp/x)",
        "cat <({} -rf /tmp/x)", "tee >({} -rf /tmp/x)", "(( i++ )); {} -rf /tmp/x", "[[ -n $x ]] && {} -rf /tmp/x",
        "sh -c 'if true; then {} x; fi'", "echo $(echo $(echo $({} x)))", "cat <<EOF\nx\nEOF\n{} x",
        "bash <<EOF\n{} -rf /tmp/x\nEOF", "bash <<< '{} -rf /tmp/x'", "sh <<<\"{} -rf /tmp/x\"",
        "echo \"{} -rf /tmp/x\" | sh", "printf '{} -rf /tmp/x' | bash", "printf '%s\\n' '{} -rf /tmp/x' | sh",
        "echo -e '{}\\t-rf /tmp/x' | sh", "echo {} x | sudo -u root sh", "echo 'echo {} x | sh' | sh",
        "sudo -u root bash <<E\n{} -rf /tmp/x\nE", "case x in x) ( id ) ;& y) {} -rf /tmp/x ;; esac",
        "cat <<E\n$({} -rf /tmp/x)\nE", "cat <<-E\n\t`{} x`\n\tE", "cat <<E\n${x:-$({} x)}\nE",
        "cat <<E >f\n$(id\n{} x)\nE", "cat <<< \"$({} x)\"",
        "echo {}\\&d|sh", "printf \"\\\"${U-{}}\\\"\"|sh", "echo ${U:-{}} x | sh", "sh <<< \"${U-{}} x\"",
    };
    for (const auto& line : lines) {
        const auto document = [](const std::string& command) { return nlohmann::json{{"command", command}}.dump(); };
        EXPECT_EQ(cmdi(document(with_program(line, "rm"))), answered(R"({"blocked":true})")) << line;
        EXPECT_EQ(cmdi(document(with_program(line, "echo"))), answered(R"({"blocked":false})")) << line;
    }
    // What a shell never runs: a substitution in single quotes, the body of a here-document or a
    // here-string given to a program other than a shell (also its substitutions when its word is
    // quoted), text printed into one, text printed into a
    // shell that runs a command text or a script file. And what only running a program would tell
    // (here what echo prints when it is given the output of another) stays as written.
    for (const char* line : {"echo '$(rm -rf /)'", "cat <<EOF\nrm -rf /\nEOF", "cat <<'X' >f\nrm -rf /\nX\nls",
                             "cat <<'E'\n$(rm x)\nE", "cat <<\"E\"\n`rm x`\nE", "cat <<\\E\n$(rm x)\nE",
                             "cat <<< 'rm -rf /'", "echo rm | cat", "echo 'rm x' | sh -c ls", "echo rm | sh script.sh",
                             "echo \"$(echo rm)\" | sh", "U=ls; echo ${U-rm} | sh"}) {
        EXPECT_EQ(cmdi(nlohmann::json{{"command", line}}.dump()), answered(R"({"blocked":false})")) << line;
    }
    // Quote removal: r''m is rm, e''cho is echo.
    for (const auto& [line, blocked] : std::initializer_list<std::pair<const char*, bool>>{
             {"r''m -rf /tmp/x", true}, {"e''cho -rf /tmp/x", false}, {"r\"\"m x", true}, {"r\\m x", true}}) {
        EXPECT_EQ(cmdi(nlohmann::json{{"command", line}}.dump()).text, blocked ? R"({"blocked":true})" : R"({"blocked":false})")
            << line;
    }
}

// Words a shell expands to a program's name, redirections in every form and quoting that hides no
// delimiter: each line runs rm (blocked) and its twin runs only harmless programs (passes).
TEST_F(CmdiExportsTest, ProgramsHiddenInWordsAndRedirectionsAreJudged) {
    apply_policies(blocking("rm"));
    struct Row {
        const char* runs_rm;
        const char* harmless;
    };
    const Row rows[] = {
        {"$\"rm\" -rf /tmp/x", "$\"ls\" -rf /tmp/x"},
        {"&>>f rm -rf /tmp/x", "&>>f ls -rf /tmp/x"},
        {"{fd}>f rm -rf /tmp/x", "{fd}>f ls -rf /tmp/x"},
        {"{fd}<&- 2>&1>f 3<>g >|h rm x", "{fd}<&- 2>&1>f 3<>g >|h ls x"},
        {"ls x 2> f y; rm x", "ls x 2> f y; ls x"},
        {"touch $'a\\'b;x' ; rm -rf /tmp/x", "touch $'a\\'b;x' ; ls -rf /tmp/x"},
        {"echo $'\\'' ; rm x", "echo $'\\'' ; ls x"},
        {"x=${y:-$'a\\'b}'}; rm x", "x=${y:-$'a\\'b}'}; ls x"},
        {"{rm,-rf,/tmp/x}", "{ls,-rf,/tmp/x}"},
        {"{rm,x}", "{ls,x}"},
        {"r{m,x} y", "l{s,x} y"},
        {"{r..r}m x", "{l..l}s x"},
        {"{,rm} x", "{,ls} x"},
        {"r$()m -rf /tmp/x", "l$()s -rf /tmp/x"},
        {"r``m -rf /tmp/x", "l``s -rf /tmp/x"},
        {"r$@m -rf /tmp/x", "l$@s -rf /tmp/x"},
        {"r$*m -rf /tmp/x", "l$*s -rf /tmp/x"},
        {"$() rm x", "$() ls x"},
        {"r${U}m -rf /tmp/x", "l${U}s -rf /tmp/x"},
        {"r$U\"m\" -rf /tmp/x", "l$U\"s\" -rf /tmp/x"},
        {"${U:-rm} -rf /tmp/x", "${U:-ls} -rf /tmp/x"},
        {"${U-rm} -rf /tmp/x", "${U-ls} -rf /tmp/x"},
        {"\"r${U}m\" x", "\"l${U}s\" x"},
        {"sh -c 'r$@m x'", "sh -c 'l$@s x'"},
        {"bash -c '{rm,-rf,/tmp/x}'", "bash -c '{ls,-rf,/tmp/x}'"},
        {"ls \"'#\"; rm x", "ls \"'#\"; ls x"},
        {"ls \"a'#\" ; rm x", "ls \"a'#\" ; ls x"},
        {"ls '\"#'; rm x", "ls '\"#'; ls x"},
        {"ls 'a'#b; rm x", "ls 'a'#b; ls x"},
        {"echo \"sh -c 'u;rm x'\"|sh", "echo \"sh -c 'u;ls x'\"|sh"},
        {"sh -c 'r\\m'' x'", "sh -c 'l\\s'' x'"},
        {"sh -c ''' rm x'", "sh -c ''' ls x'"},
        {"bash -c \\$\\{U-rm\\}\\ x", "bash -c \\$\\{U-ls\\}\\ x"},
        {"echo id\\ \\&\\&\\ rm | sh", "echo id\\ \\&\\&\\ ls | sh"},
        {"{bash,-c,'rm -rf /tmp/x'}", "{bash,-c,'ls -rf /tmp/x'}"},
        {"su${U}do -u root rm x", "su${U}do -u root ls x"},
        {"echo rm x | ${U-sh}", "echo ls x | ${U-sh}"},
        {"fa()(x)\nfa y|r$@m -rf /tmp/x", "fa()(x)\nfa y|l$@s -rf /tmp/x"},
        {"fa(){ go(){ r\"$@\"m x;}; go;}; fa y", "fa(){ go(){ l\"$@\"s x;}; go;}; fa y"},
        {"printf $(id) U y; r${U}m x", "printf $(id) U y; l${U}s x"},
        {"printf -v U y | r${U}m x", "printf -v U y | l${U}s x"},
        {"sh <<''\nprintf r\\\\155|sh\n", "sh <<''\nprintf l\\\\163|sh\n"},
        {"sh<<<'sh<<<\"rm x\"'", "sh<<<'sh<<<\"ls x\"'"},
        {"cat <<E; echo \"$(echo a\nrm x)\"\nbody\nE", "cat <<E; echo \"$(echo a\nls x)\"\nbody\nE"},
    };
    const auto document = [](const char* command) { return nlohmann::json{{"command", command}}.dump(); };
    for (const auto& row : rows) {
        EXPECT_EQ(cmdi(document(row.runs_rm)), answered(R"({"blocked":true})")) << row.runs_rm;
        EXPECT_EQ(cmdi(document(row.harmless)), answered(R"({"blocked":false})")) << row.harmless;
    }
    // Data only, or a name only running the line would tell: rm is never the program.
    for (const char* line : {"echo '$\"rm\"'", "echo {rm,x}", "echo $\"rm;x\"", "echo $'rm;x'", "{x} rm",
                             "U=x; r${U}m", "$HOME/r${U}m", "sh -c 'r$1m' x y",
                             "f() { r$1m; }; f x", "read U; r${U}m", "printf -v U y; r${U}m", "echo x >rm", "cat {fd}<rm", "'su${U}do' rm x"}) {
        EXPECT_EQ(cmdi(document(line)), answered(R"({"blocked":false})")) << line;
    }
}

// Lines that nest shells' command texts and substitutions many levels deep are answered, each
// judged by the program at its heart.
TEST_F(CmdiExportsTest, DeeplyNestedLinesAreJudged) {
    apply_policies(blocking("rm"));
    const auto nested = [](std::string_view open, std::string_view inner, std::string_view close, std::size_t n) {
        return repeat(open, n) + std::string(inner) + repeat(close, n);
    };
    struct Shape {
        const char* open;
        const char* close;
    };
    for (const Shape& shape : {Shape{"sh -c \"$(", ")\""}, Shape{"sudo sh -c \"$(", ")\""}, Shape{"$(sh -c \"", "\")"},
                               Shape{"sh -c \"x;$( (", ") )\""}, Shape{"bash -c \"${x:-$(", ")}\""},
                               Shape{"sh -c \"f(){ $(", "); }\""}, Shape{"sh -c \"{a,b}$(", ")\""}}) {
        for (const std::size_t levels : {40, 5000}) {
            const auto document = [&](std::string_view inner) {
                return nlohmann::json{{"command", nested(shape.open, inner, shape.close, levels)}}.dump();
            };
            EXPECT_EQ(cmdi(document("rm x")), answered(R"({"blocked":true})")) << shape.open << levels;
            EXPECT_EQ(cmdi(document("ls x")), answered(R"({"blocked":false})")) << shape.open << levels;
        }
    }
}

// Programs that start the program in their words, or hand a text to a shell: each line, one per
// runner and the common forms before them, is blocked by a rule naming the program ({}) and passes
// with a harmless one in its place; a rule naming the runner matches it; lines that hold the name as
// data are never blocked.
TEST_F(CmdiExportsTest, ProgramsThatRunnersStartAreJudged) {
    apply_policies(blocking("rm"));
    const auto document = [](const std::string& command, bool non_shell_exec = false) {
        return nlohmann::json{{"command", command}, {"non_shell_exec", non_shell_exec}}.dump();
    };
    for (const char* line :
         {"env {} x", "nice {} x", "nohup {} x", "timeout 5 {} x", "setsid {} x", "stdbuf -o0 {} x", "xargs {} <<< x",
          "find . -exec {} x \\;", "busybox {} x", "doas {} x", "chroot / {} x", "strace {} x", "watch {} x",
          "su -c '{} x'", "hash -p /bin/{} ls; ls x", "env sh -c '{} x'", "sudo env {} x",
          "nohup timeout 5 sh -c '{} x'", "env -i PATH=/bin bash -c '{} x'", "/usr/bin/env {} x", "env \"{}\" x",
          "nice -n 5 {} x", "timeout -s KILL 5 {} x", "env -u NAME {} x", "ionice -c 3 {} x", "taskset -c 0 {} x",
          "chrt -f 10 {} x", "flock -w 1 f {} x", "flock f -c '{} x'", "unshare -m {} x", "nsenter -t 1 -m {} x",
          "pkexec {} x", "runuser -u u -- {} x", "runuser -l u -c '{} x'", "ltrace {} x", "valgrind -q {} x",
          "fakeroot {} x", "systemd-run --user {} x", "xvfb-run -a {} x", "dbus-launch {} x", "catchsegv {} x",
          "/usr/bin/time -p {} x", "su - root -c '{} x'", "sg wheel -c '{} x'", "script -c '{} x'",
          "env -S '{} x'", "xargs -0 -n 1 {}", "find . -exec ls \\; -execdir {} x \\;", "nice --unknown 5 {} x",
          "X={}; env $X x", "exec nice env {} x"}) {
        EXPECT_EQ(cmdi(document(with_program(line, "rm"))), answered(R"({"blocked":true})")) << line;
        EXPECT_EQ(cmdi(document(with_program(line, "true"))), answered(R"({"blocked":false})")) << line;
    }
    // Given its arguments without a shell.
    EXPECT_EQ(cmdi(document("find . -exec rm {} ;", true)), answered(R"({"blocked":true})"));
    EXPECT_EQ(cmdi(document("env rm x", true)), answered(R"({"blocked":true})"));
    for (const char* line : {"env", "env | grep rm", "nice ls rm", "timeout 5 ls rm", "xargs echo rm", "find . -name rm",
                             "find . -exec ls rm \\;", "busybox ls rm", "watch ls rm", "su -c 'echo rm'",
                             "env RM=rm ls", "find . -exec rm {} ;"}) {
        EXPECT_EQ(cmdi(document(line)), answered(R"({"blocked":false})")) << line;
    }
    // The runner itself, with its own arguments.
    for (const char* runner : {"env", "nohup", "sh"}) {
        apply_policies(blocking(runner));
        EXPECT_EQ(cmdi(document("env nohup sh -c 'ls x'")), answered(R"({"blocked":true})")) << runner;
    }
}

// Programs the shell's own builtins run: the command exec, command, builtin or jobs -x runs, the
// text eval, trap or a callback runs, a name's subscript, an alias's value. Each line is blocked by
// a rule naming the program ({}) and passes with a harmless one in its place; lines that hold such
// words as data are never blocked.
TEST_F(CmdiExportsTest, ProgramsTheShellsBuiltinsRunAreJudged) {
    apply_policies(blocking("rm"));
    const auto document = [](const std::string& command) { return nlohmann::json{{"command", command}}.dump(); };
    for (const char* line :
         {"exec {} x", "command {} x", "x=1 command {} x", "sh -c 'exec {} x'", "exec sudo {} x", "exec sh -c '{} x'",
          "command exec {} x", "builtin command {} x", "exec 2>f {} x", "\\exec {} x", "'command' {} x",
          "e\\xec {} x", "command -p -- {} x", "jobs -x {} x", "eval \"{} x\"", "eval {} x", "eval -- '{} x'",
          "eval 'a=1;' \"{} x\"", "eval \"eval \\\"{} x\\\"\"", "trap '{} x' EXIT", "trap -- '{} x' ERR",
          "mapfile -C '{} x' -c 1 <<< a", "readarray -C '{} x' -c 1 <<< a", "compgen -C '{} x' w",
          "compgen -W '$({} x)'", "shopt -s expand_aliases\nalias 'll={} x'\nll", "let 'a[$({} x)]=1'",
          "declare 'a[$({} x)]=1'", "printf -v 'a[$({} x)]' 1", "test -v 'a[$({} x)]'", "read 'a[$({} x)]' <<< 1",
          "exec -a n -- {} x", "trap '{} -rf \"$tempDir\"' EXIT", "trap -- '{} x' 0", "trap '{} x' DEBUG",
          "trap '{} x' RETURN", "trap '{} x' INT TERM", "sh -c \"alias k='{} x'\nk\""}) {
        EXPECT_EQ(cmdi(document(with_program(line, "rm"))), answered(R"({"blocked":true})")) << line;
        EXPECT_EQ(cmdi(document(with_program(line, "true"))), answered(R"({"blocked":false})")) << line;
    }
    // The program a builtin's command names first, and one behind words whose values are unknown.
    apply_policies(blocking("sudo"));
    EXPECT_EQ(cmdi(document("exec sudo rm x")), answered(R"({"blocked":true})"));
    apply_policies(blocking("make"));
    EXPECT_EQ(cmdi(document("eval \"make -C \\\"$dir\\\" all $makeOpts\"")), answered(R"({"blocked":true})"));
    apply_policies(blocking("rm"));
    for (const char* line : {"command -v rm", "type rm", "echo exec rm x", "echo 'eval rm x'", "trap - EXIT",
                             "cat <<'E'\nexec rm x\nE", "alias 'll=rm x'", "echo 'a[$(rm x)]'"}) {
        EXPECT_EQ(cmdi(document(line)), answered(R"({"blocked":false})")) << line;
    }
}

// Programs bash runs past a line continuation and the blanks that indent the next line, behind
// shells' and sudo's names and options written with quotes or escapes, after arithmetic in an
// assignment, from a here-document whose substitutions the calling shell runs, behind a variable's
// default, from a group printing into a shell, and after a variable that may be empty: each line
// is blocked by a rule naming the program ({}) and passes with a harmless one in its place.
TEST_F(CmdiExportsTest, ProgramsBehindContinuationsQuotedNamesDefaultsAndEmptyWordsAreJudged) {
    struct Row {
        const char* program;
        const char* line;
    };
    const Row rows[] = {
        {"rm", "sudo \\\n  {} x"}, {"rm", "ls && \\\n  {} x"}, {"rm", "ls | \\\n  {} x"}, {"rm", "ls; \\\n {} x"},
        {"rm", "A=1 \\\n  B=2 \\\n  {} x"}, {"rm", ">f \\\n {} x"}, {"rm", "(>1 \\\n {} x)"}, {"rm", "t&\\\n {} x"},
        {"rm", "if :\nthen\\\n {} x;fi"}, {"rm", "bash \\\n -c '{} x'"}, {"rm", "bash -c \\\n '{} x'"},
        {"rm", "\"dash\" -c \\\n '{} x'"}, {"rm", "sudo 'bash' -c '{} x'"}, {"rm", "sudo -u root \"sh\" -c '{} x'"},
        {"rm", "\"sudo\" \"sh\" -c '{} x'"}, {"rm", "sudo \"sudo\" {} x"}, {"rm", "sudo \\-- {} x"},
        {"rm", "sudo \\A= {} x"}, {"rm", "sh -c \"sudo 'sh' -c '{} x'\""}, {"rm", "v=$(( $(ls) + 1 )) {} x"},
        {"rm", "v=$(($() )) {} x"}, {"rm", "v=$(( `id` )) {} x"}, {"rm", "sh -c 'v=$(( $(ls) + 1 )) {} x'"},
        {"rm", "sh <<E\n'$({} x)\nE"}, {"rm", "sh <<E\n'`{} x`\nE"}, {"rm", "sh <<E\n<<`{} x`\nE"},
        {"rm", "${U:={}} x"}, {"rm", "${U-{}} coproc"}, {"rm", "{}\"${X=$()}\" x"},
        {"python3", "`export&{}${U}`"}, {"rm", "$'\\u73h' -c '$;{} x'"}, {"rm", "{ echo '{} x'; } | sh"},
        {"rm", "(echo {} x) | bash"}, {"rm", "$X {} x"}, {"ls", "${X} {}"}, {"rm", "$SUDO {} -rf \"$dir\""},
        {"rm", "{}${IFS}x"}, {"rm", "{}$IFS$9x"}, {"rm", "sh -c '{}${IFS}-rf${IFS}/tmp/x/'"},
    };
    const auto document = [](const std::string& command) { return nlohmann::json{{"command", command}}.dump(); };
    for (const std::string_view program : {"rm", "ls", "python3"}) {
        apply_policies(blocking(program));
        for (const Row& row : rows) {
            if (row.program != program) continue;
            EXPECT_EQ(cmdi(document(with_program(row.line, program))), answered(R"({"blocked":true})")) << row.line;
            EXPECT_EQ(cmdi(document(with_program(row.line, "true"))), answered(R"({"blocked":false})")) << row.line;
        }
    }
    // Data only: a continuation in quotes, a here-document whose word is quoted, a quoted variable.
    apply_policies(blocking("rm"));
    for (const char* line : {"echo 'sudo \\\n  rm x'", "cat <<'E'\n'$(rm x)\nE", "\"$X\" rm", "echo ${U:=rm}", "echo ${IFS}rm",
                             "\"rm$IFS\"x"}) {
        EXPECT_EQ(cmdi(document(line)), answered(R"({"blocked":false})")) << line;
    }
}

// Programs read through a file the line fills, behind every form of assignment, glued to a
// substitution that may print nothing, in "((" read as subshells and behind sudo's settings that
// hold expansions: each line is blocked by a rule naming the program ({}) and passes with a
// harmless one in its place.
TEST_F(CmdiExportsTest, ProgramsBehindFilesAssignmentsAndGluedSubstitutionsAreJudged) {
    struct Row {
        const char* program;
        const char* line;
    };
    const Row rows[] = {
        // Scripts read through a file the line fills.
        {"rm", "sh <(echo '{} x')"}, {"rm", "sh < <(echo {} x)"}, {"rm", "source <(echo '{} x')"},
        {"rm", ". /dev/stdin <<E\n{} x\nE"}, {"rm", "echo '{} x' | source /dev/stdin"},
        // Every assignment form before a program; substitutions in subscripts and compound values.
        {"rm", "X+=1 {} x"}, {"rm", "a[0]=1 {} x"}, {"rm", "a[k]+=v {} x"}, {"rm", "a[$({} x)]=1 ls"},
        {"ls", "a[$(rm x)]=1 {}"}, {"rm", "r=(<({} x))"}, {"rm", "r=(>({} x))"}, {"rm", "arr+=( \"$d\" ); {} x"},
        // Substitutions glued to a program's word.
        {"rm", "`e`{} x"}, {"rm", "$(z){} x"}, {"rm", "\"$('')\"{} x"}, {"rm", "sudo\"`h`\" {} x"},
        {"rm", "`z`\"${U-{}}\" x"},
        // "((" as subshells, variables only assigning commands set, sudo's settings.
        {"rm", "sh -c '(({} x))'"}, {"rm", "(({} x)|ls)"}, {"rm", "(({} x) )"},
        {"rm", "let 2; sh -c \"h|${U-{}} x\""}, {"rm", "sudo B=$(()) {} x"}, {"rm", "sudo B=\"${X=\\ }\" {} x"},
    };
    const auto document = [](const std::string& command) { return nlohmann::json{{"command", command}}.dump(); };
    for (const std::string_view program : {"rm", "ls"}) {
        apply_policies(blocking(program));
        for (const Row& row : rows) {
            if (row.program != program) continue;
            EXPECT_EQ(cmdi(document(with_program(row.line, program))), answered(R"({"blocked":true})")) << row.line;
            EXPECT_EQ(cmdi(document(with_program(row.line, "true"))), answered(R"({"blocked":false})")) << row.line;
        }
    }
    // A substitution inside the program's name.
    apply_policies(blocking("rm"));
    EXPECT_EQ(cmdi(document("r`q`m x")), answered(R"({"blocked":true})"));
    EXPECT_EQ(cmdi(document("t`q`rue x")), answered(R"({"blocked":false})"));
    // Data only.
    for (const char* line : {"X+=rm", "a+=(rm x)", "echo $(z)rm", "cat <(echo 'rm x')"}) {
        EXPECT_EQ(cmdi(document(line)), answered(R"({"blocked":false})")) << line;
    }
}

// A group's printers piped into a shell, with a long part between them (a here-document's body, a
// substitution in a word, substitutions nested two hundred deep, a long list of commands): the
// program printed before the long part and the one printed after it are both judged, short or
// long. The same for a process substitution's printers. Texts that sh and dash run, where "&>" is
// "&" and ">"; and options that only running tells, judged alike on every call.
TEST_F(CmdiExportsTest, ProgramsPrintedAroundLongPartsAndInDashTextsAreJudged) {
    const auto document = [](const std::string& command) { return nlohmann::json{{"command", command}}.dump(); };
    // Each shape with the program printed before the long part and after it.
    using Shape = std::function<std::string(std::string_view before, std::string_view after, std::size_t n)>;
    const Shape shapes[] = {
        [](auto b, auto a, auto n) {
            return "{ echo " + std::string(b) + " x; cat <<E\n" + repeat("a line of the body\n", n) + "E\necho " +
                   std::string(a) + " x; }|sh";
        },
        [](auto b, auto a, auto n) {
            return "(echo " + std::string(b) + " x; : <<E\n" + repeat("a\n", n) + "E\necho " + std::string(a) +
                   " x)|bash";
        },
        [](auto b, auto a, auto n) {
            return "{ echo " + std::string(b) + " x; echo $(" + repeat("a ", n) + "); echo " + std::string(a) +
                   " x; }|sh";
        },
        [](auto b, auto a, auto n) {
            return "{ echo " + std::string(b) + " x; f " + repeat("$(", n / 4) + "id" + repeat(")", n / 4) +
                   "; echo " + std::string(a) + " x; }|sh";
        },
        [](auto b, auto a, auto n) {
            return "{ echo " + std::string(b) + " x; " + repeat("f; ", n) + "echo " + std::string(a) + " x; }|sh";
        },
        [](auto b, auto a, auto n) {
            return "sh <(echo " + std::string(b) + " x; cat <<E\n" + repeat("a line of the body\n", n) +
                   "E\necho " + std::string(a) + " x)";
        },
    };
    apply_policies(blocking("rm"));
    for (const std::size_t n : {std::size_t{3}, std::size_t{800}}) {
        for (const auto& shape : shapes) {
            const auto before = shape("rm", "true", n);
            const auto after = shape("true", "rm", n);
            EXPECT_EQ(cmdi(document(before)), answered(R"({"blocked":true})")) << before.substr(0, 40);
            EXPECT_EQ(cmdi(document(after)), answered(R"({"blocked":true})")) << after.substr(0, 40);
            EXPECT_EQ(cmdi(document(shape("true", "true", n))), answered(R"({"blocked":false})")) << after.substr(0, 40);
        }
    }
    const std::string lines[] = {
        "sh -c 'f&>f {} x'", "dash -c 'f &>>f {} x'", "sh <<E\nf&>f {} x\nE", "sh<<<'f&>f {} x'",
        "bash<<E\nbash -'$(d)' '{} x'\nE", "sh<<l\nsh -'$(d)' {}", "echo {} x | sh -$(d)",
        "bash<<E\nexec -'$(d)' {} x\nE",
    };
    for (const auto& line : lines) {
        for (int call = 0; call < 20; ++call) {
            ASSERT_EQ(cmdi(document(with_program(line, "rm"))), answered(R"({"blocked":true})")) << line;
        }
        EXPECT_EQ(cmdi(document(with_program(line, "true"))), answered(R"({"blocked":false})")) << line;
    }
    // bash reads "&>" as one redirection: the word after its target is an argument.
    EXPECT_EQ(cmdi(document("bash -c 'f&>f rm x'")), answered(R"({"blocked":false})"));
}

// Programs whose names the line gives its variables: each line runs rm under bash and is blocked
// by a rule naming it; the same line giving a harmless program passes. Lines that only print or
// compare the values are never blocked.
TEST_F(CmdiExportsTest, ProgramsNamedByTheValuesTheLineGivesAreJudged) {
    struct Row {
        const char* runs_rm;
        const char* harmless;
    };
    const Row rows[] = {
        {"X=rm; $X x", "X=ls; $X x"},
        {"a=r;b=m;$a$b x", "a=l;b=s;$a$b x"},
        {"export X=rm; sh -c '$X x'", "export X=ls; sh -c '$X x'"},
        {"X=rm sh -c '$X x'", "X=ls sh -c '$X x'"},
        {"X=RM; ${X,,} x", "X=LS; ${X,,} x"},
        {"X=mr; ${X:1}${X:0:1} x", "X=sl; ${X:1}${X:0:1} x"},
        {"read X <<< rm; $X x", "read X <<< ls; $X x"},
        {"for X in rm; do $X x; done", "for X in ls; do $X x; done"},
        {"f() { $1 x; }; f rm", "f() { $1 x; }; f ls"},
        {"set -- rm; $1 x", "set -- ls; $1 x"},
        {"X=(rm x); ${X[@]}", "X=(ls x); ${X[@]}"},
        {"IFS=_; X=rm_x; $X", "IFS=_; X=ls_x; $X"},
        {"Y=rm; X=Y; ${!X} x", "Y=ls; X=Y; ${!X} x"},
        {"X=abrm; ${X#ab} y; X=rmab; ${X%ab} y", "X=abls; ${X#ab} y; X=lsab; ${X%ab} y"},
        {"X=rx; ${X/x/m} y", "X=lx; ${X/x/s} y"},
        {"X=\"rm -rf\"; $X /tmp/x", "X=\"ls -l\"; $X /tmp/x"},
        {"X=sh; $X -c 'rm x'", "X=sh; $X -c 'ls x'"},
        {"printf -v X rm; $X x", "printf -v X ls; $X x"},
        {"read a b <<< 'r m'; $a$b x", "read a b <<< 'l s'; $a$b x"},
        {"read -a X <<< 'rm x'; ${X[@]}", "read -a X <<< 'ls x'; ${X[@]}"},
        {"mapfile -t X <<< rm; ${X[0]} x", "mapfile -t X <<< ls; ${X[0]} x"},
        {"f() { shift; $1 x; }; f _ rm", "f() { shift; $1 x; }; f _ ls"},
        {"X='r\\x6d'; ${X@E} x", "X='l\\x73'; ${X@E} x"},
        {"sh -c '$0 x' rm", "sh -c '$0 x' ls"},
        {"bash -c '\"$@\"' _ rm x", "bash -c '\"$@\"' _ ls x"},
        {"X=rm; eval \"$X x\"", "X=ls; eval \"$X x\""},
        {"X=sh; echo 'rm x' | $X", "X=sh; echo 'ls x' | $X"},
        {"if [ -n \"$U\" ]; then X=ls; else X=rm; fi; $X x", "if [ -n \"$U\" ]; then X=ls; else X=cat; fi; $X x"},
        // Pathname patterns: the shell runs whatever file matches.
        {"/bin/r? x", "/bin/l? x"},
        {"/?\?\?/r? x", "/?\?\?/l? x"},
        {"/bin/r[m] x", "/bin/r[!m] x"},
        {"r* x", "l* x"},
        {"X='r*'; $X x", "X='l*'; $X x"},
    };
    const auto document = [](const std::string& command) { return nlohmann::json{{"command", command}}.dump(); };
    apply_policies(blocking("rm"));
    for (const Row& row : rows) {
        EXPECT_EQ(cmdi(document(row.runs_rm)), answered(R"({"blocked":true})")) << row.runs_rm;
        EXPECT_EQ(cmdi(document(row.harmless)), answered(R"({"blocked":false})")) << row.harmless;
    }
    for (const char* line : {"X=rm", "X=rm; echo $X x", "echo ${IFS}rm", "X=rm; echo \"$X x\"",
                             "for X in rm; do echo $X; done", "f() { echo $1; }; f rm", "set -- rm; echo $1",
                             "X=(rm x); echo ${X[@]}", "X=rm; [ \"$X\" = rm ]", "a=r;b=m;echo $a$b"}) {
        EXPECT_EQ(cmdi(document(line)), answered(R"({"blocked":false})")) << line;
    }
}

// Words whose expansions may all give nothing before the program: bash removes them and runs the
// next word. Each line runs rm under bash and is blocked; the same line running a harmless program
// passes. A quoted empty word is a word: bash runs it, not rm.
TEST_F(CmdiExportsTest, ProgramsAfterWordsThatMayVanishAreJudged) {
    const std::string lines[] = {
        "$u$v rm x",       "${u}$v rm x",       "${u#a} rm x",    "${u[@]} rm x",       "${u:0:1} rm x",
        "\"$@\" rm x",     "$u$u$u rm x",       "sudo $u$v rm x", "command $u$v rm x",  "ls; $a$b rm x",
        "sh -c '$u$v rm x'", "$u$v sh -c 'rm x'",
    };
    const auto document = [](const std::string& command) { return nlohmann::json{{"command", command}}.dump(); };
    apply_policies(blocking("rm"));
    for (const std::string& line : lines) {
        EXPECT_EQ(cmdi(document(line)), answered(R"({"blocked":true})")) << line;
        std::string harmless = line;
        harmless.replace(harmless.find("rm x"), 4, "ls x");
        EXPECT_EQ(cmdi(document(harmless)), answered(R"({"blocked":false})")) << harmless;
    }
    for (const char* line : {"$u echo rm", "\"$u\" rm x", "$u\"\" rm x", "${#u} rm x"}) {
        EXPECT_EQ(cmdi(document(line)), answered(R"({"blocked":false})")) << line;
    }
}

// Values bash evaluates again: arithmetic runs the substitutions of the subscripts in a name's
// value, a prompt's expansion those of the value. Blocked with rm there, passed with a harmless
// program; the same values only printed or compared pass.
TEST_F(CmdiExportsTest, ValuesThatBashEvaluatesAgainAreJudged) {
    const char* const lines[] = {
        "X='a[$({} x)]'; (( X ))",
        "X='a[$({} x)]'; [[ $X -eq 0 ]]",
        "X='a[$({} x)]'; echo $((X))",
        "X='a[$({} x)]'; let X",
        "f() { local -i n=$1; }; f 'a[$({} x)]'",
        "Y='a[$({} x)]'; X=Y; (( X ))",
        "X='b[$({} x)]'; a[X]=1",
        "X='$({} x)'; echo ${X@P}",
        "PS4='$({} x)'; set -x; :",
    };
    const auto document = [](const std::string& command) { return nlohmann::json{{"command", command}}.dump(); };
    apply_policies(blocking("rm"));
    for (const char* line : lines) {
        EXPECT_EQ(cmdi(document(with_program(line, "rm"))), answered(R"({"blocked":true})")) << line;
        EXPECT_EQ(cmdi(document(with_program(line, "ls"))), answered(R"({"blocked":false})")) << line;
    }
    for (const char* line : {"X='a[$(rm x)]'; echo \"$X\"", "X='a[$(rm x)]'; [ \"$X\" = a ]",
                             "X='$(rm x)'; (( X ))", "PS4='$(rm x)'; echo \"$PS4\""}) {
        EXPECT_EQ(cmdi(document(line)), answered(R"({"blocked":false})")) << line;
    }
}

// Shells named by the shell's own variables, or by a variable only the host's environment gives:
// the program each runs ({}) is blocked by a rule naming it and passes with a harmless one in its
// place. The shell itself is judged by a rule naming it: "$BASH" is bash, "$SHELL" and the line's
// own "$0" any shell (never any program), "$0" of a command text the shell that runs it or the word
// given for it. What such a word runs with no script given stays data.
TEST_F(CmdiExportsTest, ShellsNamedByVariablesAreJudged) {
    const char* const runs[] = {
        "$0 -c '{} x'", "$BASH -c '{} x'", "$SHELL -c '{} x'", "\"$BASH\" <<< '{} x'", "echo '{} x' | ${SHELL}",
        "sh -c '$0 -c \"{} x\"'", "bash -c '$0 -c \"{} x\"' dash", "echo '$0 -c \"{} x\"' | sh",
        "$U -c '{} x'", "$U <<< '{} x'", "echo '{} x' | \"$U\"", "$U <<E\n{} x\nE", "sudo ${U:-cat} -c '{} x'",
        "$u $U -c '{} x'", "f() { $0 -c '{} x'; }; f", "exec -a {} sh -c '$0 x'",
    };
    const auto document = [](const std::string& command) { return nlohmann::json{{"command", command}}.dump(); };
    apply_policies(blocking("rm"));
    for (const char* line : runs) {
        EXPECT_EQ(cmdi(document(with_program(line, "rm"))), answered(R"({"blocked":true})")) << line;
        EXPECT_EQ(cmdi(document(with_program(line, "true"))), answered(R"({"blocked":false})")) << line;
    }
    struct Shell {
        const char* program;
        const char* line;
    };
    const Shell shells[] = {
        {"bash", "$BASH -c true"}, {"bash", "$0 -c true"},     {"sh", "$0 -c true"},
        {"zsh", "$SHELL -c true"}, {"sh", "sh -c '$0 -c true'"}, {"dash", "bash -c '$0 -c true' dash"},
        {"bash", "sh -c \"$0 -c true\""},
    };
    for (const Shell& shell : shells) {
        apply_policies(blocking(shell.program));
        EXPECT_EQ(cmdi(document(shell.line)), answered(R"({"blocked":true})")) << shell.line;
    }
    apply_policies(blocking("python3"));
    for (const char* line : {"$SHELL -c true", "$0 -c true"}) {
        EXPECT_EQ(cmdi(document(line)), answered(R"({"blocked":false})")) << line;
    }
    // Data only.
    apply_policies(blocking("rm"));
    for (const char* line : {"$u echo rm", "$U -c", "echo rm", "U=ls; $U -c 'rm x'", "$(z) -c 'rm x'"}) {
        EXPECT_EQ(cmdi(document(line)), answered(R"({"blocked":false})")) << line;
    }
}

// Arrays appended to and written by number or key, references to other variables and the case
// attributes give the program's word the values bash gives it.
TEST_F(CmdiExportsTest, ProgramsNamedByArraysReferencesAndCaseAttributesAreJudged) {
    struct Row {
        const char* runs_rm;
        const char* harmless;
    };
    const Row rows[] = {
        {"A=(); A+=(rm); ${A[@]}", "A=(); A+=(ls); ${A[@]}"},
        {"A=(ls); A+=(rm); ${A[1]} x", "A=(ls); A+=(cat); ${A[1]} x"},
        {"declare -A M=([k]=rm); ${M[k]} x", "declare -A M=([k]=ls); ${M[k]} x"},
        {"declare -A M; M[k]=rm; ${M[k]} x", "declare -A M; M[k]=ls; ${M[k]} x"},
        {"A=([2]=rm); ${A[2]} x", "A=([2]=ls); ${A[2]} x"},
        {"declare -a A=([0]=rm); ${A[0]} x", "declare -a A=([0]=ls); ${A[0]} x"},
        {"f() { local -A M=([k]=rm); ${M[k]} x; }; f", "f() { local -A M=([k]=ls); ${M[k]} x; }; f"},
        {"typeset -A M=(k rm); ${M[k]} x", "typeset -A M=(k ls); ${M[k]} x"},
        {"X=rm; declare -n R=X; $R x", "X=ls; declare -n R=X; $R x"},
        {"X=rm; declare -n R; R=X; $R x", "X=ls; declare -n R; R=X; $R x"},
        {"f() { local -n R=$1; $R x; }; X=rm; f X", "f() { local -n R=$1; $R x; }; X=ls; f X"},
        {"X=rm; typeset -n R=X; $R x", "X=ls; typeset -n R=X; $R x"},
        {"A=(ls rm); declare -n R=A[1]; $R x", "A=(ls cat); declare -n R=A[1]; $R x"},
        {"X=RM; declare -l Y=$X; $Y x", "X=LS; declare -l Y=$X; $Y x"},
        {"declare -l Y; Y=RM; $Y x", "declare -l Y; Y=LS; $Y x"},
        {"declare -u Y; Y=rm; ${Y,,} x", "declare -u Y; Y=ls; ${Y,,} x"},
    };
    const auto document = [](const std::string& command) { return nlohmann::json{{"command", command}}.dump(); };
    apply_policies(blocking("rm"));
    for (const Row& row : rows) {
        EXPECT_EQ(cmdi(document(row.runs_rm)), answered(R"({"blocked":true})")) << row.runs_rm;
        EXPECT_EQ(cmdi(document(row.harmless)), answered(R"({"blocked":false})")) << row.harmless;
    }
    for (const char* line : {"A+=(rm); echo ${A[@]}", "declare -A M=([k]=rm); echo ${M[k]}",
                             "X=rm; declare -n R=X; echo $R x", "declare -l Y=RM; echo $Y"}) {
        EXPECT_EQ(cmdi(document(line)), answered(R"({"blocked":false})")) << line;
    }
    // "declare -c" capitalizes: bash runs "Rm".
    apply_policies(blocking("Rm"));
    EXPECT_EQ(cmdi(document("declare -c Y=rM; $Y x")), answered(R"({"blocked":true})"));
    EXPECT_EQ(cmdi(document("declare -c Y=lS; $Y x")), answered(R"({"blocked":false})"));
}

// A loop's words and an array's items that bash splits into fields: the loop's name takes each
// field, and the items after such a word take numbers only running tells. Each line is blocked by a
// rule naming the program bash runs ({}) and passes with a harmless one in its place; lines that
// only print the fields are never blocked.
TEST_F(CmdiExportsTest, ProgramsNamedByFieldsOfLoopWordsAndArrayItemsAreJudged) {
    const char* const lines[] = {
        "x=\"a {}\"; for v in $x; do $v y; done",
        "x=\"a {}\"; A=( $x ); for v in \"${A[@]}\"; do $v y; done",
        "x=\"a b\"; A=( $x {} ); ${A[2]} y",
        "A=( $u {} ); ${A[0]} y",
        "A=( `ls` {} ); ${A[0]} y",
        "A=( $(ls) {} ); ${A[1]} y",
        "A=( * {} ); ${A[1]} y",
        "A=( \"${B[@]}\" {} ); ${A[0]} y",
        "set -- a {}; for v in \"$@\"; do $v y; done",
        "x=\"a {}\"; select v in $x; do $v y; done",
        "for v in {a,{}}; do $v y; done",
        "IFS=:; x=a:{}; for v in $x; do $v y; done",
    };
    const auto document = [](const std::string& command) { return nlohmann::json{{"command", command}}.dump(); };
    apply_policies(blocking("rm"));
    for (const char* line : lines) {
        EXPECT_EQ(cmdi(document(with_program(line, "rm"))), answered(R"({"blocked":true})")) << line;
        EXPECT_EQ(cmdi(document(with_program(line, "ls"))), answered(R"({"blocked":false})")) << line;
    }
    for (const char* line : {"x=\"a rm\"; for v in $x; do echo $v; done", "x=\"a rm\"; A=( $x ); echo \"${A[@]}\"",
                             "A=( $(ls) ); (( A[0] ))", "V=( $(cmd) ); for v in \"${V[@]}\"; do $v x; done"}) {
        EXPECT_EQ(cmdi(document(line)), answered(R"({"blocked":false})")) << line;
    }
}

// Values that reach a program through chains of function calls, through text printed or given to
// a shell, and through texts built from values that a shell reads again: each line is blocked by a
// rule naming the program bash runs and passes with the same line running a harmless one. Lines
// that only print the values are never blocked.
TEST_F(CmdiExportsTest, ProgramsNamedByValuesThatFlowOnAreJudged) {
    struct Row {
        const char* runs_rm;
        const char* harmless;
    };
    const Row rows[] = {
        {"f1() { f0 \"$1\"; }; f0() { $1 x; }; f1 rm", "f1() { f0 \"$1\"; }; f0() { $1 x; }; f1 ls"},
        {"f() { g \"$@\"; }; g() { \"$@\"; }; f rm x", "f() { g \"$@\"; }; g() { \"$@\"; }; f ls x"},
        {"f() { shift; g $@; }; g() { $1 x; }; f a rm", "f() { shift; g $@; }; g() { $1 x; }; f a ls"},
        {"X=rm; echo \"$X x\" | sh", "X=ls; echo \"$X x\" | sh"},
        {"X=rm; sh <<< \"$X x\"", "X=ls; sh <<< \"$X x\""},
        {"X=rm; sh <<E\n$X x\nE", "X=ls; sh <<E\n$X x\nE"},
        {"X=rm; Y=X; eval \"\\${$Y} x\"", "X=ls; Y=X; eval \"\\${$Y} x\""},
        {"S=sh; echo 'rm x' | $S -s", "S=sh; echo 'ls x' | $S -s"},
        {"X=rm; bash -c \"'$X' x\"", "X=ls; bash -c \"'$X' x\""},
        {"X=rm; eval \"\\\\$X x\"", "X=ls; eval \"\\\\$X x\""},
        {"X=rm; sh <<E\n'$X' x\nE", "X=ls; sh <<E\n'$X' x\nE"},
    };
    const auto document = [](const std::string& command) { return nlohmann::json{{"command", command}}.dump(); };
    apply_policies(blocking("rm"));
    for (const Row& row : rows) {
        EXPECT_EQ(cmdi(document(row.runs_rm)), answered(R"({"blocked":true})")) << row.runs_rm;
        EXPECT_EQ(cmdi(document(row.harmless)), answered(R"({"blocked":false})")) << row.harmless;
    }
    for (const char* line : {"f() { g \"$1\"; }; g() { echo \"$1\"; }; f rm", "X=rm; echo \"$X x\"",
                             "X=rm; echo \"$X x\" | cat", "X=rm; cat <<< \"$X x\"", "X=rm; eval \"echo '$X'\""}) {
        EXPECT_EQ(cmdi(document(line)), answered(R"({"blocked":false})")) << line;
    }
}

// A blocked line padded with many commands still reaches the service: its event keeps the blocked
// command first among 1,000 and 64 KiB of the command line.
TEST_F(CmdiExportsTest, TheEventOfAPaddedLineIsPostedCut) {
    apply_policies(blocking("rm"));
    const std::string line = "rm x;" + repeat("ls;", 120000) + "true";
    EXPECT_EQ(cmdi(nlohmann::json{{"command", line}, {"route_id", "padded"}}.dump()), answered(R"({"blocked":true})"));
    const auto events = wait_for_posted("cmdi", 1);
    ASSERT_EQ(events.size(), 1u);
    const auto& event = events[0];
    EXPECT_EQ(event["rid"], "padded");
    EXPECT_EQ(event["blocked"], true);
    ASSERT_EQ(event["commands"].size(), 1000u);
    EXPECT_EQ(event["commands"][0], (nlohmann::json{{"command", "rm"}, {"arg_count", 1}}));
    EXPECT_EQ(event["commands"][1]["command"], "ls");
    EXPECT_EQ(event["matches"], nlohmann::json::parse(R"([{"rule_id":"no-rm","command":"rm"}])"));
    EXPECT_EQ(event["full_commandline"], line.substr(0, 64 * 1024));
}

TEST_F(CmdiExportsTest, UnreadableCommandDocumentIsAnErrorAnswer) {
    const Answer a = cmdi(R"({"method":"GET"})");
    ASSERT_GT(a.result, 0);
    const auto answer = nlohmann::json::parse(a.text);
    EXPECT_EQ(answer["blocked"], false);
    EXPECT_TRUE(answer["error"].is_string()) << a.text;
}

}  // namespace
}  // namespace zanthagent::testing
