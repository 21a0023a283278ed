// The command-injection check as cmdi_apply runs it for every command execution: the command
// document read from its bytes, the command line parsed and judged by a typical policy, and the
// event built when a rule matched.
//
// After the timings the program prints, for ordinary lines, the time per document next to the
// time measured before scripts given to shells on their input were read; and for hostile lines at
// one and at two times their length (deeply nested shells and sudo, long stretches the grammar
// cannot read, compound forms nested deep, scripts printed into shells nested deep or piped one
// after another, builtins passing their words on, eval texts, aliases, shells only the host's
// environment names), the work per byte (grammar steps and bytes read to cut compound forms, to find
// where to resume and to read the words of printing commands and shells) and how work and time
// grow with the length, which must stay below 2.2; and for lines nested level in level at 1 KB,
// 8 KB and 64 KB, the time per line next to that of a flat line of as many bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "cmdparsers/sh/driver.h"
#include "features/cmdi/inspector.h"
#include "json/read.h"
#include "ratio_reporter.h"
#include "reporters/command_injection_reporter.h"

namespace {

using namespace zanthagent;
using features::cmdi::CommandExeInfo;
using features::cmdi::CommandInjectionInspector;
using policies::cmdi::CommandRule;
using policies::rules::PathPredicate;

CommandInjectionInspector typical_inspector() {
    policies::cmdi::Data data;
    data.collect_full_commandline = true;
    data.command_rules = std::vector<CommandRule>{
        {"block", "r-curl-admin", "curl", PathPredicate{"/admin", std::nullopt, std::nullopt}},
        {"report", "r-curl", "curl", std::nullopt},
        {"block", "r-nc", "nc", std::nullopt},
        {"block", "r-rm", "rm", PathPredicate{std::nullopt, "/api/", "post"}},
        {"ignore", "r-ls", "ls", std::nullopt},
        {"ignore", "r-convert", "convert", std::nullopt},
        {"block", "r-python", "python*", std::nullopt},
        {"report", "r-shells", "*sh", std::nullopt},
        {"report", "r-default", std::nullopt, std::nullopt},
    };
    data.compound_statement_rules = std::vector<CommandRule>{{"report", "r-compound", std::nullopt, std::nullopt}};
    return CommandInjectionInspector::new_(policies::cmdi::CommandInjectionPolicy{"p", 1, std::move(data)});
}

// Documents as hosts send them: a plain program, one the policy ignores, a shell with a chain, sudo.
const std::vector<std::string> kDocuments = {
    R"({"command":"ls -l /tmp","method":"GET","path":"/files"})",
    R"({"command":"/usr/bin/convert /var/app/uploads/in.png -resize 50% /var/app/thumbs/out.png",)"
    R"("method":"POST","path":"/api/thumbs","remote_address":"10.1.2.3","session_id":"abc"})",
    R"({"command":"sh -c 'ping -c 1 example.com; cat /etc/passwd'","method":"GET","path":"/api/ping",)"
    R"("route_id":"r1","full_uri":"/api/ping?host=example.com"})",
    R"({"command":"sudo -u www-data /bin/bash -c \"tar czf /backup/site.tgz /srv/site && rm -rf /tmp/x\"",)"
    R"("method":"POST","path":"/api/backup"})",
    R"({"command":"/usr/bin/python3 /srv/app/job.py --id 42","non_shell_exec":true})",
};

// CPU nanoseconds per document of BM_CmdiApply measured before scripts given to shells on their
// input were read (the minimum of forty runs of a release build pinned to one core, on the shared
// 8-core development machine under load), in the order of kDocuments.
constexpr double kBeforeNanoseconds[] = {1232, 2100, 3625, 4559, 1212};

void BM_CmdiApply(benchmark::State& state) {
    const auto inspector = typical_inspector();
    const auto& document = kDocuments[static_cast<std::size_t>(state.range(0))];
    for (auto _ : state) {
        auto info = json::from_slice<CommandExeInfo>(document);
        auto results = inspector.apply(*info);
        benchmark::DoNotOptimize(reporters::command_injection_reporter::build_cmdi_event(*info, results));
    }
    state.SetLabel(document.substr(12, 36));
}
BENCHMARK(BM_CmdiApply)->DenseRange(0, static_cast<int>(kDocuments.size()) - 1);

// The rules alone, on an already read document.
void BM_CmdiInspect(benchmark::State& state) {
    const auto inspector = typical_inspector();
    const auto info = *json::from_slice<CommandExeInfo>(kDocuments[static_cast<std::size_t>(state.range(0))]);
    for (auto _ : state) benchmark::DoNotOptimize(inspector.apply(info));
}
BENCHMARK(BM_CmdiInspect)->DenseRange(0, static_cast<int>(kDocuments.size()) - 1);

std::string repeat(std::string_view part, std::size_t n) {
    std::string out;
    out.reserve(part.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += part;
    return out;
}

// `text` in double quotes, its backslashes, quotes, dollars and backquotes escaped.
std::string double_quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '\\' || c == '"' || c == '$' || c == '`') out += '\\';
        out += c;
    }
    return out + "\"";
}

// `text` as the script of a shell that echo prints it into.
std::string echoed(std::string_view text) { return "echo " + double_quoted(text) + " | sh"; }

// `text` as the script of a shell that printf prints it into, its quotes and backslashes written
// as hexadecimal escapes, so that each level is only a little longer than the one inside it.
std::string printed_hex(std::string_view text) {
    std::string out = "printf '%b' '";
    for (const char c : text) {
        if (c == '\'') {
            out += "\\x27";
        } else if (c == '\\') {
            out += "\\x5c";
        } else {
            out += c;
        }
    }
    return out + "' | sh";
}

std::string nested(std::size_t levels, std::string (*level)(std::string_view)) {
    std::string text = "rm -rf /";
    for (std::size_t i = 0; i < levels; ++i) text = level(text);
    return text;
}

// Hostile command lines, each about 570 KB at one times its length.
struct Hostile {
    const char* name;
    std::string (*line)(std::size_t times);
};
const Hostile kHostile[] = {
    {"nested sudo and sh -c", [](std::size_t k) { return repeat("sudo -u 'a' sh -c '", 30000 * k) + "rm -rf /"; }},
    {"nested sh -c", [](std::size_t k) { return repeat("sh -c ", 95000 * k) + "rm -rf /"; }},
    {"nested sudo", [](std::size_t k) { return repeat("sudo -iu root ", 40000 * k) + "rm -rf /"; }},
    // sudo named by expanded words, each the program of the one before.
    {"nested expanded sudo", [](std::size_t k) {
         return repeat("su${U}do -u root {sudo,-E} FOO=1 ", 17000 * k) + "{sh,-c,'rm -rf /'}";
     }},
    {"unreadable stretches", [](std::size_t k) {
         return repeat("echo a > f " + std::string(2000, 'b') + " 'x;y' \"z'\" ; ls 2>&1>/dev/null ; ", 280 * k) + "rm x";
     }},
    {"unclosed quotes", [](std::size_t k) { return repeat("ping -c 1 'a;b ; ", 34000 * k) + "rm x"; }},
    {"nested compound forms", [](std::size_t k) {
         return repeat("( { if a; then while b; do echo \"$(case x in x) c <(", 6700 * k) + "rm -rf /" +
                repeat(") ;; esac)\"; done; fi; }; )", 6700 * k);
     }},
    // One more level doubles the line.
    {"nested echo | sh", [](std::size_t k) { return nested(17 + k, &echoed); }},
    // A line of n bytes holds about the square root of n levels, each a script of its own: the room
    // for the texts built from scripts bounds the work.
    {"nested printf | sh", [](std::size_t k) { return nested(k == 1 ? 307 : 435, &printed_hex); }},
    {"echo | sh pipelines", [](std::size_t k) { return repeat("echo rm -rf / | sh | ", 27000 * k) + "id"; }},
    // The grammar finds a command in each unit; a shell reads the whole rest of the line as the
    // first one's words.
    {"shells' open quotes", [](std::size_t k) { return repeat("sh -x \\'' ; ", 57000 * k) + "id"; }},
    // Each sudo's value opens a quote that the next one's closes: the value runs to the end.
    {"sudo values' quotes", [](std::size_t k) { return repeat("sudo -u \\'' ; ", 40000 * k) + "id"; }},
    // Escaped quotes in double-quoted arguments, the last one never closed.
    {"escaped double quotes", [](std::size_t k) { return repeat("echo \"\\\" | x\" | ", 35000 * k) + "echo \"\\\" ; id"; }},
    // Each script a process substitution prints is read once, by the command that names it.
    {"source <(echo) chains", [](std::size_t k) { return repeat("source <(echo 'rm -rf /'); ", 21000 * k) + "id"; }},
    // Each body's substitution runs before its command, far back on the line.
    {"here-document bodies", [](std::size_t k) {
         return repeat("cat <<E; ", 33000 * k) + "\n" + repeat("$(id)\nE\n", 33000 * k);
     }},
    // Builtins and sudo, each passing the rest of its words on to the next.
    {"builtins' commands", [](std::size_t k) {
         return repeat("exec command -p builtin eval sudo -u root ", 14000 * k) + "rm -rf /";
     }},
    // Each eval's text pairs the quotes left in it anew.
    {"eval texts", [](std::size_t k) { return repeat("eval \"eval '", 40000 * k) + "rm x" + repeat("'\"", 40000 * k); }},
    // Each alias's value is the name of the next.
    {"aliases", [](std::size_t k) {
         std::string line = "alias";
         for (std::size_t i = 0; i < 50000 * k; ++i) line += " a" + std::to_string(i) + "=a" + std::to_string(i + 1);
         return line + " a" + std::to_string(50000 * k) + "='rm -rf /'\na0";
     }},
    // Each alias's value ends in a blank: the word after its name is an alias too.
    {"aliases ending in a blank", [](std::size_t k) { return "alias a= b='rm -rf /'\n" + repeat("a ", 200000 * k) + "b"; }},
    // Programs only the host's environment names, each read as a shell with its command text.
    {"host-named shells", [](std::size_t k) { return repeat("$U -c 'rm -rf /'; ", 31000 * k) + "id"; }},
};

// The lines are built once.
const std::string& hostile_line(std::size_t i, std::size_t k) {
    static std::map<std::pair<std::size_t, std::size_t>, std::string> built;
    auto& line = built[{i, k}];
    if (line.empty()) line = kHostile[i].line(k);
    return line;
}

void BM_CmdiHostile(benchmark::State& state) {
    const auto inspector = typical_inspector();
    CommandExeInfo info;
    info.command = hostile_line(static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1)));
    for (auto _ : state) benchmark::DoNotOptimize(inspector.apply(info));
    state.SetLabel(kHostile[state.range(0)].name);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * info.command.size()));
}
BENCHMARK(BM_CmdiHostile)
    ->ArgsProduct({benchmark::CreateDenseRange(0, std::size(kHostile) - 1, 1), {1, 2}})
    ->Unit(benchmark::kMillisecond);

// Lines nested level in level, each at about 1 KB, 8 KB and 64 KB, beside a flat line of as many
// bytes (a|a|...): a shell's command text whose substitutions start shells (read once, where the
// calling shell runs them), substitutions, groups and arithmetic nested plainly, and programs'
// words glued to substitutions that may print nothing.
struct Nesting {
    const char* name;
    const char* head;   // before the levels
    const char* open;   // a level's opening
    const char* inner;  // inside the last level
    const char* close;  // a level's closing
};
const Nesting kNesting[] = {
    {"flat a|a|...", "", "a|", "a", ""},
    {"sh -c \"$(...)\"", "", "sh -c \"$(", "rm x", ")\""},
    {"sudo sh -c \"$(...)\"", "", "sudo sh -c \"$(", "rm x", ")\""},
    {"$(sh -c \"...\")", "", "$(sh -c \"", "rm x", "\")"},
    {"sh -c \"x;$( (...) )\"", "", "sh -c \"x;$( (", "rm x", ") )\""},
    {"bash -c \"${x:-$(...)}\"", "", "bash -c \"${x:-$(", "rm x", ")}\""},
    {"sh -c \"f(){ $(...); }\"", "", "sh -c \"f(){ $(", "rm x", "); }\""},
    {"sh -c \"{a,b}$(...)\"", "", "sh -c \"{a,b}$(", "rm x", ")\""},
    {"$(...)", "", "$(", "rm x", ")"},
    {"\"$(...)\"", "", "\"$(", "rm x", ")\""},
    {"x=$(...)", "", "x=$(", "rm x", ")"},
    {"$(echo a;...)", "", "$(echo a;", "rm x", ")"},
    {"$(printf a;...)", "", "$(printf a;", "rm x", ")"},
    {"{ echo a; $(...)}", "", "{ echo a; $(", "rm x", ")}"},
    {"$(echo a && ...)", "", "$(echo a && ", "rm x", ")"},
    {"$(echo a\\n...)", "", "$(echo a\n", "rm x", ")"},
    {"x=$(echo a; ...)", "", "x=$(echo a; ", "rm x", ")"},
    {"$(echo a; echo b;...)", "", "$(echo a; echo b;", "rm x", ")"},
    {"echo x; f; ...", "", "echo x; f; ", "rm x", ""},
    {"{ echo x; f $(...); }|sh", "", "{ echo x; f $(", "rm x", "); }|sh"},
    {"$( (...) )", "", "$( (", "rm x", ") )"},
    {"echo $((...))", "echo ", "$((", "1", "))"},
    {"cat <<E $(...) E", "", "cat <<E\n$(", "rm x", ")\nE\n"},
    {"sh <<E ... E", "", "sh <<E\n", "rm x", "\nE\n"},
    {"command s$(z)h <<E ... E", "", "command s$(z)h <<E\n", "rm x", "\nE\n"},
    {"sh <(echo ...)", "", "sh <(echo ", "rm x", ")"},
    {"$(z)$(...)", "", "$(z)$(", "rm x", ")"},
    {"su$(z)do su$(z)do ...", "", "su$(z)do ", "rm x", ""},
    {"eval \"eval '...'\"", "", "eval \"eval '", "rm x", "'\""},
    {"exec sh -c ...", "", "exec sh -c ", "rm x", ""},
    {"trap 'trap \"...\" EXIT' EXIT", "", "trap 'trap \"", "rm x", "\" EXIT' EXIT"},
    {"$U -c \"...\"", "", "$U -c \"", "rm x", "\""},
    {"$0 <<E ... E", "", "$0 <<E\n", "rm x", "\nE\n"},
    {"nohup timeout 5 env ...", "", "nohup timeout 5 env ", "rm x", ""},
    {"find . -exec sh -c '...' \\;", "", "find . -exec sh -c '", "rm x", "' \\;"},
    {"find . -exec ls {} \\; ...", "find . ", "-exec ls {} \\; ", "-exec rm x \\;", ""},
};
constexpr std::size_t kNestedSizes[] = {1024, 8192, 65536};

const std::string& nesting_line(std::size_t shape, std::size_t size) {
    static std::map<std::pair<std::size_t, std::size_t>, std::string> built;
    auto& line = built[{shape, size}];
    if (!line.empty()) return line;
    const auto& n = kNesting[shape];
    const std::string head = n.head, open = n.open, inner = n.inner, close = n.close;
    const std::size_t levels = (size - head.size() - inner.size()) / (open.size() + close.size());
    line = head + repeat(open, levels) + inner + repeat(close, levels);
    return line;
}

void BM_CmdiNested(benchmark::State& state) {
    const auto inspector = typical_inspector();
    CommandExeInfo info;
    info.command = nesting_line(static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1)));
    for (auto _ : state) benchmark::DoNotOptimize(inspector.apply(info));
    state.SetLabel(kNesting[state.range(0)].name);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * info.command.size()));
}
BENCHMARK(BM_CmdiNested)
    ->ArgsProduct({benchmark::CreateDenseRange(0, std::size(kNesting) - 1, 1),
                   {std::begin(kNestedSizes), std::end(kNestedSizes)}})
    ->Unit(benchmark::kMicrosecond);

// The work of one parse: grammar steps and bytes read to find where to resume.
struct Work : cmdparsers::ParseObserver {
    std::uint64_t units = 0;
    void diagnostic(std::string_view, std::string_view) override {}
    void ran(std::string_view, std::uint64_t steps) override { units += steps; }
    void scanned(std::uint64_t bytes) override { units += bytes; }
};

std::uint64_t work_of(const std::string& line) {
    Work work;
    (void)cmdparsers::sh::parse(line, false, &work);
    return work.units;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    zanthagent::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nordinary documents, CPU ns per cmdi_apply: now / before / ratio\n");
    for (std::size_t i = 0; i < kDocuments.size(); ++i) {
        const double now = reporter.cpu_time("BM_CmdiApply/" + std::to_string(i));
        const double before = kBeforeNanoseconds[i];
        if (now > 0) std::printf("  %zu  %8.0f / %8.0f / %.2f\n", i, now, before, before > 0 ? now / before : 0.0);
    }
    std::printf("\nhostile lines: bytes, work per byte at 1x and 2x, work ratio, time ratio (2x / 1x)\n");
    for (std::size_t i = 0; i < std::size(kHostile); ++i) {
        const auto& once = hostile_line(i, 1);
        const auto& twice = hostile_line(i, 2);
        const double w1 = static_cast<double>(work_of(once));
        const double w2 = static_cast<double>(work_of(twice));
        const double t1 = reporter.cpu_time("BM_CmdiHostile/" + std::to_string(i) + "/1");
        const double t2 = reporter.cpu_time("BM_CmdiHostile/" + std::to_string(i) + "/2");
        std::printf("  %-22s %8zu  %6.1f  %6.1f  %.2f  %.2f\n", kHostile[i].name, once.size(), w1 / once.size(),
                    w2 / twice.size(), w2 / w1, t1 > 0 ? t2 / t1 : 0.0);
    }
    std::printf("\nnested lines: CPU time per cmdi_apply at 1 KB, 8 KB and 64 KB, and its ratio to the flat line's\n");
    for (std::size_t i = 0; i < std::size(kNesting); ++i) {
        std::printf("  %-26s", kNesting[i].name);
        for (const std::size_t size : kNestedSizes) {
            const auto name = [&](std::size_t shape) {
                return "BM_CmdiNested/" + std::to_string(shape) + "/" + std::to_string(size);
            };
            const double t = reporter.cpu_time(name(i));
            const double flat = reporter.cpu_time(name(0));
            std::printf("  %9.1f us %5.2fx", t, flat > 0 ? t / flat : 0.0);
        }
        std::printf("\n");
    }
    return 0;
}
