// The parameter block of a match location: checks of the request's query parameters, cookies,
// body items and headers, and the payloads that record what they found.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "features/patches/compiled_rules.h"
#include "features/patches/pattern_matcher.h"
#include "features/patches/patches_feature.h"
#include "features/patches/request_items.h"

namespace zanthagent::features::patches::patches_feature {

// Reported values are cut to this many characters.
inline constexpr std::size_t kMaxPayloadChars = 2048;

// The first max_chars characters of UTF-8 text (all of it when shorter).
std::string_view first_chars(std::string_view text, std::size_t max_chars);

// The reported part of a value a pattern matched: the whole value when it has at most 2048
// characters; otherwise 2048 characters around the match (from its start less half the room the
// match leaves, or from the beginning when that is before it or the match is longer than that).
// The offsets are byte offsets of the match.
std::string_view payload_window(std::string_view value, std::size_t match_start, std::size_t match_end);

// A payload while the check runs: views into the request and the policy.
struct PayloadView {
    std::string_view l;
    std::string_view name;
    std::optional<std::string_view> val;
};

// The payloads of one rule evaluation, in the order they were found; kept in storage that the
// caller reuses.
class PayloadCollector {
public:
    explicit PayloadCollector(std::vector<PayloadView>& storage) : payloads_(storage) { payloads_.clear(); }
    void add(std::string_view location, std::string_view name, std::optional<std::string_view> value) {
        payloads_.push_back({location, name, value});
    }
    void add_all(std::span<const PayloadView> found) { payloads_.insert(payloads_.end(), found.begin(), found.end()); }
    std::span<const PayloadView> found() const { return payloads_; }
    // Copies of the payloads, for the details of a block.
    std::vector<PatchesPayload> take() const;

private:
    std::vector<PayloadView>& payloads_;
};

// What one full check remembers of the checks it ran, kept between calls.
struct CheckMemoScratch {
    struct CheckResult {
        std::uint8_t state = 0;  // 0 not run, 1 false, 2 true
        std::uint32_t first = 0;  // its payloads in `payloads`
        std::uint32_t last = 0;
    };
    struct PatternResult {
        bool known = false;
        PatternHit hit;
    };
    std::vector<CheckResult> checks;
    std::vector<PayloadView> payloads;
    std::vector<PayloadView> pending;
    // Per item kind: the answer of each pattern for each item (item * patterns + pattern).
    std::array<std::vector<PatternResult>, 4> patterns;
    std::array<bool, 4> patterns_ready{};

    void trim();
};

// The parameter blocks of one full check. A check written alike in several blocks runs once, and
// a pattern is tried on an item once; what they found is reported again wherever they are asked.
// The regex checks' pattern queries are charged to `budget`, when given, as if every repeat ran
// again: once it ran out, the repeated queries are refused as well.
class ParameterChecks {
public:
    ParameterChecks(const CompiledRules& rules, std::span<const patterns::ResolvedPattern> resolved,
                    const PatternMatcher* matcher, RequestItems& items, CheckMemoScratch& memo,
                    regex::MatchBudget* budget);

    // True when any check of the location's block finds a hit; checks are tried in the order
    // present, absent, equals, includes, starts_with, regex, each over the kinds query, cookie,
    // body, header, and the first hit ends the evaluation with one payload (absence: one per
    // name).
    bool eval(const CompiledLocation& location, PayloadCollector& payloads);

private:
    bool run(std::uint32_t number, PayloadCollector& payloads);
    bool evaluate(const Check& check, std::vector<PayloadView>& out);
    bool evaluate_kind(const Check& check, ItemKind kind, std::vector<PayloadView>& out);
    PatternHit match(std::uint32_t pattern, ItemKind kind, std::size_t item, std::string_view value);

    const CompiledRules& rules_;
    std::span<const patterns::ResolvedPattern> resolved_;
    const PatternMatcher* matcher_;
    RequestItems& items_;
    CheckMemoScratch& memo_;
    regex::MatchBudget* budget_;
};

}  // namespace zanthagent::features::patches::patches_feature
