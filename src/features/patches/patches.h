// The virtual-patch rule engine: the rules of the patches policy in force, compiled into an
// immutable value that any number of host threads check requests against.
//
// The quick check looks only at method, path and client address and answers Ok, Suspicious (a rule
// fits so far but its verdict depends on request items) or Blocked; the full check also evaluates
// the parameter blocks and answers Ok or Blocked with the matched items as payloads. A rule applies
// to a request when its destinations fit; then, when every one of its `ignore` groups fits, it is
// passed over whatever its action; otherwise it matches when every `matches` group fits, and a
// BlockIf rule that matches or a BlockIfNot rule that does not decides the request. The first
// deciding rule in policy order wins.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "exports/models/patches.h"
#include "exports/models/request_response.h"
#include "features/patches/compiled_rules.h"
#include "features/patches/patches_event.h"
#include "features/patches/patches_feature.h"
#include "features/patches/pattern_matcher.h"
#include "features/patches/request_view.h"
#include "policies/patches.h"

namespace zanthagent::features::patches::patches_feature {

class Patches {
public:
    // No policy: every check answers Ok. `allow_payloads` is the first application's setting and
    // stays with every state built from this one.
    Patches(SharedPatternMatcher matcher, bool allow_payloads);
    static Patches new_(SharedPatternMatcher matcher, bool allow_payloads) {
        return Patches(std::move(matcher), allow_payloads);
    }

    // The policy's rules (less those that test nothing or apply nowhere) and payload settings, with
    // this state's matcher; a policy without `data` gives a state without policy.
    Patches with_new_policy(policies::patches::PatchesPolicy policy) const;
    // The same rules and settings with another matcher.
    Patches with_new_pattern_matcher(SharedPatternMatcher matcher) const;

    bool has_policy() const { return policy_ != nullptr; }
    // Whether a policy is in force and holds at least one rule.
    bool has_rules() const { return policy_ != nullptr && !policy_->rules.empty(); }
    const SharedPatternMatcher& pattern_matcher() const { return matcher_; }

    // Allocates nothing unless it blocks.
    BlockStatus quick_check(std::optional<std::string_view> remote_address, std::optional<std::string_view> method,
                            std::optional<std::string_view> path) const;

    // The quick check on the client address the host chose, or else the first address of the
    // reverse-proxy header; a Blocked status comes with its event.
    std::pair<BlockStatus, std::unique_ptr<patches_event::PatchesEvent>> suspicious_quick_check(
        SuspiciousQuickCheckRequest request) const;

    // The regex checks' pattern queries are charged to `budget`, when given. The work space is
    // kept per thread: once a thread has checked a request of some size, it checks others up to
    // that size without allocating unless it blocks them (or lowers non-ASCII text, or reads
    // escaped strings in a JSON body).
    BlockStatus full_check(const RequestView& request, regex::MatchBudget* budget = nullptr) const;
    BlockStatus full_check(const exports::ffi::PatchesRequestFfi& request, regex::MatchBudget* budget = nullptr) const;
    BlockStatus full_check(const exports::jni::RequestResponseJni& request, regex::MatchBudget* budget = nullptr) const;

private:
    struct Policy {
        std::string policy_id;
        std::vector<policies::patches::Rule> rules;
        bool send_payloads = false;
        std::optional<std::vector<std::string>> send_blacklist;
        // Refers to `rules`.
        std::unique_ptr<const CompiledRules> compiled;
    };

    BlockDetails details_of(const policies::patches::Rule& rule) const;
    // The pattern ids of the policy, looked up in this state's matcher.
    void resolve_patterns();

    std::shared_ptr<const Policy> policy_;  // shared by the states that differ only in matcher
    SharedPatternMatcher matcher_;
    // By pattern number of the compiled rules; valid while matcher_ lives.
    std::shared_ptr<const std::vector<patterns::ResolvedPattern>> resolved_;
    bool allow_payloads_ = false;
};

// The event of a blocked full check, from the request and the details.
std::unique_ptr<patches_event::PatchesEvent> blocked_event(const BlockDetails& details,
                                                           const exports::ffi::PatchesRequestFfi& request);
std::unique_ptr<patches_event::PatchesEvent> blocked_event(const BlockDetails& details,
                                                           const exports::jni::RequestResponseJni& request);

}  // namespace zanthagent::features::patches::patches_feature
