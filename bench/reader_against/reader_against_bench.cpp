// The command-line reader of this tree ("now") side by side with that of another revision ("then",
// built by scripts/bench-reader-against), in one process, on the real shell texts of
// script_corpus.h: whether the two read each text alike, then per size class and overall the CPU
// time per byte of each and their ratio (now / then), the texts with the worst ratios, the slowest
// text of each, and allocations per call of each.
//
//   bench_reader_against [--label=REV] [--rounds=N] [--sample-us=N] [--classes-only]
//
// Each round times every text with both readers, one after the other, the order changing from text
// to text and from round to round; a sample repeats the call, after one untimed call, for at least
// --sample-us microseconds (200) of the thread's CPU time. A text's time is the least of its
// samples over the rounds (10); the classes' ratios of each round show how steady the machine was.
// --classes-only prints only the classes' table (bench_reader_against_swapped, the same with the
// two readers' code placed the other way round, adds it to the first's).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <time.h>

#include "../allocation_counter.h"
#include "../script_corpus.h"
#include "reader_side.h"

namespace {

using zanthagent::bench::ScriptText;

constexpr std::size_t kAll = zanthagent::bench::kSizeClasses;
constexpr std::size_t kShown = 10;  // rows of the list of worst ratios, and of differing texts

struct Options {
    std::string label = "then";
    int rounds = 10;
    double sample_seconds = 200e-6;
    bool classes_only = false;
};

Options parse_options(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.starts_with("--label=")) {
            o.label = arg.substr(8);
        } else if (arg.starts_with("--rounds=")) {
            o.rounds = std::max(1, std::atoi(argv[i] + 9));
        } else if (arg.starts_with("--sample-us=")) {
            o.sample_seconds = std::max(1, std::atoi(argv[i] + 12)) * 1e-6;
        } else if (arg == "--classes-only") {
            o.classes_only = true;
        } else {
            std::fprintf(stderr, "unknown option %s\nusage: %s [--label=REV] [--rounds=N] [--sample-us=N]"
                         " [--classes-only]\n", argv[i], argv[0]);
            std::exit(2);
        }
    }
    return o;
}

double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The two readers, now and then.
using Read = std::size_t (*)(std::string_view);
const Read kReaders[] = {&reader_now::read, &reader_then::read};

// One call whose result the compiler must keep.
void call(Read read, std::string_view text) {
    const std::size_t found = read(text);
    asm volatile("" : : "r"(found) : "memory");
}

// Seconds per call of `reps` calls, after one untimed call that brings the reader's code and data
// back into the caches the other reader used.
double sample(Read read, std::string_view text, std::size_t reps) {
    call(read, text);
    const double start = cpu_seconds();
    for (std::size_t i = 0; i < reps; ++i) call(read, text);
    return (cpu_seconds() - start) / static_cast<double>(reps);
}

// Of a second call, so that what a reader sets up once is not counted.
std::uint64_t allocations_of(Read read, std::string_view text) {
    call(read, text);
    const auto before = zanthagent::bench::allocations();
    call(read, text);
    return zanthagent::bench::allocations() - before;
}

struct Measure {
    std::vector<double> best[2];                // per side and text: least seconds per call
    std::vector<std::uint64_t> allocations[2];  // per side and text, of one call
    std::vector<double> class_ratio[kAll + 1];  // per class: now / then of each round
};

Measure measure(const std::vector<ScriptText>& texts, const Options& o) {
    Measure m;
    std::vector<std::size_t> reps(texts.size());
    for (int s = 0; s < 2; ++s) m.best[s].assign(texts.size(), 1e9);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        double once = 1e9;
        for (int s = 0; s < 2; ++s) {
            m.allocations[s].push_back(allocations_of(kReaders[s], texts[i].text));
            once = std::min(once, sample(kReaders[s], texts[i].text, 1));
        }
        reps[i] = std::max<std::size_t>(1, static_cast<std::size_t>(o.sample_seconds / std::max(once, 1e-9)));
    }
    for (int round = 0; round < o.rounds; ++round) {
        double totals[2][kAll + 1] = {};
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const std::size_t c = zanthagent::bench::size_class(texts[i].text.size());
            const int first = static_cast<int>((i + static_cast<std::size_t>(round)) % 2);
            for (const int s : {first, 1 - first}) {
                const double t = sample(kReaders[s], texts[i].text, reps[i]);
                m.best[s][i] = std::min(m.best[s][i], t);
                totals[s][c] += t;
                totals[s][kAll] += t;
            }
        }
        for (std::size_t c = 0; c <= kAll; ++c) {
            if (totals[1][c] > 0) m.class_ratio[c].push_back(totals[0][c] / totals[1][c]);
        }
    }
    return m;
}

// How many texts the two read alike, and how many others find the same programs in the same order.
struct Agreement {
    std::size_t alike = 0, same_programs = 0;
};

Agreement compare(const std::vector<ScriptText>& texts) {
    Agreement a;
    std::size_t differ = 0;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const auto now = reader_now::commands(texts[i].text);
        const auto then = reader_then::commands(texts[i].text);
        if (now == then) {
            ++a.alike;
            continue;
        }
        a.same_programs += std::equal(now.begin(), now.end(), then.begin(), then.end(),
                                      [](const auto& x, const auto& y) { return x.first == y.first; });
        if (differ++ == 0) std::printf("\ntexts read differently (commands found now / then, first difference):\n");
        if (differ > kShown) continue;
        std::size_t k = 0;
        while (k < now.size() && k < then.size() && now[k] == then[k]) ++k;
        const auto show = [&](const auto& list) {
            return k < list.size() ? list[k].first + " " + std::to_string(list[k].second) : std::string("(none)");
        };
        std::printf("  %4zu / %4zu  #%zu: %s / %s  %s\n", now.size(), then.size(), k, show(now).c_str(),
                    show(then).c_str(), texts[i].where().c_str());
    }
    if (differ > kShown) std::printf("  ... and %zu more\n", differ - kShown);
    return a;
}

void print_classes(const std::vector<ScriptText>& texts, const Measure& m, const Options& o) {
    struct Sum {
        std::size_t texts = 0, bytes = 0;
        double seconds[2] = {};
        std::uint64_t allocations[2] = {};
    } sums[kAll + 1];
    for (std::size_t i = 0; i < texts.size(); ++i) {
        for (const std::size_t c : {zanthagent::bench::size_class(texts[i].text.size()), kAll}) {
            auto& s = sums[c];
            ++s.texts;
            s.bytes += texts[i].text.size();
            for (int side = 0; side < 2; ++side) {
                s.seconds[side] += m.best[side][i];
                s.allocations[side] += m.allocations[side][i];
            }
        }
    }
    std::printf("\nCPU ns per byte, now against %s (least of %d rounds per text; ratio's spread over the rounds)\n",
                o.label.c_str(), o.rounds);
    std::printf("class          texts     bytes     now    then  now/then  (least .. most)"
                "   allocs/call now    then\n");
    for (std::size_t c = 0; c <= kAll; ++c) {
        const auto& s = sums[c];
        if (s.texts == 0) continue;
        const auto& r = m.class_ratio[c];
        const double bytes = static_cast<double>(s.bytes);
        std::printf("%-12s  %5zu  %8zu  %6.1f  %6.1f     %5.2f  (%5.2f .. %5.2f)  %15.1f  %6.1f\n",
                    c == kAll ? "all" : zanthagent::bench::kSizeClassNames[c].data(), s.texts, s.bytes,
                    s.seconds[0] * 1e9 / bytes, s.seconds[1] * 1e9 / bytes, s.seconds[0] / s.seconds[1],
                    *std::min_element(r.begin(), r.end()), *std::max_element(r.begin(), r.end()),
                    static_cast<double>(s.allocations[0]) / static_cast<double>(s.texts),
                    static_cast<double>(s.allocations[1]) / static_cast<double>(s.texts));
    }
}

void print_text(const char* title, const ScriptText& t, std::size_t i, const Measure& m) {
    const double bytes = static_cast<double>(t.text.size());
    std::printf("  %-13s %6.2f  %7.1f  %7.1f  %9.0f  %9.0f  %6zu  %6llu  %6llu  %s\n", title,
                m.best[0][i] / m.best[1][i], m.best[0][i] * 1e9 / bytes, m.best[1][i] * 1e9 / bytes,
                m.best[0][i] * 1e9, m.best[1][i] * 1e9, t.text.size(),
                static_cast<unsigned long long>(m.allocations[0][i]),
                static_cast<unsigned long long>(m.allocations[1][i]), t.where().c_str());
}

void print_texts(const std::vector<ScriptText>& texts, const Measure& m) {
    std::printf("\n  %-13s %6s  %7s  %7s  %9s  %9s  %6s  %6s  %6s  where\n", "", "ratio", "ns/B now", "then",
                "ns now", "then", "bytes", "allocs", "then");
    std::vector<std::size_t> order(texts.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    const auto slowest = [&](int side, bool per_byte) {
        return *std::max_element(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            const double da = per_byte ? static_cast<double>(texts[a].text.size()) : 1;
            const double db = per_byte ? static_cast<double>(texts[b].text.size()) : 1;
            return m.best[side][a] / da < m.best[side][b] / db;
        });
    };
    const char* titles[2][2] = {{"slowest now", "slowest/B now"}, {"slowest then", "slowest/B then"}};
    for (const bool per_byte : {true, false}) {
        for (const int side : {0, 1}) {
            const std::size_t i = slowest(side, per_byte);
            print_text(titles[side][per_byte], texts[i], i, m);
        }
    }
    const auto ratio = [&](std::size_t i) { return m.best[0][i] / m.best[1][i]; };
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return ratio(a) > ratio(b); });
    for (std::size_t k = 0; k < std::min(kShown, order.size()); ++k) {
        print_text(k == 0 ? "worst ratios" : "", texts[order[k]], order[k], m);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = parse_options(argc, argv);
    const std::string path = zanthagent::bench::script_corpus_path();
    const auto texts = zanthagent::bench::read_script_corpus(path);
    if (texts.empty()) return 0;
    if (!o.classes_only) {
        std::size_t bytes = 0;
        for (const auto& t : texts) bytes += t.text.size();
        std::printf("the reader now against %s: %zu texts, %zu bytes, %s\n", o.label.c_str(), texts.size(), bytes,
                    path.c_str());
        const Agreement a = compare(texts);
        std::printf("\n%zu of %zu texts read alike (the same commands and argument counts)\n", a.alike,
                    texts.size());
        if (a.alike < texts.size()) {
            std::printf("of the others, %zu find the same programs in the same order with other argument counts,\n"
                        "%zu other programs\n", a.same_programs, texts.size() - a.alike - a.same_programs);
        }
    }
    const Measure m = measure(texts, o);
    print_classes(texts, m, o);
    if (!o.classes_only) print_texts(texts, m);
    return 0;
}
