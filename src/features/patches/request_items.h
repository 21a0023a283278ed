// The items of one request as the parameter checks see them, prepared once per full check: names
// lower-cased and numbered by the policy's names (and, when a check compares values, values
// lower-cased), and a JSON body flattened, the first time a check asks for that kind, then shared
// by every later check of the call. The texts live in a scratch space that the caller keeps
// between calls (one per thread), so preparing a request like earlier ones allocates nothing.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "features/patches/request_view.h"
#include "features/patches/flatten_json.h"

namespace zanthagent::features::patches::patches_feature {

class CompiledRules;

// In the order the checks visit them.
enum class ItemKind : std::uint8_t { Query, Cookie, Body, Header };
inline constexpr std::array<ItemKind, 4> kItemKinds = {ItemKind::Query, ItemKind::Cookie, ItemKind::Body,
                                                       ItemKind::Header};
// The location names of payloads: "query", "cookie", "body", "header".
std::string_view location_name(ItemKind kind);

struct PreparedItem {
    std::string_view name;   // as sent
    std::string_view value;  // as sent
    std::uint32_t name_id = 0;  // CompiledRules::name_id of the lower-cased name
    // The lower-cased value, made when a check first compares it.
    mutable std::optional<std::string_view> lower_value;
};

// Texts made while preparing a request; reused, never moved while a call uses them.
class TextPool {
public:
    // A slot holding `text`, valid until the next reset.
    std::string_view put(std::string text);
    std::string_view put_lower_ascii(std::string_view text);
    void reset();

private:
    std::string& next();

    std::deque<std::string> texts_;
    std::size_t used_ = 0;
    std::size_t held_ = 0;  // room of all slots
};

// The storage of RequestItems, kept between calls.
struct ItemsScratch {
    TextPool texts;
    FlattenScratch flatten;
    std::vector<RequestItem> flattened;
    std::array<std::vector<PreparedItem>, 4> items;

    // Gives back what one exceptionally large request made it hold.
    void trim();
};

class RequestItems {
public:
    RequestItems(const RequestView& request, const CompiledRules& rules, ItemsScratch& scratch);
    RequestItems(const RequestItems&) = delete;
    RequestItems& operator=(const RequestItems&) = delete;

    // The items of a kind. Body items are the flattened JSON body when the content type begins
    // with "application/json" (ASCII case ignored) and there is a body, even when flattening found
    // nothing; otherwise the form parameters.
    std::span<const PreparedItem> get(ItemKind kind);
    // Bit n % 64 set for every name number n among the kind's items (got first).
    std::uint64_t name_bits(ItemKind kind) const { return name_bits_[static_cast<std::size_t>(kind)]; }
    // The item's value lower-cased, made on the first call for the item.
    std::string_view lower_value(const PreparedItem& item);

private:
    std::span<const RequestItem> raw_body_items();
    std::uint32_t name_id(std::string_view name);

    const RequestView& request_;
    const CompiledRules& rules_;
    ItemsScratch& scratch_;
    std::array<bool, 4> ready_{};
    std::array<std::uint64_t, 4> name_bits_{};
};

// Whether the content type names a JSON body: its first 16 bytes are "application/json",
// ASCII case ignored (parameters after it allowed).
bool is_json_content_type(std::optional<std::string_view> content_type);

}  // namespace zanthagent::features::patches::patches_feature
