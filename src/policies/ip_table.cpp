/*
 * Parses addresses and CIDR texts, reads the tagged containers that hold them, and stores the
 * results as bit prefixes in one trie per family. read_ip_table drives the reading: each element
 * goes through read_ip_container, each text through IpAddr::parse or IpNet::parse, and each result
 * into IpTable::insert. Lookups then walk the trie of the address's family from the most
 * significant bit. Parsers report failure as an empty optional, which the table reader turns into
 * a message quoting the text.
 */
#include "policies/ip_table.h"

#include <functional>
#include <tuple>

#include "json/error.h"
#include "json/read.h"
#include "util/net_addr.h"

namespace zanthagent::policies::patches {

namespace {

// What an IP container holds after its tag.
struct ContainerValues {
    std::vector<std::string> values;
};

}  // namespace
}  // namespace zanthagent::policies::patches

// A specialisation has to stand in a namespace enclosing its template, so the policy namespaces
// are closed around it; it must also precede the first from_value of ContainerValues.
template <>
struct zanthagent::json::Record<zanthagent::policies::patches::ContainerValues> {
    using P = zanthagent::policies::patches::ContainerValues;
    static constexpr std::string_view name = "IpContainer";
    static constexpr auto fields = std::make_tuple(required("values", &P::values));
};

namespace zanthagent::policies::patches {

namespace {

using Family = IpAddr::Family;
using Type = IpContainer::Type;

// Bit 0 is the highest bit of byte 0: i = 9 reads byte 1 shifted right by 6. The index must stay
// below 128.
bool bit_at(const std::array<std::uint8_t, 16>& bytes, std::size_t i) {
    return (bytes[i / 8] >> (7 - i % 8)) & 1;
}

std::optional<std::uint8_t> parse_prefix_len(std::string_view text, Family family) {
    const std::size_t max_digits = family == Family::V4 ? 2 : 3;
    const unsigned max = family == Family::V4 ? 32 : 128;
    // The digit limit also keeps the sum below 1000, so it cannot overflow. For IPv4, "08" gives
    // 8, "032" is too long and "33" fails the range check below.
    if (text.empty() || text.size() > max_digits) return std::nullopt;
    unsigned v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    if (v > max) return std::nullopt;
    return static_cast<std::uint8_t>(v);
}

std::string failure(std::string_view sentence, std::string_view text) {
    std::string out(sentence);
    json::append_debug_quoted(out, text);
    return out;
}

// Tags are compared exactly, including case; the same array supplies the accepted names for the
// error message.
Result<Type, std::string> read_tag(const nlohmann::json& tag) {
    static constexpr std::string_view kVariants[] = {"IP", "IPCIDR"};
    if (!tag.is_string()) return Err{json::msg::invalid_type(json::describe_value(tag), "variant identifier")};
    const auto& name = tag.get_ref<const std::string&>();
    if (name == kVariants[0]) return Type::IP;
    if (name == kVariants[1]) return Type::IPCIDR;
    return Err{json::msg::unknown_variant(name, kVariants)};
}

std::string_view variant_name(Type type) {
    return type == Type::IP ? "variant IpContainer::IP" : "variant IpContainer::IPCIDR";
}

}  // namespace

std::optional<IpAddr> IpAddr::parse(std::string_view text) {
    IpAddr out;
    if (auto v4 = util::net::parse_ipv4(text)) {
        out.family = Family::V4;
        // The other twelve bytes stay zero, so equal IPv4 addresses also compare equal as whole
        // arrays.
        for (std::size_t i = 0; i < 4; ++i) out.bytes[i] = (*v4)[i];
        return out;
    }
    if (auto v6 = util::net::parse_ipv6(text)) {
        out.family = Family::V6;
        for (std::size_t i = 0; i < 8; ++i) {
            // Each 16-bit group is stored high byte first, 0x2001 as 0x20 then 0x01, which is the
            // bit order the trie walks.
            out.bytes[2 * i] = static_cast<std::uint8_t>((*v6)[i] >> 8);
            out.bytes[2 * i + 1] = static_cast<std::uint8_t>((*v6)[i] & 0xff);
        }
        return out;
    }
    return std::nullopt;
}

std::optional<IpNet> IpNet::parse(std::string_view text) {
    const auto slash = text.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    auto addr = IpAddr::parse(text.substr(0, slash));
    if (!addr) return std::nullopt;
    // The family found in the address sets the length limit. Host bits are kept here; a second
    // slash lands in the length text and is rejected as a non-digit or as too long.
    auto len = parse_prefix_len(text.substr(slash + 1), addr->family);
    if (!len) return std::nullopt;
    return IpNet{*addr, *len};
}

IpNet IpNet::truncated() const {
    IpNet out = *this;
    for (std::size_t i = prefix_len; i < 128; ++i) out.addr.bytes[i / 8] &= static_cast<std::uint8_t>(~(0x80u >> (i % 8)));
    return out;
}

void IpTable::PrefixTrie::insert(const std::array<std::uint8_t, 16>& bytes, std::uint8_t len) {
    std::uint32_t node = 0;
    for (std::size_t i = 0; i < len; ++i) {
        const bool bit = bit_at(bytes, i);
        if (nodes_[node].child[bit] == 0) {
            // The new node's index is the size before it is appended. Nodes are addressed by index
            // because emplace_back may move the vector's storage.
            nodes_[node].child[bit] = static_cast<std::uint32_t>(nodes_.size());
            nodes_.emplace_back();
        }
        node = nodes_[node].child[bit];
    }
    // A length of 0 marks the root, which then covers every address of the family.
    nodes_[node].terminal = true;
}

bool IpTable::PrefixTrie::covers(const std::array<std::uint8_t, 16>& bytes, std::uint8_t bit_count) const {
    std::uint32_t node = 0;
    for (std::size_t i = 0;; ++i) {
        // Tested before the bit count, so that a prefix as long as the address still matches; the
        // count is then tested before bit_at reads a further bit. The shortest stored prefix ends
        // the walk.
        if (nodes_[node].terminal) return true;
        if (i == bit_count) return false;
        node = nodes_[node].child[bit_at(bytes, i)];
        if (node == 0) return false;
    }
}

void IpTable::PrefixTrie::collect(Family family, std::vector<IpNet>& out) const {
    IpNet current;
    current.addr.family = family;
    std::function<void(std::uint32_t, std::uint8_t)> walk = [&](std::uint32_t node, std::uint8_t depth) {
        if (nodes_[node].terminal) out.push_back(IpNet{current.addr, depth});
        for (std::uint8_t bit = 0; bit < 2; ++bit) {
            const std::uint32_t next = nodes_[node].child[bit];
            if (next == 0) continue;
            auto& byte = current.addr.bytes[depth / 8];
            const auto mask = static_cast<std::uint8_t>(0x80u >> (depth % 8));
            byte = static_cast<std::uint8_t>(bit ? byte | mask : byte & ~mask);
            walk(next, static_cast<std::uint8_t>(depth + 1));
            // The bit is cleared again so that prefixes emitted later, from nodes higher up, carry
            // no leftover bits.
            byte = static_cast<std::uint8_t>(byte & ~mask);
        }
    };
    walk(0, 0);
}

void IpTable::insert(const IpNet& net) {
    const IpNet t = net.truncated();
    (t.addr.family == Family::V4 ? v4_ : v6_).insert(t.addr.bytes, t.prefix_len);
}

bool IpTable::has_match(const IpAddr& addr) const {
    return (addr.family == Family::V4 ? v4_ : v6_).covers(addr.bytes, addr.bit_count());
}

std::vector<IpNet> IpTable::prefixes() const {
    std::vector<IpNet> out;
    v4_.collect(Family::V4, out);
    v6_.collect(Family::V6, out);
    return out;
}

Result<IpContainer, std::string> read_ip_container(const nlohmann::json& value) {
    IpContainer out;
    if (value.is_object()) {
        const auto& obj = value.get_ref<const nlohmann::json::object_t&>();
        auto tag = obj.find("type");
        if (tag == obj.end()) return Err{json::msg::missing_field("type")};
        // The tag is checked before the values, so an unknown tag is reported even when "values"
        // is missing.
        auto type = read_tag(tag->second);
        if (!type) return Err{std::move(type).error()};
        out.type = *type;
        // The other members are the variant's: "values" and keys that name nothing.
        auto content = json::from_value<ContainerValues>(value);
        if (!content) return Err{std::string(content.error().message())};
        out.values = std::move(content->values);
        return out;
    }
    if (value.is_array()) {
        const auto& arr = value.get_ref<const nlohmann::json::array_t&>();
        if (arr.empty()) return Err{json::msg::missing_field("type")};
        auto type = read_tag(arr[0]);
        if (!type) return Err{std::move(type).error()};
        out.type = *type;
        const std::size_t after_tag = arr.size() - 1;
        // Lengths count the elements after the tag: ["IP"] reports 0, and a three-element array
        // reports 2 further down.
        if (after_tag == 0) return Err{json::msg::invalid_length(0, json::msg::expected_struct_len(variant_name(*type), 1))};
        auto values = json::from_value<std::vector<std::string>>(arr[1]);
        if (!values) return Err{std::string(values.error().message())};
        // Checked after the values are read, so a bad values list is reported ahead of surplus
        // elements.
        if (after_tag > 1) return Err{json::msg::invalid_length(after_tag, "1 element in sequence")};
        out.values = std::move(values).value();
        return out;
    }
    return Err{json::msg::invalid_type(json::describe_value(value), "internally tagged enum")};
}

Result<IpTable, std::string> read_ip_table(const nlohmann::json& value) {
    if (!value.is_array()) return Err{json::msg::invalid_type(json::describe_value(value), IpTableVisitor::expected)};
    // Stays local until the whole list has been read, so a failure returns no partial table; an
    // empty list gives a table that matches nothing.
    IpTable table;
    for (const auto& element : value) {
        auto container = read_ip_container(element);
        if (!container) return Err{std::move(container).error()};
        for (const auto& text : container->values) {
            if (container->type == Type::IP) {
                auto addr = IpAddr::parse(text);
                if (!addr) return Err{failure("Failed to create ip address from ", text)};
                // A single address is stored as a full-length prefix, /32 or /128, so that one
                // lookup serves both container types.
                table.insert(IpNet{*addr, addr->bit_count()});
            } else {
                // The slash is mandatory here: a bare address in an IPCIDR container fails the
                // whole list.
                auto net = IpNet::parse(text);
                if (!net) return Err{failure("Failed to create CIDR from ", text)};
                table.insert(*net);
            }
        }
    }
    return table;
}

}  // namespace zanthagent::policies::patches
