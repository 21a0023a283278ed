// The agent's application-firewall operations that run on the caller's thread: the error and
// database sensors. Their detections are reported as events only; the answer stays empty.
#include "agent/agent.h"
#include "appfirewall/report_detections.h"
#include "features/features.h"

namespace zanthagent::agent {

// The sensors read the one document that carries their inputs together with the request's
// identifying fields.
exports::internal::AppFirewallApplyResponse Agent::evaluate_errors_and_database_sensor(
    const exports::ffi::RequestResponseFfi&, const exports::ffi::RequestResponseFfi& sensor_input) {
    const auto inspector = features_->appfirewall_inspector();
    appfirewall::report_detections(*event_sender_, inspector->evaluate_errors_and_database_sensor(sensor_input));
    return {};
}

exports::internal::AppFirewallApplyResponse Agent::evaluate_errors_and_database_sensor(
    const exports::jni::RequestResponseJni&, const exports::jni::ErrorsAndDatabaseSensorInputJni& sensor_input) {
    const auto inspector = features_->appfirewall_inspector();
    appfirewall::report_detections(*event_sender_, inspector->evaluate_errors_and_database_sensor(sensor_input));
    return {};
}

}  // namespace zanthagent::agent
