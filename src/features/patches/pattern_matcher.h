// What the regex checks of virtual patches ask of the feature set's pattern matcher: whether a
// value matches the pattern with a given id (the two built-in injection tests answer without a
// position, a table pattern with the span of its first match) and which regex policy the table
// came from. The feature set hands its shared matcher in through this interface.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zanthagent::features::patches::patches_feature {

struct PatternHit {
    enum class Kind : std::uint8_t { Match, MatchAt, NoMatch };
    Kind kind = Kind::NoMatch;
    // Byte offsets of the first match, end exclusive; MatchAt only.
    std::size_t start = 0;
    std::size_t end = 0;
};

class PatternMatcher {
public:
    virtual ~PatternMatcher() = default;
    // An unknown id never matches.
    virtual PatternHit matches_pattern(std::string_view pattern_id, std::string_view value) const = 0;
    // The regex policy the patterns came from; none before a regex policy was applied.
    virtual const std::optional<std::string>& policy_id() const = 0;
};

using SharedPatternMatcher = std::shared_ptr<const PatternMatcher>;

}  // namespace zanthagent::features::patches::patches_feature
