// The request condition of command-injection and file-access rules: the request path equal to a
// text or beginning with one, and the request method. Texts are kept as received; the rule engines
// drop "*" and lower-case the rest when they compile a predicate.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "json/record.h"

namespace zanthagent::policies::rules {

struct PathPredicate {
    std::optional<std::string> exact;
    std::optional<std::string> starts_with;
    std::optional<std::string> method;

    bool operator==(const PathPredicate&) const = default;
};

// One line for debug logs: PathPredicate { exact: Some("/a"), starts_with: None, method: None }.
std::string debug_text(const PathPredicate& predicate);

}  // namespace zanthagent::policies::rules

template <>
struct zanthagent::json::Record<zanthagent::policies::rules::PathPredicate> {
    using P = zanthagent::policies::rules::PathPredicate;
    static constexpr std::string_view name = "PathPredicate";
    static constexpr auto fields = std::make_tuple(optional("exact", &P::exact), optional("starts_with", &P::starts_with),
                                                   optional("method", &P::method));
};
