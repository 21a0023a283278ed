// The C entry points that take an agent handle.
#include "exports/ffi/frame.h"
#include "exports/internal/bodies.h"
#include "zanthagent.h"

using zanthagent::exports::ffi::framed;
using zanthagent::exports::internal::Input;
namespace body = zanthagent::exports::internal;

extern "C" {

ZANTH_API int32_t free_agent(void *agent) { return body::free_agent(agent); }

ZANTH_API int32_t flush_events(void *agent, uint8_t *buf, uint64_t capacity) {
    return framed(buf, capacity, [&] { return body::flush_events(agent); });
}

ZANTH_API int32_t update_policies(void *agent, const uint8_t *policy_bytes, uint64_t policy_len, uint8_t *buf,
                                  uint64_t capacity) {
    return framed(buf, capacity, [&] { return body::update_policies(agent, Input{policy_bytes, policy_len}); });
}

ZANTH_API int32_t request_policies(void *agent, uint8_t *buf, uint64_t capacity) {
    return framed(buf, capacity, [&] { return body::request_policies(agent); });
}

ZANTH_API int32_t poll_new_policies(void *agent, uint8_t *buf, uint64_t capacity) {
    return framed(buf, capacity, [&] { return body::poll_new_policies(agent); });
}

ZANTH_API int32_t appfirewall_apply(void *agent, const uint8_t *req_res_json, uint64_t req_res_len, uint8_t *buf,
                                    uint64_t capacity) {
    return framed(buf, capacity, [&] { return body::appfirewall_apply(agent, Input{req_res_json, req_res_len}); });
}

ZANTH_API int32_t patches_apply(void *agent, const uint8_t *req_res_bytes, uint64_t req_res_len, uint8_t *buf,
                                uint64_t capacity) {
    return framed(buf, capacity,
                  [&] { return body::patches_inspect_request(agent, Input{req_res_bytes, req_res_len}); });
}

ZANTH_API int32_t suspicious_quick_check_apply(void *agent, const uint8_t *request_json, uint64_t request_len) {
    return body::contain([&] { return body::suspicious_quick_check(agent, Input{request_json, request_len}); },
                         int32_t{-1});
}

ZANTH_API int32_t cmdi_apply(void *agent, const uint8_t *cmd_info_json, uint64_t cmd_info_len, uint8_t *buf,
                             uint64_t capacity) {
    return framed(buf, capacity, [&] { return body::cmdi_apply(agent, Input{cmd_info_json, cmd_info_len}); });
}

ZANTH_API int32_t file_access_apply(void *agent, const uint8_t *file_access_info_json, uint64_t file_access_info_len,
                                    uint8_t *buf, uint64_t capacity) {
    return framed(buf, capacity, [&] {
        return body::file_access_apply(agent, Input{file_access_info_json, file_access_info_len});
    });
}

ZANTH_API int32_t get_headers(void *agent, const uint8_t *headers_req_bytes, uint64_t headers_req_len, uint8_t *buf,
                              uint64_t capacity) {
    return framed(buf, capacity, [&] { return body::get_headers(agent, Input{headers_req_bytes, headers_req_len}); });
}

ZANTH_API int32_t check_http_redirect(void *agent, const uint8_t *http_redirect_req, uint64_t http_redirect_len,
                                      uint8_t *buf, uint64_t capacity) {
    return framed(buf, capacity,
                  [&] { return body::check_http_redirect(agent, Input{http_redirect_req, http_redirect_len}); });
}

ZANTH_API int32_t get_js_agent_script_tag(void *agent, const uint8_t *jsagent_req_bytes, uint64_t jsagent_req_len,
                                          uint8_t *buf, uint64_t capacity) {
    return framed(buf, capacity,
                  [&] { return body::get_js_agent_script_tag(agent, Input{jsagent_req_bytes, jsagent_req_len}); });
}

ZANTH_API int32_t report_metrics(void *agent, const uint8_t *metrics_req_bytes, uint64_t metrics_req_len,
                                 uint8_t *buf, uint64_t capacity) {
    return framed(buf, capacity, [&] { return body::report_metrics(agent, Input{metrics_req_bytes, metrics_req_len}); });
}

ZANTH_API int32_t route_info_apply(void *agent, const uint8_t *route_info_json, uint64_t route_info_len) {
    return body::contain([&] { return body::report_route_info(agent, Input{route_info_json, route_info_len}) ? 1 : 0; },
                         0);
}

ZANTH_API int32_t login_fraud_apply(void *agent, const uint8_t *login_info_json, uint64_t login_info_len, uint8_t *buf,
                                    uint64_t capacity) {
    return framed(buf, capacity,
                  [&] { return body::login_fraud_apply(agent, Input{login_info_json, login_info_len}); });
}

ZANTH_API int32_t log_message(void *agent, const uint8_t *log_message, uint64_t log_message_len, uint8_t *buf,
                              uint64_t capacity) {
    return framed(buf, capacity, [&] { return body::log_message(agent, Input{log_message, log_message_len}); });
}

ZANTH_API int32_t log_payload(void *agent, const uint8_t *log_message, uint64_t log_message_len, uint8_t *buf,
                              uint64_t capacity) {
    return framed(buf, capacity, [&] { return body::log_payload(agent, Input{log_message, log_message_len}); });
}

ZANTH_API int32_t send_sanitized_events(void *agent, const uint8_t *event_bytes, uint64_t event_len, uint8_t *buf,
                                        uint64_t capacity) {
    return framed(buf, capacity, [&] { return body::send_sanitized_events(agent, Input{event_bytes, event_len}); });
}

}  // extern "C"
