// The command-injection check as cmdi_apply runs it for every command execution: the command
// document read from its bytes, the command line parsed and judged by a typical policy, and the
// event built when a rule matched.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "features/cmdi/inspector.h"
#include "json/read.h"
#include "reporters/command_injection_reporter.h"

namespace {

using namespace zanthagent;
using features::cmdi::CommandExeInfo;
using features::cmdi::CommandInjectionInspector;
using policies::cmdi::CommandRule;
using policies::rules::PathPredicate;

CommandInjectionInspector typical_inspector() {
    policies::cmdi::Data data;
    data.collect_full_commandline = true;
    data.command_rules = std::vector<CommandRule>{
        {"block", "r-curl-admin", "curl", PathPredicate{"/admin", std::nullopt, std::nullopt}},
        {"report", "r-curl", "curl", std::nullopt},
        {"block", "r-nc", "nc", std::nullopt},
        {"block", "r-rm", "rm", PathPredicate{std::nullopt, "/api/", "post"}},
        {"ignore", "r-ls", "ls", std::nullopt},
        {"ignore", "r-convert", "convert", std::nullopt},
        {"block", "r-python", "python*", std::nullopt},
        {"report", "r-shells", "*sh", std::nullopt},
        {"report", "r-default", std::nullopt, std::nullopt},
    };
    data.compound_statement_rules = std::vector<CommandRule>{{"report", "r-compound", std::nullopt, std::nullopt}};
    return CommandInjectionInspector::new_(policies::cmdi::CommandInjectionPolicy{"p", 1, std::move(data)});
}

// Documents as hosts send them: a plain program, one the policy ignores, a shell with a chain, sudo.
const std::vector<std::string> kDocuments = {
    R"({"command":"ls -l /tmp","method":"GET","path":"/files"})",
    R"({"command":"/usr/bin/convert /var/app/uploads/in.png -resize 50% /var/app/thumbs/out.png",)"
    R"("method":"POST","path":"/api/thumbs","remote_address":"10.1.2.3","session_id":"abc"})",
    R"({"command":"sh -c 'ping -c 1 example.com; cat /etc/passwd'","method":"GET","path":"/api/ping",)"
    R"("route_id":"r1","full_uri":"/api/ping?host=example.com"})",
    R"({"command":"sudo -u www-data /bin/bash -c \"tar czf /backup/site.tgz /srv/site && rm -rf /tmp/x\"",)"
    R"("method":"POST","path":"/api/backup"})",
    R"({"command":"/usr/bin/python3 /srv/app/job.py --id 42","non_shell_exec":true})",
};

void BM_CmdiApply(benchmark::State& state) {
    const auto inspector = typical_inspector();
    const auto& document = kDocuments[static_cast<std::size_t>(state.range(0))];
    for (auto _ : state) {
        auto info = json::from_slice<CommandExeInfo>(document);
        auto results = inspector.apply(*info);
        benchmark::DoNotOptimize(reporters::command_injection_reporter::build_cmdi_event(*info, results));
    }
    state.SetLabel(document.substr(12, 36));
}
BENCHMARK(BM_CmdiApply)->DenseRange(0, static_cast<int>(kDocuments.size()) - 1);

// The rules alone, on an already read document.
void BM_CmdiInspect(benchmark::State& state) {
    const auto inspector = typical_inspector();
    const auto info = *json::from_slice<CommandExeInfo>(kDocuments[static_cast<std::size_t>(state.range(0))]);
    for (auto _ : state) benchmark::DoNotOptimize(inspector.apply(info));
}
BENCHMARK(BM_CmdiInspect)->DenseRange(0, static_cast<int>(kDocuments.size()) - 1);

}  // namespace

BENCHMARK_MAIN();
