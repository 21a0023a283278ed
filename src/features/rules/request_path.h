// The request condition of a command-injection or file-access rule, compiled from the policy's
// path predicate: the request path equal to a text or beginning with one, and the request method.
// Request paths are also ranked: when several rules match, the one with the greatest path wins, so
// a rule limited to one path outranks one limited to a prefix, which outranks one limited only by
// method, which outranks an unlimited rule.
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

#include "policies/rules.h"

namespace zanthagent::features::rules {

// The compiled predicate: each part lower-cased, and absent where the policy left it out or gave "*".
using Predicate = policies::rules::PathPredicate;

struct RequestPath {
    // None: matches every request, and ranks below every path with a predicate.
    std::optional<Predicate> predicate;

    // Callers pass the request path and method already lower-cased; comparisons are byte-wise.
    bool matches(std::optional<std::string_view> path, std::optional<std::string_view> method) const;

    // The rank of rules (a weak order: paths that differ only where the order does not look compare
    // equivalent).
    friend std::weak_ordering operator<=>(const RequestPath& a, const RequestPath& b);
    friend bool operator==(const RequestPath& a, const RequestPath& b) { return std::is_eq(a <=> b); }

    // RequestPath(None) or RequestPath(Some(PathPredicate { exact: Some("/a"), ... })).
    std::string debug() const;
};

// Never fails: no predicate gives a RequestPath that matches every request.
RequestPath optimize_path_predicate(const std::optional<policies::rules::PathPredicate>& predicate);

// Whether the (lower-cased) request path and method satisfy the predicate; no predicate: true.
// Without a request path, a predicate passes the path test only when it has no prefix part, or
// when it has neither an exact nor a prefix part; without a method, the method test passes.
bool path_matches(std::optional<std::string_view> path, std::optional<std::string_view> method,
                  const std::optional<Predicate>& predicate);

}  // namespace zanthagent::features::rules
