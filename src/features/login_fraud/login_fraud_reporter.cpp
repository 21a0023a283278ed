/*
 * Turns a login seen by the host into an event for the event sender, if the policy wants that kind
 * of login. report first checks the switch for the outcome, then computes the digest of a failed
 * login's password, wipes the password, and moves the remaining details into the event. It
 * therefore takes the login by value and uses it up.
 */
#include "features/login_fraud/login_fraud_reporter.h"

#include <memory>
#include <utility>

#include "agent/eventsender/event_sender.h"
#include "agent/logging/logger_delegate.h"
#include "events/login_fraud_event.h"
#include "features/login_fraud/password_digest.h"

namespace zanthagent::features::login_fraud {

namespace {

constexpr std::string_view kTarget = "zanthagent::features::login_fraud";

// The message is put together only when Debug is on, by appending its pieces in place.
void debug(const agent::logging::LoggerDelegate& logger, std::string_view head, std::string_view middle = {},
           std::string_view tail = {}) {
    if (!logger.enabled(agent::logging::Level::Debug)) return;
    std::string message(head);
    message += middle;
    message += tail;
    logger.log(agent::logging::Level::Debug, kTarget, message);
}

bool carries_nothing(const events::login_fraud_event::LoginFraudEvent& e) {
    // Tests presence, not content: user_valid set to false still counts as something. The event
    // name is left out, as report always sets it.
    return !e.user_agent && !e.remote_addr && !e.header_keys && !e.session && !e.user_id && !e.user_valid &&
           !e.document_uri && !e.referrer && !e.password_id;
}

}  // namespace

std::uint32_t LoginFraudReporter::report(LoginInfo login, const LoginApplication& app,
                                         const agent::eventsender::EventSender& sender,
                                         const agent::logging::LoggerDelegate& logger) const {
    const bool failure = login.event_name == EventName::Failure;
    const std::string_view event_name = failure ? "login-failure" : "login-success";
    debug(logger, "Attempting to report Login event ", event_name);
    if (failure && !login_failed_enabled_) {
        debug(logger, "Login failure does not need to be reported");
        return 0;
    }
    if (!failure && !login_success_enabled_) {
        debug(logger, "Login success does not need to be reported");
        return 0;
    }

    auto event = std::make_unique<events::login_fraud_event::LoginFraudEvent>();
    // Must run before user_id is moved into the event below, since the digest covers it. A
    // successful login never gets a digest.
    if (failure && login.password && app.password_hmac_key) {
        event->password_id =
            password_digest(app.app_id, *app.password_hmac_key, login.password->view(), login.user_id);
    }
    // Destroying the SecretText wipes its bytes, so the password is gone before the event is
    // handed over.
    login.password.reset();

    event->event_name = std::string(event_name);
    event->user_agent = std::move(login.user_agent);
    event->remote_addr = std::move(login.remote_address);
    event->header_keys = std::move(login.header_keys);
    event->session = std::move(login.session_id);
    event->user_id = std::move(login.user_id);
    event->user_valid = login.user_valid;
    event->document_uri = std::move(login.full_uri);
    event->referrer = std::move(login.referrer);
    // Only logged; the event is sent all the same and counted.
    if (carries_nothing(*event)) debug(logger, "Sending null login event!");

    debug(logger, "Sending Login event ", event_name, " to eventsender");
    sender.send(std::move(event));
    return 1;
}

}  // namespace zanthagent::features::login_fraud
