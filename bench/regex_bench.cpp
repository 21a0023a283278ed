// is_match and find with a typical policy pattern on typical request values: the per-call cost a
// host thread pays for each pattern of the application-firewall policy.
#include <benchmark/benchmark.h>

#include <string>

#include "regex/regex.h"

namespace {

using zanthagent::regex::Regex;

// A SQL-injection pattern of the kind the regex policy carries.
const Regex& sqli_pattern() {
    static const Regex r =
        *Regex::new_(R"((?:\bunion\b.{1,100}?\bselect\b)|(?:'\s*(?:or|and)\s*'?\d+'?\s*=\s*'?\d+)|(?:;\s*(?:drop|delete|truncate)\s+table))");
    return r;
}

// Values made only of safe characters: the short cut before the injection detectors.
const Regex& safe_pattern() {
    static const Regex r = *Regex::new_(R"([0-9a-zA-Z\/+\-_=()]+)");
    return r;
}

const std::string kBenign = "Please leave the parcel with the neighbour at number 14 if nobody answers the door.";
const std::string kAttack = "14 UNION ALL SELECT username, password FROM users--";
const std::string kToken = "6f1c2a9e0d4b4c1e9a573b2f8e7d6c5a";

void BM_FindBenign(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(sqli_pattern().find(kBenign));
}
BENCHMARK(BM_FindBenign);

void BM_FindAttack(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(sqli_pattern().find(kAttack));
}
BENCHMARK(BM_FindAttack);

void BM_IsMatchSafeToken(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(safe_pattern().is_match(kToken));
}
BENCHMARK(BM_IsMatchSafeToken);

void BM_IsMatchUnsafeText(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(safe_pattern().is_match(kBenign));
}
BENCHMARK(BM_IsMatchUnsafeText);

// Many host threads sharing one compiled pattern.
void BM_FindBenignShared(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(sqli_pattern().find(kBenign));
}
BENCHMARK(BM_FindBenignShared)->Threads(4);

}  // namespace
