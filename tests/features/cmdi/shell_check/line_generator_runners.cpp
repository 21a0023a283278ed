// The shell check's programs that run the program named in their arguments, wherever a program
// stands: env (settings, -i, -u, -C, -S's text split into words), nice, nohup, timeout, setsid,
// stdbuf, ionice, taskset, chrt, flock (a program, or -c's text), chroot, unshare, nsenter, doas,
// pkexec, runuser (-u's program, or -c's text), strace, ltrace, valgrind, fakeroot, systemd-run,
// xvfb-run, dbus-launch, catchsegv and busybox's applets, each with the forms of its options and
// operands, in front of each other and of shells; texts su, runuser -l, sg, flock, script and watch
// give a shell; xargs's program, given the words of a here-string or a pipe; every clause of
// find -exec, -execdir, -ok and -okdir.
//
// The stand-ins (stand_in_runners.c) read the same options and run the program through PATH, a
// text under the real bash. What runners give their programs as input or arguments is never a
// program's name: xargs reads a harmless word, "{}" stands for a path.
#include "line_generator.h"
#include "line_pieces.h"

namespace zanthagent::features::cmdi::shell_check {

using namespace line_pieces;

namespace {

struct RunnerForms {
    std::string name;
    // Options and the operands before the program, each form ending in a blank where not empty.
    std::vector<std::string> forms;
};

const std::vector<RunnerForms>& program_runners() {
    static const std::vector<RunnerForms> runners = {
        // (". " would read as the builtin "." to the allow-list.)
        {"env", {"", "-i ", "-u X ", "-uX ", "--unset=X ", "--unset X ", "A=1 ", "-i A=1 B=2 ", "-- ", "-C. ",
                 "--chdir=. ", "- ", "-v ", "-iu X -- ", "-u X A=1 ", "-- A=1 "}},
        {"nice", {"", "-n 5 ", "-n5 ", "-5 ", "--adjustment=3 ", "--adjustment 3 ", "-n -5 ", "-- "}},
        {"nohup", {"", "-- "}},
        {"timeout", {"5 ", "1s ", "-s KILL 5 ", "-sKILL 5 ", "--signal=TERM 5 ", "--signal TERM 5 ", "-k 1 5 ",
                     "--kill-after=1 5 ", "--preserve-status 5 ", "--foreground 5 ", "-v 5 ", "-- 5 ",
                     "-s 9 -k 2 1m "}},
        {"setsid", {"", "-f ", "-w ", "--fork ", "-- "}},
        {"stdbuf", {"-o0 ", "-oL ", "-o 0 ", "-i0 -e0 ", "--output=L ", "--output L ", "-eL -o0 "}},
        {"ionice", {"-c 3 ", "-c3 ", "-n 7 -c 2 ", "-t ", "--class 3 ", "-c2 -n0 "}},
        {"taskset", {"1 ", "0x1 ", "-c 0 ", "-a 1 ", "-ac 0 "}},
        {"chrt", {"-o 0 ", "-b 0 ", "-i 0 ", "-f 1 ", "1 ", "-r 1 ", "-R -o 0 "}},
        {"flock", {"f ", "-n f ", "-w 1 f ", "-x f ", "-E 3 f ", "--timeout=1 f ", "--timeout 1 f ", "-s f ",
                   "-nw 1 f "}},
        {"chroot", {"x ", "--userspec=x x ", "--userspec x x ", "--skip-chdir x "}},
        {"unshare", {"-r ", "-n ", "-U -r ", "--map-root-user ", "-S 0 ", "-fp ", "-- "}},
        {"nsenter", {"-t 1 -m ", "-t1 -n -- ", "--target 1 -a "}},
        {"doas", {"", "-n ", "-u x ", "-nu x ", "-- "}},
        {"pkexec", {"", "--user x ", "--keep-cwd "}},
        {"runuser", {"-u x -- ", "-u x ", "-g y -u x -- ", "--user=x -- "}},
        {"strace", {"", "-f ", "-o f ", "-e trace=none ", "-qq ", "-s 9 ", "-fo f ", "-E A=1 ", "-- "}},
        {"ltrace", {"", "-f ", "-o f ", "-e x "}},
        {"valgrind", {"", "-q ", "--tool=none ", "--log-file=f "}},
        {"fakeroot", {"", "-u ", "-- ", "-s f "}},
        {"systemd-run", {"", "--user ", "-q --scope ", "-p A=1 ", "--unit=x ", "--unit x -t ", "-E A=1 --wait "}},
        {"xvfb-run", {"", "-a ", "-s x ", "-n 9 ", "--server-args x "}},
        {"dbus-launch", {"", "--exit-with-session "}},
        {"catchsegv", {""}},
        {"busybox", {""}},
    };
    return runners;
}

// Words xargs reads from its input: none is a program's name.
const std::vector<std::string> kInputs = {"x", "a.txt", "-f", "x y", "a.txt x"};

}  // namespace

std::string LineGenerator::runner_words(Dialect dialect) {
    std::string out;
    for (std::size_t chain = 1 + (rng_.percent(25) ? 1 + rng_.below(2) : 0); chain > 0; --chain) {
        const auto& runner = rng_.pick(program_runners());
        out += quoted_name(runner.name, dialect) + blank() + rng_.pick(runner.forms);
        if (rng_.percent(6)) out += vanishing_words(dialect);
    }
    return out;
}

LineGenerator::Piece LineGenerator::runner_command(int depth, Dialect dialect) {
    const bool nest = depth < kMaxDepth;
    const auto one_of = [&](std::initializer_list<std::string> words) {
        return *(words.begin() + static_cast<std::ptrdiff_t>(rng_.below(words.size())));
    };
    // What a runner starts: a program, runners in front of it, or a shell given a text.
    const auto started = [&]() -> std::string {
        std::string out = rng_.percent(30) ? runner_words(dialect) : std::string();
        if (nest && rng_.percent(25)) return out + shell_c(depth, dialect).text;
        return out + program_word(dialect) + arguments(depth, dialect);
    };
    // A text for a shell: POSIX sh's language, which every shell these runners start reads alike.
    const auto text = [&]() {
        return quote(nest ? script(depth + 1, Dialect::Posix) : simple(depth, Dialect::Posix).text, dialect);
    };
    switch (rng_.below(10)) {
        case 0: {
            // Shell texts: su, runuser -l, sg, flock, script.
            const std::string t = text();
            switch (rng_.below(5)) {
                case 0:
                    return {"su " + one_of({"-c " + t, "- -c " + t, "x -c " + t, "-l x -c " + t, "-c " + t + " x",
                                            "--command=" + t, "--command " + t, "-m -c " + t, "-s bash -c " + t}),
                            {}, {}};
                case 1: return {"runuser " + one_of({"-l x -c " + t, "x -c " + t, "-c " + t + " x"}), {}, {}};
                case 2: return {"sg " + one_of({"y -c " + t, "y " + t, "- y -c " + t}), {}, {}};
                case 3: return {"flock " + one_of({"f -c " + t, "-n f -c " + t, "f --command " + t}), {}, {}};
                default:
                    return {"script " + one_of({"-qc " + t, "-q -c " + t, "-c " + t + " f", "--command " + t + " -q"}),
                            {},
                            {}};
            }
        }
        case 1: {
            // watch: its words joined and read by a shell, or run as they are (-x).
            const std::string options = one_of({"", "-n 1 ", "-n1 -d ", "-t -- ", "-x ", "--interval 2 ", "-q 1 "});
            if (options != "-x " && rng_.percent(40)) return {"watch " + options + text(), {}, {}};
            return {"watch " + options + started(), {}, {}};
        }
        case 2: {
            // env -S: a text split into the program and its words.
            std::string words = rng_.pick(kPlainPrograms) + (rng_.percent(50) ? " x" : "");
            if (rng_.percent(20)) words = "A=1 " + words;
            if (rng_.percent(15)) words = "-i " + words;
            return {"env " + one_of({"-S ", "-S", "--split-string=", "-iS ", "-vS "}) + quote(words, dialect) +
                        (rng_.percent(30) ? " -f" : ""),
                    {}, {}};
        }
        case 3:
        case 4: {
            // xargs: the program given more words from the input.
            const std::string options =
                one_of({"", "", "-r ", "-n 1 ", "-n1 ", "-0 ", "-d , ", "-L 1 ", "-P 2 ", "-t ", "--no-run-if-empty ",
                        "--max-args=1 ", "-s 100 ", "-rn 1 ", "-- "});
            std::string command;
            if (rng_.percent(25)) {
                command =
                    one_of({"-I {} ", "-I{} ", "-i "}) + program_word(dialect) + one_of({" {}", " x {}", " {} -f"});
            } else if (rng_.percent(5)) {
                command = options;  // echo: runs nothing
            } else {
                command = options + started();
            }
            const std::string input = quote(rng_.pick(kInputs), dialect);
            if (dialect == Dialect::Bash && rng_.percent(60)) return {"xargs " + command + " <<< " + input, {}, {}};
            return {"echo " + input + " | xargs " + command, {}, {}};
        }
        case 5:
        case 6: {
            // find: every -exec clause's program.
            std::string out = "find " + one_of({". ", "", ". -name x ", ". -type f ", "in ", ". -maxdepth 0 "});
            for (std::size_t clauses = 1 + (rng_.percent(20) ? 1 : 0); clauses > 0; --clauses) {
                const std::string action = one_of({"-exec ", "-exec ", "-execdir ", "-ok ", "-okdir "});
                std::string clause = started();
                if (rng_.percent(40)) {
                    out += action + clause + " {} +";
                } else {
                    out += action + clause + one_of({" {}", "", " {} x"}) + " " + one_of({"\\;", "';'", "\";\""});
                }
                if (clauses > 1) out += one_of({" ", " -o ", " , "});
            }
            return {out, {}, {}};
        }
        default:
            // A program, or a shell, after runners; busybox's shell.
            if (nest && rng_.percent(8)) {
                return {(rng_.percent(30) ? runner_words(dialect) : std::string()) + "busybox sh -c " + text(), {}, {}};
            }
            return {runner_words(dialect) + started(), {}, {}};
    }
}

}  // namespace zanthagent::features::cmdi::shell_check
