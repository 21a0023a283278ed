// The parameter block of a match location: checks of the request's query parameters, cookies,
// body items and headers, and the payloads that record what they found.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "features/patches/pattern_matcher.h"
#include "features/patches/patches_feature.h"
#include "features/patches/request_items.h"
#include "policies/patches.h"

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

// The payloads of one rule evaluation, in the order they were found.
class PayloadCollector {
public:
    void add(std::string_view location, std::string_view name, std::optional<std::string_view> value);
    std::vector<PatchesPayload> take() { return std::move(payloads_); }

private:
    std::vector<PatchesPayload> payloads_;
};

// True when any check of the block finds a hit; checks are tried in the order present, absent,
// equals, includes, starts_with, regex, each over the kinds query, cookie, body, header, and the
// first hit ends the evaluation with one payload (absence: one per name). The regex checks'
// pattern queries are charged to `budget`, when given.
bool eval_parameters(RequestItems& items, const PatternMatcher* matcher, const policies::patches::Parameters& block,
                     PayloadCollector& payloads, regex::MatchBudget* budget = nullptr);

}  // namespace zanthagent::features::patches::patches_feature
