/*
 * Prepares one request's parameters so that checks can look up names by number and compare
 * lower-cased values without repeating work. RequestItems::get picks the raw list of a kind,
 * numbers its names and records a 64-bit summary of those numbers, and lower_value fills in
 * lowered values later, on demand. Texts that must be rewritten go into the caller's TextPool;
 * names and values that need no change remain views of the text they came from. Constructing a
 * RequestItems resets the pool, so items prepared earlier on the same scratch must no longer be in
 * use.
 */
#include "features/patches/request_items.h"

#include "features/patches/compiled_rules.h"
#include "features/patches/flatten_json.h"
#include "util/str.h"

namespace zanthagent::features::patches::patches_feature {

namespace {

// A scratch space that grew past these after one request is given back.
constexpr std::size_t kKeptTextBytes = 256 * 1024;
constexpr std::size_t kKeptItems = 4096;

enum class Case : std::uint8_t { Lower, AsciiUpper, Unicode };

// A non-ASCII byte settles the answer at once, while a capital only marks it, because a later byte
// can still change it: "aBc" is AsciiUpper, "Bé" is Unicode.
Case case_of(std::string_view text) {
    Case c = Case::Lower;
    for (char ch : text) {
        if (static_cast<unsigned char>(ch) >= 0x80) return Case::Unicode;
        if (ch >= 'A' && ch <= 'Z') c = Case::AsciiUpper;
    }
    return c;
}

// The lower-cased text: the text itself when lowering changes nothing, else a copy in `pool`.
std::string_view lowered(std::string_view text, TextPool& pool) {
    switch (case_of(text)) {
        case Case::Lower: return text;
        case Case::AsciiUpper: return pool.put_lower_ascii(text);
        case Case::Unicode: break;
    }
    // Non-ASCII text may already be lower case, as "é" is; comparing first avoids taking a slot
    // for an identical copy.
    auto out = util::str::to_lower_unicode(text);
    if (out == text) return text;
    return pool.put(std::move(out));
}

}  // namespace

std::string& TextPool::next() {
    // Growing a deque at its end leaves existing strings where they are, so views handed out
    // earlier stay valid, even those of short strings stored inside the string object.
    if (used_ == texts_.size()) texts_.emplace_back();
    return texts_[used_++];
}

std::string_view TextPool::put(std::string text) {
    std::string& slot = next();
    // The slot's old room must come off before the move, which replaces the buffer and its
    // capacity.
    held_ -= slot.capacity();
    slot = std::move(text);
    held_ += slot.capacity();
    return slot;
}

std::string_view TextPool::put_lower_ascii(std::string_view text) {
    std::string& slot = next();
    held_ -= slot.capacity();
    slot.assign(text);
    held_ += slot.capacity();
    for (char& c : slot) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return slot;
}

void TextPool::reset() {
    // Either bound alone drops all slots. Otherwise only the count of used slots restarts, and
    // later texts overwrite the old strings in their existing room.
    if (held_ > kKeptTextBytes || texts_.size() > kKeptItems) {
        std::deque<std::string>().swap(texts_);
        held_ = 0;
    }
    used_ = 0;
}

// Run this only when no item or view of the scratch is in use, as it resets the pool and may free
// the lists. Swapping with an empty vector is what releases the room; clear() would keep it.
void ItemsScratch::trim() {
    texts.reset();
    flatten.trim(kKeptItems, kKeptTextBytes);
    if (flattened.capacity() > kKeptItems) std::vector<RequestItem>().swap(flattened);
    for (auto& kind : items) {
        if (kind.capacity() > kKeptItems) std::vector<PreparedItem>().swap(kind);
    }
}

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

RequestItems::RequestItems(const RequestView& request, const CompiledRules& rules, ItemsScratch& scratch)
    : request_(request), rules_(rules), scratch_(scratch) {
    scratch_.texts.reset();
}

std::span<const RequestItem> RequestItems::raw_body_items() {
    if (!request_.body || !is_json_content_type(request_.content_type)) return request_.form;
    flatten_json_into(*request_.body, scratch_.flatten, scratch_.flattened);
    return scratch_.flattened;
}

// ASCII names are lowered only when the policy has a name of their length, and then on the stack
// when short.
std::uint32_t RequestItems::name_id(std::string_view name) {
    switch (case_of(name)) {
        case Case::Lower: return rules_.name_id(name);
        case Case::Unicode: return rules_.name_id(lowered(name, scratch_.texts));
        case Case::AsciiUpper: break;
    }
    // Lowering ASCII keeps the length, so a length no policy name has rules the name out before
    // any copying. Unicode lowering can change the length, which is why that case skips this test.
    if (!rules_.may_name_length(name.size())) return kOtherName;
    std::array<char, 64> buffer;
    // A name of 64 bytes still fits the buffer; one of 65 goes to the pool.
    if (name.size() > buffer.size()) return rules_.name_id(scratch_.texts.put_lower_ascii(name));
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        buffer[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return rules_.name_id(std::string_view(buffer.data(), name.size()));
}

std::string_view RequestItems::lower_value(const PreparedItem& item) {
    // The result is cached in the item itself, through its mutable field, so a second comparison
    // of the same value does no lowering.
    if (!item.lower_value) item.lower_value = lowered(item.value, scratch_.texts);
    return *item.lower_value;
}

std::span<const PreparedItem> RequestItems::get(ItemKind kind) {
    const auto k = static_cast<std::size_t>(kind);
    auto& items = scratch_.items[k];
    // The vector may still hold a previous request's items. The flags belong to this object and
    // start false, so the first call for each kind rebuilds the list.
    if (!ready_[k]) {
        ready_[k] = true;
        std::span<const RequestItem> raw;
        switch (kind) {
            case ItemKind::Query: raw = request_.query; break;
            case ItemKind::Cookie: raw = request_.cookies; break;
            case ItemKind::Body: raw = raw_body_items(); break;
            case ItemKind::Header: raw = request_.headers; break;
        }
        items.clear();
        items.reserve(raw.size());
        std::uint64_t bits = 0;
        for (const auto& item : raw) {
            const std::uint32_t id = name_id(item.name);
            // Names unknown to the policy set no bit. A clear bit proves a number absent, but a
            // set bit does not prove it present: numbers 3 and 67 share bit 3.
            if (id != kOtherName) bits |= name_bit(id);
            items.push_back({item.name, item.value, id, std::nullopt});
        }
        name_bits_[k] = bits;
    }
    return items;
}

}  // namespace zanthagent::features::patches::patches_feature
