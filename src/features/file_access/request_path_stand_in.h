// Request-path predicates of file-access rules, held here until the shared rule predicates
// (features::rules::RequestPath) are available to this module. Same interface and meaning: an
// optional predicate of lower-cased parts ("*" and absent parts dropped), a match test on the
// lower-cased request path and method, and a total order that ranks rules.
#pragma once

#include <compare>
#include <optional>
#include <string>

#include "policies/rules.h"

namespace zanthagent::features::file_access::stand_in {

struct Predicate {
    std::optional<std::string> exact;
    std::optional<std::string> starts_with;
    std::optional<std::string> method;

    bool operator==(const Predicate&) const = default;
};

struct RequestPath {
    std::optional<Predicate> predicate;

    // Rules rank by this order; two paths that compare equivalent count as the same (two
    // predicates with the same exact path are not told apart by their prefixes).
    std::weak_ordering operator<=>(const RequestPath& other) const;
    bool operator==(const RequestPath& other) const { return (*this <=> other) == 0; }
    // RequestPath(None) or RequestPath(Some(PathPredicate { ... })).
    std::string debug() const;
};

RequestPath optimize_path_predicate(const std::optional<policies::rules::PathPredicate>& predicate);

bool path_matches(const std::optional<std::string>& path, const std::optional<std::string>& method,
                  const std::optional<Predicate>& predicate);

}  // namespace zanthagent::features::file_access::stand_in
