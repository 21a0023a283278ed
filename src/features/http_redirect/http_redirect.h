// The HTTP redirect check: judges a redirect that the application is about to send. A redirect to a
// host other than the local server that no allow-list pattern covers is reported as a "redirect"
// event and, when the policy says so, blocked. The state is immutable once built and is shared by
// every host thread; a policy update replaces it whole.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/logging/logger_delegate.h"
#include "events/redirect.h"
#include "features/http_redirect/location.h"
#include "regex/regex.h"

namespace zanthagent::features::http_redirect {

inline constexpr std::string_view kTarget = "zanthagent::features::http_redirect";

// The switches and the allow-list of the "http-redirect" policy.
struct RedirectSettings {
    std::vector<std::string> whitelist;
    bool enabled = false;
    bool block = false;
    bool data_scheme_allowed = false;
};

// The pattern of one allow-list entry: literal text, lower-cased, each "*" a run of any characters.
std::string whitelist_pattern(std::string_view entry);

// The part of the check that needs no event sender: the settings, the compiled allow-list and the
// decision.
class RedirectPolicy {
public:
    // Compiles the allow-list; an entry whose pattern does not compile is left out with a warning.
    RedirectPolicy(RedirectSettings settings, agent::logging::Logger logger);

    // The target to report (the host, or the "data:" prefix with its media type) when the redirect
    // is neither allowed by the policy nor on the local server; nothing when it may go out
    // unreported.
    std::optional<std::string> target_to_report(const std::optional<std::string>& location,
                                                 const std::optional<std::string>& local_server) const;

    // Whether a pattern matches the target, or "www." followed by the target, whole.
    bool allow_listed(std::string_view target) const;

    const RedirectSettings& settings() const { return settings_; }
    const agent::logging::Logger& logger() const { return logger_; }
    std::size_t pattern_count() const { return patterns_.size(); }

    // Debug lines only when the logger takes them.
    bool debug_enabled() const;
    void debug(std::string_view message) const;

private:
    RedirectSettings settings_;
    std::vector<regex::Regex> patterns_;
    agent::logging::Logger logger_;
};

// EventSender: any type with `void send(events::EventPtr) const` that never blocks.
template <class EventSender>
class HTTPRedirect {
public:
    using Settings = RedirectSettings;

    static HTTPRedirect new_(Settings settings, EventSender event_sender, agent::logging::Logger logger) {
        return HTTPRedirect(RedirectPolicy(std::move(settings), std::move(logger)), std::move(event_sender));
    }

    // True when the redirect may go out, false when it must be blocked. A redirect that is not
    // allowed is reported with the request's items (method, remote_addr, full_uri, route_id and
    // session_id are read).
    template <class Request>
    bool allow_redirect(const std::optional<std::string>& location, const std::optional<std::string>& local_server,
                        const Request& request, std::optional<std::uint32_t> status_code) const {
        auto target = policy_.target_to_report(location, local_server);
        if (!target) return true;
        auto event = std::make_unique<events::redirect::HTTPRedirectEvent>(request, std::move(target),
                                                                           strip_port(local_server), status_code);
        if (policy_.debug_enabled()) policy_.debug("Sending redirect event: " + event->debug_text());
        event_sender_.send(std::move(event));
        return !policy_.settings().block;
    }

    const Settings& settings() const { return policy_.settings(); }
    const RedirectPolicy& policy() const { return policy_; }
    const EventSender& event_sender() const { return event_sender_; }
    const agent::logging::Logger& logger() const { return policy_.logger(); }

private:
    HTTPRedirect(RedirectPolicy policy, EventSender event_sender)
        : policy_(std::move(policy)), event_sender_(std::move(event_sender)) {}

    RedirectPolicy policy_;
    EventSender event_sender_;
};

}  // namespace zanthagent::features::http_redirect
