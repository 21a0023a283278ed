// Client-address conditions of virtual patches: the `ips` of a match location, a list of tagged
// containers of single addresses ("IP") or CIDR prefixes ("IPCIDR"), compiled while the policy is
// read into one prefix table per address family. A lookup walks at most the address's bits,
// whatever the number of stored prefixes. The families are kept apart: an IPv4-mapped IPv6
// address is an IPv6 address and never matches an IPv4 prefix.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/record.h"
#include "util/result.h"

namespace zanthagent::policies::patches {

// An IPv4 address (its four bytes first) or an IPv6 address.
struct IpAddr {
    enum class Family : std::uint8_t { V4, V6 };
    Family family = Family::V4;
    std::array<std::uint8_t, 16> bytes{};

    // Dotted IPv4 (four parts of one to three decimal digits, leading zeros read as decimal) or an
    // IPv6 text form; nothing around it (no spaces, brackets, port or zone).
    static std::optional<IpAddr> parse(std::string_view text);

    std::uint8_t bit_count() const { return family == Family::V4 ? 32 : 128; }

    bool operator==(const IpAddr&) const = default;
};

// An address and a prefix length: address, "/" and one or two (IPv4) or one to three (IPv6)
// decimal digits, at most 32 or 128.
struct IpNet {
    IpAddr addr;
    std::uint8_t prefix_len = 0;

    static std::optional<IpNet> parse(std::string_view text);
    // Every address bit after the prefix length cleared.
    IpNet truncated() const;

    bool operator==(const IpNet&) const = default;
};

class IpTable {
public:
    // Stores the prefix, host bits cleared, in the table of its family; a prefix already stored
    // leaves the table unchanged.
    void insert(const IpNet& net);
    // Whether some stored prefix of the address's own family covers it.
    bool has_match(const IpAddr& addr) const;

    // The stored prefixes, IPv4 then IPv6, each family in address order (shorter first).
    std::vector<IpNet> prefixes() const;

    bool operator==(const IpTable& o) const { return prefixes() == o.prefixes(); }

private:
    // A binary trie over address bits; a node that ends a stored prefix is marked.
    class PrefixTrie {
    public:
        void insert(const std::array<std::uint8_t, 16>& bytes, std::uint8_t len);
        bool covers(const std::array<std::uint8_t, 16>& bytes, std::uint8_t bit_count) const;
        void collect(IpAddr::Family family, std::vector<IpNet>& out) const;

    private:
        struct Node {
            std::uint32_t child[2] = {0, 0};  // 0: none (the root is never a child)
            bool terminal = false;
        };
        std::vector<Node> nodes_{Node{}};
    };

    PrefixTrie v4_;
    PrefixTrie v6_;
};

// One element of an `ips` list; exists only while the table is read.
struct IpContainer {
    enum class Type : std::uint8_t { IP, IPCIDR };
    Type type = Type::IP;
    std::vector<std::string> values;
};

// Reads one container from its object form ({"type": ..., "values": [...]}, "type" anywhere) or
// array form (["IP", [...]]).
Result<IpContainer, std::string> read_ip_container(const nlohmann::json& value);
// Reads a whole `ips` list into a table; the first failure ends the reading.
Result<IpTable, std::string> read_ip_table(const nlohmann::json& value);

// Member kind of an `ips` field.
struct IpTableVisitor {
    static constexpr std::string_view expected =
        "a sequence of strings formatted as ips - '0.0.0.0' or cidrs - '0.0.0.0/0'. IPv6 is supported";

    template <class R>
    static bool read(R& r, IpTable& out) {
        // The containers are tagged by a member that may stand anywhere: read from the whole value.
        const nlohmann::json* value = nullptr;
        nlohmann::json held;
        if constexpr (requires { r.current(); }) {
            value = &r.current();
        } else {
            if (!r.read_any(held)) return false;
            value = &held;
        }
        auto table = read_ip_table(*value);
        if (!table) return r.fail(std::move(table).error());
        out = std::move(table).value();
        return true;
    }
};

}  // namespace zanthagent::policies::patches
