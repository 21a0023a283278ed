// The command-injection inspector: splits a command line into its simple commands with the
// platform's command-line grammar, finds for each command the policy rule that applies, and
// answers whether to block, which commands it saw and which rules matched. A separate rule reacts
// to command lines of two or more commands.
//
// An inspector is built once per command-injection policy and is immutable afterwards: `apply`
// runs on any number of host threads at once.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "features/cmdi/command_exe_info.h"
#include "features/cmdi/command_line_grammar.h"
#include "features/cmdi/command_rule.h"
#include "features/cmdi/results.h"
#include "policies/cmdi.h"

namespace zanthagent::features::cmdi {

class CommandInjectionInspector {
public:
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    };
    // Rules for one literal command name, in policy order.
    using ExactRules = std::unordered_map<std::string, std::vector<CommandRuleInternal>, NameHash, std::equal_to<>>;

    // Never fails. Rules naming a command go to the exact or the pattern rules; of the rules without
    // a command that do not ignore, and of the compound-statement rules not marked "ignore", the
    // greatest (the first among equals) is kept.
    static CommandInjectionInspector new_(const policies::cmdi::CommandInjectionPolicy& policy,
                                          const CommandLineGrammar& grammar = kNativeGrammar);

    // Never fails. Without any rule that can report or block, the empty results.
    CommandInjectionApplyResults apply(const CommandExeInfo& info) const;

    // False when no rule can report or block: apply then does nothing.
    bool enabled() const { return enabled_; }
    bool collect_full_commandline() const { return collect_full_commandline_; }
    const std::optional<CommandRuleInternal>& default_rule() const { return default_rule_; }
    const std::optional<CommandRuleInternal>& compound_rule() const { return compound_rule_; }
    const ExactRules& exact_rules() const { return exact_rules_; }
    const std::vector<CommandRuleInternal>& glob_rules() const { return glob_rules_; }

private:
    explicit CommandInjectionInspector(const CommandLineGrammar& grammar) : grammar_(grammar) {}

    // The rule that applies to the command named `key`, or none.
    const CommandRuleInternal* rule_for(std::string_view key, const std::optional<std::string>& path,
                                        const std::optional<std::string>& method) const;
    // The rule for a program whose name is the glob `pattern`: the strongest of the rules whose
    // names it may match and of the catch-all rule.
    const CommandRuleInternal* rule_for_pattern(std::string_view pattern, const std::optional<std::string>& path,
                                                const std::optional<std::string>& method) const;

    CommandLineGrammar grammar_;
    std::optional<CommandRuleInternal> default_rule_;
    ExactRules exact_rules_;
    std::optional<CommandRuleInternal> compound_rule_;
    std::vector<CommandRuleInternal> glob_rules_;
    bool enabled_ = false;
    bool collect_full_commandline_ = false;
    // Whether some exact rule looks at the request, which is then lower-cased once per call.
    bool reads_request_ = false;
};

}  // namespace zanthagent::features::cmdi
