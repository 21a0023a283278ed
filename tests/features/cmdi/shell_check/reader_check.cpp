#include "reader_check.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <set>
#include <string_view>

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

namespace {

// The line without one piece of `size` characters, for each start that is a multiple of `step`.
std::vector<std::string> without_pieces(const std::string& line, std::size_t size, std::size_t step,
                                        std::set<std::string>& tried) {
    std::vector<std::string> out;
    for (std::size_t start = 0; start < line.size(); start += step) {
        std::string candidate = line.substr(0, start) + line.substr(std::min(line.size(), start + size));
        if (candidate.empty() || !allowed_line(candidate) || !tried.insert(candidate).second) continue;
        out.push_back(std::move(candidate));
    }
    return out;
}

// The line without runs of up to six words: the pieces between two places where a word or an
// operator starts or ends.
std::vector<std::string> without_words(const std::string& line, std::set<std::string>& tried) {
    std::vector<std::size_t> bounds = {0};
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (std::string_view(" \n\t;|&(){}<>").find(line[i]) != std::string_view::npos) {
            if (bounds.back() != i) bounds.push_back(i);
            bounds.push_back(i + 1);
        }
    }
    if (bounds.back() != line.size()) bounds.push_back(line.size());
    std::vector<std::string> out;
    for (std::size_t width = 6; width > 0; --width) {
        for (std::size_t i = 0; i + width < bounds.size(); ++i) {
            std::string candidate = line.substr(0, bounds[i]) + line.substr(bounds[i + width]);
            if (candidate.empty() || !allowed_line(candidate) || !tried.insert(candidate).second) continue;
            out.push_back(std::move(candidate));
        }
    }
    return out;
}

}  // namespace

std::string shrink(Sandbox& sandbox, const ReaderCheck& check, std::string line, const std::string& program,
                   unsigned jobs) {
    std::set<std::string> tried;
    // The first candidate, in order, that still fails; run a few batches at a time, so that a
    // long line's hundreds of candidates are not all run when an early one fails.
    const std::size_t batch = std::max<std::size_t>(16, std::size_t{jobs} * 8);
    const auto first_failing = [&](std::vector<std::string> candidates) -> std::optional<std::string> {
        // A candidate the rule blocks cannot fail: only the others are run.
        std::erase_if(candidates, [&](const std::string& candidate) { return check.blocks(candidate, program); });
        for (std::size_t start = 0; start < candidates.size(); start += batch) {
            const std::vector<std::string> some(candidates.begin() + static_cast<std::ptrdiff_t>(start),
                                                candidates.begin() + static_cast<std::ptrdiff_t>(
                                                                         std::min(candidates.size(), start + batch)));
            const auto runs = sandbox.run(some, jobs);
            for (std::size_t i = 0; i < some.size(); ++i) {
                const auto missed = check.missed(some[i], runs[i]);
                if (std::find(missed.begin(), missed.end(), program) != missed.end()) return some[i];
            }
        }
        return std::nullopt;
    };
    // Whole words first, then characters.
    for (;;) {
        const auto cut = first_failing(without_words(line, tried));
        if (!cut) break;
        line = *cut;
    }
    std::size_t chunk = std::max<std::size_t>(1, line.size() / 2);
    for (;;) {
        // Pieces at multiples of their size, halved down to single characters; then any two
        // characters in a row (a pair of quotes), at every start.
        const auto candidates = chunk > 0 ? without_pieces(line, chunk, chunk, tried) : without_pieces(line, 2, 1, tried);
        if (const auto cut = first_failing(candidates)) {
            line = *cut;
            chunk = std::max<std::size_t>(1, std::min(chunk, line.size() / 2));
        } else if (chunk == 0) {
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
