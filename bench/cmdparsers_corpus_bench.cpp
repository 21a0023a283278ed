// The POSIX command-line reader on real shell texts (see script_corpus.h): CPU time per byte for
// each size class and overall, the slowest texts, and allocations per call.
//
//   bench_cmdparsers_corpus [benchmark flags, e.g. --benchmark_repetitions=3]
//
// BM_ScriptCorpus/<class> reads every text of a class once per iteration; BM_ScriptText/<n> reads
// text n alone (n counts the texts of the file from 0; filter on it to profile one text). Only the
// classes' rows are printed as they run, one per repetition (so do not ask for aggregates only: the
// summary needs every run). A summary follows: ns per byte of each class (its CPU time over its
// bytes, the least and the most of the repetitions), allocations per call (mean and most of the
// class's texts), and the texts with the most ns per byte and the most ns (the least of the
// repetitions).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "allocation_counter.h"
#include "cmdparsers/sh/driver.h"
#include "script_corpus.h"

namespace {

using zanthagent::bench::ScriptText;
namespace sh = zanthagent::cmdparsers::sh;

constexpr const char* kClassKeys[] = {"small", "medium", "large", "all"};
constexpr std::size_t kAll = zanthagent::bench::kSizeClasses;
constexpr std::size_t kShown = 8;  // rows of each list of slowest texts

struct Group {
    std::vector<const ScriptText*> texts;
    std::size_t bytes = 0;
    std::uint64_t allocations = 0;  // of one call on each text
    std::uint64_t most_allocations = 0;
};

// Keeps the least and the most CPU seconds per iteration of every benchmark over its repetitions,
// and prints the rows of the classes only.
class CorpusReporter : public benchmark::ConsoleReporter {
public:
    struct Spread {
        double least = 0, most = 0;
        int runs = 0;
    };

    // Colours only on a terminal, so that the output pastes plainly.
    CorpusReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        std::vector<Run> shown;
        for (const auto& run : runs) {
            const std::string& name = run.run_name.function_name;
            const bool aggregate = run.run_type != Run::RT_Iteration;  // the summary gives the spread
            if (!name.starts_with("BM_ScriptText/") && !aggregate) shown.push_back(run);
            if (aggregate || run.error_occurred) continue;
            const double seconds = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            auto& s = spreads_[name];
            s.least = s.runs == 0 ? seconds : std::min(s.least, seconds);
            s.most = std::max(s.most, seconds);
            ++s.runs;
        }
        if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
    }

    const Spread* find(const std::string& name) const {
        auto it = spreads_.find(name);
        return it == spreads_.end() ? nullptr : &it->second;
    }

private:
    std::map<std::string, Spread> spreads_;
};

void read_texts(benchmark::State& state, const Group* group) {
    for (auto _ : state) {
        for (const ScriptText* t : group->texts) benchmark::DoNotOptimize(sh::parse(t->text, false));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * group->bytes));
}

void read_text(benchmark::State& state, const ScriptText* text) {
    for (auto _ : state) benchmark::DoNotOptimize(sh::parse(text->text, false));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text->text.size()));
}

// Of a second call, so that what the reader sets up once is not counted.
std::uint64_t allocations_of(const std::string& text) {
    benchmark::DoNotOptimize(sh::parse(text, false));
    const auto before = zanthagent::bench::allocations();
    benchmark::DoNotOptimize(sh::parse(text, false));
    return zanthagent::bench::allocations() - before;
}

struct Row {
    std::size_t index;
    double ns;
    double ns_per_byte;
};

void print_slowest(const char* title, std::vector<Row> rows, double Row::*key, const std::vector<ScriptText>& texts,
                   const std::vector<std::uint64_t>& allocations) {
    std::sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) { return a.*key > b.*key; });
    std::printf("\nslowest texts by %s:\n     #  ns/byte          ns    bytes  allocs  where\n", title);
    for (std::size_t i = 0; i < std::min(kShown, rows.size()); ++i) {
        const auto& r = rows[i];
        const auto& t = texts[r.index];
        std::printf("  %4zu  %7.1f  %10.0f  %7zu  %6llu  %s\n", r.index, r.ns_per_byte, r.ns, t.text.size(),
                    static_cast<unsigned long long>(allocations[r.index]), t.where().c_str());
    }
}

void print_summary(const CorpusReporter& reporter, const std::vector<ScriptText>& texts,
                   const std::vector<Group>& groups, const std::vector<std::uint64_t>& allocations,
                   const std::string& path) {
    std::printf("\nscript corpus: %zu texts, %zu bytes, %s\n", texts.size(), groups[kAll].bytes, path.c_str());
    std::printf("class          texts     bytes  ns/byte: least ..    most  runs  allocs/call    most\n");
    for (std::size_t c = 0; c <= kAll; ++c) {
        const auto& g = groups[c];
        if (g.texts.empty()) continue;
        const auto* s = reporter.find(std::string("BM_ScriptCorpus/") + kClassKeys[c]);
        const char* name = c == kAll ? "all" : zanthagent::bench::kSizeClassNames[c].data();
        std::printf("%-12s  %5zu  %8zu", name, g.texts.size(), g.bytes);
        if (s != nullptr) {
            const double bytes = static_cast<double>(g.bytes);
            std::printf("         %7.1f .. %7.1f  %4d", s->least * 1e9 / bytes, s->most * 1e9 / bytes, s->runs);
        } else {
            std::printf("         %7s    %7s  %4s", "-", "", "");
        }
        std::printf("  %11.1f  %6llu\n", static_cast<double>(g.allocations) / static_cast<double>(g.texts.size()),
                    static_cast<unsigned long long>(g.most_allocations));
    }
    std::vector<Row> rows;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (const auto* s = reporter.find("BM_ScriptText/" + std::to_string(i))) {
            rows.push_back({i, s->least * 1e9, s->least * 1e9 / static_cast<double>(texts[i].text.size())});
        }
    }
    if (rows.empty()) return;
    print_slowest("ns per byte", rows, &Row::ns_per_byte, texts, allocations);
    print_slowest("ns", rows, &Row::ns, texts, allocations);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const std::string path = zanthagent::bench::script_corpus_path();
    const auto texts = zanthagent::bench::read_script_corpus(path);
    if (texts.empty()) return 0;

    std::vector<Group> groups(kAll + 1);
    std::vector<std::uint64_t> allocations;
    for (const auto& t : texts) {
        const auto n = allocations_of(t.text);
        allocations.push_back(n);
        for (const std::size_t c : {zanthagent::bench::size_class(t.text.size()), kAll}) {
            auto& g = groups[c];
            g.texts.push_back(&t);
            g.bytes += t.text.size();
            g.allocations += n;
            g.most_allocations = std::max(g.most_allocations, n);
        }
    }
    for (std::size_t c = 0; c <= kAll; ++c) {
        if (groups[c].texts.empty()) continue;
        benchmark::RegisterBenchmark((std::string("BM_ScriptCorpus/") + kClassKeys[c]).c_str(), read_texts, &groups[c])
            ->MinTime(0.2)
            ->Unit(benchmark::kMicrosecond);
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
        benchmark::RegisterBenchmark(("BM_ScriptText/" + std::to_string(i)).c_str(), read_text, &texts[i])
            ->MinTime(0.01);
    }

    CorpusReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    print_summary(reporter, texts, groups, allocations, path);
    return 0;
}
