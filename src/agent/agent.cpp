// The agent's lifecycle and its queue operations: creation with its queues, event sender, feature
// set and background thread; stop, flush and join under the task-manager lock; the hand-over of
// inspections and caller-built events to the background thread.
#include "agent/agent.h"

#include <exception>
#include <utility>

#include "agent/background_parts.h"
#include "agent/queue_offers.h"
#include "events/appconfig.h"
#include "regex/match_budget.h"

namespace zanthagent::agent {

namespace {

constexpr std::string_view kTarget = "zanthagent::agent";

// The warning that a call ran out of pattern matching: its budget of queries at the retry limit
// was spent, and its other queries were skipped as not matching.
std::shared_ptr<const logging::ThrottledLine> ran_out_line(const logging::Logger& logger, std::string_view target,
                                                           std::string_view call) {
    // The text is put together once, with the limit taken from regex::kLimitHitsPerCall, so the
    // message follows the constant when that changes. Each caller keeps the returned line and
    // reuses it, since throttling needs one object that sees all the repeats.
    return std::make_shared<const logging::ThrottledLine>(
        logger, logging::Level::Warn, target,
        "Pattern matching of " + std::string(call) + " stopped after " + std::to_string(regex::kLimitHitsPerCall) +
            " queries hit the retry limit; its other queries were skipped",
        "more");
}

}  // namespace

// ---- the task-manager lock ---------------------------------------------------------------------

LockedTaskManager::LockedTaskManager(TaskManagerLock& lock, const logging::LoggerDelegate& logger)
    : lock_(lock), guard_(lock.mutex_), uncaught_at_start_(std::uncaught_exceptions()) {
    // The flag may be read here because guard_ is declared before the body runs and already holds
    // the mutex. Nothing resets the flag, so after one fault each later lock warns again.
    if (lock_.poisoned_) {
        logger.log(logging::Level::Warn, kTarget,
                   "Async Task Manager mutex was poisoned, reading value anyway: poisoned lock: another task failed "
                   "inside");
    }
}

// Compares counts instead of asking whether any exception is in flight, because the lock may
// itself be taken during unwinding: 1 at the start and 1 here is no new fault, 1 and then 2 is
// one. The body runs before guard_ is destroyed, so the flag is written under the mutex.
LockedTaskManager::~LockedTaskManager() {
    // Left by a fault: the next holder is warned.
    if (std::uncaught_exceptions() > uncaught_at_start_) lock_.poisoned_ = true;
}

// The reference is protected only while this object lives. Keep the LockedTaskManager in a local
// variable for as long as the manager is used.
async::AsyncTaskManager& LockedTaskManager::operator*() const { return lock_.manager_; }

LockedTaskManager Agent::lock_task_manager() const { return LockedTaskManager(*task_manager_, *logger_); }

// ---- creation ----------------------------------------------------------------------------------

std::vector<std::unique_ptr<events::Event>> Agent::startup_setting_events(const AgentConfig& config) {
    using events::appconfig::AppConfigSettingEvent;
    // The application settings come from the first application entry alone; the two logging
    // settings come from the agent-wide log configuration.
    const auto& app = config.applications.first;
    std::vector<std::unique_ptr<events::Event>> list;
    list.reserve(8);
    list.push_back(std::make_unique<AppConfigSettingEvent>("allow_payloads", app.allow_payloads));
    list.push_back(std::make_unique<AppConfigSettingEvent>("allow_log_payloads", app.allow_log_payloads));
    list.push_back(
        std::make_unique<AppConfigSettingEvent>("enable_json_body_inspection", app.enable_json_body_inspection));
    list.push_back(std::make_unique<AppConfigSettingEvent>("max_header_size", app.max_header_size));
    list.push_back(std::make_unique<AppConfigSettingEvent>("logging_enabled", config.log_config.enabled));
    list.push_back(std::make_unique<AppConfigSettingEvent>("logging_level", config.log_config.level));
    list.push_back(std::make_unique<AppConfigSettingEvent>("reverse_proxy", app.reverse_proxy));
    list.push_back(std::make_unique<AppConfigSettingEvent>("reverse_proxy_ip_address_header",
                                                           app.reverse_proxy_ip_address_header));
    return list;
}

// Builds in dependency order: event sender, features, background thread, and the Agent object
// last. The thread may therefore run before the Agent exists, and gets what it works with through
// BackgroundParts instead of a pointer to the agent.
Result<std::unique_ptr<Agent>, std::string> Agent::new_internal(const AgentConfig& config, logging::Logger logger) {
    logger->log(logging::Level::Info, kTarget, "libzanthagent Version " ZANTH_VERSION);

    auto [event_tx, event_rx] = channel::bounded<events::EventPtr>(kEventQueueCapacity);
    auto event_sender = std::make_shared<eventsender::RefactoredEventSender>(
        std::move(event_tx), config.applications.first.hmac_key, logger);
    // A refused start-up event is the sender's to log; creation goes on.
    for (auto& event : startup_setting_events(config)) event_sender->send(std::move(event));

    auto [path_tx, path_rx] = channel::bounded<PathDiscoveryRecord>(kDiscoveredPathQueueCapacity);
    auto [diagnostics_tx, diagnostics_rx] = channel::bounded<DiagnosticsPackage>(kDiagnosticsQueueCapacity);
    // The path sender is moved away for good, but the diagnostics sender is copied, because the
    // background parts below take the original.
    FeatureParts built = build_features({config, logger, std::move(path_tx), diagnostics_tx, *event_sender});

    auto [inspect_tx, inspect_rx] = channel::bounded<InspectionRecord>(kInspectionQueueCapacity);
    auto [sanitized_tx, sanitized_rx] = channel::bounded<nlohmann::json>(kSanitizedEventQueueCapacity);

    if (logger->enabled(logging::Level::Debug)) {
        logger->log(logging::Level::Debug, kTarget, "Initializing background tasks");
    }
    // Both lines are created before the thread starts because the inspection line is shared: the
    // background parts and the agent hold the same object, so the agent's destructor can flush
    // what background inspections counted.
    auto patches_ran_out = ran_out_line(logger, kTarget, "a virtual-patch check");
    auto inspection_ran_out = ran_out_line(logger, "zanthagent::agent::appfirewall", "a request inspection");
    BackgroundParts parts{config,
                          logger,
                          built.features,
                          event_sender->clone(),
                          inspection_ran_out,
                          std::move(event_rx),
                          std::move(sanitized_rx),
                          std::move(inspect_rx),
                          std::move(diagnostics_rx),
                          std::move(diagnostics_tx),
                          std::move(path_rx)};
    // The lambda is mutable because its body moves the parts out, which also means it can run only
    // once.
    auto manager = async::AsyncTaskManager::start(
        [parts = std::move(parts)](async::BackgroundSignals signals) mutable {
            run_thread_body(std::move(parts), std::move(signals));
        });
    // On failure everything built so far goes with this frame, the waiting events included.
    if (!manager) return Err{std::move(manager).error()};

    // Plain new is needed because the constructor is private and std::make_unique could not reach
    // it. The fields filled below are empty until then, so no operation may be called on the agent
    // before this block is done.
    std::unique_ptr<Agent> agent(new Agent(config, logger));
    agent->features_ = std::move(built.features);
    agent->inspect_sender_ = std::move(inspect_tx);
    agent->sanitized_sender_ = std::move(sanitized_tx);
    agent->event_sender_ = std::move(event_sender);
    agent->task_manager_ = std::make_shared<TaskManagerLock>(std::move(manager).value());
    agent->new_policies_ = std::move(built.new_policies);
    agent->patches_ran_out_ = std::move(patches_ran_out);
    agent->inspection_ran_out_ = std::move(inspection_ran_out);
    return agent;
}

Agent::Agent(const AgentConfig& config, logging::Logger logger)
    : config_(config), logger_(std::move(logger)), report_closed_once_(std::make_shared<std::atomic<bool>>(true)) {}

// Does not stop or join the background thread; that is left to stop() and join(). The null checks
// cover an agent whose fields were not filled yet, and the logger is still alive here because
// members are destroyed after this body.
Agent::~Agent() {
    // The counts the throttled warnings still hold go out as the agent stops.
    if (event_sender_) event_sender_->flush_dropped();
    if (patches_ran_out_) patches_ran_out_->flush();
    if (inspection_ran_out_) inspection_ran_out_->flush();
}

// ---- lifecycle ---------------------------------------------------------------------------------

bool Agent::stop() {
    auto manager = lock_task_manager();
    logger_->log(logging::Level::Info, kTarget, "Shutting down...");
    // Taking the signal out under the lock makes it single-use: a second stop() finds nothing and
    // returns false, which here means no failure.
    std::optional<async::SignalSender> signal = std::exchange(manager->stop_signal, std::nullopt);
    if (!signal) return false;
    return !signal->send(async::Unit{});
}

bool Agent::flush() {
    auto manager = lock_task_manager();
    std::optional<async::SignalSender> signal = std::exchange(manager->flush_signal, std::nullopt);
    if (!signal) return true;
    // The result has the opposite sense to stop(): true means delivered here, while stop() returns
    // true for a failed delivery.
    return static_cast<bool>(signal->send(async::Unit{}));
}

// The lock is held for the whole wait, so stop() and flush() on other threads block until the
// background thread has ended. Call stop() first: once this waits, no stop signal can be fired
// through the agent. For the same reason the background thread must not take this lock.
bool Agent::join() {
    auto manager = lock_task_manager();
    std::optional<async::JoinHandle> thread = std::exchange(manager->join_handle, std::nullopt);
    if (!thread) return false;
    return !thread->join();
}

// ---- hand-over to the background thread ---------------------------------------------------------

std::optional<std::string> Agent::inspect_request_response(const exports::ffi::RequestResponseFfi& request) {
    // All four overloads pass the same report_closed_once_ flag, which starts as true, so a closed
    // queue is reported once per agent and not once per overload.
    return offer_inspection(inspect_sender_, InspectionRecord::from(request), *report_closed_once_, *logger_);
}

std::optional<std::string> Agent::inspect_request_response(const exports::jni::RequestResponseJni& request) {
    return offer_inspection(inspect_sender_, InspectionRecord::from(request), *report_closed_once_, *logger_);
}

std::optional<std::string> Agent::inspect_request_response(exports::ffi::RequestResponseFfi&& request) {
    // The std::move is required: a named rvalue reference is an lvalue, and without it the whole
    // request would be copied.
    return offer_inspection(inspect_sender_, InspectionRecord::from(std::move(request)), *report_closed_once_, *logger_);
}

std::optional<std::string> Agent::inspect_request_response(exports::jni::RequestResponseJni&& request) {
    return offer_inspection(inspect_sender_, InspectionRecord::from(std::move(request)), *report_closed_once_, *logger_);
}

std::optional<std::string> Agent::send_sanitized_events(std::vector<nlohmann::json> events) {
    // These events go through their own queue and bypass event_sender_.
    return offer_sanitized_events(sanitized_sender_, std::move(events));
}

}  // namespace zanthagent::agent
