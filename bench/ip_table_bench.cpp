// Client-address lookups of virtual patches: the per-request cost of parsing the remote address
// and asking a table, which should not grow with the number of stored prefixes.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "policies/ip_table.h"

namespace {

using zanthagent::policies::patches::IpAddr;
using zanthagent::policies::patches::IpNet;
using zanthagent::policies::patches::IpTable;

// `count` IPv4 /24 prefixes and as many IPv6 /64 prefixes, none covering the looked-up addresses.
IpTable table_of(std::int64_t count) {
    IpTable table;
    for (std::int64_t i = 0; i < count; ++i) {
        IpNet v4;
        v4.addr.bytes = {10, static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i)};
        v4.prefix_len = 24;
        table.insert(v4);
        IpNet v6;
        v6.addr.family = IpAddr::Family::V6;
        v6.addr.bytes = {0x20, 0x01, 0x0d, 0xb8, static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i)};
        v6.prefix_len = 64;
        table.insert(v6);
    }
    return table;
}

void BM_ParseAndLookUpV4(benchmark::State& state) {
    const IpTable table = table_of(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(table.has_match(*IpAddr::parse("192.168.17.201")));
}
BENCHMARK(BM_ParseAndLookUpV4)->Arg(10)->Arg(10000);

void BM_ParseAndLookUpV6(benchmark::State& state) {
    const IpTable table = table_of(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(table.has_match(*IpAddr::parse("2001:db8:ffff::17")));
}
BENCHMARK(BM_ParseAndLookUpV6)->Arg(10)->Arg(10000);

}  // namespace
