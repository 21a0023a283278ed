// The login-fraud state that a "login" policy installs: which reported logins become events.
#pragma once

#include "policies/login_fraud_policy.h"

namespace zanthagent::features::login_fraud {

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

private:
    bool enabled_ = false;
    bool login_failed_enabled_ = false;
    bool login_success_enabled_ = false;
    bool session_hijacking_enabled_ = false;
};

}  // namespace zanthagent::features::login_fraud
