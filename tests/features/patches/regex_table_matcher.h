// A pattern matcher for virtual-patch tests, benchmarks and fuzzing, built from a table of ids
// and pattern texts: a table pattern is searched anywhere in the value (MatchAt with its first
// match); the cross-site-scripting id "zq-xss-li" answers Match, without a position, for values
// holding "<script", as the built-in injection test does for such values.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "features/patches/pattern_matcher.h"
#include "regex/regex.h"

namespace zanthagent::features::patches::patches_feature::testing {

class RegexTableMatcher final : public PatternMatcher {
public:
    RegexTableMatcher(std::optional<std::string> policy_id, const std::map<std::string, std::string>& patterns)
        : policy_id_(std::move(policy_id)) {
        for (const auto& [id, text] : patterns) table_.emplace(id, *regex::Regex::new_(text));
    }

    PatternHit matches_pattern(std::string_view id, std::string_view value) const override {
        if (id == "zq-xss-li") {
            return value.find("<script") != std::string_view::npos ? PatternHit{PatternHit::Kind::Match} : PatternHit{};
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
};

inline SharedPatternMatcher regex_table_matcher(std::optional<std::string> policy_id,
                                                const std::map<std::string, std::string>& patterns) {
    return std::make_shared<RegexTableMatcher>(std::move(policy_id), patterns);
}

}  // namespace zanthagent::features::patches::patches_feature::testing
