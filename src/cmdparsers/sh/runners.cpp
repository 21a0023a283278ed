/*
 * Answers two questions about a command's words: is its name one of the listed programs that start
 * another command, and what does one of the words after that name mean to it. The table is
 * constant data checked while compiling, and two small bit sets built from it let the lookup turn
 * down most other names before searching. A caller gets an entry from the lookup, then passes it
 * with one word at a time to the option reader. That reader keeps no state between calls, so
 * skipping the words it reports as values, and stopping after "--", is up to the caller.
 */
#include "cmdparsers/sh/runners.h"

#include <algorithm>
#include <array>
#include <optional>

namespace zanthagent::cmdparsers::sh::runners {
namespace {

using enum Kind;

// In the order of their names.
constexpr Runner kRunners[] = {
    {.name = "busybox", .kind = kApplet, .long_options = "list list-full install help", .long_attached = true},
    {.name = "catchsegv"},
    {.name = "chroot", .long_options = "userspec: groups: skip-chdir help version", .operands = 1},
    {.name = "chrt",
     .short_options = "abdfhimopRrvT:P:D:",
     .long_options = "all-tasks batch deadline fifo idle max other pid reset-on-fork rr verbose sched-runtime: "
                     "sched-period: sched-deadline: help version",
     .operands = 1},
    {.name = "dbus-launch",
     .long_options = "sh-syntax csh-syntax auto-syntax binary-syntax close-stderr exit-with-session exit-with-x11 "
                     "autolaunch: config-file: version help",
     .long_attached = true},
    {.name = "doas", .short_options = "nsLu:C:"},
    {.name = "env",
     .short_options = "i0vu:C:S:a:",
     .long_options = "ignore-environment null debug unset: chdir: split-string: argv0: block-signal:: "
                     "default-signal:: ignore-signal:: list-signal-handling help version",
     .text_option = 'S',
     .text_long = "split-string",
     .assignments = true,
     .dash_option = true},
    {.name = "fakeroot", .short_options = "uhvl:s:i:b:", .long_options = "lib: faked: unknown-is-real help version"},
    {.name = "find", .kind = kFind},
    {.name = "flock",
     .short_options = "sxenouFhVw:E:",
     .long_options = "shared exclusive nonblock nb unlock close no-fork verbose timeout: wait: conflict-exit-code: "
                     "help version",
     .operands = 1,
     .text_option = 'c',
     .text_long = "command"},
    {.name = "ionice",
     .short_options = "thVc:n:p:P:u:",
     .long_options = "ignore class: classdata: pid: pgid: uid: help version"},
    {.name = "ltrace",
     .short_options = "bcCdfhiLrStTVa:A:D:e:F:l:n:o:p:s:u:w:x:",
     .long_options = "align: demangle debug: indent: library: output: help version no-signals"},
    {.name = "nice", .short_options = "0123456789n:", .long_options = "adjustment: help version"},
    {.name = "nohup", .long_options = "help version"},
    {.name = "nsenter",
     .short_options = "amuinpUCTFZet:S:G:r::w::",
     .long_options = "all target: mount:: uts:: ipc:: net:: pid:: cgroup:: user:: time:: setuid: setgid: "
                     "preserve-credentials root:: wd:: no-fork follow-context env join-cgroup user-parent keep-caps "
                     "help version"},
    {.name = "pkexec", .long_options = "user: disable-internal-agent keep-cwd help version"},
    {.name = "runuser",
     .kind = kShell,
     .short_options = "lmpPfhVu:g:G:s:w:",
     .long_options = "user: group: supp-group: login preserve-environment pty fast shell: "
                     "whitelist-environment: help version",
     .text_option = 'c',
     .text_long = "command",
     .user_option = 'u',
     .dash_option = true},
    {.name = "script",
     .kind = kShell,
     .short_options = "aefqhVkE:I:O:B:T:m:",
     .long_options = "append echo: return flush force quiet log-in: log-out: log-io: log-timing: "
                     "logging-format: output-limit: timing:: help version",
     .text_option = 'c',
     .text_long = "command"},
    {.name = "setsid", .short_options = "cfwhV", .long_options = "ctty fork wait help version"},
    {.name = "sg", .kind = kTextOperand, .operands = 1, .text_option = 'c', .dash_option = true},
    {.name = "stdbuf", .short_options = "i:o:e:", .long_options = "input: output: error: help version"},
    {.name = "strace",
     .short_options = "fFcCdDiqrtTvVxyzZkwhe:o:p:s:u:E:a:b:I:O:S:P:X:U:",
     .long_options = "output: attach: string-limit: user: env: columns: detach-on: summary-columns: "
                     "trace: signal: status: quiet:: decode-fds:: follow-forks output-separately summary "
                     "summary-only help version",
    },
    {.name = "su",
     .kind = kShell,
     .short_options = "lmpPfhVg:G:s:w:",
     .long_options = "group: supp-group: login preserve-environment pty fast shell: whitelist-environment: "
                     "help version",
     .text_option = 'c',
     .text_long = "command",
     .dash_option = true},
    {.name = "systemd-run",
     .short_options = "trPqGdShVu:p:E:M:H:",
     .long_options = "unit: property: description: slice: slice-inherit user system scope service-type: uid: gid: "
                     "nice: working-directory: same-dir setenv: pty pipe quiet wait collect remain-after-exit "
                     "send-sighup no-block no-ask-password machine: host: on-active: on-boot: on-startup: "
                     "on-unit-active: on-unit-inactive: on-calendar: on-clock-change on-timezone-change "
                     "path-property: socket-property: timer-property: expand-environment: shell json: job-mode: "
                     "ignore-failure background: help version"},
    {.name = "taskset", .short_options = "acphV", .long_options = "all-tasks cpu-list pid help version", .operands = 1},
    {.name = "time",
     .short_options = "pvaqVf:o:",
     .long_options = "portability verbose append quiet format: output: help version"},
    {.name = "timeout",
     .short_options = "vs:k:",
     .long_options = "signal: kill-after: preserve-status foreground verbose help version",
     .operands = 1},
    {.name = "unshare",
     .short_options = "muinpUCTfrcS:G:R:w:",
     .long_options = "mount:: uts:: ipc:: net:: pid:: user:: cgroup:: time:: fork mount-proc:: map-root-user "
                     "map-current-user map-auto map-subids map-user: map-group: map-users: map-groups: "
                     "propagation: setgroups: kill-child:: keep-caps root: wd: setuid: setgid: monotonic: "
                     "boottime: load-interp: forward-signals help version"},
    {.name = "valgrind", .short_options = "qvhd", .long_attached = true},
    {.name = "watch",
     .kind = kJoined,
     .short_options = "bcCegprtwxhvd::n:q:",
     .long_options = "beep color no-color differences:: errexit chgexit equexit: interval: precise no-rerun "
                     "no-title no-wrap exec help version"},
    {.name = "xargs",
     .kind = kXargs,
     .short_options = "0rtpxoa:d:E:I:L:n:P:s:e::i::l::",
     .long_options = "null no-run-if-empty verbose interactive exit open-tty arg-file: delimiter: eof:: replace:: "
                     "max-lines:: max-args: max-procs: max-chars: process-slot-var: show-limits help version"},
    {.name = "xvfb-run",
     .short_options = "alhe:f:n:p:s:w:",
     .long_options = "auto-servernum auto-display listen-tcp error-file: auth-file: server-num: xauth-protocol: "
                     "server-args: wait: help"},
};

// The comparison is strict, so a name listed twice fails as well as one out of place. The binary
// search in find() relies on this order: a misplaced entry could be missed there without any
// error.
constexpr bool sorted() {
    for (std::size_t i = 1; i < std::size(kRunners); ++i) {
        if (!(kRunners[i - 1].name < kRunners[i].name)) return false;
    }
    return true;
}
static_assert(sorted(), "runners are listed in the order of their names");

// The first bytes and the lengths of the runners' names, one bit each.
constexpr auto kFirstBytes = [] {
    // Four 64-bit words hold one bit for each of the 256 byte values. 'e' is 101, so "env" sets
    // bit 37 of word 1 (101 = 64 + 37).
    std::array<std::uint64_t, 4> bits{};
    for (const Runner& r : kRunners) {
        // The cast keeps bytes above 127 from turning into a negative index where char is signed;
        // find() must convert in the same way.
        const auto c = static_cast<unsigned char>(r.name.front());
        bits[c / 64] |= std::uint64_t{1} << (c % 64);
    }
    return bits;
}();
constexpr std::uint32_t kLengths = [] {
    std::uint32_t bits = 0;
    // "env" sets bit 3. A name has to be shorter than 32 bytes, or the shift is out of range and
    // this constant no longer compiles.
    for (const Runner& r : kRunners) bits |= 1u << r.name.size();
    return bits;
}();

// How a long option's name is listed in `options` (its suffix: "", ":" or "::"); none when not.
std::optional<std::string_view> long_suffix(std::string_view options, std::string_view name) {
    // Walks the entries between blanks and returns the first that matches, as a view into
    // `options`. An empty suffix (a listed option without a value) is thus different from nullopt
    // (not listed).
    std::size_t at = 0;
    while (at < options.size()) {
        auto end = options.find(' ', at);
        if (end == std::string_view::npos) end = options.size();
        const auto entry = options.substr(at, end - at);
        if (entry.starts_with(name)) {
            const auto suffix = entry.substr(name.size());
            // What is left after the name has to be nothing but a marker, so that a name which
            // merely begins an entry is refused: "user" against "userspec:" leaves "spec:".
            // Shortened spellings such as "verb" for "verbose" count as not listed for the same
            // reason.
            if (suffix.empty() || suffix == ":" || suffix == "::") return suffix;
        }
        // After the last entry this goes one past the size, which ends the loop.
        at = end + 1;
    }
    return std::nullopt;
}

}  // namespace

std::span<const Runner> table() { return kRunners; }

const Runner* find(std::string_view name) {
    // The order of these tests matters: the size is limited before it is used as a shift count,
    // and front() below needs a name that isn't empty. The name is compared as given, so one with
    // a directory before it isn't found.
    if (name.empty() || name.size() >= 32 || (kLengths & (1u << name.size())) == 0) return nullptr;
    const auto c = static_cast<unsigned char>(name.front());
    if ((kFirstBytes[c / 64] & (std::uint64_t{1} << (c % 64))) == 0) return nullptr;
    const auto at = std::lower_bound(std::begin(kRunners), std::end(kRunners), name,
                                     [](const Runner& r, std::string_view n) { return r.name < n; });
    // lower_bound gives the first entry not less than the name, which may be another one. "envx"
    // passes both bit tests, lands on "fakeroot" and is refused here.
    return at != std::end(kRunners) && at->name == name ? at : nullptr;
}

// Sorts out one word by its form alone, from the special words to long options to clusters of
// short ones. `value` is a view into `word`, so it is good only as long as that text is.
OptionWord option_word(const Runner& runner, std::string_view word) {
    OptionWord out;
    // Taken before the long options, where it would read as one with an empty name.
    if (word == "--") {
        out.is = OptionWord::Is::kLast;
        return out;
    }
    if (word == "-") {
        if (runner.dash_option) out.is = OptionWord::Is::kOption;
        return out;
    }
    if (word.size() < 2 || word[0] != '-') return out;
    out.is = OptionWord::Is::kOption;
    if (word[1] == '-') {
        const auto eq = word.find('=');
        // For "--signal=KILL" the "=" is at 8, so the name is the 6 bytes from 2, "signal". The
        // word starts with two dashes, so eq - 2 can't go below zero.
        const auto name = word.substr(2, eq == std::string_view::npos ? std::string_view::npos : eq - 2);
        const bool attached = eq != std::string_view::npos;
        // Without the test for empty, "--=x" would match each runner that has no long text option.
        if (!runner.text_long.empty() && name == runner.text_long) {
            out.text = true;
            out.value = attached ? word.substr(eq + 1) : std::string_view();
            // "--command=" gives an empty text that is present, "--command" one still to come;
            // only value_next tells them apart.
            out.value_next = !attached;
            return out;
        }
        // No return here: the user option's own value still has to be accounted for below.
        if (runner.user_option != 0 && name == "user") out.user = true;
        if (attached) return out;
        if (const auto suffix = long_suffix(runner.long_options, name)) {
            // An option marked "::" leaves the next word alone: after env's "--block-signal" that
            // word may already be the program.
            out.value_next = *suffix == ":";
        } else {
            out.maybe_value = !runner.long_attached;
        }
        return out;
    }
    // Reads a cluster letter by letter until one takes the rest of the word. For env, "-iuHOME" is
    // the flag i, then u with the value "HOME"; "-iu" leaves u's value to the next word.
    for (std::size_t i = 1; i < word.size(); ++i) {
        const char letter = word[i];
        const bool last = i + 1 == word.size();
        // Tested before the table because env lists S there too, and would otherwise have it read
        // as an ordinary option with a value. For su, "-lc" passes l, then finds c last, so the
        // text is the next word.
        if (letter == runner.text_option) {
            out.text = true;
            out.value = word.substr(i + 1);
            out.value_next = last;
            return out;
        }
        // A ':' in the word would otherwise be found as a marker in the list and pass for an
        // option.
        const auto at = letter == ':' ? std::string_view::npos : runner.short_options.find(letter);
        if (at == std::string_view::npos) {
            // The rest of the word may be its value; else the next word may be.
            out.maybe_value = last;
            return out;
        }
        if (letter == runner.user_option) out.user = true;
        if (at + 1 < runner.short_options.size() && runner.short_options[at + 1] == ':') {
            // With nsenter's "S:" and "r::", a lone "-S" takes the next word and a lone "-r"
            // doesn't.
            const bool optional = at + 2 < runner.short_options.size() && runner.short_options[at + 2] == ':';
            out.value_next = last && !optional;
            // Returns even when the value is in this word, since the letters after it belong to
            // the value and aren't options.
            return out;
        }
    }
    return out;
}

bool runs_clause(std::string_view word) {
    // Whole words are compared, so find's test "-executable" starts no clause.
    return word == "-exec" || word == "-execdir" || word == "-ok" || word == "-okdir";
}

}  // namespace zanthagent::cmdparsers::sh::runners
