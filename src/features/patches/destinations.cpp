/*
 * Compares a request's method, path and client address with policy entries, and detects locations
 * that test nothing. LoweredText settles at construction whether its text is ASCII, and both of
 * its comparisons branch on that. ClientAddress puts off parsing until the first lookup and keeps
 * the outcome. Only the request side is lowered, so entry texts must already be in lower case.
 */
#include "features/patches/destinations.h"

#include "util/str.h"

namespace zanthagent::features::patches::patches_feature {

namespace {

bool is_ascii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether the first lower.size() bytes of text, ASCII letters lowered, are `lower`.
bool prefix_equals_lowered(std::string_view text, std::string_view lower) {
    if (text.size() < lower.size()) return false;
    for (std::size_t i = 0; i < lower.size(); ++i) {
        if (lower_ascii(text[i]) != lower[i]) return false;
    }
    return true;
}

// Missing and empty lists count alike here, unlike in a compiled check, where an empty list is
// still asked.
bool is_empty(const auto& list) { return !list || list->empty(); }

template <class T>
bool locations_empty(const std::optional<policies::patches::Locations<T>>& l) {
    return !l || (is_empty(l->parameters) && is_empty(l->headers) && is_empty(l->queries) && is_empty(l->cookies) &&
                  is_empty(l->bodies));
}

bool path_absent_fits(std::string_view entry_path) { return entry_path == "*" || entry_path == "null"; }

}  // namespace

LoweredText::LoweredText(std::optional<std::string_view> text) : text_(text) {
    if (text_ && !is_ascii(*text_)) {
        ascii_ = false;
        // Unicode lowering can change the byte length, so the comparisons use this copy instead of
        // walking the original text.
        unicode_lowered_ = util::str::to_lower_unicode(*text_);
    }
}

bool LoweredText::equals(std::string_view lower) const {
    if (!text_) return false;
    if (!ascii_) return unicode_lowered_ == lower;
    // The size test makes the prefix test an equality: without it "/admin/x" would equal "/admin".
    return text_->size() == lower.size() && prefix_equals_lowered(*text_, lower);
}

bool LoweredText::starts_with(std::string_view lower) const {
    if (!text_) return false;
    if (!ascii_) return std::string_view(unicode_lowered_).starts_with(lower);
    return prefix_equals_lowered(*text_, lower);
}

bool ClientAddress::in(const policies::patches::IpTable& table) const {
    if (!parsed_) {
        // Set before parsing, so text that fails to parse is not tried again and addr_ stays
        // empty.
        parsed_ = true;
        if (text_) addr_ = policies::patches::IpAddr::parse(*text_);
    }
    return addr_ && table.has_match(*addr_);
}

bool matches_destinations(const LoweredText& method, const LoweredText& path,
                          const policies::patches::Destinations& destinations) {
    const auto method_fits = [&](const policies::patches::PathMatch& e) {
        return e.method == "*" || method.equals(e.method);
    };
    if (destinations.check_equals) {
        for (const auto& e : *destinations.check_equals) {
            const bool path_fits =
                path.present() ? (e.path == "*" || path.equals(e.path)) : path_absent_fits(e.path);
            // Path and method must fit within the same entry: GET /a and POST /b together do not
            // admit POST /a.
            if (path_fits && method_fits(e)) return true;
        }
    }
    if (destinations.check_starts_with) {
        for (const auto& e : *destinations.check_starts_with) {
            // "*" is no wildcard for a present path here; it is compared as a literal prefix.
            const bool path_fits = path.present() ? path.starts_with(e.path) : path_absent_fits(e.path);
            if (path_fits && method_fits(e)) return true;
        }
    }
    return false;
}

bool is_empty_match_location(const policies::patches::MatchLocation& location) {
    if (!location.parameters && !location.destinations && !location.request_size_limit && !location.ips) return true;
    if (const auto& p = location.parameters) {
        // One part without entries is enough: a location with an empty parameter block counts as
        // empty even when its destinations are filled.
        if (locations_empty(p->check_present) && locations_empty(p->check_absent) &&
            locations_empty(p->check_equals) && locations_empty(p->check_starts_with) &&
            locations_empty(p->check_includes) && locations_empty(p->check_regex)) {
            return true;
        }
    }
    if (const auto& d = location.destinations) {
        if (is_empty(d->check_equals) && is_empty(d->check_starts_with)) return true;
    }
    if (const auto& ips = location.ips) {
        if (ips->prefixes().empty()) return true;
    }
    return false;
}

}  // namespace zanthagent::features::patches::patches_feature
