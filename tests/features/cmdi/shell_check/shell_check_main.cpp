// The shell check for any seed and count (scripts/shell-check): generates the lines, runs them
// under bash among the stand-ins, and prints every program that a rule naming it does not block,
// with the line shrunk to a short one that still fails.
//
//   zanth_shell_check [--seed N] [--count N] [--jobs N] [--shrink N] [--no-runners] [--lines] [--line TEXT]...
//
// --shrink N shrinks the first N failures (default 20; 0 shrinks none); --no-runners leaves out
// programs that run the program named in their arguments (env, xargs, ...); --lines prints each
// generated line and exits; --line (repeatable) checks the given lines in place of generated
// ones and prints what each started. Exit status 0 when nothing failed, 1 when something did, 2 on
// a usage or setup error.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "line_generator.h"
#include "reader_check.h"
#include "sandbox.h"

using namespace zanthagent::features::cmdi::shell_check;

namespace {

struct Options {
    std::uint64_t seed = 26;
    std::size_t count = 3000;
    unsigned jobs = 3;
    std::size_t shrink = 20;
    bool print_lines = false;
    bool runners = true;
    std::vector<std::string> lines;  // given with --line
};

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--lines") {
            options.print_lines = true;
            continue;
        }
        if (option == "--no-runners") {
            options.runners = false;
            continue;
        }
        if (i + 1 >= argc) return false;
        if (option == "--line") {
            options.lines.push_back(argv[++i]);
            continue;
        }
        char* end = nullptr;
        const unsigned long long value = std::strtoull(argv[++i], &end, 10);
        if (end == nullptr || *end != '\0') return false;
        if (option == "--seed") {
            options.seed = value;
        } else if (option == "--count") {
            options.count = value;
        } else if (option == "--jobs") {
            options.jobs = value == 0 ? 1 : static_cast<unsigned>(value);
        } else if (option == "--shrink") {
            options.shrink = value;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: %s [--seed N] [--count N] [--jobs N] [--shrink N] [--no-runners] [--lines] [--line TEXT]...\n", argv[0]);
        return 2;
    }
    LineGenerator generator(options.seed, options.runners);
    std::vector<std::string> lines = options.lines;
    for (std::size_t i = 0; options.lines.empty() && i < options.count; ++i) lines.push_back(generator.next());
    if (options.print_lines) {
        for (const auto& line : lines) std::printf("%s\n", printable(line).c_str());
        return 0;
    }
    try {
        Sandbox sandbox(ZANTH_SHELL_CHECK_STAND_IN);
        const auto runs = sandbox.run(lines, options.jobs);
        const ReaderCheck check;
        std::size_t started = 0;
        std::size_t skipped = 0;
        std::size_t syntax_errors = 0;
        std::vector<std::pair<std::size_t, std::string>> failures;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            skipped += runs[i].timed_out;
            syntax_errors += runs[i].syntax_error;
            started += !runs[i].programs.empty();
            for (const auto& program : check.missed(lines[i], runs[i])) failures.emplace_back(i, program);
            if (!options.lines.empty()) {
                std::printf("%s started:", printable(lines[i]).c_str());
                for (const auto& program : runs[i].programs) {
                    std::printf(" %s/%u%s", program.name.c_str(), program.arg_count,
                                check.blocks(lines[i], program.name) ? "" : " (not blocked)");
                }
                std::printf("%s%s\n", runs[i].timed_out ? " (timed out)" : "",
                            runs[i].syntax_error ? " (syntax error)" : "");
            }
        }
        std::printf("seed %llu: %zu lines, %zu started programs, %zu timed out (skipped), %zu with a syntax error; "
                    "%s; %zu failures\n",
                    static_cast<unsigned long long>(options.seed), lines.size(), started, skipped, syntax_errors,
                    sandbox.isolated() ? "own user, network and process namespaces" : "NOT isolated (no namespaces)",
                    failures.size());
        std::map<std::string, std::vector<std::string>> minimal;  // program -> distinct short lines
        for (std::size_t f = 0; f < failures.size(); ++f) {
            const auto& [index, program] = failures[f];
            std::printf("\n#%zu line %zu, %s not blocked:\n  %s\n", f + 1, index, program.c_str(),
                        printable(lines[index]).c_str());
            if (f >= options.shrink) continue;
            const std::string cut = shrink(sandbox, check, lines[index], program, options.jobs);
            std::printf("  shrunk: %s\n", printable(cut).c_str());
            std::fflush(stdout);
            auto& found = minimal[program];
            if (std::find(found.begin(), found.end(), cut) == found.end()) found.push_back(cut);
        }
        if (!minimal.empty()) {
            std::printf("\nshortest failing lines, by program:\n");
            for (const auto& [program, cuts] : minimal) {
                for (const auto& cut : cuts) std::printf("  %-6s %s\n", program.c_str(), printable(cut).c_str());
            }
        }
        return failures.empty() ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "shell check: %s\n", e.what());
        return 2;
    }
}
