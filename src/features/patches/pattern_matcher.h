// The pattern matcher as the regex checks of virtual patches use it: the feature set's shared
// matcher (whether a value matches the pattern with a given id, and the regex policy it came from).
#pragma once

#include <memory>

#include "features/patterns/pattern_matcher.h"

namespace zanthagent::features::patches::patches_feature {

using PatternMatcher = patterns::PatternMatcher;
using PatternHit = patterns::PatternMatchResult;
using SharedPatternMatcher = std::shared_ptr<const PatternMatcher>;

}  // namespace zanthagent::features::patches::patches_feature
