/*
 * Creates the feature set and takes policy sets through it. new_ builds each initial state into a
 * local, moves them into a new Features object and then applies the policy set held by the cache.
 * Later sets enter through policies_updated, which merges them into the cache, rebuilds the
 * features and sends the event, all under update_mu_. Both paths share policies_updated_internal,
 * so the new-policies queue, when enabled, receives held and fresh sets alike, together with their
 * error texts.
 */
#include "features/features.h"

#include <chrono>
#include <utility>

#include "events/policy_applied.h"

namespace zanthagent::features {

namespace {

constexpr std::string_view kTarget = "zanthagent::features";

}  // namespace

// Stores only the shared collaborators; the feature states stay empty until new_ fills them, so
// the object is not usable before that.
Features::Features(agent::logging::Logger logger, std::shared_ptr<NewPolicies> new_policies, TaskSenders task_senders,
                   states::EventSender event_sender)
    : new_policies_(std::move(new_policies)),
      event_sender_(std::move(event_sender)),
      task_senders_(std::move(task_senders)),
      logger_(std::move(logger)) {}

std::shared_ptr<Features> Features::new_(const config::model::internal::AgentConfig& config,
                                         agent::logging::Logger logger, std::shared_ptr<NewPolicies> new_policies,
                                         TaskSenders task_senders, states::EventSender event_sender) {
    const auto& app = config.applications.first;
    // A disabled queue stands in for a null one, so policies_updated_internal can call enabled()
    // without a null check.
    if (new_policies == nullptr) new_policies = NewPolicies::create(false);

    const auto now = std::chrono::system_clock::now();
    auto diagnostics =
        states::Diagnostics::new_(now, config, task_senders.diagnostics, config.agent_uuid, logger);
    // Patches and the firewall inspector below both take their matcher from this holder, so it has
    // to be built before them.
    auto holder = std::make_shared<const states::PatternMatcherHolder>(make_state<states::PatternMatcher>(logger), logger);
    auto routes = states::Routes::new_(true, event_sender.clone(), logger);
    auto cache = policies::PolicyCache::new_(config.cache_dir, config.preload_policy_file_path, app.app_id, logger);
    auto patches = states::Patches::new_(holder->get_matcher(), app.allow_payloads);
    auto inspector = states::AppFirewallInspector::new_(holder->get_matcher(), app.enable_json_body_inspection,
                                                        app.allow_log_payloads, app.allow_payloads);
    auto js_agent = states::JSAgent::new_(config.endpoint_config.js_agent_url,
                                          config.endpoint_config.js_agent_api_url, app.app_id);
    auto headers = states::Headers::new_(std::optional<std::uint64_t>(app.max_header_size));
    auto redirect = states::HTTPRedirect::new_(states::HTTPRedirectSettings{}, event_sender.clone(), logger);
    auto file_access =
        make_state<states::FileAccessInspector>(std::nullopt, task_senders.path_discovery, true, logger);
    auto metrics = states::Metrics::new_();

    // The constructor is private, so make_shared could not call it. The senders are moved only
    // here, after the states above have used them.
    std::shared_ptr<Features> features(
        new Features(logger, std::move(new_policies), std::move(task_senders), std::move(event_sender)));
    // The holder, routes, metrics and diagnostics are plain pointers rather than Slots, so they
    // must be set before the object is shared; replacing one later would race with readers. The
    // command-injection and login slots stay empty until a policy fills them.
    features->matcher_holder_ = std::move(holder);
    features->patches_.store(make_state<states::Patches>(std::move(patches)));
    features->appfirewall_inspector_ =
        std::make_shared<Slot<states::AppFirewallInspector>>(make_state<states::AppFirewallInspector>(std::move(inspector)));
    features->js_agent_.store(make_state<states::JSAgent>(std::move(js_agent)));
    features->headers_.store(make_state<states::Headers>(std::move(headers)));
    features->http_redirect_.store(make_state<states::HTTPRedirect>(std::move(redirect)));
    features->routes_ = std::move(routes);
    features->file_access_inspector_ =
        std::make_shared<Slot<states::FileAccessInspector>>(std::move(file_access));
    features->metrics_ = std::move(metrics);
    features->diagnostics_ = std::move(diagnostics);
    if (cache) features->policy_cache_.store(make_state<policies::PolicyCache>(std::move(*cache)));

    // The held set is applied before anyone can read a state or a flag; it is not merged into the
    // cache again and sends no policy-applied event.
    if (auto held = features->policy_cache(); held != nullptr && held->held_policies() != nullptr) {
        for (const auto& error : features->policies_updated_internal(*held->held_policies())) {
            features->logger_->log(agent::logging::Level::Error, kTarget, "Policy parse error: " + error);
        }
    }
    return features;
}

Features::Errors Features::policies_updated(std::optional<policies::PoliciesDataUntyped> policies) {
    if (!policies) {
        logger_->log(agent::logging::Level::Debug, kTarget, "Policy did not change since last update, ignoring");
        return {};
    }
    // Held to the end of the function, so the cache merge, rebuild, queue push and event of one
    // set are not interleaved with those of another.
    std::lock_guard lock(update_mu_);
    if (logger_->enabled(agent::logging::Level::Debug)) {
        logger_->log(agent::logging::Level::Debug, kTarget, "Updating policy with " + policies->debug_string());
    }
    // The cache merges the received set into the held one; the features see the set as received.
    auto cache = policy_cache_.load();
    // A load followed by a store is safe only under the lock: two updates starting from the same
    // cache would each store their own merge, and the first would be lost. Without a cache the
    // slot stays null.
    policy_cache_.store(cache ? make_state<policies::PolicyCache>(cache->update(policies->clone())) : nullptr);

    Errors errors = policies_updated_internal(*policies);

    // Errors do not hold the event back; only a missing last_id does.
    if (policies->last_id) {
        event_sender_.send(std::make_unique<events::policyapplied::PolicyAppliedEvent>(*policies->last_id,
                                                                                       policies->get_config_ids()));
    }
    return errors;
}

// Takes no lock itself: policies_updated already holds update_mu_, which is not recursive, and
// new_ calls this before the object is shared.
Features::Errors Features::policies_updated_internal(const policies::PoliciesDataUntyped& policies) {
    Errors errors = update_features(policies);
    if (new_policies_->enabled()) new_policies_->push({policies.clone(), errors});
    return errors;
}

}  // namespace zanthagent::features
