// The command-injection check on arbitrary command lines, with both grammars and a policy that
// uses every kind of rule: whatever the line, the results hold together.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "cmdparsers/cmd/driver.h"
#include "features/cmdi/inspector.h"

namespace {

using namespace zanthagent;
using features::cmdi::CommandInjectionInspector;
using policies::cmdi::CommandRule;

// Both grammars get an identical policy, so a difference between their results comes from the
// grammar argument.
CommandInjectionInspector make(const features::cmdi::CommandLineGrammar& grammar) {
    policies::cmdi::Data data;
    // Needed for the comparison in the fuzz entry point, which expects the full command line back
    // in the results.
    data.collect_full_commandline = true;
    data.command_rules = std::vector<CommandRule>{
        {"block", "rm", "rm", policies::rules::PathPredicate{"/a", "/b", "post"}},
        {"report", "glob", "*sh*", std::nullopt},
        {"ignore", "ls", "ls", std::nullopt},
        {"block", "escaped", "a\\*b*", std::nullopt},
        {"report", "default", std::nullopt, std::nullopt},
    };
    data.compound_statement_rules = std::vector<CommandRule>{{"report", "compound", "many", std::nullopt}};
    return CommandInjectionInspector::new_(policies::cmdi::CommandInjectionPolicy{"p", 1, std::move(data)}, grammar);
}

// Unlike assert, this still aborts in builds that define NDEBUG.
void require(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The inspectors are built once, on the first input, and shared by all later ones.
    static const CommandInjectionInspector posix = make(features::cmdi::kNativeGrammar);
    static const CommandInjectionInspector windows = make({&cmdparsers::cmd::parse, true});
    features::cmdi::CommandExeInfo info;
    info.command.assign(reinterpret_cast<const char*>(data), size);
    // Path and method differ in letter case from the "/b" and "post" of the path rule, so
    // comparing them is exercised across case.
    info.path = "/B/x";
    info.method = "POST";
    for (const auto* inspector : {&posix, &windows}) {
        // Each input is applied four times: two grammars, each with the non-shell flag off and on.
        for (const bool non_shell_exec : {false, true}) {
            info.non_shell_exec = non_shell_exec;
            const auto results = inspector->apply(info);
            // Commands and matches must be both empty or both filled, a blocked result needs at
            // least one match, and the reported line must equal the input byte for byte, including
            // zero bytes.
            require(results.commands.empty() == results.matches.empty());
            require(!results.blocked || !results.matches.empty());
            require(results.full_commandline == info.command);
        }
    }
    return 0;
}
