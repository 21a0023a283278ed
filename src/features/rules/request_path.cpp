/*
 * Compiles policy path predicates, tests requests against them and ranks them. Compilation
 * lower-cases each part and turns a wildcard into an absent part, so matching and ranking only
 * need to ask whether a part is present. Matching combines a path test with a method test, while
 * ranking looks at which parts are present before it looks at their text.
 */
#include "features/rules/request_path.h"

#include "util/str.h"

namespace zanthagent::features::rules {
namespace {

std::optional<std::string> compile_part(const std::optional<std::string>& part) {
    // Only a part that is exactly "*" is a wildcard; in "/a*" the star stays an ordinary
    // character.
    if (!part || *part == "*") return std::nullopt;
    return util::str::to_lower_unicode(*part);
}

// Present parts rank above absent ones.
std::strong_ordering presence(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    return a.has_value() <=> b.has_value();
}

// Byte order; a prefix ranks below the longer text.
std::strong_ordering bytes(std::string_view a, std::string_view b) {
    const int c = a.compare(b);
    return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}

std::weak_ordering compare(const Predicate& a, const Predicate& b) {
    // Presence decides before text, so an exact "/a" outranks a prefix "/zzz" even though its text
    // is smaller.
    if (const auto c = presence(a.exact, b.exact); c != 0) return c;
    if (const auto c = presence(a.starts_with, b.starts_with); c != 0) return c;
    // Only one of the two texts is compared: the exact ones when both have one, else the prefixes.
    if (a.exact && b.exact) {
        // With equal exact texts the prefixes are not compared, so two predicates that differ only
        // there can end up equivalent. This is why the order is weak.
        if (const auto c = bytes(*a.exact, *b.exact); c != 0) return c;
    } else if (a.starts_with && b.starts_with) {
        if (const auto c = bytes(*a.starts_with, *b.starts_with); c != 0) return c;
    }
    if (const auto c = presence(a.method, b.method); c != 0) return c;
    if (a.method && b.method) return bytes(*a.method, *b.method);
    return std::weak_ordering::equivalent;
}

bool path_test(std::optional<std::string_view> path, const Predicate& p) {
    if (!path) return !p.starts_with || !p.exact;
    if (p.exact && *path == *p.exact) return true;
    // A prefix rescues a failed exact test, and stands alone without one.
    if (p.starts_with) return path->starts_with(*p.starts_with);
    // Reached only without a prefix: an exact part has then already failed, and with no exact part
    // every path passes.
    return !p.exact;
}

}  // namespace

bool path_matches(std::optional<std::string_view> path, std::optional<std::string_view> method,
                  const std::optional<Predicate>& predicate) {
    if (!predicate) return true;
    if (!path_test(path, *predicate)) return false;
    // The method restricts only when both sides have one.
    return !method || !predicate->method || *method == *predicate->method;
}

bool RequestPath::matches(std::optional<std::string_view> path, std::optional<std::string_view> method) const {
    return path_matches(path, method, predicate);
}

std::weak_ordering operator<=>(const RequestPath& a, const RequestPath& b) {
    // compare needs both predicates, so a missing one is settled here: two missing ones are equal,
    // and one alone ranks lower.
    if (!a.predicate || !b.predicate) return a.predicate.has_value() <=> b.predicate.has_value();
    return compare(*a.predicate, *b.predicate);
}

std::string RequestPath::debug() const {
    if (!predicate) return "RequestPath(None)";
    return "RequestPath(Some(" + policies::rules::debug_text(*predicate) + "))";
}

RequestPath optimize_path_predicate(const std::optional<policies::rules::PathPredicate>& predicate) {
    if (!predicate) return RequestPath{};
    // A predicate whose parts are all "*" still yields a present Predicate with three absent
    // parts. It matches every request, like a RequestPath without a predicate, but ranks above it.
    return RequestPath{Predicate{compile_part(predicate->exact), compile_part(predicate->starts_with),
                                 compile_part(predicate->method)}};
}

}  // namespace zanthagent::features::rules
