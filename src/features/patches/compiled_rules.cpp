/*
 * Turns policy rules into index-based tables. The constructor walks each rule's groups, compile
 * handles one location, and add_check turns one condition into a number in the shared list of
 * checks, numbering names and pattern ids as it meets them. Each number is the size of its table
 * just before insertion, so it stays valid because nothing is removed. name_id and
 * resolve_patterns then read these tables without changing them. The compiled form points into the
 * policy's own rules and strings.
 */
#include "features/patches/compiled_rules.h"

#include <algorithm>
#include <functional>

namespace zanthagent::features::patches::patches_feature {

namespace {

using policies::patches::Locations;
using policies::patches::NameRegexMatch;
using policies::patches::NameValueMatch;

// These overloads let add_check read plain names and name/value structs alike. The view points
// into the policy's string, not a copy.
std::string_view name_of(const std::string& e) { return e; }
std::string_view name_of(const NameValueMatch& e) { return e.name; }
std::string_view name_of(const NameRegexMatch& e) { return e.name; }

template <class T>
const std::optional<std::vector<T>>& kind_list(const Locations<T>& l, ItemKind kind) {
    switch (kind) {
        case ItemKind::Query: return l.queries;
        case ItemKind::Cookie: return l.cookies;
        case ItemKind::Body: return l.bodies;
        case ItemKind::Header: return l.headers;
    }
    // Reached only for a value outside the four enumerators, so that every path returns a
    // reference.
    return l.headers;
}

// Order counts: the same entries listed differently make two checks. The name text needs no
// comparison, as equal numbers mean equal names, and a field the kind does not use keeps its
// default on both sides.
bool same_entries(const std::vector<CheckEntry>& a, const std::vector<CheckEntry>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].name_id != b[i].name_id || a[i].value != b[i].value || a[i].pattern != b[i].pattern) return false;
    }
    return true;
}

bool same_check(const Check& a, const Check& b) {
    // asked is compared because a missing list and an empty one both have no entries, yet only the
    // empty one is evaluated.
    if (a.kind != b.kind || a.asked != b.asked) return false;
    for (std::size_t k = 0; k < a.entries.size(); ++k) {
        if (!same_entries(a.entries[k], b.entries[k])) return false;
    }
    return true;
}

// Must cover nothing that same_check ignores, or equal checks could land under different digests
// and be stored twice. Collisions are harmless, since add_check compares the content as well.
std::size_t digest_of(const Check& c) {
    std::size_t h = static_cast<std::size_t>(c.kind);
    const auto mix = [&](std::size_t v) { h ^= v + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2); };
    for (std::size_t k = 0; k < c.entries.size(); ++k) {
        mix(c.asked[k]);
        for (const auto& e : c.entries[k]) {
            mix(e.name_id);
            mix(std::hash<std::string_view>{}(e.value));
            mix(e.pattern);
        }
    }
    return h;
}

}  // namespace

std::size_t CompiledRules::NameHash::operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }

std::uint32_t CompiledRules::number_name(std::string_view name) {
    // The wildcard takes no number and sets no length bit, so it never enters names_.
    if (name == "*") return kAnyName;
    auto it = names_.find(name);
    if (it != names_.end()) return it->second;
    const auto id = static_cast<std::uint32_t>(names_.size());
    names_.emplace(std::string(name), id);
    // Without this bit name_id would turn the name away before looking it up.
    name_lengths_ |= length_bit(name.size());
    return id;
}

std::uint32_t CompiledRules::number_pattern(const std::string& id) {
    // For a known id emplace changes nothing and yields the earlier number. Appending only when
    // added keeps each number equal to its index in pattern_ids_.
    auto [it, added] = patterns_.emplace(id, static_cast<std::uint32_t>(pattern_ids_.size()));
    if (added) pattern_ids_.push_back(id);
    return it->second;
}

std::uint32_t CompiledRules::name_id(std::string_view lower_name) const {
    // With names of 4 and 6 bytes only, a 5-byte name is rejected here without hashing.
    if (!may_name_length(lower_name.size())) return kOtherName;
    auto it = names_.find(lower_name);
    return it == names_.end() ? kOtherName : it->second;
}

template <class T>
std::optional<std::uint32_t> CompiledRules::add_check(CheckKind kind, const std::optional<Locations<T>>& l) {
    if (!l) return std::nullopt;
    Check check;
    check.kind = kind;
    for (ItemKind item_kind : kItemKinds) {
        const auto k = static_cast<std::size_t>(item_kind);
        const auto& own = kind_list(*l, item_kind);
        check.asked[k] = l->parameters.has_value() || own.has_value();
        // Shared entries go first, then the kind's own: parameters [a] with queries [b] gives a, b
        // for queries and just a for cookies.
        for (const auto* list : {&l->parameters, &own}) {
            if (!*list) continue;
            for (const T& e : **list) {
                CheckEntry entry;
                entry.name = name_of(e);
                entry.name_id = number_name(entry.name);
                if constexpr (std::is_same_v<T, NameValueMatch>) entry.value = e.value;
                if constexpr (std::is_same_v<T, NameRegexMatch>) entry.pattern = number_pattern(e.value.id);
                check.entries[k].push_back(entry);
                if (entry.name_id == kAnyName) {
                    check.any_name[k] = true;
                } else {
                    // Numbers 1 and 65 share bit 1, so a set bit means only that a name may fit; a
                    // clear one rules it out.
                    check.name_bits[k] |= name_bit(entry.name_id);
                }
            }
        }
    }
    const std::size_t digest = digest_of(check);
    const auto [first, last] = by_digest_.equal_range(digest);
    // Different checks can share a digest, so only equal content reuses a number.
    for (auto it = first; it != last; ++it) {
        if (same_check(checks_[it->second], check)) return it->second;
    }
    const auto number = static_cast<std::uint32_t>(checks_.size());
    checks_.push_back(std::move(check));
    by_digest_.emplace(digest, number);
    return number;
}

CompiledLocation CompiledRules::compile(const policies::patches::MatchLocation& location) {
    CompiledLocation out;
    out.location = &location;
    if (const auto& p = location.parameters) {
        // The order in which the checks are tried, which is not the order of the keys.
        for (auto number : {add_check(CheckKind::Present, p->check_present), add_check(CheckKind::Absent, p->check_absent),
                            add_check(CheckKind::Equals, p->check_equals), add_check(CheckKind::Includes, p->check_includes),
                            add_check(CheckKind::StartsWith, p->check_starts_with),
                            add_check(CheckKind::Regex, p->check_regex)}) {
            // A condition the block lacks yields no number and takes no place: a block with only
            // check_equals and check_regex gives two, equals first.
            if (number) out.checks.push_back(*number);
        }
    }
    return out;
}

CompiledRules::CompiledRules(const std::vector<policies::patches::Rule>& rules) {
    const auto compile_groups = [&](const std::vector<policies::patches::Matches>& groups) {
        std::vector<CompiledGroup> out;
        out.reserve(groups.size());
        for (const auto& g : groups) {
            CompiledGroup c;
            for (const auto& l : g.all) c.all.push_back(compile(l));
            for (const auto& l : g.any) c.any.push_back(compile(l));
            out.push_back(std::move(c));
        }
        return out;
    };
    rules_.reserve(rules.size());
    for (const auto& rule : rules) rules_.push_back({&rule, compile_groups(rule.ignore), compile_groups(rule.matches)});
}

std::vector<patterns::ResolvedPattern> resolve_patterns(const CompiledRules& rules, const PatternMatcher* matcher) {
    // Sized before the null test, so that without a matcher every pattern number still has a
    // default entry.
    std::vector<patterns::ResolvedPattern> out(rules.pattern_ids().size());
    if (matcher == nullptr) return out;
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = matcher->resolve(rules.pattern_ids()[i]);
    return out;
}

}  // namespace zanthagent::features::patches::patches_feature
