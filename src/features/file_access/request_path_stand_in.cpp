/*
 * Turns policy path predicates into lower-cased form, tests requests against them and orders them
 * for ranking. optimize_path_predicate prepares the parts once; path_matches then compares bytes
 * exactly, so it relies on the request path and method being lower-cased already. The order looks
 * first at which parts are present and only then at their texts.
 */
#include "features/file_access/request_path_stand_in.h"

#include "util/str.h"

namespace zanthagent::features::file_access::stand_in {

namespace {

std::optional<std::string> part(const std::optional<std::string>& text) {
    // A "*" becomes an absent part, and absent parts restrict nothing.
    if (!text || *text == "*") return std::nullopt;
    return util::str::to_lower_unicode(*text);
}

// Present beats absent; two present texts compare byte-wise.
std::strong_ordering compare_present(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (a.has_value() != b.has_value()) return a.has_value() ? std::strong_ordering::greater : std::strong_ordering::less;
    return std::strong_ordering::equal;
}

std::strong_ordering compare_text(const std::string& a, const std::string& b) {
    int c = a.compare(b);
    return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}

}  // namespace

std::weak_ordering RequestPath::operator<=>(const RequestPath& other) const {
    // Having a predicate outranks having none, even when all its parts were dropped as "*" and it
    // matches the same requests.
    if (!predicate || !other.predicate) return predicate.has_value() <=> other.predicate.has_value();
    const Predicate& a = *predicate;
    const Predicate& b = *other.predicate;
    // Presence of an exact path decides first: exact "/a" outranks a predicate with only the
    // prefix "/a/b", whatever the texts.
    if (auto c = compare_present(a.exact, b.exact); c != 0) return c;
    if (auto c = compare_present(a.starts_with, b.starts_with); c != 0) return c;
    // Both sides have the same parts present by now, so reading the other side's text is valid.
    if (a.exact) {
        if (auto c = compare_text(*a.exact, *b.exact); c != 0) return c;
    } else if (a.starts_with) {
        if (auto c = compare_text(*a.starts_with, *b.starts_with); c != 0) return c;
    }
    if (auto c = compare_present(a.method, b.method); c != 0) return c;
    if (a.method) return compare_text(*a.method, *b.method);
    return std::strong_ordering::equal;
}

std::string RequestPath::debug() const {
    if (!predicate) return "RequestPath(None)";
    return "RequestPath(Some(" +
           policies::rules::debug_text({predicate->exact, predicate->starts_with, predicate->method}) + "))";
}

RequestPath optimize_path_predicate(const std::optional<policies::rules::PathPredicate>& predicate) {
    if (!predicate) return {};
    return {Predicate{part(predicate->exact), part(predicate->starts_with), part(predicate->method)}};
}

bool path_matches(const std::optional<std::string>& path, const std::optional<std::string>& method,
                  const std::optional<Predicate>& predicate) {
    if (!predicate) return true;
    const auto& exact = predicate->exact;
    const auto& prefix = predicate->starts_with;
    bool path_ok;
    if (path) {
        // Either part may accept the path. With exact "/login" and prefix "/api/", both "/login"
        // and "/api/users" pass and "/home" fails. With only an exact path, a miss fails; with
        // neither part, every path passes.
        if (exact && *path == *exact) {
            path_ok = true;
        } else {
            path_ok = !prefix ? !exact : path->starts_with(*prefix);
        }
    } else {
        path_ok = !prefix || !exact;
    }
    // The method only rules a request out when both sides name one and they differ.
    bool method_ok = !method || !predicate->method || *method == *predicate->method;
    return path_ok && method_ok;
}

}  // namespace zanthagent::features::file_access::stand_in
