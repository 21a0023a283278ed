#include "features/patches/parameter_checks.h"

#include <span>

namespace zanthagent::features::patches::patches_feature {

namespace {

using policies::patches::Locations;
using policies::patches::NameRegexMatch;
using policies::patches::NameValueMatch;

bool is_lead_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

// Characters (UTF-8 lead bytes) in text.
std::size_t char_count(std::string_view text) {
    std::size_t n = 0;
    for (char c : text) n += is_lead_byte(c) ? 1 : 0;
    return n;
}

// The byte offset where character number `index` begins (text.size() past the end).
std::size_t byte_of_char(std::string_view text, std::size_t index) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (is_lead_byte(text[i])) {
            if (seen == index) return i;
            ++seen;
        }
    }
    return text.size();
}

std::string_view entry_name(std::string_view e) { return e; }
std::string_view entry_name(const NameValueMatch& e) { return e.name; }
std::string_view entry_name(const NameRegexMatch& e) { return e.name; }

bool name_fits(std::string_view entry, const PreparedItem& item) { return entry == "*" || entry == item.lower_name(); }

// The entries that apply to a kind: the block's `parameters` list, then the kind's own list.
template <class T>
struct Entries {
    std::span<const T> common;
    std::span<const T> own;

    bool any() const { return !common.empty() || !own.empty(); }
    template <class F>
    bool find(F&& fits) const {
        for (const auto& e : common) if (fits(e)) return true;
        for (const auto& e : own) if (fits(e)) return true;
        return false;
    }
};

template <class T>
std::span<const T> span_of(const std::optional<std::vector<T>>& list) {
    return list ? std::span<const T>(*list) : std::span<const T>();
}

template <class T>
const std::optional<std::vector<T>>& own_list(const Locations<T>& l, ItemKind kind) {
    switch (kind) {
        case ItemKind::Query: return l.queries;
        case ItemKind::Cookie: return l.cookies;
        case ItemKind::Body: return l.bodies;
        case ItemKind::Header: return l.headers;
    }
    return l.headers;
}

enum class Check : std::uint8_t { Present, Absent, Equals, Includes, StartsWith, Regex };

struct Context {
    RequestItems& items;
    const PatternMatcher* matcher;
    PayloadCollector& payloads;
    regex::MatchBudget* budget;
};

// Items in request order, entries in order: the first pair that fits adds the item's payload.
template <class T, class Fits>
bool first_fit(std::span<const PreparedItem> items, const Entries<T>& entries, std::string_view location,
               PayloadCollector& payloads, Fits&& fits) {
    for (const auto& item : items) {
        std::optional<std::string_view> reported;
        if (entries.find([&](const T& e) { return name_fits(entry_name(e), item) && fits(e, item, reported); })) {
            payloads.add(location, item.name, reported ? *reported : first_chars(item.value, kMaxPayloadChars));
            return true;
        }
    }
    return false;
}

template <class T>
bool run_check(Check check, Context& ctx, ItemKind kind, const Entries<T>& entries) {
    const std::string_view location = location_name(kind);
    if constexpr (std::is_same_v<T, std::string>) {
        const auto items = ctx.items.get(kind, false);
        if (check == Check::Present) {
            return first_fit(items, entries, location, ctx.payloads,
                             [](const std::string&, const PreparedItem&, auto&) { return true; });
        }
        // Absent: no item has a listed name; then every name is reported, without a value.
        for (const auto& item : items) {
            if (entries.find([&](const std::string& e) { return name_fits(e, item); })) return false;
        }
        entries.find([&](const std::string& e) {
            ctx.payloads.add(location, first_chars(e, kMaxPayloadChars), std::nullopt);
            return false;
        });
        return true;
    } else if constexpr (std::is_same_v<T, NameValueMatch>) {
        const auto items = ctx.items.get(kind, true);
        return first_fit(items, entries, location, ctx.payloads,
                         [check](const NameValueMatch& e, const PreparedItem& item, auto&) {
                             const std::string_view v = item.lower_value();
                             switch (check) {
                                 case Check::Equals: return v == e.value;
                                 case Check::Includes: return v.find(e.value) != std::string_view::npos;
                                 default: return v.starts_with(e.value);
                             }
                         });
    } else {
        const auto items = ctx.items.get(kind, false);
        if (ctx.matcher == nullptr) return false;
        return first_fit(items, entries, location, ctx.payloads,
                         [&](const NameRegexMatch& e, const PreparedItem& item, std::optional<std::string_view>& out) {
                             const PatternHit hit = ctx.matcher->matches_pattern(e.value.id, item.value, ctx.budget);
                             switch (hit.kind) {
                                 case PatternHit::Kind::Match:
                                     out = first_chars(item.value, kMaxPayloadChars);
                                     return true;
                                 case PatternHit::Kind::MatchAt:
                                     out = payload_window(item.value, hit.start, hit.end);
                                     return true;
                                 case PatternHit::Kind::NoMatch: return false;
                             }
                             return false;
                         });
    }
}

// One check over the kinds in order; true at the first kind that holds.
template <class T>
bool or_params(Check check, Context& ctx, const std::optional<Locations<T>>& locations) {
    if (!locations) return false;
    for (ItemKind kind : kItemKinds) {
        const Entries<T> entries{span_of(locations->parameters), span_of(own_list(*locations, kind))};
        // A kind without any list is not asked (an empty list still is).
        if (!locations->parameters && !own_list(*locations, kind)) continue;
        if (run_check(check, ctx, kind, entries)) return true;
    }
    return false;
}

}  // namespace

std::string_view first_chars(std::string_view text, std::size_t max_chars) {
    return text.substr(0, byte_of_char(text, max_chars));
}

std::string_view payload_window(std::string_view value, std::size_t match_start, std::size_t match_end) {
    const std::size_t total = char_count(value);
    if (total <= kMaxPayloadChars) return value;
    match_start = std::min(match_start, value.size());
    match_end = std::clamp(match_end, match_start, value.size());
    const std::size_t start = char_count(value.substr(0, match_start));
    const std::size_t length = char_count(value.substr(match_start, match_end - match_start));
    std::size_t begin = 0;
    if (length <= kMaxPayloadChars) {
        const std::size_t half_room = (kMaxPayloadChars - length) / 2;
        begin = start >= half_room ? start - half_room : 0;
    }
    const std::size_t from = byte_of_char(value, begin);
    return first_chars(value.substr(from), kMaxPayloadChars);
}

void PayloadCollector::add(std::string_view location, std::string_view name, std::optional<std::string_view> value) {
    PatchesPayload p{std::string(location), std::string(name), std::nullopt};
    if (value) p.val.emplace(*value);
    payloads_.push_back(std::move(p));
}

bool eval_parameters(RequestItems& items, const PatternMatcher* matcher, const policies::patches::Parameters& block,
                     PayloadCollector& payloads, regex::MatchBudget* budget) {
    Context ctx{items, matcher, payloads, budget};
    return or_params(Check::Present, ctx, block.check_present) || or_params(Check::Absent, ctx, block.check_absent) ||
           or_params(Check::Equals, ctx, block.check_equals) ||
           or_params(Check::Includes, ctx, block.check_includes) ||
           or_params(Check::StartsWith, ctx, block.check_starts_with) ||
           or_params(Check::Regex, ctx, block.check_regex);
}

}  // namespace zanthagent::features::patches::patches_feature
