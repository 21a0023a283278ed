// The rules of a patches policy laid out for the full check: every parameter block reduced to the
// distinct checks it runs (a check written alike in several rules is one check, run at most once
// per request), each check's entries listed per item kind, parameter names numbered so that an
// item's name is compared with an integer, and the pattern ids of the regex checks numbered so
// that they are looked up in the pattern table once per table rather than once per request.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "features/patches/pattern_matcher.h"
#include "features/patches/request_items.h"
#include "policies/patches.h"

namespace zanthagent::features::patches::patches_feature {

// The number of a parameter name the policy mentions, or one of these.
inline constexpr std::uint32_t kAnyName = 0xFFFFFFFF;    // the entry name "*"
inline constexpr std::uint32_t kOtherName = 0xFFFFFFFE;  // an item name no entry mentions

enum class CheckKind : std::uint8_t { Present, Absent, Equals, Includes, StartsWith, Regex };

// One entry of a check as it applies to an item kind: the block's `parameters` entries first,
// then those of the kind's own list.
struct CheckEntry {
    std::uint32_t name_id = kOtherName;
    std::string_view name;   // as the policy wrote it (lower-cased); reported by absence checks
    std::string_view value;  // the compared value (equals, includes, starts_with)
    std::uint32_t pattern = 0;  // number of the pattern id (regex)
};

// A check of one parameter block: asked for a kind only when the block has a `parameters` list
// or that kind's own list (an empty list is still asked).
struct Check {
    CheckKind kind = CheckKind::Present;
    std::array<bool, 4> asked{};
    std::array<std::vector<CheckEntry>, 4> entries;
    // Per kind: name_bit of every entry's name number, and whether an entry says "*"; an item
    // whose name's bit is not among them fits no entry.
    std::array<std::uint64_t, 4> name_bits{};
    std::array<bool, 4> any_name{};
};

inline std::uint64_t name_bit(std::uint32_t name_id) { return std::uint64_t{1} << (name_id % 64); }
inline std::uint64_t length_bit(std::size_t length) { return std::uint64_t{1} << (length < 63 ? length : 63); }

// A match location of the full check: the policy's location, and its parameter block as the
// numbers of its checks in the order they are tried.
struct CompiledLocation {
    const policies::patches::MatchLocation* location = nullptr;
    std::vector<std::uint32_t> checks;
};

struct CompiledGroup {
    std::vector<CompiledLocation> all;
    std::vector<CompiledLocation> any;
};

struct CompiledRule {
    const policies::patches::Rule* rule = nullptr;
    std::vector<CompiledGroup> ignore;
    std::vector<CompiledGroup> matches;
};

class CompiledRules {
public:
    CompiledRules() = default;
    // Refers to `rules`, which must outlive it and stay where they are.
    explicit CompiledRules(const std::vector<policies::patches::Rule>& rules);
    CompiledRules(const CompiledRules&) = delete;
    CompiledRules& operator=(const CompiledRules&) = delete;

    const std::vector<CompiledRule>& rules() const { return rules_; }
    const std::vector<Check>& checks() const { return checks_; }
    // The distinct pattern ids of the regex checks, by number.
    const std::vector<std::string>& pattern_ids() const { return pattern_ids_; }

    // The number of a lower-cased item name, kOtherName when no entry mentions it.
    std::uint32_t name_id(std::string_view lower_name) const;
    // False when no entry's name has this many bytes.
    bool may_name_length(std::size_t length) const { return (name_lengths_ & length_bit(length)) != 0; }

private:
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const;
    };
    std::uint32_t number_name(std::string_view name);
    std::uint32_t number_pattern(const std::string& id);
    template <class T>
    std::optional<std::uint32_t> add_check(CheckKind kind, const std::optional<policies::patches::Locations<T>>& l);
    CompiledLocation compile(const policies::patches::MatchLocation& location);

    std::vector<CompiledRule> rules_;
    std::vector<Check> checks_;
    std::vector<std::string> pattern_ids_;
    std::unordered_map<std::string, std::uint32_t, NameHash, std::equal_to<>> names_;
    // Bit n: some name has n bytes (bit 63: 63 or more), so that most item names are told apart
    // without hashing them.
    std::uint64_t name_lengths_ = 0;
    std::unordered_map<std::string, std::uint32_t> patterns_;
    // Checks by a digest of their content, to find one written alike.
    std::unordered_multimap<std::size_t, std::uint32_t> by_digest_;
};

// The pattern ids of a policy looked up in one pattern table; valid while that matcher lives.
std::vector<patterns::ResolvedPattern> resolve_patterns(const CompiledRules& rules, const PatternMatcher* matcher);

}  // namespace zanthagent::features::patches::patches_feature
