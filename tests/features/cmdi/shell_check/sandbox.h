// Runs shell lines under the real bash for the shell check: each as `bash -c LINE` in a scratch
// directory of its own (emptied before every line, holding only an empty file "in"), with an
// environment of PATH (the stand-in directory alone), HOME (the scratch directory), FUNCNEST (so
// that a function calling itself stops), SHELL and CONFIG_SHELL (stand-in shells, named without a
// "/": `$SHELL -c TEXT` runs a stand-in bash, `$CONFIG_SHELL -c TEXT` a stand-in sh), stdin and stdout on /dev/null, the log the stand-ins append
// to on descriptor 201, and a deadline after which everything the line started is killed.
//
// A line may replace its bash (`exec PROG`), set traps, define aliases, read /dev/stdin and source
// what it prints: all of it stays inside the line's processes and its scratch directory. A program
// started with an emptied environment (`exec -c`) still logs, and a shell or sudo started so gets
// the stand-ins' PATH back (stand_in.c).
//
// The lines run in a child process that, where the machine allows it, has its own user, network
// and process namespaces (as `unshare -r -n -p`): no line reaches a network or signals a process
// outside. A line is over when every process it started (background jobs and process substitutions
// included) has exited: each inherits a descriptor whose other end the runner watches.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace zanthagent::features::cmdi::shell_check {

struct Program {
    std::string name;
    std::uint32_t arg_count = 0;

    bool operator==(const Program&) const = default;
};

struct LineRun {
    std::vector<Program> programs;  // in the order they started
    bool timed_out = false;         // killed at the deadline: the programs are those started until then
    bool syntax_error = false;      // a shell of the line reported a syntax error
};

class Sandbox {
public:
    // Makes a temporary directory with the stand-in directory: a link to `stand_in` under each name
    // of stand_in_names(). Throws std::runtime_error when it cannot.
    explicit Sandbox(const std::string& stand_in);
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    // Runs the lines, up to `jobs` at once; one result per line, in the order of the lines.
    // Throws std::runtime_error when the runner process fails.
    std::vector<LineRun> run(const std::vector<std::string>& lines, unsigned jobs,
                             std::chrono::milliseconds deadline = std::chrono::milliseconds(2000));

    // Whether the last run had its own namespaces.
    bool isolated() const { return isolated_; }

private:
    std::string base_;
    bool isolated_ = false;
};

}  // namespace zanthagent::features::cmdi::shell_check
