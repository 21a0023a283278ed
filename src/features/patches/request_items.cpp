#include "features/patches/request_items.h"

#include "features/patches/flatten_json.h"
#include "util/str.h"

namespace zanthagent::features::patches::patches_feature {

namespace {

// The lower-cased text, or none when lowering leaves it unchanged.
std::optional<std::string> lowered(std::string_view text) {
    bool ascii = true;
    bool upper = false;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80) {
            ascii = false;
            break;
        }
        if (c >= 'A' && c <= 'Z') upper = true;
    }
    if (ascii) {
        if (!upper) return std::nullopt;
        return util::str::to_lower_ascii(text);
    }
    auto out = util::str::to_lower_unicode(text);
    if (out == text) return std::nullopt;
    return out;
}

}  // namespace

std::string_view location_name(ItemKind kind) {
    switch (kind) {
        case ItemKind::Query: return "query";
        case ItemKind::Cookie: return "cookie";
        case ItemKind::Body: return "body";
        case ItemKind::Header: return "header";
    }
    return "";
}

bool is_json_content_type(std::optional<std::string_view> content_type) {
    static constexpr std::string_view kJson = "application/json";
    if (!content_type || content_type->size() < kJson.size()) return false;
    for (std::size_t i = 0; i < kJson.size(); ++i) {
        char c = (*content_type)[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kJson[i]) return false;
    }
    return true;
}

const std::vector<RequestItem>& RequestItems::raw_body_items() {
    if (!request_.body || !is_json_content_type(request_.content_type)) return request_.form;
    flattened_ = flatten_json(*request_.body);
    flattened_items_.reserve(flattened_.size());
    for (const auto& [name, value] : flattened_) flattened_items_.push_back({name, value});
    return flattened_items_;
}

std::span<const PreparedItem> RequestItems::get(ItemKind kind, bool with_values) {
    Slot& slot = slots_[static_cast<std::size_t>(kind)];
    if (!slot.ready) {
        slot.ready = true;
        const std::vector<RequestItem>* raw = nullptr;
        switch (kind) {
            case ItemKind::Query: raw = &request_.query; break;
            case ItemKind::Cookie: raw = &request_.cookies; break;
            case ItemKind::Body: raw = &raw_body_items(); break;
            case ItemKind::Header: raw = &request_.headers; break;
        }
        slot.items.reserve(raw->size());
        for (const auto& item : *raw) slot.items.push_back({item.name, item.value, lowered(item.name), std::nullopt});
    }
    if (with_values && !slot.values_ready) {
        slot.values_ready = true;
        for (auto& item : slot.items) item.lowered_value = lowered(item.value);
    }
    return slot.items;
}

}  // namespace zanthagent::features::patches::patches_feature
