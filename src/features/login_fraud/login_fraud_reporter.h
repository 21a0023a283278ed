// The login-fraud state that a "login" policy installs: which reported logins become events.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "features/login_fraud/login_info.h"
#include "policies/login_fraud_policy.h"

namespace zanthagent::agent::eventsender {
class EventSender;
}
namespace zanthagent::agent::logging {
class LoggerDelegate;
}

namespace zanthagent::features::login_fraud {

// The application a login belongs to: its id and the key of its password digests.
struct LoginApplication {
    std::string_view app_id;
    const std::optional<std::string>& password_hmac_key;
};

class LoginFraudReporter {
public:
    // The switches of the policy's options; all off when the policy has no data or no options.
    static LoginFraudReporter new_(const policies::login_fraud_policy::LoginFraudPolicy& policy) {
        LoginFraudReporter reporter;
        if (policy.data && policy.data->options) {
            const auto& options = *policy.data->options;
            reporter.login_failed_enabled_ = options.login_failed_enabled;
            reporter.login_success_enabled_ = options.login_success_enabled;
            reporter.session_hijacking_enabled_ = options.session_hijacking_enabled;
        }
        reporter.enabled_ = reporter.login_failed_enabled_ || reporter.login_success_enabled_ ||
                            reporter.session_hijacking_enabled_;
        return reporter;
    }

    // Any of the three options on.
    bool enabled() const { return enabled_; }
    bool login_failed_enabled() const { return login_failed_enabled_; }
    bool login_success_enabled() const { return login_success_enabled_; }
    bool session_hijacking_enabled() const { return session_hijacking_enabled_; }

    // Sends the "login" event of a login the policy asks to report; a failure carries the keyed
    // digest of its password. The password is wiped before this returns, whatever happens. The
    // number of events created: 0 or 1.
    std::uint32_t report(LoginInfo login, const LoginApplication& app, const agent::eventsender::EventSender& sender,
                         const agent::logging::LoggerDelegate& logger) const;

private:
    bool enabled_ = false;
    bool login_failed_enabled_ = false;
    bool login_success_enabled_ = false;
    bool session_hijacking_enabled_ = false;
};

}  // namespace zanthagent::features::login_fraud
