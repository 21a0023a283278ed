// The tests that need no request items: request method and path against a rule's destinations,
// the client address against an address table, and whether a match location tests anything.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "policies/ip_table.h"
#include "policies/patches.h"

namespace zanthagent::features::patches::patches_feature {

// A request text compared with policy texts that were lower-cased when read. ASCII text is
// compared byte by byte with its letters lowered on the fly (no copy); other text is lower-cased
// with the full Unicode mapping once, when it is wrapped.
class LoweredText {
public:
    explicit LoweredText(std::optional<std::string_view> text);

    bool present() const { return text_.has_value(); }
    bool equals(std::string_view lower) const;
    bool starts_with(std::string_view lower) const;

private:
    std::optional<std::string_view> text_;
    bool ascii_ = true;
    std::string unicode_lowered_;  // non-ASCII text only
};

// The client address, parsed when a location first asks. A missing address, or one that is not
// a bare IPv4 or IPv6 address (a port or brackets included), lies in no table.
class ClientAddress {
public:
    explicit ClientAddress(std::optional<std::string_view> text) : text_(text) {}
    bool in(const policies::patches::IpTable& table) const;

private:
    std::optional<std::string_view> text_;
    mutable bool parsed_ = false;
    mutable std::optional<policies::patches::IpAddr> addr_;
};

// True at the first entry that fits: the `check_equals` entries first, then the
// `check_starts_with` ones. A method fits when the entry says "*" or equals the request's; a path
// when the entry says "*" (check_equals only) or equals or begins it; an absent request path fits
// the entry paths "*" and "null" only, an absent method the entry method "*" only.
bool matches_destinations(const LoweredText& method, const LoweredText& path,
                          const policies::patches::Destinations& destinations);

// Whether a location tests nothing: it has no condition at all, or a parameter block without any
// entry, or destinations without any entry, or address tables without any prefix.
bool is_empty_match_location(const policies::patches::MatchLocation& location);

}  // namespace zanthagent::features::patches::patches_feature
