// A pattern matcher for virtual-patch tests, benchmarks and fuzzing: ids mapped to expressions
// searched anywhere in the value (answering MatchAt with the first match), and ids answered as
// the injection tests answer, Match without a position, for values that contain a given text.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "features/patches/pattern_matcher.h"
#include "regex/regex.h"

namespace zanthagent::features::patches::patches_feature::testing {

class RegexTableMatcher final : public PatternMatcher {
public:
    RegexTableMatcher(std::optional<std::string> policy_id, const std::map<std::string, std::string>& patterns,
                      const std::map<std::string, std::string>& contains_ids = {})
        : policy_id_(std::move(policy_id)), contains_ids_(contains_ids.begin(), contains_ids.end()) {
        for (const auto& [id, text] : patterns) table_.emplace(id, *regex::Regex::new_(text));
    }

    PatternHit matches_pattern(std::string_view id, std::string_view value) const override {
        if (const auto it = contains_ids_.find(id); it != contains_ids_.end()) {
            return value.find(it->second) != std::string_view::npos ? PatternHit{PatternHit::Kind::Match} : PatternHit{};
        }
        const auto it = table_.find(id);
        if (it == table_.end()) return {};
        const auto span = it->second.find(value);
        if (!span) return {};
        return {PatternHit::Kind::MatchAt, span->first, span->second};
    }
    const std::optional<std::string>& policy_id() const override { return policy_id_; }

private:
    std::optional<std::string> policy_id_;
    std::map<std::string, regex::Regex, std::less<>> table_;
    std::map<std::string, std::string, std::less<>> contains_ids_;
};

}  // namespace zanthagent::features::patches::patches_feature::testing
