// Rebuilding the feature states from one policy set: every kind the set carries is decoded and
// applied in a fixed order. A kind that is absent changes nothing; one that fails to decode adds
// its error text and changes nothing else (except that a new pattern table still reaches the
// states that hold the pattern matcher).
#include <algorithm>
#include <utility>

#include "features/features.h"
#include "features/rfc3339.h"
#include "policies/document.h"
#include "policies/http_redirect.h"
#include "policies/login_fraud_policy.h"
#include "policies/system_enablements.h"

namespace zanthagent::features {

namespace {

constexpr std::string_view kUpdateTarget = "zanthagent::features";

// The member decoded with its reader; on failure the step's text and the reader's message join
// the error list. A JSON null stands for an absent member.
template <class Doc>
std::optional<Doc> decode_member(const std::optional<nlohmann::json>& member, std::string_view failure,
                                 Result<Doc, std::string> (*decode)(const nlohmann::json&), Features::Errors& errors) {
    // A missing member, a null and a failed decode all return an empty optional; only the failure
    // adds to errors. A caller that must tell them apart has to compare the error count, as
    // apply_file_access does.
    if (!member || member->is_null()) return std::nullopt;
    auto decoded = decode(*member);
    if (!decoded) {
        // The failure text brings its own separator, so each caller's text must end in ": ".
        errors.push_back(std::string(failure) + decoded.error());
        return std::nullopt;
    }
    return std::move(decoded).value();
}

}  // namespace

// A failing kind does not stop the later ones, so the result can hold several errors, in step
// order, while other kinds have been applied. The steps load a state, derive the next one and
// store it, which is not one atomic operation, so calls must not overlap or one could overwrite
// what another just stored.
Features::Errors Features::update_features(const policies::PoliciesDataUntyped& set) {
    Errors errors;
    // Read by steps 2 and 9, so the regex step has to come before both.
    bool patterns_changed = false;

    // 1. regex: a new pattern table for the application firewall and the virtual patches.
    if (auto policy = decode_member(set.regex, "Failed to decode regex policy: ",
                                    policies::read_document<policies::regex::RegexPolicy>, errors)) {
        matcher_holder_->update_patterns(std::move(*policy));
        patterns_changed = true;
    }

    // 2. appsensor
    {
        auto current = appfirewall_inspector_->load();
        if (auto policy = decode_member(set.appsensor, "Failed to decode appsensor policy: ",
                                        policies::appfirewall::decode, errors)) {
            // The conditional yields a copy of the sensors, kept alive by this reference, and an
            // empty optional when the policy has no data.
            const auto& sensors = policy->data ? policy->data->sensors : std::nullopt;
            // True only for a non-empty list of dynamic patterns in the xxe sensor; a missing
            // level or an empty list gives false.
            const bool xml_body = sensors && sensors->xxe && sensors->xxe->dynamic_patterns &&
                                  !sensors->xxe->dynamic_patterns->empty();
            auto next = current->with_new_policy(std::move(*policy));
            // The state derived from the old one must be given the new matcher explicitly,
            // otherwise the new policy would be stored without the table loaded in step 1.
            if (patterns_changed) next = next.with_new_pattern_matcher(matcher_holder_->get_matcher());
            // Taken from next before it is moved into the stored state.
            enablements_.appfirewall = next.has_policy();
            enablements_.xml_body_inspection = xml_body;
            appfirewall_inspector_->store(make_state<states::AppFirewallInspector>(std::move(next)));
        } else if (patterns_changed) {
            // Also reached when the appsensor policy failed to decode. Only the matcher is
            // replaced here, so the enablement flags keep their values.
            appfirewall_inspector_->store(make_state<states::AppFirewallInspector>(
                current->with_new_pattern_matcher(matcher_holder_->get_matcher())));
        }
    }

    // 3. jsagentinjection
    if (auto policy = decode_member(set.jsagentinjection, "Failed to decode jsagentinjection policy: ",
                                    policies::jsagent::decode, errors)) {
        // Copied out first, because the next line moves the policy away.
        const bool enabled = policy->enabled;
        js_agent_.store(make_state<states::JSAgent>(js_agent_.load()->update_policy(std::move(*policy))));
        enablements_.jsagentinjection = enabled;
    }

    // 4. http-redirect
    apply_http_redirect(set, errors);

    // 5.-8. the three header policies, applied together
    apply_headers(set, errors);

    // 9. patches
    {
        auto current = patches_.load();
        if (auto policy =
                decode_member(set.patches, "Failed to decode patches policy: ", policies::patches::decode, errors)) {
            auto next = current->with_new_policy(std::move(*policy));
            if (patterns_changed) next = next.with_new_pattern_matcher(matcher_holder_->get_matcher());
            // Follows whether the new state has rules, not merely whether a patches policy
            // arrived.
            enablements_.patches = next.has_rules();
            patches_.store(make_state<states::Patches>(std::move(next)));
        } else if (patterns_changed) {
            // As in step 2, the current policy is kept with the new matcher and the flag is left
            // alone.
            patches_.store(make_state<states::Patches>(current->with_new_pattern_matcher(matcher_holder_->get_matcher())));
        }
    }

    // 10. cmdi: an inspector without any rule that can report or block is not kept.
    if (auto policy = decode_member(set.cmdi, "Failed to decode cmdi policy: ", policies::cmdi::decode, errors)) {
        auto inspector = states::CommandInjectionInspector::new_(std::move(*policy));
        const bool enabled = inspector.enabled();
        // Storing null empties the slot, so code that loads this inspector has to handle null. A
        // policy without an effective rule thereby also removes the inspector of an earlier
        // policy.
        cmdi_inspector_.store(enabled ? make_state<states::CommandInjectionInspector>(std::move(inspector)) : nullptr);
        enablements_.cmdi = enabled;
    }

    // 11. login
    if (auto policy =
            decode_member(set.login, "Failed to decode login policy: ", policies::login_fraud_policy::decode, errors)) {
        auto reporter = make_state<states::LoginFraudReporter>(states::LoginFraudReporter::new_(*policy));
        // The three flags are read before the store below, which moves the pointer and leaves
        // reporter null.
        enablements_.session_hijacking = reporter->enabled();
        enablements_.login_success_enabled = reporter->login_success_enabled();
        enablements_.login_failed_enabled = reporter->login_failed_enabled();
        login_fraud_reporter_.store(std::move(reporter));
    }

    // 12. localfileinclusion
    apply_file_access(set, errors);

    // 13. systemenablements
    apply_system_enablements(set, errors);

    return errors;
}

void Features::apply_http_redirect(const policies::PoliciesDataUntyped& set, Errors& errors) {
    auto policy = decode_member(set.http_redirect, "Failed to decode HTTP Redirect policy: ",
                                policies::http_redirect::decode, errors);
    if (!policy) return;
    if (!policy->data) {
        // Without data the redirect check stays as it was, but is no longer announced.
        enablements_.http_redirect = false;
        return;
    }
    auto& data = *policy->data;
    // The policy carries neither an event sender nor a logger, so both come from the current
    // state. Holding this snapshot keeps that state alive while the new one is built.
    const auto current = http_redirect_.load();
    states::HTTPRedirectSettings settings;
    settings.whitelist = std::move(data.whitelist);
    settings.enabled = data.enabled;
    settings.block = data.block;
    settings.data_scheme_allowed = data.data_scheme_allowed;
    http_redirect_.store(make_state<states::HTTPRedirect>(
        states::HTTPRedirect::new_(std::move(settings), current->event_sender().clone(), current->logger())));
    // Only the whitelist was moved out of data, so enabled can still be read.
    enablements_.http_redirect = data.enabled;
}

// All three kinds are decoded before anything is applied, so one call can report a failure for
// each. If CSP decodes, clickjacking fails and secure headers are absent, there is one error and
// the headers are still rebuilt, with two empty optionals.
void Features::apply_headers(const policies::PoliciesDataUntyped& set, Errors& errors) {
    auto csp =
        decode_member(set.csp_headers, "Failed to decode CSP headers policy: ", policies::cspheaders::decode, errors);
    auto clickjacking = decode_member(set.clickjacking, "Failed to decode Clickjacking policy: ",
                                      policies::clickjacking::decode, errors);
    auto secure = decode_member(set.secure_headers, "Failed to decode Secure Headers policy: ",
                                policies::secure_headers::decode, errors);
    if (!csp && !clickjacking && !secure) return;
    auto [next, header_errors] = headers_.load()->with_new_policies(std::move(csp), std::move(clickjacking),
                                                                    std::move(secure));
    // Building the headers can give errors as well as a state; they are added to the list and the
    // new state is stored all the same.
    errors.insert(errors.end(), std::make_move_iterator(header_errors.begin()),
                  std::make_move_iterator(header_errors.end()));
    enablements_.headers = next.has_headers();
    headers_.store(make_state<states::Headers>(std::move(next)));
}

void Features::apply_file_access(const policies::PoliciesDataUntyped& set, Errors& errors) {
    // Tells a failed decode from an absent member: with two earlier errors a failure makes three,
    // and the last one is the text to log, while an absent member leaves two.
    const std::size_t before = errors.size();
    auto policy = decode_member(set.localfileinclusion, "Failed to decode local file access policy: ",
                                policies::file_access::decode, errors);
    if (!policy) {
        // The one kind whose decode failure is also logged here.
        if (errors.size() > before) logger_->log(agent::logging::Level::Error, kUpdateTarget, errors.back());
        return;
    }
    const bool enabled = policy->enabled;
    // A switch turned off by an earlier system-enablements policy stays off in the new inspector.
    const bool send_discovery = file_access_inspector_->load()->send_discovery_enabled();
    // Stored even when the policy is disabled, unlike the command-injection inspector. The slot
    // must not become null, because the line above and the system-enablements step both use the
    // loaded pointer without a check.
    file_access_inspector_->store(make_state<states::FileAccessInspector>(
        std::move(*policy), task_senders_.path_discovery, send_discovery, logger_));
    enablements_.local_file_access = enabled;
}

// Runs after the file access step, so when one set carries both kinds, the discovery switch is
// written into the inspector that step has just stored.
void Features::apply_system_enablements(const policies::PoliciesDataUntyped& set, Errors& errors) {
    auto policy = decode_member(set.systemenablements, "Failed to decode system enablements policy: ",
                                policies::system_enablements::decode, errors);
    if (!policy) return;
    const auto& data = policy->data;
    enablements_.system_send_routes = data.send_routes;
    enablements_.system_send_lfi_path_discovery = data.send_lfi_path_discovery;
    // Written into the live inspector; it is not rebuilt.
    file_access_inspector_->load()->set_send_discovery(data.send_lfi_path_discovery);

    // The switches above are already applied at this point; this return and the one for a foreign
    // UUID skip only the diagnostics part.
    if (!data.diagnostics) return;
    const auto& request = *data.diagnostics;
    const std::string uuid = diagnostics_->agent_uuid().to_string();
    // The UUID must equal a list entry exactly as text; an empty list addresses no agent.
    if (std::find(request.agent_uuids.begin(), request.agent_uuids.end(), uuid) == request.agent_uuids.end()) {
        logger_->log(agent::logging::Level::Debug, kUpdateTarget,
                     "Diagnostics policy did not contain this agent's UUID, skipping diagnostics feature update");
        return;
    }
    logger_->log(agent::logging::Level::Debug, kUpdateTarget,
                 "Diagnostics policy contained this agent's UUID, updating diagnostics feature");
    // A request without a path leaves the current log path in place.
    if (request.app_log_path) diagnostics_->set_app_log_path(*request.app_log_path);
    if (request.last_requested) {
        auto requested = parse_rfc3339(*request.last_requested);
        if (requested) {
            diagnostics_->update_last_requested(*requested);
        } else {
            // A bad timestamp adds an error but undoes nothing: the switches and the log path set
            // before it remain.
            errors.push_back("Failed to parse the diagnostics last_requested timestamp: " + requested.error());
        }
    }
}

}  // namespace zanthagent::features
