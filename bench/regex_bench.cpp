// is_match and find with a typical policy pattern on typical request values: the per-call cost a
// host thread pays for each pattern of the application-firewall policy. Then the bounds: the worst
// queries the retry limit stops (hostile values that backtrack without end), and realistic
// patterns searched across a 100 KB value, which the limit must leave alone.
#include <benchmark/benchmark.h>

#include <iterator>
#include <string>
#include <vector>

#include "regex/match_budget.h"
#include "regex/regex.h"

namespace {

namespace regex = zanthagent::regex;
using regex::Regex;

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

struct Case {
    const char* name;
    const char* pattern;
    std::string text;
};

std::string words_then_bang() {
    std::string words;
    for (int i = 0; i < 2000; ++i) words += "word" + std::to_string(i % 10) + " ";
    words.back() = '!';
    return words;
}

std::string letters_then_digit() {
    std::string letters;
    for (int i = 0; i < 5000; ++i) letters += static_cast<char>('a' + i % 26);
    return letters + "1";
}

// Without a retry limit each of these runs for minutes; with the engine's default of 10,000,000
// steps they took 130 to 300 ms each.
const std::vector<Case>& hostile() {
    static const std::vector<Case> cases = {
        {"(a|aa)+$ on 3000 a and a b", "(a|aa)+$", std::string(3000, 'a') + "b"},
        {"(\\w+\\s?)+$ on 2000 words and a !", "(\\w+\\s?)+$", words_then_bang()},
        {"^(([a-z])+.)+[A-Z]([a-z])+$ on 5000 letters", "^(([a-z])+.)+[A-Z]([a-z])+$", letters_then_digit()},
    };
    return cases;
}

// 100 KB of ordinary words with the attack at the very end.
std::string prose_100k(const char* attack) {
    std::string prose;
    const char* vocabulary[] = {"the ", "parcel ", "union ", "on ", "select ", "from ", "door ", "or ", "script "};
    for (std::size_t i = 0; prose.size() < 100'000; ++i) prose += vocabulary[(i * 7) % std::size(vocabulary)];
    return prose + attack;
}

const std::vector<Case>& realistic() {
    static const std::vector<Case> cases = {
        {"<script[^>]*> across 100 KB", "<script[^>]*>", prose_100k("<script src=x>")},
        {"union select across 100 KB", "union\\s+(all\\s+)?select", prose_100k("union all select")},
        {"event handler across 100 KB", "\\bon(error|load|click|mouseover|focus)\\s*=", prose_100k("onerror=")},
        {"select from across 100 KB", "select\\s+[^\\s]+\\s+from\\s", prose_100k("select name from users")},
    };
    return cases;
}

// One find per iteration; "at_limit" is 1 when the query ran into the retry limit, "found" when it
// answered a match.
void run_case(benchmark::State& state, const Case& c) {
    const regex::Regex r = *regex::Regex::new_(c.pattern);
    unsigned at_limit = 0;
    bool found = false;
    for (auto _ : state) {
        regex::MatchBudget budget(1);
        const auto span = r.find(c.text, &budget);
        benchmark::DoNotOptimize(span);
        found = span.has_value();
        at_limit = budget.limit_hits();
    }
    state.SetLabel(c.name);
    state.counters["at_limit"] = at_limit;
    state.counters["found"] = found ? 1 : 0;
    state.counters["retry_limit"] = static_cast<double>(regex::kRetryLimit);
}

void BM_WorstBoundedQuery(benchmark::State& state) { run_case(state, hostile()[static_cast<std::size_t>(state.range(0))]); }
BENCHMARK(BM_WorstBoundedQuery)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void BM_RealisticAcross100KB(benchmark::State& state) {
    run_case(state, realistic()[static_cast<std::size_t>(state.range(0))]);
}
BENCHMARK(BM_RealisticAcross100KB)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace
