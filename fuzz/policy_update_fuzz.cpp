// A policy set of arbitrary bytes applied to a feature set, and the same bytes read as an RFC 3339
// time stamp: never a crash; a refused set changes nothing, an applied one leaves every state in
// place and answers a hint for each flag.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "features/features.h"
#include "features/rfc3339.h"
#include "json/read.h"

namespace {

using namespace zanthagent;

void check(bool ok) {
    if (!ok) std::abort();
}

struct Agent {
    Agent() {
        auto [event_sender, event_queue] = agent::channel::bounded<events::EventPtr>(16);
        auto [path_sender, path_queue] = agent::channel::bounded<features::states::PathDiscoveryRecord>(16);
        auto [diagnostics_sender, diagnostics_queue] = agent::channel::bounded<features::states::DiagnosticsPackage>(1);
        events = std::move(event_queue);
        config::model::internal::AgentConfig config;
        config.applications.first.app_id = "fuzz";
        features = features::Features::new_(
            config, agent::logging::noop_logger(), features::NewPolicies::create(true),
            features::TaskSenders{std::move(path_sender), std::move(diagnostics_sender)},
            agent::eventsender::RefactoredEventSender(std::move(event_sender), "key", agent::logging::noop_logger()));
    }
    agent::channel::Receiver<events::EventPtr> events;
    std::shared_ptr<features::Features> features;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Agent agent;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    auto stamp = features::parse_rfc3339(text);
    check(stamp || !stamp.error().empty());

    auto set = json::from_slice<policies::PoliciesDataUntyped>(text);
    if (!set) return 0;
    const bool has_last_id = set->last_id.has_value();
    const auto errors = agent.features->policies_updated(std::move(set).value());
    for (const auto& error : errors) check(!error.empty());
    check(agent.features->patches() != nullptr && agent.features->appfirewall_inspector() != nullptr &&
          agent.features->file_access_inspector() != nullptr && agent.features->headers() != nullptr);
    auto taken = agent.features->new_policies()->take_all();
    check(taken.size() == 1);
    taken.delivered();
    events::EventPtr event;
    const bool sent = agent.events.try_recv(event) == agent::channel::RecvStatus::Item;
    check(sent == has_last_id);
    return 0;
}
