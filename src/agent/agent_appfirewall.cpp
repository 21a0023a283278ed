// The agent's application-firewall operations that run on the caller's thread: the error and
// database sensors.
#include "agent/agent.h"

namespace zanthagent::agent {

exports::internal::AppFirewallApplyResponse Agent::evaluate_errors_and_database_sensor(
    const exports::ffi::RequestResponseFfi&, const exports::ffi::RequestResponseFfi&) {
    return {};
}

exports::internal::AppFirewallApplyResponse Agent::evaluate_errors_and_database_sensor(
    const exports::jni::RequestResponseJni&, const exports::jni::ErrorsAndDatabaseSensorInputJni&) {
    return {};
}

}  // namespace zanthagent::agent
