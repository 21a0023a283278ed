// The application firewall's inspection side by side with a peer engine (libmodsecurity running the
// Core Rule Set's SQL-injection and cross-site-scripting rules) on one corpus of benign and hostile
// requests: the time per request of each, their ratio, and how often the two agree.
//
//   bench_appfirewall_side_by_side [--corpus=FILE] [--crs-setup=FILE] [--crs-rules=DIR]
//                                  [benchmark flags, e.g. --benchmark_min_time=0.5s]
//
// Our side is timed twice: the whole cost an agent pays for a request (reading the host's JSON
// document, copying it into the inspection record, the error and database sensors, and the
// inspection itself) and the inspection alone. The peer is timed for one transaction per request
// (connection, URI, headers, body); it is given the request as a web server module gives it, so
// the parsing of HTTP is not on its bill, while the reading of our JSON document is on ours.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "../ratio_reporter.h"
#include "../../tests/support/appfirewall_policies.h"
#include "agent/inspection_record.h"
#include "appfirewall/inspector.h"
#include "features/patterns/pattern_matcher.h"
#include "http_corpus.h"
#include "json/read.h"
#include "peer_engine.h"

namespace {

using namespace zanthagent;
using bench::CorpusRequest;
using bench::Findings;
using bench::Kind;

struct Options {
    std::string corpus = ZANTH_SIDE_BY_SIDE_CORPUS;
    bench::PeerRules peer{ZANTH_CRS_SETUP, ZANTH_CRS_RULES_DIR};
};

Options parse_options(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string_view flag) -> std::optional<std::string> {
            if (!arg.starts_with(flag)) return std::nullopt;
            return arg.substr(flag.size());
        };
        if (auto v = value("--corpus=")) o.corpus = *v;
        else if (auto v = value("--crs-setup=")) o.peer.crs_setup = *v;
        else if (auto v = value("--crs-rules=")) o.peer.rules_dir = *v;
        else throw std::runtime_error("unknown option " + arg);
    }
    return o;
}

// Our side: the realistic pattern table and appsensor policy (both libinjection tests and a
// handful of patterns for each family, plus the other sensors), compiled once.
class OurSide {
public:
    OurSide() : holder_(agent::logging::noop_logger()) {
        holder_.update_patterns(json::from_slice<policies::regex::RegexPolicy>(testing::kRealisticRegexPolicy).value());
        const appfirewall::AppFirewallInspector empty(holder_.get_matcher(), true, false, true);
        inspector_.emplace(empty.with_new_policy(
            json::from_slice<policies::appfirewall::AppFirewallPolicy>(testing::kRealisticAppsensorPolicy).value()));
    }

    // All an agent does for one request's document, host thread and background together.
    appfirewall::Detections whole(std::string_view document) const {
        auto doc = json::from_slice<exports::ffi::RequestResponseFfi>(document);
        if (!doc) std::abort();
        auto host = inspector_->evaluate_errors_and_database_sensor(*doc);
        auto found = inspector_->inspect_req_rsp(agent::InspectionRecord::from(*doc));
        found.insert(found.end(), std::make_move_iterator(host.begin()), std::make_move_iterator(host.end()));
        return found;
    }
    appfirewall::Detections inspect(const agent::InspectionRecord& record) const {
        return inspector_->inspect_req_rsp(record);
    }

    static Findings findings(const appfirewall::Detections& detections) {
        Findings f;
        for (const auto& d : detections) {
            f.sqli |= d.detection_point == "sqli";
            f.xss |= d.detection_point == "xss";
        }
        return f;
    }

private:
    features::patterns::PatternMatcherHolder holder_;
    std::optional<appfirewall::AppFirewallInspector> inspector_;
};

struct Case {
    const CorpusRequest* request;
    std::string document;  // the JSON an agent hands over
    agent::InspectionRecord record;
    Findings ours;
    Findings peer;
};

struct Agreement {
    int both = 0, only_ours = 0, only_peer = 0, neither = 0;
    void add(bool ours, bool peer) {
        if (ours && peer) ++both;
        else if (ours) ++only_ours;
        else if (peer) ++only_peer;
        else ++neither;
    }
};

const char* kind_name(Kind k) { return k == Kind::Benign ? "benign" : k == Kind::Sqli ? "sqli" : "xss"; }

bool caught(Kind k, const Findings& f) { return k == Kind::Sqli ? f.sqli : k == Kind::Xss ? f.xss : false; }

void print_agreement(const std::vector<Case>& cases) {
    std::printf("\nAgreement, requests per outcome (ours = this library, peer = libmodsecurity + CRS):\n");
    std::printf("  %-36s %6s %10s %10s %8s\n", "", "both", "only ours", "only peer", "neither");
    for (bool hostile : {false, true}) {
        for (bool sqli : {true, false}) {
            Agreement a;
            int n = 0;
            for (const auto& c : cases) {
                if ((c.request->kind != Kind::Benign) != hostile) continue;
                ++n;
                a.add(sqli ? c.ours.sqli : c.ours.xss, sqli ? c.peer.sqli : c.peer.xss);
            }
            const std::string row = std::string(sqli ? "SQL injection" : "cross-site scripting") + ", " +
                                    (hostile ? "hostile" : "benign") + " (" + std::to_string(n) + ")";
            std::printf("  %-36s %6d %10d %10d %8d\n", row.c_str(), a.both, a.only_ours, a.only_peer, a.neither);
        }
    }
    std::printf("\nRequests on which the two differ:\n");
    int differing = 0;
    for (const auto& c : cases) {
        if (c.ours.sqli == c.peer.sqli && c.ours.xss == c.peer.xss) continue;
        ++differing;
        auto show = [](const Findings& f) {
            return std::string(f.sqli ? "sqli" : "") + (f.sqli && f.xss ? "+" : "") + (f.xss ? "xss" : "") +
                   (!f.sqli && !f.xss ? "-" : "");
        };
        std::printf("  %-7s %-32s ours %-9s peer %s\n", kind_name(c.request->kind), c.request->label.c_str(),
                    show(c.ours).c_str(), show(c.peer).c_str());
    }
    if (differing == 0) std::printf("  none\n");
}

void register_benchmarks(const OurSide& ours, const bench::PeerEngine& peer, const std::vector<Case>& cases) {
    for (bool hostile : {false, true}) {
        std::vector<const Case*> set;
        for (const auto& c : cases) {
            if ((c.request->kind != Kind::Benign) == hostile) set.push_back(&c);
        }
        const std::string suffix = hostile ? "/hostile" : "/benign";
        // Each iteration runs the whole set once.
        benchmark::RegisterBenchmark(("ours_whole" + suffix).c_str(), [&ours, set](benchmark::State& state) {
            for (auto _ : state) {
                for (const Case* c : set) benchmark::DoNotOptimize(ours.whole(c->document));
            }
        })->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("ours_inspection" + suffix).c_str(), [&ours, set](benchmark::State& state) {
            for (auto _ : state) {
                for (const Case* c : set) benchmark::DoNotOptimize(ours.inspect(c->record));
            }
        })->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("peer" + suffix).c_str(), [&peer, set](benchmark::State& state) {
            for (auto _ : state) {
                for (const Case* c : set) benchmark::DoNotOptimize(peer.inspect(*c->request));
            }
        })->Unit(benchmark::kMicrosecond);
    }
}

}  // namespace

int main(int argc, char** argv) try {
    benchmark::Initialize(&argc, argv);
    const Options options = parse_options(argc, argv);

    const std::vector<CorpusRequest> corpus = bench::load_corpus(options.corpus);
    const OurSide ours;
    const bench::PeerEngine peer(options.peer);
    std::vector<Case> cases;
    cases.reserve(corpus.size());
    std::size_t counts[3] = {0, 0, 0};
    for (const auto& request : corpus) {
        const auto document = bench::to_document(request);
        Case c{&request, json::to_string(document), agent::InspectionRecord::from(document), {}, {}};
        c.ours = OurSide::findings(ours.whole(c.document));
        c.peer = peer.inspect(request);
        ++counts[static_cast<int>(request.kind)];
        cases.push_back(std::move(c));
    }
    std::printf("Corpus %s: %zu benign, %zu SQL injection, %zu cross-site scripting requests; peer rules loaded: %d\n\n",
                options.corpus.c_str(), counts[0], counts[1], counts[2], peer.rule_count());

    register_benchmarks(ours, peer, cases);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    print_agreement(cases);

    std::printf("\nCPU time per request (microseconds):\n");
    std::printf("  %-8s %12s %16s %10s %14s %16s\n", "set", "ours whole", "ours inspection", "peer",
                "peer/ours", "peer/inspection");
    bool fast_enough = true;
    for (const char* set : {"benign", "hostile"}) {
        const double n = static_cast<double>(set[0] == 'b' ? counts[0] : counts[1] + counts[2]);
        const double whole = reporter.cpu_time(std::string("ours_whole/") + set) / n;
        const double inspection = reporter.cpu_time(std::string("ours_inspection/") + set) / n;
        const double theirs = reporter.cpu_time(std::string("peer/") + set) / n;
        if (whole <= 0 || theirs <= 0) {
            std::printf("  %-8s (not run)\n", set);
            continue;
        }
        std::printf("  %-8s %12.2f %16.2f %10.2f %13.1fx %15.1fx\n", set, whole, inspection, theirs, theirs / whole,
                    inspection > 0 ? theirs / inspection : 0.0);
        fast_enough &= theirs / whole >= 5;
    }
    int ours_caught = 0, peer_caught = 0, hostile = 0;
    for (const auto& c : cases) {
        if (c.request->kind == Kind::Benign) continue;
        ++hostile;
        ours_caught += caught(c.request->kind, c.ours);
        peer_caught += caught(c.request->kind, c.peer);
    }
    std::printf("\nHostile requests caught in their own family: ours %d/%d, peer %d/%d\n", ours_caught, hostile,
                peer_caught, hostile);
    std::printf("Goal (at least 5x less time per request, no fewer hostile detections): %s\n",
                fast_enough && ours_caught >= peer_caught ? "met" : "NOT met");
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "bench_appfirewall_side_by_side: %s\n", e.what());
    return 1;
}
