// The self-test exports: test_agent, test_event_sender and test_policies.
#include <cstdio>
#include <string>
#include <string_view>

#include "agent/eventsender/send_events_sync.h"
#include "agent/policyloader/request_policies_sync.h"
#include "agent/config_text.h"
#include "exports/internal/bodies.h"
#include "exports/internal/config_resolution.h"
#include "exports/models/self_test.h"
#include "policies/policy_versions.h"
#include "util/net_uri.h"

namespace zanthagent::exports::internal {

namespace {

constexpr std::string_view kTarget = "zanthagent::exports::internal";
using agent::logging::Level;

// Writes by length, so the text needs no terminating NUL. The flush makes each line visible at
// once, even while a later step is still waiting on the network or when standard output is a pipe.
void print(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// The progress report of test_agent: lines printed on standard output, and logged.
class Report {
public:
    // Keeps only a reference, so the logger must outlive the report. In test_resolved it belongs
    // to the by-value ResolvedConfig, which lives until that function returns.
    explicit Report(const agent::logging::LoggerDelegate& logger) : logger_(logger) {}

    void success(const std::string& line) {
        logger_.log(Level::Info, kTarget, line);
        print(line + "\n");
    }
    // Differs from success only in the log level. It does not end the test: the caller decides
    // whether to return or go on.
    void failure(const std::string& line) {
        logger_.log(Level::Warn, kTarget, line);
        print(line + "\n");
    }
    void log(Level level, std::string_view line) { logger_.log(level, kTarget, line); }

private:
    const agent::logging::LoggerDelegate& logger_;
};

// The self-test's agent, stopped and its background thread joined however the test ends: left
// running, the thread could outlive what it uses.
class StoppedAgent {
public:
    // The report is used again in the destructor, so it must be declared before this object and
    // thus be destroyed after it, as test_resolved does.
    StoppedAgent(std::unique_ptr<agent::Agent> agent, Report& report) : agent_(std::move(agent)), report_(report) {}
    StoppedAgent(const StoppedAgent&) = delete;
    StoppedAgent& operator=(const StoppedAgent&) = delete;
    ~StoppedAgent() {
        // A fault in either step is contained here: the agent is released all the same.
        try {
            // A result of stop() that tests true means failure. The join has a try block of its
            // own, so it is attempted even when stopping throws.
            if (agent_->stop()) report_.log(Level::Warn, "Failed to stop the agent");
        } catch (...) {
        }
        try {
            agent_->join();
        } catch (...) {
        }
    }

private:
    std::unique_ptr<agent::Agent> agent_;
    Report& report_;
};

// Runs an inner self-test body in a containment scope of its own and reads its answer back.
// None when the inner body faulted (*fault set) or its answer could not be encoded or read.
template <class Body>
std::optional<MaybeErrorRsp> run_inner(Body&& body, bool* fault) {
    // Encoding happens inside the scope too, so a fault while writing the answer is handled like
    // one in the body.
    Outcome outcome = contain_outcome([&] { return encode(body()); });
    // The flag is only ever set here, never cleared, so the caller must start it at false. An
    // encoding failure or an unreadable answer leaves it alone, which lets test_resolved tell
    // those cases from a fault.
    if (outcome.kind() == Outcome::Kind::Fault) *fault = true;
    if (outcome.kind() != Outcome::Kind::Answer) return std::nullopt;
    auto rsp = json::from_slice<MaybeErrorRsp>(outcome.bytes());
    if (!rsp) return std::nullopt;
    return std::move(rsp).value();
}

// The server-agent-details event as JSON: its only member is its type.
nlohmann::json server_agent_details_event() { return nlohmann::json{{"event_type", "server_agent_details"}}; }

// Steps after the agent exists: the policies and event checks. None when an inner body could not
// answer (fault set when it faulted).
std::optional<std::string> check_services(const agent::AgentConfig& config, Report& report, bool* fault) {
    // Both checks below use the id and key of this one application.
    const auto& first = config.applications.first;
    std::string answer;

    models::TestPoliciesReq policies{first.app_id, first.api_key, config.endpoint_config.api_url};
    // Held in a named local so that the text lives as long as the Input made from it; the same
    // goes for events_doc.
    const std::string policies_doc = json::to_string(policies);
    auto policies_rsp = run_inner([&] { return test_policies(input_of(policies_doc)); }, fault);
    if (!policies_rsp) return std::nullopt;
    // A policies error is recorded but does not stop the test: the event check still runs, and its
    // error is appended after this one. Only an inner body without a usable answer returns early.
    if (policies_rsp->error) {
        report.failure("[ERROR] Failed to retrieve policies from Zanth: " + *policies_rsp->error + ".");
        answer += "[ERROR] Failed to retrieve policies from Zanth: " + *policies_rsp->error;
    } else {
        report.success("[SUCCESS] Policies successfully retrieved from Zanth.");
    }

    models::TestSendEventsReq events{config.agent_uuid.to_string(),
                                     config.host_identifier,
                                     std::string(agent::agent_type_display(config.agent_type)),
                                     config.agent_version,
                                     first.app_id,
                                     first.api_key,
                                     config.endpoint_config.input_url,
                                     {server_agent_details_event()}};
    const std::string events_doc = json::to_string(events);
    auto events_rsp = run_inner([&] { return test_event_sender(input_of(events_doc)); }, fault);
    if (!events_rsp) return std::nullopt;
    if (events_rsp->error) {
        report.failure("[ERROR] Cannot send event: " + *events_rsp->error + ".");
        answer += "Cannot send event: " + *events_rsp->error;
    } else {
        report.success("[SUCCESS] Successfully sent event to Zanth.");
    }
    // Empty when both checks passed, so an empty string is the success answer and must not be
    // confused with nullopt.
    return answer;
}

Outcome test_resolved(ResolvedConfig resolved) {
    Report report(*resolved.logger);
    // Covers a configuration that resolved fully but has enabled set to false. Unlike the
    // ConfigDisabled case in test_agent, a logger exists by now, so the failure is logged as well
    // as printed.
    if (!resolved.config.enabled) {
        report.failure("[ERROR] Failed. Agent disabled in config.");
        return Outcome::answer("Failed. Agent disabled in config");
    }
    report.log(Level::Info, "Logging results of the agent test utility");
    report.success("[SUCCESS] Created a valid logging configuration.");
    report.success("[SUCCESS] Created a valid agent configuration for " + agent::applications_text(resolved.config));

    auto created = agent::Agent::new_internal(resolved.config, resolved.logger);
    if (!created) {
        report.failure("[ERROR] Failed to initialize the agent: " + created.error() + ".");
        return Outcome::answer("Failed to initialize the agent: " + created.error());
    }
    // From here on, each return stops and joins the agent before the report and the configuration
    // go away.
    StoppedAgent agent(std::move(created).value(), report);
    report.success("[SUCCESS] Successfully created the agent.");

    bool fault = false;
    // The checks are given the configuration and not the agent: they make their own synchronous
    // requests while the agent is alive.
    std::optional<std::string> answer = check_services(resolved.config, report, &fault);
    // No answer with the flag set becomes a fault; no answer without it becomes an encoding
    // failure.
    if (!answer) return fault ? Outcome::fault() : Outcome::encoding_failure();

    report.log(Level::Info, "Finishing agent test utility");
    return Outcome::answer(std::move(*answer));
}

}  // namespace

// A null request prints nothing, and an unreadable one prints only the banner; both end as an
// encoding failure with no text. Later failures are ordinary answers that hold their message, so
// an Answer outcome does not by itself mean that the test passed.
Outcome test_agent(Input request) {
    if (request.is_null()) return Outcome::encoding_failure();
    print("libzanthagent Version " ZANTH_VERSION "\n\nTesting...\n\n");
    auto req = json::from_slice<CreateAgentReq>(request.text());
    if (!req) return Outcome::encoding_failure();

    // Has three results: an error, a disabled agent or a resolved configuration. The first two
    // bring no logger to build a Report from, so they are printed directly.
    auto resolution = resolve_config(*req, request.text());
    if (auto* error = std::get_if<config::error::AgentConfigError>(&resolution)) {
        print("[ERROR] Failed to build a valid agent configuration: " + error->to_string() + ".\n");
        return Outcome::answer("Failed to build a valid agent configuration: " + error->to_string());
    }
    if (std::holds_alternative<ConfigDisabled>(resolution)) {
        print("[ERROR] Failed. Agent disabled in config.\n");
        return Outcome::answer("Failed. Agent disabled in config");
    }
    return test_resolved(std::get<ResolvedConfig>(std::move(resolution)));
}

// The error member carries the result: a text for a null request, unreadable JSON or a bad URL,
// otherwise whatever the synchronous send returns. The body needs no agent handle, since the
// request brings the key, the address and the events.
MaybeErrorRsp test_event_sender(Input request) {
    if (request.is_null()) return {"event bytes is null"};
    auto req = json::from_slice<models::TestSendEventsReq>(request.text());
    if (!req) return {"error deserializing events: " + req.error().to_string()};
    auto url = util::net::create_input_url(req->zanth_input_url, req->app_id);
    if (!url) return {"Failed to parse zanth input url " + url.error()};
    // The type and version are joined by one space, so "Jvm" and "1.2" are sent as "Jvm 1.2". The
    // URL was built beforehand, while the request was still whole.
    return {agent::eventsender::send_events_sync({std::move(req->uuid), std::move(req->hostname),
                                                  req->agent_type + " " + req->agent_version, std::move(req->api_key),
                                                  url->to_string(), std::move(req->events)})};
}

// Tests only that the policies can be fetched: the request names the default policy versions, and
// the fetched policies are dropped on return. An empty response means success.
MaybeErrorRsp test_policies(Input request) {
    if (request.is_null()) return {"test policies req is null"};
    auto req = json::from_slice<models::TestPoliciesReq>(request.text());
    if (!req) return {"error deserializing test policies req: " + req.error().to_string()};
    auto url = util::net::create_policies_url(req->zanth_api_url, req->app_id);
    if (!url) return {"Failed to parse zanth api url " + url.error()};
    auto policies = agent::policyloader::request_policies_sync(
        {req->api_key, url->to_string(), policies::PolicyVersions::default_policy_versions().as_parameter_string()});
    if (!policies) return {std::move(policies.error())};
    return {};
}

}  // namespace zanthagent::exports::internal
