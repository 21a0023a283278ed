// The argument and environment vectors a process test hands execve for a child host: the
// environment is exactly the one given, plus the sanitizer settings of the test process.
#pragma once

#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

extern char **environ;

class HostExec {
public:
    HostExec(std::string program, const std::vector<std::string> &args, std::vector<std::string> env)
        : args_{std::move(program)}, env_(std::move(env)) {
        args_.insert(args_.end(), args.begin(), args.end());
        for (char **e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            if (entry.find("SAN_OPTIONS=") != std::string::npos) env_.push_back(entry);
        }
        argv_ = pointers(args_);
        envp_ = pointers(env_);
    }
    HostExec(const HostExec &) = delete;
    HostExec &operator=(const HostExec &) = delete;

    // Replaces the calling (child) process; returns only when the program could not be run.
    void exec() { ::execve(args_.front().c_str(), argv_.data(), envp_.data()); }

private:
    static std::vector<char *> pointers(std::vector<std::string> &strings) {
        std::vector<char *> out;
        for (auto &s : strings) out.push_back(s.data());
        out.push_back(nullptr);
        return out;
    }

    std::vector<std::string> args_;
    std::vector<std::string> env_;
    std::vector<char *> argv_;
    std::vector<char *> envp_;
};
