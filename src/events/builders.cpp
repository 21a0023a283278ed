/*
 * Decides whether a request header's value may be reported, by looking its name up in a fixed list
 * without regard to case. Pure ASCII names are compared in place without allocating; other names
 * are lower-cased by Unicode rules first.
 */
#include "events/builders.h"

#include <array>

#include "util/str.h"

namespace zanthagent::events::builders {

namespace {

// Entries must be lower case, since only the incoming name is folded. The array size must equal
// the number of entries: a larger one would add empty strings, which an empty header name would
// match.
constexpr std::array<std::string_view, 13> kApproved = {
    "content-type", "user-agent", "accept", "accept-charset", "accept-encoding", "accept-language",
    "access-control-request-headers", "host", "pragma", "dnt", "upgrade-insecure-requests", "cache-control",
    "connection"};

bool equals_ascii_lowered(std::string_view name, std::string_view lower) {
    if (name.size() != lower.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

bool is_approved_lowered(std::string_view lowered) {
    for (std::string_view approved : kApproved) {
        if (approved == lowered) return true;
    }
    return false;
}

}  // namespace

bool should_collect_header(std::string_view name) {
    for (char c : name) {
        // Full lower-casing can turn a non-ASCII character into ASCII (the Kelvin sign into "k"),
        // so such names take the slow path.
        if (static_cast<unsigned char>(c) >= 0x80) return is_approved_lowered(util::str::to_lower_unicode(name));
    }
    for (std::string_view approved : kApproved) {
        if (equals_ascii_lowered(name, approved)) return true;
    }
    return false;
}

}  // namespace zanthagent::events::builders
