/*
 * Formats a path predicate as one line of text, appending its three fields in a fixed order.
 */
#include "policies/rules.h"

#include "json/error.h"

namespace zanthagent::policies::rules {

namespace {
void append_field(std::string& out, std::string_view name, const std::optional<std::string>& value) {
    out += name;
    out += ": ";
    // Absent and empty differ: no value prints None, an empty string prints Some("").
    if (!value) {
        out += "None";
        return;
    }
    out += "Some(";
    json::append_debug_quoted(out, *value);
    out += ')';
}
}  // namespace

std::string debug_text(const PathPredicate& predicate) {
    std::string out = "PathPredicate { ";
    append_field(out, "exact", predicate.exact);
    out += ", ";
    append_field(out, "starts_with", predicate.starts_with);
    out += ", ";
    append_field(out, "method", predicate.method);
    out += " }";
    return out;
}

}  // namespace zanthagent::policies::rules
