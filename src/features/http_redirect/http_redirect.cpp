/*
 * Decides whether a redirect's location is worth reporting, and under which target text. The
 * constructor turns the allow-list into compiled patterns once; after that the methods only read
 * the state. target_to_report normalizes and lower-cases the location, reduces it to a host or a
 * "data:" prefix, drops a host equal to the local server, and asks allow_listed last. An empty
 * result means that nothing is to be reported, and the reason mostly goes to the debug log.
 */
#include "features/http_redirect/http_redirect.h"

#include "json/error.h"
#include "util/str.h"

namespace zanthagent::features::http_redirect {

std::string whitelist_pattern(std::string_view entry) {
    // Escaping first makes the entry's other special characters literal, so only "*" keeps a
    // meaning. "*.Example.com" becomes "\*\.example\.com" here and ".*\.example\.com" after the
    // loop.
    const std::string lowered = util::str::to_lower_unicode(regex::escape(entry));
    // An escaped "*" is the wildcard.
    std::string pattern;
    pattern.reserve(lowered.size() + 8);
    for (std::size_t i = 0; i < lowered.size(); ++i) {
        if (lowered[i] == '\\' && i + 1 < lowered.size() && lowered[i + 1] == '*') {
            pattern += ".*";
            ++i;
        } else {
            pattern += lowered[i];
        }
    }
    return pattern;
}

RedirectPolicy::RedirectPolicy(RedirectSettings settings, agent::logging::Logger logger)
    : settings_(std::move(settings)), logger_(std::move(logger)) {
    patterns_.reserve(settings_.whitelist.size());
    // The loop reads the member, because the parameter of nearly the same name has already been
    // moved from. An entry that fails to compile adds no pattern, so there can be fewer patterns
    // than entries.
    for (const auto& entry : settings_.whitelist) {
        std::string pattern = whitelist_pattern(entry);
        // The check comes before the call so that the text is not put together when nobody takes
        // it.
        if (debug_enabled()) debug("HTTP Redirect whitelist patterns " + entry + " -> " + pattern);
        if (auto compiled = regex::Regex::new_(pattern)) {
            if (logger_) compiled->set_logger(logger_);
            patterns_.push_back(std::move(*compiled));
        } else if (logger_) {
            std::string message = "Invalid HTTP Redirect whitelist pattern: ";
            json::append_debug_quoted(message, pattern);
            logger_->log(agent::logging::Level::Warn, kTarget, message);
        }
    }
}

bool RedirectPolicy::debug_enabled() const { return logger_ && logger_->enabled(agent::logging::Level::Debug); }

void RedirectPolicy::debug(std::string_view message) const {
    if (debug_enabled()) logger_->log(agent::logging::Level::Debug, kTarget, message);
}

bool RedirectPolicy::allow_listed(std::string_view target) const {
    if (patterns_.empty()) return false;
    const std::string with_www = "www." + std::string(target);
    for (const auto& pattern : patterns_) {
        if (pattern.is_match(target) || pattern.is_match(with_www)) return true;
    }
    return false;
}

std::optional<std::string> RedirectPolicy::target_to_report(const std::optional<std::string>& location,
                                                            const std::optional<std::string>& local_server) const {
    if (!settings_.enabled) {
        debug("redirect: Redirect inspection disabled by policy.");
        return std::nullopt;
    }
    if (!location) {
        debug("redirect: No location header set.  Unable to perform redirect inspection.");
        return std::nullopt;
    }
    // Judged as a browser reads it, so that spaces, tabs or line breaks hide neither a "data:"
    // address nor a host.
    const std::string lowered = util::str::to_lower_unicode(browser_normalized(*location));
    std::string target;
    if (lowered.starts_with("data:")) {
        if (settings_.data_scheme_allowed) {
            debug("redirect: Redirect inspection policy allowing 'data:' urls.");
            return std::nullopt;
        }
        // The result is a view into the lowered text, or a literal; assigning it to the string
        // makes a copy. "data:text/html,hello" gives "data:text/html".
        target = get_data_and_content_type(lowered);
    } else {
        LocationHost where = location_host(lowered);
        switch (where.kind) {
            case LocationHost::Kind::Relative:
                debug("redirect: relative location url was ignored.  Not sending event");
                return std::nullopt;
            case LocationHost::Kind::Invalid:
                if (debug_enabled()) debug("redirect: error parsing location url. " + where.value + ".  Not sending event");
                return std::nullopt;
            case LocationHost::Kind::NoHost:
                debug("redirect: no redirect location set.  Not sending event");
                return std::nullopt;
            case LocationHost::Kind::Host:
                target = std::move(where.value);
                break;
        }
        // Only a host needs the local server for comparison, so a "data:" target is judged even
        // when none is set.
        if (!local_server) {
            debug("redirect: no local server set.  Not sending event.");
            return std::nullopt;
        }
        // Both sides are without a port, so a redirect to another port of the local server is not
        // reported.
        if (local_host(*local_server) == target) return std::nullopt;
    }
    if (allow_listed(target)) {
        debug("redirect: redirect host whitelisted.  Not sending event.");
        return std::nullopt;
    }
    return target;
}

}  // namespace zanthagent::features::http_redirect
