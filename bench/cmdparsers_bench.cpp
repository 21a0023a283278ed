// Parsing typical command lines into commands with argument counts, with the POSIX and the
// Windows grammar, as the command-injection check does for every command execution.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "cmdparsers/cmd/driver.h"
#include "cmdparsers/sh/driver.h"

namespace {

using namespace zanthagent::cmdparsers;

// BM_PosixLine picks an entry by its position here, so the order decides which benchmark number
// times which line.
const std::vector<std::string> kPosixLines = {
    "ls -l /tmp",
    "/usr/bin/convert /var/app/uploads/in.png -resize 50% /var/app/thumbs/out.png",
    "sh -c 'ping -c 1 example.com; cat /etc/passwd'",
    "sudo -u www-data /bin/bash -c \"tar czf /backup/site.tgz /srv/site && rm -rf /tmp/x\"",
    "git --git-dir=/srv/repo/.git log --oneline -n 20 2>&1 | head -n 5",
};

// Backslashes are doubled for C++ only: the last entry reaches the parser starting with
// \\srv\share.
const std::vector<std::string> kWindowsLines = {
    "dir C:\\Users",
    "C:\\Windows\\System32\\cmd.exe /c \"type C:\\app\\logs\\a.log | find \"ERROR\"\"",
    "powershell -Command \"Get-ChildItem C:\\data; Remove-Item C:\\tmp\\x\"",
    "\\\\srv\\share\\tool.exe /in:a.txt /out:b.txt 2>&1",
};

void BM_PosixLine(benchmark::State& state) {
    const auto& line = kPosixLines[static_cast<std::size_t>(state.range(0))];
    // The result is destroyed within the iteration, so its release is timed along with the parse.
    for (auto _ : state) benchmark::DoNotOptimize(sh::parse(line, false));
    // substr stops at the end of a shorter line, so "ls -l /tmp" is shown whole.
    state.SetLabel(line.substr(0, 40));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}
// Both bounds are included: 0 to 4 covers the five lines, and a higher bound would index past the
// vector's end.
BENCHMARK(BM_PosixLine)->DenseRange(0, 4);

// Same text as kPosixLines[1], so comparing with BM_PosixLine/1 shows what the flag changes.
void BM_PosixNonShell(benchmark::State& state) {
    const std::string line = "/usr/bin/convert /var/app/uploads/in.png -resize 50% /var/app/thumbs/out.png";
    for (auto _ : state) benchmark::DoNotOptimize(sh::parse(line, true));
}
BENCHMARK(BM_PosixNonShell);

void BM_WindowsLine(benchmark::State& state) {
    const auto& line = kWindowsLines[static_cast<std::size_t>(state.range(0))];
    for (auto _ : state) benchmark::DoNotOptimize(cmd::parse(line, false));
    state.SetLabel(line.substr(0, 40));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}
// The bound must follow kWindowsLines: four entries, last index 3.
BENCHMARK(BM_WindowsLine)->DenseRange(0, 3);

}  // namespace

BENCHMARK_MAIN();
