// Client-address tables of virtual patches: address and prefix syntax, host bits, duplicate
// prefixes, longest-prefix lookups, and the separation of the two families.
#include <gtest/gtest.h>

#include "document_rows.h"
#include "policies/ip_table.h"

namespace zanthagent::policies::patches {
namespace {

// Checks client-address tables: which addresses they match, which prefixes they store, that copies
// are separate, and which texts parse at all. Tables are built from JSON lists of containers,
// where "IP" holds single addresses and "IPCIDR" holds prefixes. IPv4 and IPv6 stay apart
// throughout, even for mapped addresses. The two helpers that build tables and prefixes record a
// failure and return a default value, so a test carries on after a bad input.
IpTable table_of(std::string_view ips) {
    auto table = read_ip_table(testing::value_of(ips));
    EXPECT_TRUE(table) << ips << " -> " << (table ? "" : table.error());
    return table ? std::move(table).value() : IpTable{};
}

IpNet net(std::string_view text) {
    auto n = IpNet::parse(text);
    EXPECT_TRUE(n) << text;
    return n.value_or(IpNet{});
}

TEST(IpTable, Lookups) {
    struct Case {
        std::string ips;
        std::vector<std::string> matched;
        std::vector<std::string> unmatched;
    };
    const Case cases[] = {
        {R"([{"type":"IP","values":["10.1.2.3"]}])", {"10.1.2.3", "010.001.002.003"}, {"10.1.2.4", "10.1.2.2", "::ffff:10.1.2.3"}},
        {R"([{"type":"IP","values":["2001:db8::1"]}])", {"2001:db8::1", "2001:0DB8:0:0:0:0:0:1"}, {"2001:db8::2", "0.0.0.1"}},
        {R"([{"type":"IPCIDR","values":["10.1.2.3/8"]}])", {"10.200.0.1", "10.0.0.0", "10.255.255.255"}, {"11.0.0.0", "9.255.255.255"}},
        {R"([{"type":"IPCIDR","values":["0.0.0.0/0"]}])", {"0.0.0.0", "255.255.255.255", "127.0.0.1"}, {"::", "::ffff:1.2.3.4"}},
        {R"([{"type":"IPCIDR","values":["::/0"]}])", {"::", "::1", "::ffff:1.2.3.4", "2001:db8::1"}, {"0.0.0.0", "1.2.3.4"}},
        // IPv4-mapped addresses belong to IPv6 only.
        {R"([{"type":"IPCIDR","values":["::ffff:0:0/96"]}])", {"::ffff:10.0.0.1"}, {"10.0.0.1"}},
        {R"([{"type":"IPCIDR","values":["10.0.0.0/8"]}])", {"10.0.0.1"}, {"::ffff:10.0.0.1", "::10.0.0.1"}},
        // Nested prefixes: the longest that covers the address decides that it is covered.
        {R"([["IPCIDR",["10.1.0.0/16","10.0.0.0/8","192.168.1.128/25"]],["IP",["fe80::1"]]])",
         {"10.1.9.9", "10.2.3.4", "192.168.1.200", "fe80::1"}, {"11.1.0.0", "192.168.1.127", "fe80::2"}},
        {"[]", {}, {"0.0.0.0", "::"}},
    };
    for (const auto& c : cases) {
        const IpTable table = table_of(c.ips);
        // The parse result is dereferenced unchecked, so the texts in the cases must be valid
        // addresses.
        for (const auto& a : c.matched) EXPECT_TRUE(table.has_match(*IpAddr::parse(a))) << c.ips << " " << a;
        for (const auto& a : c.unmatched) EXPECT_FALSE(table.has_match(*IpAddr::parse(a))) << c.ips << " " << a;
    }
}

TEST(IpTable, StoredPrefixes) {
    // Host bits cleared; one entry per distinct prefix, however often and in whichever container
    // it is listed.
    EXPECT_EQ(table_of(R"([{"type":"IPCIDR","values":["10.1.2.3/8","10.9.9.9/8","2001:db8::ff/64"]},
                          {"type":"IP","values":["10.0.0.1","10.0.0.1"]},
                          {"type":"IPCIDR","values":["10.0.0.1/32"]}])")
                  .prefixes(),
              (std::vector<IpNet>{net("10.0.0.0/8"), net("10.0.0.1/32"), net("2001:db8::/64")}));
    // The bits after the prefix length are cleared and the length itself is kept.
    EXPECT_EQ(net("10.1.2.3/8").truncated(), net("10.0.0.0/8"));
    // A length of 0 clears all 32 bits. It is an edge worth keeping, since shifting a 32-bit value
    // by 32 to build a mask is undefined in C++.
    EXPECT_EQ(net("255.255.255.255/0").truncated(), net("0.0.0.0/0"));
    // The first 32 bits are 2001:db8, so the 33rd is the top bit of the third group: ffff is cut
    // to 8000.
    EXPECT_EQ(net("2001:db8:ffff::1/33").truncated(), net("2001:db8:8000::/33"));
}

TEST(IpTable, CopiesAreIndependent) {
    IpTable source = table_of(R"([{"type":"IP","values":["10.0.0.1"]}])");
    IpTable copy = source;
    // Both tables change after the copy, each with a prefix the other must not see, so shared
    // storage would show in either direction.
    copy.insert(net("192.168.0.0/16"));
    source.insert(net("::1/128"));
    EXPECT_FALSE(source.has_match(*IpAddr::parse("192.168.1.1")));
    EXPECT_FALSE(copy.has_match(*IpAddr::parse("::1")));
    EXPECT_TRUE(copy.has_match(*IpAddr::parse("10.0.0.1")));
}

TEST(IpTable, AddressAndPrefixSyntax) {
    // An IPv4 octet may have up to three digits, zeros included: 001 parses, 0001 does not.
    for (std::string_view ok : {"0.0.0.0", "255.255.255.255", "001.02.3.004", "::", "::1", "1:2:3:4:5:6:7:8",
                                "::ffff:1.2.3.4", "64:ff9b::192.0.2.33", "FE80::A"}) {
        EXPECT_TRUE(IpAddr::parse(ok)) << ok;
    }
    for (std::string_view bad : {"", " 10.0.0.1", "10.0.0.1 ", "1.2.3", "1.2.3.256", "1.2.3.4.5", "0001.2.3.4",
                                 "[::1]", "10.0.0.1:80", "fe80::1%eth0", "1::2::3", "1:2:3:4:5:6:7:8:9", "10.0.0.0/8",
                                 "0x1.2.3.4"}) {
        EXPECT_FALSE(IpAddr::parse(bad)) << bad;
    }
    // The number of digits allowed in a length depends on the family, two for IPv4 and three for
    // IPv6. So /08 and /012 parse, while /008 and /0128 fail even though their values are in
    // range.
    for (std::string_view ok : {"10.0.0.0/8", "10.0.0.0/0", "10.0.0.0/32", "10.0.0.0/08", "::/0", "::/128", "::/012"}) {
        EXPECT_TRUE(IpNet::parse(ok)) << ok;
    }
    for (std::string_view bad : {"10.0.0.1", "10.0.0.0/33", "10.0.0.0/008", "10.0.0.0/", "10.0.0.0/255.0.0.0",
                                 "10.0.0.0/ 8", "10.0.0.0/-1", "::/129", "::/0128", "10.0.0.0/8/8", " 10.0.0.0/8"}) {
        EXPECT_FALSE(IpNet::parse(bad)) << bad;
    }
    // The leading zero does not mean octal, which would give 10.
    EXPECT_EQ(IpNet::parse("::/012")->prefix_len, 12);
}

}  // namespace
}  // namespace zanthagent::policies::patches
