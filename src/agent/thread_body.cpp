// The background thread's body: builds the service clients and the background
// tasks in their fixed order under the configuration's conditions, runs them
// on one event loop until the stop signal, then lets everything go.
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "agent/appfirewall/appfirewall_task.h"
#include "agent/async/background_processor.h"
#include "agent/background_parts.h"
#include "agent/client/agent_mgmt.h"
#include "agent/client/input_rest.h"
#include "agent/eventsender/send_events_task.h"
#include "agent/policyloader/request_policies_task.h"
#include "appfirewall/detection.h"
#include "features/diagnostics/upload_task.h"
#include "features/features.h"
#include "features/file_access/path_discovery_task.h"
#include "config/model/internal/agent_config_json.h"
#include "regex/match_budget.h"

namespace zanthagent::agent {

namespace {

constexpr std::string_view kThreadTarget = "zanthagent::agent::async";
using logging::Level;
using config::model::internal::SendMode;

// Where policy sets from the service go: the feature set applies them.
policyloader::PolicyUpdateSink policy_updates(const BackgroundParts& parts) {
    std::shared_ptr<features::Features> features = parts.features;
    return [features](std::optional<policies::PoliciesDataUntyped> set) {
        if (!features) return std::vector<std::string>{};
        return features->policies_updated(std::move(set));
    };
}

// The metrics gathered since the previous batch; each call starts a new period.
eventsender::MetricsSnapshot metrics_snapshots(const BackgroundParts& parts) {
    std::shared_ptr<features::Features> features = parts.features;
    return [features] {
        if (!features) return events::metrics::MetricsEvent{};
        return features->metrics()->snapshot_metrics();
    };
}

// The inspection of one queued request by the application-firewall inspector
// in force when it is taken from the queue, with its own budget of pattern queries; an inspection
// that spent it is warned about.
appfirewall::RecordInspection appfirewall_inspection(const BackgroundParts& parts) {
    std::shared_ptr<features::Features> features = parts.features;
    return [features, ran_out = parts.inspection_ran_out](const InspectionRecord& record) {
        std::vector<events::EventPtr> events;
        if (!features) return events;
        regex::MatchBudget budget;
        auto detections = features->appfirewall_inspector()->inspect_req_rsp(record, &budget);
        if (budget.ran_out() && ran_out) ran_out->note();
        events.reserve(detections.size());
        for (auto& detection : detections) events.push_back(::zanthagent::appfirewall::into_event(std::move(detection)));
        return events;
    };
}

// `flush` goes to the event sending task when there is one; otherwise it stays with the thread, so
// that a flush still finds the background side listening.
async::TaskList build_tasks(BackgroundParts& parts, std::optional<async::SignalReceiver>& flush,
                            const asio::any_io_executor& loop) {
    const AgentConfig& config = parts.config;
    const auto& app = config.applications.first;
    const bool demo = config.send_mode == SendMode::Demo;
    std::string agent_header = std::string(config::model::internal::display(config.agent_type)) + " " + config.agent_version;

    auto input = client::input_rest::InputRestClient::create(config.endpoint_config.input_url, app.api_key, app.app_id,
                                                             agent_header, config.agent_uuid.to_string(), loop, parts.logger);
    auto management = client::agent_mgmt::AgentManagementServiceClient::create(config.endpoint_config.api_url, app.api_key,
                                                                                app.app_id, loop, parts.logger);
    async::TaskList tasks;
    if (config.update_policy) {
        if (!management) {
            parts.logger->log(Level::Error, kThreadTarget,
                              "Failed to create an agent-management-service client, not starting RequestPoliciesTask: " +
                                  management.error());
        } else {
            tasks.push_back(std::make_unique<policyloader::RequestPoliciesTask>(
                std::move(*management), config.policy_versions.as_parameter_string(), 0, parts.logger, demo,
                policy_updates(parts)));
        }
    }
    if (!input) {
        parts.logger->log(Level::Error, kThreadTarget,
                          "Failed to create an input-rest client, not starting SendEventsTask or DiagnosticsUploadTask: " +
                              input.error());
    } else {
        // The two tasks share the one client, and with it its connection pool and file pool.
        if (config.send_events) {
            tasks.push_back(std::make_unique<eventsender::SendEventsTask>(
                config.agent_uuid.to_string(), *input, std::move(parts.events), std::move(parts.sanitized_events),
                *std::exchange(flush, std::nullopt), std::nullopt,
                demo ? std::optional<eventsender::SendEventsTuning>(eventsender::SendEventsTuning::demo()) : std::nullopt,
                config.host_identifier, parts.logger, metrics_snapshots(parts),
                std::make_shared<const std::string>(app.hmac_key)));
        }
        if (parts.features) {
            tasks.push_back(std::make_unique<features::diagnostics::DiagnosticsUploadTask>(
                std::move(*input), parts.features->diagnostics(), std::move(parts.diagnostics),
                std::move(parts.diagnostics_retry),
                demo ? features::diagnostics::UploadTuning::demo() : features::diagnostics::UploadTuning{},
                parts.logger));
        }
    }
    tasks.push_back(std::make_unique<appfirewall::AppFirewallTask>(
        std::move(parts.inspections), parts.event_sender.clone(), appfirewall_inspection(parts),
        demo ? std::optional<std::uint64_t>(1) : std::nullopt, parts.logger));
    tasks.push_back(std::make_unique<features::file_access::FilePathDiscoveryTask>(
        parts.event_sender.clone(), std::move(parts.discovered_paths), parts.logger));
    return tasks;
}

}  // namespace

void run_thread_body(BackgroundParts parts, async::BackgroundSignals signals) {
    const logging::Logger logger = parts.logger;
    std::optional<async::SignalReceiver> flush(std::move(signals.flush));
    async::BackgroundProcessor::run(
        [&parts, &flush](const asio::any_io_executor& loop) { return build_tasks(parts, flush, loop); },
        std::move(signals.stop), std::move(signals.start_status), logger);
    if (logger->enabled(Level::Trace)) logger->log(Level::Trace, kThreadTarget, "Background processor started");
}

}  // namespace zanthagent::agent
