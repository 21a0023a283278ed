// appfirewall_apply and the Java application-firewall methods.
#include "exports/internal/bodies.h"

namespace zanthagent::exports::internal {

namespace {

AppFirewallApplyResponse failed(std::string error) {
    AppFirewallApplyResponse rsp;
    rsp.error = std::move(error);
    return rsp;
}

// What the error and database sensors read of the C document: their own inputs (moved out) and,
// when there is any, the request's identifying texts (copied). The rest of the document can then
// move into the inspection record without a copy.
ffi::RequestResponseFfi sensor_part(ffi::RequestResponseFfi& doc) {
    ffi::RequestResponseFfi part;
    part.sql_exceptions = std::move(doc.sql_exceptions);
    part.csrf_exception = std::move(doc.csrf_exception);
    part.database_result_sizes = std::move(doc.database_result_sizes);
    if ((part.sql_exceptions && !part.sql_exceptions->empty()) || part.csrf_exception ||
        (part.database_result_sizes && !part.database_result_sizes->empty())) {
        part.method = doc.method;
        part.path = doc.path;
        part.route_id = doc.route_id;
        part.full_uri = doc.full_uri;
        part.remote_address = doc.remote_address;
        part.session_id = doc.session_id;
        part.user_id = doc.user_id;
    }
    return part;
}

}  // namespace

AppFirewallApplyResponse appfirewall_apply(AgentHandle handle, Input request) {
    EnteredAgent agent = enter_agent(handle);
    if (agent == nullptr) return failed(no_agent_error());
    auto doc = read_document<ffi::RequestResponseFfi>(request, {"req_res_json", "RequestResponseFfi"});
    if (!doc) return failed(std::move(doc).error());
    // The inspection is queued first; the error and database sensors run whatever it answered,
    // with the one C document as request and as sensor input.
    const ffi::RequestResponseFfi sensor_input = sensor_part(*doc);
    std::optional<std::string> queue_error = agent->inspect_request_response(std::move(*doc));
    AppFirewallApplyResponse sensors = agent->evaluate_errors_and_database_sensor(sensor_input, sensor_input);
    AppFirewallApplyResponse rsp;
    rsp.error = queue_error ? std::move(queue_error) : std::move(sensors.error);
    return rsp;
}

AppFirewallApplyResponse perform_app_firewall_inspection(AgentHandle handle, Input request) {
    EnteredAgent agent = enter_agent(handle);
    if (agent == nullptr) return failed(no_agent_error());
    auto doc = read_document<jni::RequestResponseJni>(request, {"req_res_json", "RequestResponseJni"});
    if (!doc) return failed(std::move(doc).error());
    AppFirewallApplyResponse rsp;
    rsp.error = agent->inspect_request_response(std::move(*doc));
    return rsp;
}

AppFirewallApplyResponse apply_app_firewall_on_errors_and_database_sensor(AgentHandle handle, Input sensor_input) {
    EnteredAgent agent = enter_agent(handle);
    if (agent == nullptr) return failed(no_agent_error());
    auto input = read_document<jni::ErrorsAndDatabaseSensorInputJni>(sensor_input, {"sensor_input_json", "R"});
    if (!input) return failed(std::move(input).error());
    // The request the events describe carries the request details only: not the path or the
    // status code, which stay with the sensor input.
    jni::RequestResponseJni request;
    request.method = input->method;
    request.route_id = input->route_id;
    request.full_uri = input->full_uri;
    request.remote_addr = input->remote_addr;
    request.session_id = input->session_id;
    request.user_id = input->user_id;
    return agent->evaluate_errors_and_database_sensor(request, *input);
}

}  // namespace zanthagent::exports::internal
