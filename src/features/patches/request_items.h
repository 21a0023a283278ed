// The items of one request as the parameter checks see them, prepared once per full check: names
// (and, when a check compares values, values) lower-cased, and a JSON body flattened, the first
// time a rule asks for that kind, then shared by every later rule of the call.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "features/patches/request_view.h"

namespace zanthagent::features::patches::patches_feature {

// In the order the checks visit them.
enum class ItemKind : std::uint8_t { Query, Cookie, Body, Header };
inline constexpr std::array<ItemKind, 4> kItemKinds = {ItemKind::Query, ItemKind::Cookie, ItemKind::Body,
                                                       ItemKind::Header};
// The location names of payloads: "query", "cookie", "body", "header".
std::string_view location_name(ItemKind kind);

struct PreparedItem {
    std::string_view name;   // as sent
    std::string_view value;  // as sent
    // Lower-cased copies, kept only where lowering changed something.
    std::optional<std::string> lowered_name;
    std::optional<std::string> lowered_value;

    std::string_view lower_name() const { return lowered_name ? std::string_view(*lowered_name) : name; }
    std::string_view lower_value() const { return lowered_value ? std::string_view(*lowered_value) : value; }
};

class RequestItems {
public:
    explicit RequestItems(const RequestView& request) : request_(request) {}
    RequestItems(const RequestItems&) = delete;
    RequestItems& operator=(const RequestItems&) = delete;

    // The items of a kind with lower-cased names, and lower-cased values when asked. Body items
    // are the flattened JSON body when the content type begins with "application/json" (ASCII
    // case ignored) and there is a body, even when flattening found nothing; otherwise the form
    // parameters.
    std::span<const PreparedItem> get(ItemKind kind, bool with_values);

private:
    struct Slot {
        std::vector<PreparedItem> items;
        bool ready = false;
        bool values_ready = false;
    };

    const std::vector<RequestItem>& raw_body_items();

    const RequestView& request_;
    std::vector<std::pair<std::string, std::string>> flattened_;  // owns the JSON body's items
    std::vector<RequestItem> flattened_items_;
    std::array<Slot, 4> slots_;
};

// Whether the content type names a JSON body: its first 16 bytes are "application/json",
// ASCII case ignored (parameters after it allowed).
bool is_json_content_type(std::optional<std::string_view> content_type);

}  // namespace zanthagent::features::patches::patches_feature
