// zanth_soak: a long run of the request-path exports under churn. Host threads call
// appfirewall_apply, patches_apply, cmdi_apply, file_access_apply and get_headers without pause
// while another thread swaps the policy set and the loopback service (in this process) answers
// 200, then 503, then is down, in turns. Loads the test build of the library as a host does.
// Reports the verdicts, the events the service took and the ones dropped, and whether resident
// memory and the thread count stayed flat (the second half's peak against the first half's).
//
//   zanth_soak [--seconds N] [--threads N] [--swap-ms N] [--flap-ms N] [--log-level LEVEL]
//              [--library PATH]
//
// Exits 0 when every call answered, memory and threads stayed flat and the agent was freed
// cleanly; 1 otherwise; 2 on a usage or setup error.
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fake_service.h"
#include "soak_policies.h"
#include "soak_probe.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using zanthagent::testing::FakeService;
using zanthagent::testing::FakeServiceOptions;
using zanthagent::testing::RecordedRequest;
using zanthagent::testing::ScriptedResponse;

using DocFn = int32_t (*)(const uint8_t*, uint64_t, uint8_t*, uint64_t);
using AgentDocFn = int32_t (*)(void*, const uint8_t*, uint64_t, uint8_t*, uint64_t);
using FreeFn = int32_t (*)(void*);
using BufferFn = int32_t (*)(uint8_t*, uint64_t);

struct Options {
    double seconds = 60;
    int threads = 32;
    int swap_ms = 100;
    int flap_ms = 2000;
    std::string library = ZANTH_TESTING_LIBRARY_PATH;
    // The agent's log level; DEBUG also counts the requests the inspection queue had no room for.
    std::string log_level = "WARN";
};

Options parse_options(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) throw std::runtime_error(arg + " needs a value");
        const std::string value = argv[++i];
        if (arg == "--seconds") o.seconds = std::stod(value);
        else if (arg == "--threads") o.threads = std::stoi(value);
        else if (arg == "--swap-ms") o.swap_ms = std::stoi(value);
        else if (arg == "--flap-ms") o.flap_ms = std::stoi(value);
        else if (arg == "--library") o.library = value;
        else if (arg == "--log-level") o.log_level = value;
        else throw std::runtime_error("unknown option " + arg);
    }
    if (o.seconds <= 0 || o.threads < 1 || o.swap_ms < 1 || o.flap_ms < 1) throw std::runtime_error("bad option value");
    return o;
}

class Library {
public:
    explicit Library(const std::string& path) : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        if (handle_ == nullptr) throw std::runtime_error("cannot load " + path + ": " + dlerror());
    }
    template <class F>
    F fn(const char* name) const {
        void* sym = dlsym(handle_, name);
        if (sym == nullptr) throw std::runtime_error(std::string("no symbol ") + name);
        return reinterpret_cast<F>(sym);
    }

private:
    void* handle_;  // kept loaded until exit: the agent's threads are gone by then, but hosts do the same
};

const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// The service's three states, in turn.
enum class Mode { Ok, Unavailable, Down };
const char* mode_name(Mode m) { return m == Mode::Ok ? "200" : m == Mode::Unavailable ? "503" : "down"; }

// The loopback service as it flaps; the observer counts the events posted to it.
class FlappingService {
public:
    FlappingService() { start(); }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

    void set(Mode mode) {
        if (mode == Mode::Down) {
            service_.reset();
        } else {
            if (!service_) start();
            // One answer for every request: event posts ignore the body, policy requests read
            // it as "no new policies".
            service_->set_fallback(mode == Mode::Ok ? ScriptedResponse::answer(200, R"({"last_id":1})")
                                                    : ScriptedResponse::answer(503));
        }
        mode_.store(mode);
    }

    std::uint64_t posts_taken() const { return posts_taken_.load(); }
    std::uint64_t posts_refused() const { return posts_refused_.load(); }
    std::uint64_t events_taken() const { return events_taken_.load(); }
    std::uint64_t events_refused() const { return events_refused_.load(); }
    std::uint64_t policy_requests() const { return policy_requests_.load(); }

private:
    void start() {
        FakeServiceOptions options;
        options.http_port = port_;
        options.keep_requests = false;
        // The port was just released; give the listener a few tries.
        for (int attempt = 0;; ++attempt) {
            try {
                service_ = std::make_unique<FakeService>(options);
                break;
            } catch (const std::exception&) {
                if (attempt == 50) throw;
                std::this_thread::sleep_for(20ms);
            }
        }
        port_ = service_->http_port();
        // Handlers run on the service's thread, before it answers by the mode of the moment.
        service_->set_observer([this](const RecordedRequest& request) {
            if (request.method == "GET") {
                ++policy_requests_;
                return;
            }
            if (request.method != "POST") return;
            std::uint64_t events = 0;
            for (auto at = request.body.find("\"event_type\""); at != std::string::npos;
                 at = request.body.find("\"event_type\"", at + 1)) {
                ++events;
            }
            if (mode_.load() == Mode::Ok) {
                ++posts_taken_;
                events_taken_ += events;
            } else {
                ++posts_refused_;
                events_refused_ += events;
            }
        });
    }

    std::uint16_t port_ = 0;
    std::atomic<Mode> mode_{Mode::Ok};
    std::atomic<std::uint64_t> posts_taken_{0}, posts_refused_{0}, events_taken_{0}, events_refused_{0},
        policy_requests_{0};
    // Last: its thread runs the observer, which uses the members above.
    std::unique_ptr<FakeService> service_;
};

// What one host thread saw: answers per export and verdict.
using Tally = std::map<std::string, std::uint64_t>;

std::string verdict(const char* name, int32_t result, const std::string& answer) {
    if (result == -1) return "contained fault";
    if (result < 0) return "result " + std::to_string(result);
    const std::string_view export_name = name;
    auto has = [&](std::string_view text) { return answer.find(text) != std::string::npos; };
    if (has("\"error")) return "error answer";
    if (export_name == "appfirewall_apply") return answer == "{}" ? "queued" : "other";
    if (export_name == "patches_apply") {
        for (const char* status : {"Ok", "Blocked", "Suspicious"}) {
            if (has(std::string("\"status\":\"") + status + "\"")) return status;
        }
        return "other";
    }
    if (export_name == "get_headers") return has("\"headers\":[]") ? "no headers" : has("\"headers\":[{") ? "headers" : "other";
    return has("\"blocked\":true") ? "blocked" : has("\"blocked\":false") ? "allowed" : "other";
}

std::filesystem::path make_file_root() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zanth-soak-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary directory");
    const std::filesystem::path root = pattern;
    for (const char* dir : {"secret", "watched", "public", "uploads"}) std::filesystem::create_directories(root / dir);
    std::ofstream(root / "secret" / "keys.txt") << "k";
    std::ofstream(root / "watched" / "report.txt") << "r";
    std::ofstream(root / "public" / "logo.png") << "p";
    return root;
}

// Counts of lines holding `needle` in the logged text.
std::uint64_t count_lines(const std::string& log, std::string_view needle) {
    std::uint64_t n = 0;
    for (auto at = log.find(needle); at != std::string::npos; at = log.find(needle, at + needle.size())) ++n;
    return n;
}

// The occurrences that lines of a throttled warning stand for: one per line, plus the N of every
// " (N dropped)" they carry (the line written at the agent's stop stands for its N alone, so this
// counts one too many when there is one).
std::uint64_t count_throttled(const std::string& log, std::string_view needle) {
    std::uint64_t n = 0;
    for (auto at = log.find(needle); at != std::string::npos; at = log.find(needle, at + needle.size())) {
        ++n;
        const char* p = log.c_str() + at + needle.size();
        if (std::strncmp(p, " (", 2) == 0) n += std::strtoull(p + 2, nullptr, 10);
    }
    return n;
}

}  // namespace

int main(int argc, char** argv) try {
    const Options options = parse_options(argc, argv);
    const Library lib(options.library);
    const auto create_agent = lib.fn<DocFn>("create_agent");
    const auto free_agent = lib.fn<FreeFn>("free_agent");
    const auto update_policies = lib.fn<AgentDocFn>("update_policies");
    const auto take_log = lib.fn<BufferFn>("zanth_testing_take_log");

    const std::filesystem::path root = make_file_root();
    FlappingService service;

    // The agent: events sent, policies polled, the demo tunings (short batch ages and policy
    // retries, so the flapping service is met often).
    const std::string create = R"({"agent_type":"Jvm","agent_version":"1.0.0","overrides":{"api_url":")" +
                               service.url() + R"(/api/v1","input_url":")" + service.url() +
                               R"(/input","send_events":true,"update_policy":true,"send_mode":"Demo","log_level":")" +
                               options.log_level + R"("}})";
    std::string answer(1 << 16, '\0');
    const int32_t created = create_agent(bytes(create), create.size(), reinterpret_cast<uint8_t*>(answer.data()), answer.size());
    if (created <= 0) throw std::runtime_error("create_agent answered " + std::to_string(created));
    answer.resize(static_cast<std::size_t>(created));
    const auto at = answer.find("\"agent_ptr\":");
    void* agent = at == std::string::npos ? nullptr
                                          : reinterpret_cast<void*>(static_cast<intptr_t>(std::strtoll(answer.c_str() + at + 12, nullptr, 10)));
    if (agent == nullptr) throw std::runtime_error("create_agent gave no agent: " + answer);

    const std::vector<zanthagent::soak::HostCall> calls = zanthagent::soak::host_calls(root.string());
    std::vector<AgentDocFn> call_fns;
    for (const auto& c : calls) call_fns.push_back(lib.fn<AgentDocFn>(c.export_name));

    std::atomic<bool> stop{false};
    const auto started = Clock::now();
    const auto deadline = started + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.seconds));

    // Host threads.
    std::vector<Tally> tallies(static_cast<std::size_t>(options.threads));
    std::vector<std::thread> hosts;
    for (int t = 0; t < options.threads; ++t) {
        hosts.emplace_back([&, t] {
            std::vector<uint8_t> buf(1 << 16);
            Tally& tally = tallies[static_cast<std::size_t>(t)];
            for (std::size_t i = static_cast<std::size_t>(t); !stop.load(std::memory_order_relaxed); ++i) {
                const std::size_t k = i % calls.size();
                const int32_t r = call_fns[k](agent, bytes(calls[k].document), calls[k].document.size(), buf.data(), buf.size());
                const std::string text = r > 0 ? std::string(reinterpret_cast<const char*>(buf.data()), static_cast<std::size_t>(r)) : "";
                ++tally[std::string(calls[k].export_name) + " " + verdict(calls[k].export_name, r, text)];
            }
        });
    }

    // Policy swaps.
    std::atomic<std::uint64_t> swaps{0}, swap_errors{0};
    std::thread swapper([&] {
        std::vector<uint8_t> buf(1 << 16);
        auto next = Clock::now();
        for (unsigned n = 2; !stop.load(); ++n) {
            const std::string set = zanthagent::soak::policy_set(n, root.string());
            const int32_t r = update_policies(agent, bytes(set), set.size(), buf.data(), buf.size());
            const std::string text = r > 0 ? std::string(reinterpret_cast<const char*>(buf.data()), static_cast<std::size_t>(r)) : "";
            ++swaps;
            if (r <= 0 || text.find("\"errors\"") != std::string::npos) {
                if (swap_errors++ == 0) std::fprintf(stderr, "zanth_soak: policy update answered %d %s\n", r, text.c_str());
            }
            // On a fixed beat: a swap that took longer than the beat is followed at once.
            next += std::chrono::milliseconds(options.swap_ms);
            std::this_thread::sleep_until(next);
        }
    });

    // Service flaps, on the main thread, with the samples and the log between.
    zanthagent::soak::Probe probe;
    std::uint64_t event_drops = 0, event_drop_lines = 0, inspection_drops = 0, failed_posts = 0, refused_posts = 0,
                  log_bytes = 0;
    std::string log(1 << 20, '\0');
    auto drain_log = [&] {
        int32_t r = take_log(reinterpret_cast<uint8_t*>(log.data()), log.size());
        while (r < -1) {
            log.resize(static_cast<std::size_t>(-static_cast<std::int64_t>(r)) * 2);
            r = take_log(reinterpret_cast<uint8_t*>(log.data()), log.size());
        }
        if (r <= 0) return;
        const std::string text(log.data(), static_cast<std::size_t>(r));
        log_bytes += text.size();
        event_drops += count_throttled(text, "Event channel full - dropping events");
        event_drop_lines += count_lines(text, "Event channel full - dropping events");
        inspection_drops += count_lines(text, "inspection queue was full");
        failed_posts += count_lines(text, "Failed to send events");
        refused_posts += count_lines(text, "Received status code: 503");
    };
    const Mode cycle[] = {Mode::Ok, Mode::Unavailable, Mode::Down};
    std::size_t phase = 0;
    auto next_flap = started;
    std::printf("zanth_soak: %d host threads for %.0f s, policy swap every %d ms, service flaps every %d ms (%s)\n",
                options.threads, options.seconds, options.swap_ms, options.flap_ms, service.url().c_str());
    std::printf("  %6s %8s %9s %8s\n", "t (s)", "service", "RSS (MiB)", "threads");
    // About a dozen progress lines per run.
    const auto print_every = std::max<Clock::duration>(1s, (deadline - started) / 12);
    auto last_print = started;
    while (Clock::now() < deadline) {
        const auto now = Clock::now();
        if (now >= next_flap) {
            service.set(cycle[phase++ % 3]);
            next_flap += std::chrono::milliseconds(options.flap_ms);
        }
        drain_log();
        probe.sample(std::chrono::duration<double>(now - started).count());
        if (now - last_print >= print_every) {
            last_print = now;
            std::printf("  %6.0f %8s %9.1f %8d\n", std::chrono::duration<double>(now - started).count(),
                        mode_name(cycle[(phase + 2) % 3]), probe.last().rss_mib, probe.last().threads);
            std::fflush(stdout);
        }
        std::this_thread::sleep_for(100ms);
    }
    stop.store(true);
    for (auto& h : hosts) h.join();
    swapper.join();
    service.set(Mode::Ok);

    const auto free_started = Clock::now();
    const int32_t freed = free_agent(agent);
    const auto freed_at = Clock::now();
    const double free_ms = std::chrono::duration<double, std::milli>(freed_at - free_started).count();
    drain_log();
    // The full-queue warning: one line when the first drop came, at most one more a second while the
    // agent lived (it was created just before the start), and one at its stop.
    const auto drop_lines_allowed = static_cast<std::uint64_t>(std::chrono::duration<double>(freed_at - started).count()) + 3;
    const bool drop_lines_ok = event_drop_lines <= drop_lines_allowed;

    Tally total;
    for (const auto& tally : tallies) {
        for (const auto& [key, n] : tally) total[key] += n;
    }
    std::uint64_t calls_made = 0, bad_answers = 0;
    std::printf("\nVerdicts (export, answer: calls):\n");
    for (const auto& [key, n] : total) {
        std::printf("  %-40s %12llu\n", key.c_str(), static_cast<unsigned long long>(n));
        calls_made += n;
        if (key.ends_with(" other") || key.find("fault") != std::string::npos || key.find("result") != std::string::npos ||
            key.find("error") != std::string::npos) {
            bad_answers += n;
        }
    }
    const double run_s = std::chrono::duration<double>(options.seconds).count();
    std::printf("  %-40s %12llu (%.0f per second)\n", "all calls", static_cast<unsigned long long>(calls_made),
                static_cast<double>(calls_made) / run_s);
    std::printf("\nPolicy swaps: %llu (%llu answered with errors)\n", static_cast<unsigned long long>(swaps.load()),
                static_cast<unsigned long long>(swap_errors.load()));
    std::printf("Service: %llu policy requests; event posts taken %llu (%llu events), refused with 503 %llu (%llu events)\n",
                static_cast<unsigned long long>(service.policy_requests()),
                static_cast<unsigned long long>(service.posts_taken()),
                static_cast<unsigned long long>(service.events_taken()),
                static_cast<unsigned long long>(service.posts_refused()),
                static_cast<unsigned long long>(service.events_refused()));
    const bool debug = options.log_level == "DEBUG" || options.log_level == "TRACE";
    const std::string not_inspected =
        debug ? std::to_string(inspection_drops) : std::string("(uncounted below DEBUG)");
    std::printf("Agent log: %llu events dropped (event queue full; %llu lines), %s requests not inspected\n"
                "           (inspection queue full), %llu posts failed to connect, %llu posts refused (503); %.1f MiB\n"
                "           of log lines\n",
                static_cast<unsigned long long>(event_drops), static_cast<unsigned long long>(event_drop_lines),
                not_inspected.c_str(),
                static_cast<unsigned long long>(failed_posts), static_cast<unsigned long long>(refused_posts),
                static_cast<double>(log_bytes) / (1 << 20));
    std::printf("Full-queue warnings: %llu lines for %llu drops, at most %llu allowed - %s\n",
                static_cast<unsigned long long>(event_drop_lines), static_cast<unsigned long long>(event_drops),
                static_cast<unsigned long long>(drop_lines_allowed), drop_lines_ok ? "throttled" : "TOO MANY");
    const auto flat = probe.verdict();
    std::printf("\nMemory: peak RSS %.1f MiB (first half %.1f, second half %.1f) - %s\n", flat.peak_rss_mib,
                flat.first_rss_mib, flat.second_rss_mib, flat.rss_flat ? "flat" : "GREW");
    std::printf("Threads: peak %d (first half %d, second half %d) - %s\n", flat.peak_threads, flat.first_threads,
                flat.second_threads, flat.threads_flat ? "flat" : "GREW");
    std::printf("free_agent: %d after %.0f ms\n", freed, free_ms);

    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    const bool ok = bad_answers == 0 && swap_errors.load() == 0 && flat.rss_flat && flat.threads_flat && freed == 0 &&
                    drop_lines_ok;
    std::printf("\nzanth_soak: %s\n", ok ? "passed" : "FAILED");
    return ok ? 0 : 1;
} catch (const std::exception& e) {
    std::fprintf(stderr, "zanth_soak: %s\n", e.what());
    return 2;
}
