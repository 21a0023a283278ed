// The judgement of the shell check: a program that bash started for a line must be one that a
// rule naming it blocks, as cmdi_apply judges the line with a policy holding that one rule.
// And the shrinker that cuts a failing line down to a short one that still fails.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "features/cmdi/inspector.h"
#include "sandbox.h"

namespace zanthagent::features::cmdi::shell_check {

class ReaderCheck {
public:
    // One inspector per stand-in name, each with a policy whose one rule blocks that name.
    ReaderCheck();

    // Whether the rule blocking `program` blocks the line.
    bool blocks(const std::string& line, const std::string& program) const;

    // The programs of the run (each once, in the order they first started) that their rule does not
    // block the line for. A line that timed out has none: it is skipped.
    std::vector<std::string> missed(const std::string& line, const LineRun& run) const;

private:
    std::map<std::string, CommandInjectionInspector> inspectors_;
};

// The line cut down by deleting pieces of it (halves, then ever shorter runs of characters down
// to single ones) while bash still starts `program` for it and the rule naming the program still
// does not block it. Every candidate must pass allowed_line(); those the rule does not block run
// `jobs` at a time.
std::string shrink(Sandbox& sandbox, const ReaderCheck& check, std::string line, const std::string& program,
                   unsigned jobs);

// The line as a bash $'...' word, to print it on one line and paste it back.
std::string printable(const std::string& line);

}  // namespace zanthagent::features::cmdi::shell_check
