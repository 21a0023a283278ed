/*
 * Decides whether a request is blocked, by running the policy's rules over it in order until one
 * settles the verdict. A new policy is filtered, compiled and tied to pattern lookups once, and
 * the checks then only read that state. Quick and full check share the group logic and differ in
 * the `fits` test they pass in: the quick one flags locations with parameters, the full one
 * evaluates them through `ParameterChecks`. The full check works in per-thread storage, which it
 * trims last, after the block details have been copied out.
 */
#include "features/patches/patches.h"

#include <algorithm>

#include "events/builders.h"
#include "features/patches/destinations.h"
#include "features/patches/parameter_checks.h"
#include "features/patches/request_items.h"
#include "regex/match_budget.h"
#include "util/net_addr.h"

namespace zanthagent::features::patches::patches_feature {

namespace {

using policies::patches::Action;
using policies::patches::MatchLocation;
using policies::patches::Matches;
using policies::patches::Rule;

// A group fits when its `all` list is not empty and every location in it fits, or else when one
// location of its `any` list fits; locations are visited in order and only until that is settled.
template <class Group, class Fits>
bool group_fits(const Group& group, Fits& fits) {
    // `all_of` is true for an empty list, so without the emptiness test a group that uses only
    // `any` would fit every request.
    if (!group.all.empty() && std::all_of(group.all.begin(), group.all.end(), [&](const auto& l) { return fits(l); })) {
        return true;
    }
    // `any_of` is false for an empty list, so a group with both lists empty never fits.
    return std::any_of(group.any.begin(), group.any.end(), [&](const auto& l) { return fits(l); });
}

enum class Outcome : std::uint8_t { Ignored, Matched, NotMatched };

// Every `ignore` group fits (and there is one): the rule is passed over. Otherwise it matches when
// every `matches` group fits. Groups are visited in order and only until that is settled.
template <class RuleGroups, class Fits>
Outcome evaluate_rule(const RuleGroups& rule, Fits& fits) {
    // The emptiness test keeps a rule without `ignore` groups from being passed over for every
    // request.
    if (!rule.ignore.empty() &&
        std::all_of(rule.ignore.begin(), rule.ignore.end(), [&](const auto& g) { return group_fits(g, fits); })) {
        return Outcome::Ignored;
    }
    // With no `matches` groups this is true: such a BlockIf rule blocks every request its
    // destinations fit, and such a BlockIfNot rule blocks none.
    const bool matched =
        std::all_of(rule.matches.begin(), rule.matches.end(), [&](const auto& g) { return group_fits(g, fits); });
    return matched ? Outcome::Matched : Outcome::NotMatched;
}

// Ignored satisfies neither line, so a passed-over rule cannot block under either action.
bool blocks(Action action, Outcome outcome) {
    return (action == Action::BlockIf && outcome == Outcome::Matched) ||
           (action == Action::BlockIfNot && outcome == Outcome::NotMatched);
}

// Kept: every `matches` group has a location that tests something, and the destinations have at
// least one entry.
bool keeps(const Rule& rule) {
    const auto tests_something = [](const MatchLocation& l) { return !is_empty_match_location(l); };
    // A rule without any `matches` groups passes this test, and `ignore` groups are not looked at.
    const bool groups_ok = std::all_of(rule.matches.begin(), rule.matches.end(), [&](const Matches& g) {
        return std::any_of(g.all.begin(), g.all.end(), tests_something) ||
               std::any_of(g.any.begin(), g.any.end(), tests_something);
    });
    const auto& d = rule.destinations;
    const bool has_destination =
        (d.check_equals && !d.check_equals->empty()) || (d.check_starts_with && !d.check_starts_with->empty());
    return groups_ok && has_destination;
}

// The location tests shared by both checks: client address and destinations.
struct RequestBasics {
    ClientAddress address;
    LoweredText method;
    LoweredText path;

    // An absent condition restricts nothing, so a location with neither addresses nor destinations
    // passes here. Parameters are left to the callers, which treat them differently.
    bool address_and_destination_fit(const MatchLocation& l) const {
        return (!l.ips || address.in(*l.ips)) &&
               (!l.destinations || matches_destinations(method, path, *l.destinations));
    }
};

// Folds only A to Z, so "Token" equals "tOKEN" while bytes outside ASCII must be identical. Sizes
// are compared first because this form of `std::equal` reads as many characters from `b` as `a`
// has.
bool same_name_ascii_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

}  // namespace

Patches::Patches(SharedPatternMatcher matcher, bool allow_payloads)
    : matcher_(std::move(matcher)), allow_payloads_(allow_payloads) {}

// Builds a separate state and leaves this one unchanged, so checks running on the old state are
// not disturbed.
Patches Patches::with_new_policy(policies::patches::PatchesPolicy policy) const {
    Patches next(matcher_, allow_payloads_);
    if (!policy.data) return next;
    auto compiled = std::make_shared<Policy>();
    compiled->policy_id = std::move(policy.policy_id);
    if (policy.data->rules) {
        for (auto& rule : *policy.data->rules) {
            if (keeps(rule)) compiled->rules.push_back(std::move(rule));
        }
    }
    if (policy.data->payloads) {
        // Payloads are sent only when both the application's setting and the policy allow it; a
        // policy cannot turn on what the application turned off.
        compiled->send_payloads = allow_payloads_ && policy.data->payloads->send_payloads;
        compiled->send_blacklist = std::move(policy.data->payloads->send_blacklist);
    }
    // Compiled only after the last `push_back`, because the compiled form refers to the elements
    // of `rules` and a growing vector would move them. The policy is held by pointer, so copied
    // states keep those references valid.
    compiled->compiled = std::make_unique<const CompiledRules>(compiled->rules);
    next.policy_ = std::move(compiled);
    next.resolve_patterns();
    return next;
}

Patches Patches::with_new_pattern_matcher(SharedPatternMatcher matcher) const {
    Patches next = *this;
    next.matcher_ = std::move(matcher);
    // The copy still carries lookups made in the old matcher, so they have to be redone after the
    // matcher is replaced.
    next.resolve_patterns();
    return next;
}

void Patches::resolve_patterns() {
    if (!policy_) {
        resolved_.reset();
        return;
    }
    // A fresh vector is made rather than the old one changed, since copies of this state may share
    // it. The qualified name is needed because the member function hides the free function of the
    // same name.
    resolved_ = std::make_shared<const std::vector<patterns::ResolvedPattern>>(
        patches_feature::resolve_patterns(*policy_->compiled, matcher_.get()));
}

// Needs a policy in force; both checks ensure that by testing `has_rules()` first. Without a
// matcher `regex_pid` stays absent.
BlockDetails Patches::details_of(const Rule& rule) const {
    BlockDetails d;
    d.patches_policy_id = policy_->policy_id;
    d.rule_id = rule.id;
    if (matcher_) d.regex_pid = matcher_->policy_id();
    return d;
}

BlockStatus Patches::quick_check(std::optional<std::string_view> remote_address,
                                 std::optional<std::string_view> method, std::optional<std::string_view> path) const {
    if (!has_rules()) return BlockStatus::ok();
    const RequestBasics basics{ClientAddress(remote_address), LoweredText(method), LoweredText(path)};
    for (const Rule& rule : policy_->rules) {
        // Skipped before any evaluation: otherwise a BlockIfNot rule would block requests it does
        // not apply to, merely because they fail to match.
        if (!matches_destinations(basics.method, basics.path, rule.destinations)) continue;
        bool suspicious = false;
        // A location with parameters that passes the other tests cannot be judged here.
        auto fits = [&](const MatchLocation& l) {
            // Tested before the parameters, so a location already ruled out by address or
            // destination does not make the request suspicious.
            if (!basics.address_and_destination_fit(l)) return false;
            if (l.parameters) {
                suspicious = true;
                return false;
            }
            return true;
        };
        const Outcome outcome = evaluate_rule(rule, fits);
        // Ignored stands even when the flag is set. If an `any` list holds a parameter location
        // and then a fitting address, the group fits whatever the parameters would say.
        if (outcome == Outcome::Ignored) continue;
        // Comes before the blocking test because undecided locations were counted as not fitting,
        // which could make a BlockIfNot rule block without grounds. It also ends the loop, so
        // later rules cannot overtake an undecided one.
        if (suspicious) return BlockStatus::suspicious();
        if (blocks(rule.action, outcome)) return BlockStatus::blocked(details_of(rule));
    }
    return BlockStatus::ok();
}

std::pair<BlockStatus, std::unique_ptr<patches_event::PatchesEvent>> Patches::suspicious_quick_check(
    SuspiciousQuickCheckRequest request) const {
    std::optional<std::string> address = std::move(request.client_ip_override);
    if (!address && request.reverse_proxy_header_value) {
        address = util::net::parse_reverse_proxy_header(std::string_view(*request.reverse_proxy_header_value));
    }
    const auto view = [](const std::optional<std::string>& s) -> std::optional<std::string_view> {
        if (!s) return std::nullopt;
        return std::string_view(*s);
    };
    // The views point into `address` and `request`, so the check must finish before those strings
    // are moved into the event.
    BlockStatus status = quick_check(view(address), view(request.method), view(request.path));
    std::unique_ptr<patches_event::PatchesEvent> event;
    if (status.details) {
        event = patches_event::PatchesEvent::from_block(*status.details, std::move(request.full_uri),
                                                        std::move(address), std::move(request.method),
                                                        request.request_bytes_length);
    }
    return {std::move(status), std::move(event)};
}

namespace {

// The storage of the full checks of one thread, reused from call to call.
struct FullCheckScratch {
    RequestView view;
    ItemsScratch items;
    CheckMemoScratch memo;
    std::vector<PayloadView> payloads;

    // Gives back what one exceptionally large request made it hold.
    void trim() {
        // Counted in list elements, not bytes: a capacity of 4096 is kept, 4097 is released.
        // Swapping with an empty vector frees the memory, which `clear()` would not do.
        constexpr std::size_t kKept = 4096;
        items.trim();
        memo.trim();
        for (auto* list : {&view.query, &view.cookies, &view.form, &view.headers}) {
            if (list->capacity() > kKept) std::vector<RequestItem>().swap(*list);
        }
        if (payloads.capacity() > kKept) std::vector<PayloadView>().swap(payloads);
    }
};

// One instance per thread needs no locking, but every call on a thread gets the same storage, so
// full checks must not nest.
FullCheckScratch& full_check_scratch() {
    thread_local FullCheckScratch scratch;
    return scratch;
}

}  // namespace

BlockStatus Patches::full_check(const exports::ffi::PatchesRequestFfi& request, regex::MatchBudget* budget) const {
    if (!has_rules()) return BlockStatus::ok();
    RequestView& view = full_check_scratch().view;
    // Fills the thread's own view; the overload called next uses the other members of the same
    // storage, so the two do not collide.
    view.assign(request);
    return full_check(view, budget);
}

BlockStatus Patches::full_check(const exports::jni::RequestResponseJni& request, regex::MatchBudget* budget) const {
    if (!has_rules()) return BlockStatus::ok();
    RequestView& view = full_check_scratch().view;
    view.assign(request);
    return full_check(view, budget);
}

BlockStatus Patches::full_check(const RequestView& request, regex::MatchBudget* budget) const {
    if (!has_rules()) return BlockStatus::ok();
    FullCheckScratch& scratch = full_check_scratch();
    const RequestBasics basics{ClientAddress(request.remote_address), LoweredText(request.method),
                               LoweredText(request.path)};
    const CompiledRules& rules = *policy_->compiled;
    RequestItems items(request, rules, scratch.items);
    // Made once for all rules, so that results remembered for one rule can serve the next.
    // `resolved_` is set whenever there is a policy.
    ParameterChecks checks(rules, *resolved_, matcher_.get(), items, scratch.memo, budget);
    BlockStatus status = BlockStatus::ok();
    for (const CompiledRule& compiled : rules.rules()) {
        const Rule& rule = *compiled.rule;
        if (!matches_destinations(basics.method, basics.path, rule.destinations)) continue;
        // Constructing the collector empties the shared storage, so findings of an earlier rule
        // that did not block are not reported with this one.
        PayloadCollector payloads(scratch.payloads);
        auto fits = [&](const CompiledLocation& c) {
            const MatchLocation& l = *c.location;
            // Parameters come last, so the costlier evaluation, which also records payloads, runs
            // only for locations that pass the other tests.
            return basics.address_and_destination_fit(l) && (!l.parameters || checks.eval(c, payloads));
        };
        const Outcome outcome = evaluate_rule(compiled, fits);
        if (!blocks(rule.action, outcome)) continue;

        BlockDetails details = details_of(rule);
        if (rule.action == Action::BlockIf && policy_->send_payloads) {
            // `take()` copies, so masking below changes only the reported values. A block decided
            // by address alone gives an empty list, not an absent one.
            auto collected = payloads.take();
            if (policy_->send_blacklist && !policy_->send_blacklist->empty()) {
                for (auto& p : collected) {
                    const bool masked = std::any_of(policy_->send_blacklist->begin(), policy_->send_blacklist->end(),
                                                    [&](const std::string& b) { return same_name_ascii_case(p.name, b); });
                    if (masked) p.val = "BLACKLISTED";
                }
            }
            details.payload = std::move(collected);
        }
        auto header_meta = events::builders::get_header_meta(request.headers);
        details.meta = patches_event::PatchesMeta{std::move(header_meta.h), header_meta.num_headers,
                                                  std::move(header_meta.summary)};
        status = BlockStatus::blocked(std::move(details));
        // Leaves the loop instead of returning, so the trimming below still runs.
        break;
    }
    // `request` may be the view in this storage, and trimming can empty its lists, so nothing may
    // read the request after this.
    scratch.trim();
    return status;
}

// Takes the request as const and so copies its strings, leaving both arguments usable afterwards.
std::unique_ptr<patches_event::PatchesEvent> blocked_event(const BlockDetails& details,
                                                           const exports::ffi::PatchesRequestFfi& request) {
    return patches_event::PatchesEvent::from_block(details, request.full_uri, request.remote_address, request.method,
                                                   request.request_bytes_length);
}

std::unique_ptr<patches_event::PatchesEvent> blocked_event(const BlockDetails& details,
                                                           const exports::jni::RequestResponseJni& request) {
    return patches_event::PatchesEvent::from_block(details, request.full_uri, request.remote_addr, request.method,
                                                   request.request_bytes_length);
}

}  // namespace zanthagent::features::patches::patches_feature
