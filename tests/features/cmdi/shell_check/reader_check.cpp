#include "reader_check.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "../cmdi_policy_builders.h"
#include "line_generator.h"

namespace zanthagent::features::cmdi::shell_check {

ReaderCheck::ReaderCheck() {
    for (const auto& name : stand_in_names()) {
        inspectors_.emplace(name, CommandInjectionInspector::new_(testing::policy({testing::rule("block", "r", name)})));
    }
}

bool ReaderCheck::blocks(const std::string& line, const std::string& program) const {
    const auto it = inspectors_.find(program);
    if (it == inspectors_.end()) return false;
    CommandExeInfo info;
    info.command = line;
    return it->second.apply(info).blocked;
}

std::vector<std::string> ReaderCheck::missed(const std::string& line, const LineRun& run) const {
    std::vector<std::string> out;
    if (run.timed_out) return out;
    std::vector<std::string> judged;
    for (const auto& program : run.programs) {
        if (std::find(judged.begin(), judged.end(), program.name) != judged.end()) continue;
        judged.push_back(program.name);
        if (!blocks(line, program.name)) out.push_back(program.name);
    }
    return out;
}

std::string shrink(Sandbox& sandbox, const ReaderCheck& check, std::string line, const std::string& program,
                   unsigned jobs) {
    std::set<std::string> tried;
    std::size_t chunk = std::max<std::size_t>(1, line.size() / 2);
    for (;;) {
        std::vector<std::string> candidates;
        for (std::size_t start = 0; start < line.size(); start += chunk) {
            std::string candidate = line.substr(0, start) + line.substr(std::min(line.size(), start + chunk));
            if (candidate.empty() || !allowed_line(candidate) || !tried.insert(candidate).second) continue;
            candidates.push_back(std::move(candidate));
        }
        const auto runs = sandbox.run(candidates, jobs);
        bool cut = false;
        for (std::size_t i = 0; i < candidates.size() && !cut; ++i) {
            const auto missed = check.missed(candidates[i], runs[i]);
            if (std::find(missed.begin(), missed.end(), program) != missed.end()) {
                line = candidates[i];
                cut = true;
            }
        }
        if (cut) {
            chunk = std::min(chunk, std::max<std::size_t>(1, line.size() / 2));
        } else if (chunk == 1) {
            return line;
        } else {
            chunk /= 2;
        }
    }
}

std::string printable(const std::string& line) {
    std::string out = "$'";
    for (const unsigned char c : line) {
        if (c == '\\' || c == '\'') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "'";
}

}  // namespace zanthagent::features::cmdi::shell_check
