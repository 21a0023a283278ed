// The pattern matcher of virtual-patch tests, benchmarks and fuzzing: the feature set's matcher
// built from a table of ids and pattern texts (no policy id and no table: the initial matcher).
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "agent/logging/logger_delegate.h"
#include "features/patches/pattern_matcher.h"
#include "regex/regex.h"

namespace zanthagent::features::patches::patches_feature::testing {

inline SharedPatternMatcher regex_table_matcher(std::optional<std::string> policy_id,
                                                const std::map<std::string, std::string>& patterns) {
    if (!policy_id) return std::make_shared<const PatternMatcher>(agent::logging::noop_logger());
    PatternMatcher::Table table;
    for (const auto& [id, text] : patterns) table.emplace(id, patterns::PatternEntry{*regex::Regex::new_(text), std::nullopt});
    return std::make_shared<const PatternMatcher>(std::move(*policy_id), std::move(table), agent::logging::noop_logger());
}

}  // namespace zanthagent::features::patches::patches_feature::testing
