// The per-open cost of the file-access decision on a realistic policy (system, application and
// upload locations for reading and writing, request predicates, an address allow-list): the
// decision alone, the decision with the path offered to discovery (drained by another thread, as
// the background task does), and the request document read as the export reads it.
#include <benchmark/benchmark.h>

#include <atomic>
#include <string>
#include <thread>

#include "features/file_access/inspector.h"
#include "json/read.h"

namespace {

using namespace zanthagent;
using features::file_access::FileAccessInspector;
using features::file_access::FileAccessRequest;
using features::file_access::PathDiscoveryRecord;

// Assembles the policy as JSON text and decodes it. The loops end each element with a comma, so
// every array has to be closed by a literal element without one: the rules "admin" and
// "w-anywhere" and the address 127.0.0.1. Adding a loop after one of these would break the text.
policies::file_access::FileAccessPolicy realistic_policy() {
    std::string rules = R"({"policy_id":"lfi-prod","version":12,"enabled":true,"data":{"read_rules":[)";
    const char* system[] = {"/etc", "/etc/ssl/private", "/root", "/proc", "/sys", "/var/run/secrets",
                            "/home", "/usr/local/etc", "/var/lib/mysql", "/boot"};
    int n = 0;
    for (const char* dir : system) {
        rules += R"({"action":"block","rule_id":"sys-)" + std::to_string(n++) + R"(","os_path":")" + dir + "\"},";
    }
    // The ignored files lie under /etc, which the loop above blocks, so a read there meets
    // overlapping rules. The last rule names no os_path and is not tied to a location.
    rules += R"({"action":"ignore","rule_id":"etc-ok-1","os_path":"/etc/hosts"},)"
             R"({"action":"ignore","rule_id":"etc-ok-2","os_path":"/etc/resolv.conf"},)"
             R"({"action":"ignore","rule_id":"etc-ok-3","os_path":"/etc/localtime"},)"
             R"({"action":"report","rule_id":"anywhere"},)";
    // Thirty rules that combine a location with a request predicate. For i = 7 the location is
    // /srv/app/module7/conf and the path prefix is /api/v1, since 7 % 3 is 1; the first entry of
    // kOpens falls under both.
    for (int i = 0; i < 30; ++i) {
        rules += R"({"action":"report","rule_id":"app-)" + std::to_string(i) + R"(","os_path":"/srv/app/module)" +
                 std::to_string(i) + R"(/conf","path":{"starts_with":"/api/v)" + std::to_string(i % 3) +
                 R"(","method":"post"}},)";
    }
    rules += R"({"action":"block","rule_id":"admin","os_path":"/srv/app","path":{"exact":"/admin/export"}}],)"
             R"("write_rules":[)";
    // Blocks writing below modules 0 to 19. The reading rules above go up to module 29, so modules
    // 20 to 29 have no write rule of their own.
    for (int i = 0; i < 20; ++i) {
        rules += R"({"action":"block","rule_id":"w-)" + std::to_string(i) + R"(","os_path":"/srv/app/module)" +
                 std::to_string(i) + "\"},";
    }
    rules += R"({"action":"ignore","rule_id":"w-uploads","os_path":"/srv/app/uploads"},)"
             R"({"action":"ignore","rule_id":"w-tmp","os_path":"/tmp"},)"
             R"({"action":"report","rule_id":"w-anywhere"}],"ip_whitelist":[)";
    for (int i = 0; i < 10; ++i) rules += "\"10.20.30." + std::to_string(i) + "\",";
    rules += R"("127.0.0.1"]}})";
    // Both results are unwrapped without a check, so an edit above must keep the text valid JSON
    // and a valid policy.
    return policies::file_access::decode(*json::parse(rules)).value();
}

const std::string kOpens[] = {
    // A configuration read under a request predicate, deep in the application tree.
    R"({"file_path":"/srv/app/module7/conf/settings/db.properties","dir_classification":"Home","mode":"Read",)"
    R"("remote_address":"203.0.113.9","full_uri":"https://shop.test/api/v1/orders?id=7","request_path":"/api/v1/orders",)"
    R"("method":"POST","route_id":"orders","session_id":"s-81726354","user_id":"u-1"})",
    // A traversal into a system location.
    R"({"file_path":"/srv/app/static/../../../etc/passwd","dir_classification":"System","mode":"Read",)"
    R"("remote_address":"203.0.113.9","request_path":"/download","method":"GET"})",
    // A library read that no rule governs but the catch-all.
    R"({"file_path":"/usr/lib/jvm/java-17/lib/modules","dir_classification":"Runtime","mode":"Read"})",
    // An upload written and read back.
    R"({"file_path":"/srv/app/uploads/2026/12/14/avatar-77.png","dir_classification":"Home","mode":"ReadWrite",)"
    R"("remote_address":"198.51.100.4","request_path":"/profile/avatar","method":"PUT"})",
};

// Reads the documents ahead of time, so the two benchmarks that use the records time the decision
// without the parsing.
std::vector<FileAccessRequest> requests() {
    std::vector<FileAccessRequest> out;
    for (const auto& open : kOpens) out.push_back(json::from_slice<FileAccessRequest>(open).value());
    return out;
}

// The index cycles through the four opens, so the reported time is an average over them and not
// the cost of any one.
void BM_Decision(benchmark::State& state) {
    FileAccessInspector inspector(realistic_policy(), std::nullopt, false, agent::logging::noop_logger());
    const auto opens = requests();
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(inspector.apply(opens[i++ % opens.size()]));
}
BENCHMARK(BM_Decision);

void BM_DecisionWithDiscovery(benchmark::State& state) {
    auto [tx, rx] = agent::channel::bounded<PathDiscoveryRecord>(features::file_access::kPathDiscoveryCapacity);
    std::atomic<bool> done = false;
    // The receiver is moved into the thread, while the flag is captured by reference. The thread
    // must therefore be joined before the flag goes out of scope.
    std::thread drainer([&done, rx = std::move(rx)]() mutable {
        PathDiscoveryRecord record;
        // Takes records as fast as they come and yields when there is none. The flag is tested on
        // each pass, so records still queued when it is set are left behind.
        while (!done.load()) {
            if (rx.try_recv(record) != agent::channel::RecvStatus::Item) std::this_thread::yield();
        }
    });
    FileAccessInspector inspector(realistic_policy(), std::move(tx), true, agent::logging::noop_logger());
    const auto opens = requests();
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(inspector.apply(opens[i++ % opens.size()]));
    // The flag has to be set before the join, or the drainer would never leave its loop. The join
    // itself is required: destroying a thread that is still joinable terminates the program.
    done = true;
    drainer.join();
}
BENCHMARK(BM_DecisionWithDiscovery);

// Unlike the two above, this starts from the JSON text in each iteration, so the time includes
// building and destroying the request record.
void BM_ReadRequestAndDecide(benchmark::State& state) {
    FileAccessInspector inspector(realistic_policy(), std::nullopt, false, agent::logging::noop_logger());
    std::size_t i = 0;
    for (auto _ : state) {
        auto request = json::from_slice<FileAccessRequest>(kOpens[i++ % std::size(kOpens)]);
        benchmark::DoNotOptimize(inspector.apply(*request));
    }
}
BENCHMARK(BM_ReadRequestAndDecide);

}  // namespace
