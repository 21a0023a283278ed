// The C entry points that take an agent handle.
#include "exports/ffi/frame.h"
#include "exports/internal/bodies.h"
#include "zanthagent.h"

using zanthagent::exports::ffi::framed;
using zanthagent::exports::internal::Input;
namespace body = zanthagent::exports::internal;

// An export of the agent-and-document shape: its body in the frame, answer copied out.
#define ZANTH_AGENT_DOCUMENT_EXPORT(export_name, body_fn)                                                     \
    ZANTH_API int32_t export_name(void *agent, const uint8_t *document, uint64_t document_len, uint8_t *buf, \
                                  uint64_t capacity) {                                                      \
        return framed(buf, capacity, [&] { return body_fn(agent, Input{document, document_len}); });         \
    }

// An export of the agent shape.
#define ZANTH_AGENT_EXPORT(export_name, body_fn)                                      \
    ZANTH_API int32_t export_name(void *agent, uint8_t *buf, uint64_t capacity) {     \
        return framed(buf, capacity, [&] { return body_fn(agent); });                  \
    }

extern "C" {

ZANTH_API int32_t free_agent(void *agent) { return body::free_agent(agent); }

ZANTH_AGENT_EXPORT(flush_events, body::flush_events)
// The polls: updates they took stay waiting when the answer does not reach the caller.
ZANTH_API int32_t request_policies(void *agent, uint8_t *buf, uint64_t capacity) {
    return body::deliver_poll(body::request_policies(agent), buf, capacity);
}
ZANTH_API int32_t poll_new_policies(void *agent, uint8_t *buf, uint64_t capacity) {
    return body::deliver_poll(body::poll_new_policies(agent), buf, capacity);
}

ZANTH_AGENT_DOCUMENT_EXPORT(update_policies, body::update_policies)
ZANTH_AGENT_DOCUMENT_EXPORT(appfirewall_apply, body::appfirewall_apply)
ZANTH_AGENT_DOCUMENT_EXPORT(patches_apply, body::patches_inspect_request)
ZANTH_AGENT_DOCUMENT_EXPORT(cmdi_apply, body::cmdi_apply)
ZANTH_AGENT_DOCUMENT_EXPORT(file_access_apply, body::file_access_apply)
ZANTH_AGENT_DOCUMENT_EXPORT(get_headers, body::get_headers)
ZANTH_AGENT_DOCUMENT_EXPORT(check_http_redirect, body::check_http_redirect)
ZANTH_AGENT_DOCUMENT_EXPORT(get_js_agent_script_tag, body::get_js_agent_script_tag)
ZANTH_AGENT_DOCUMENT_EXPORT(report_metrics, body::report_metrics)
ZANTH_AGENT_DOCUMENT_EXPORT(login_fraud_apply, body::login_fraud_apply)
ZANTH_AGENT_DOCUMENT_EXPORT(log_message, body::log_message)
ZANTH_AGENT_DOCUMENT_EXPORT(log_payload, body::log_payload)
ZANTH_AGENT_DOCUMENT_EXPORT(send_sanitized_events, body::send_sanitized_events)

// The verdict exports: their code is the answer; -1 and 0 stand for any failure.
ZANTH_API int32_t suspicious_quick_check_apply(void *agent, const uint8_t *request_json, uint64_t request_len) {
    return body::contain([&] { return body::suspicious_quick_check(agent, Input{request_json, request_len}); },
                         int32_t{-1});
}

ZANTH_API int32_t route_info_apply(void *agent, const uint8_t *route_info_json, uint64_t route_info_len) {
    return body::contain([&] { return body::report_route_info(agent, Input{route_info_json, route_info_len}) ? 1 : 0; },
                         0);
}

}  // extern "C"
