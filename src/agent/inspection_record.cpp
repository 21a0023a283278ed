#include "agent/inspection_record.h"

namespace zanthagent::agent {

namespace {

Parameters pairs_of(const std::optional<Parameters>& parameters) { return parameters.value_or(Parameters{}); }

Parameters pairs_of(const std::optional<exports::jni::ParameterMap>& parameters) {
    Parameters pairs;
    if (!parameters) return pairs;
    std::size_t count = 0;
    for (const auto& [name, values] : *parameters) count += values.size();
    pairs.reserve(count);
    for (const auto& [name, values] : *parameters) {
        for (const auto& value : values) pairs.push_back(Parameter{name, value});
    }
    return pairs;
}

// The members both documents share under the same names.
template <class Document>
InspectionRecord common_members(const Document& document) {
    InspectionRecord record;
    record.method = document.method;
    record.path = document.path;
    record.route_id = document.route_id;
    record.full_uri = document.full_uri;
    record.session_id = document.session_id;
    record.user_id = document.user_id;
    record.user_agent = document.user_agent;
    record.request_bytes_length = document.request_bytes_length;
    record.response_bytes_length = document.response_bytes_length;
    record.query_params = pairs_of(document.query_params);
    record.post_params = pairs_of(document.post_params);
    record.headers = pairs_of(document.headers);
    record.cookies = pairs_of(document.cookies);
    record.path_params = pairs_of(document.path_params);
    record.request_body = document.request_body;
    record.status_code = document.status_code;
    return record;
}

}  // namespace

InspectionRecord InspectionRecord::from(const exports::ffi::RequestResponseFfi& document) {
    InspectionRecord record = common_members(document);
    record.remote_address = document.remote_address;
    return record;
}

InspectionRecord InspectionRecord::from(const exports::jni::RequestResponseJni& document) {
    InspectionRecord record = common_members(document);
    record.remote_address = document.remote_addr;
    return record;
}

}  // namespace zanthagent::agent
