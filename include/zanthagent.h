/*
 * libzanthagent: the C interface of the agent's native core.
 *
 * Language agents load libzanthagent.so and call these functions directly
 * (the Java agent goes through its JNI entry points instead). Call
 * create_agent once, keep the agent handle from its answer, pass it to the
 * other agent functions from any thread, and end with free_agent.
 *
 * Documents: request documents are UTF-8 JSON given as pointer + length (not
 * zero-terminated; exactly `length` bytes are read and no pointer into them is
 * kept). Answers are UTF-8 JSON written into the caller's buffer `buf` of
 * `capacity` bytes, without a terminating zero. Logical failures (no agent, a
 * null or unreadable document, feature errors) are answered inside the
 * document, as "error" or "errors" text.
 *
 * Result of every function that answers a document:
 *    n >= 0  n answer bytes were written at buf;
 *   -n       (n >= 2) the answer needs n bytes, more than capacity; nothing
 *            written: call again with a larger buffer (the work was done);
 *   -1       an internal fault was contained; the library stays usable;
 *   -2       buf is NULL, or the answer could not be encoded.
 * The shortest answer is "{}": a capacity below 2 yields -2.
 *
 * Agent handle: the value of "agent_ptr" in the create_agent answer, passed
 * back as a pointer-sized value. A handle of NULL, or one that holds no agent,
 * is answered with the error "Failed to get agent: agent pointer was null".
 */
#ifndef ZANTHAGENT_H
#define ZANTHAGENT_H

#include <stdint.h>

#if defined(__GNUC__)
#define ZANTH_API __attribute__((visibility("default")))
#else
#define ZANTH_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- library and agent lifecycle --------------------------------------- */

/*
 * Version of this library: writes the five bytes "5.0.2" and returns 5;
 * -2 when buf is NULL, -5 when capacity is below 5 (nothing written).
 */
ZANTH_API int32_t zanth_get_version(uint8_t *buf, uint64_t capacity);

/*
 * Creates an agent from a create-agent request
 *   {"agent_type": "Jvm", "agent_version": "...", "default_cache_dir": ...,
 *    "default_config_file_dir": ..., "default_log_dir": ...,
 *    "default_preload_policy_file_dir": ..., "overrides": {...}}
 * and answers {"agent_enabled":bool,"agent_ptr":handle|null,"config":{...}|null,
 * "error":text|null}. When the answer cannot be delivered (buf NULL or too
 * small, or a contained fault) an agent it created is released again: call
 * once more with a large enough buffer.
 */
ZANTH_API int32_t create_agent(const uint8_t *request, uint64_t request_len, uint8_t *buf, uint64_t capacity);

/*
 * Stops the agent, waits for its background thread and releases it. Returns 0
 * when done (or the handle held no agent), 1 for a NULL handle (nothing done),
 * 2 when the background side could not be stopped cleanly (the agent is
 * released all the same). Calls that wait in request_policies answer {} at
 * once; calls still running on other threads finish first. From the moment it
 * begins, other calls on the handle answer that there is no agent: the small
 * cell behind the handle is never freed, so a late call is harmless.
 */
ZANTH_API int32_t free_agent(void *agent);

/* Asks the background thread to send its queued events now (once per agent). Answers {} or {"error":...}. */
ZANTH_API int32_t flush_events(void *agent, uint8_t *buf, uint64_t capacity);

/* ---- policies ---------------------------------------------------------- */

/* Applies a policy set now; answers {"enablements":{...}} or {"errors":[...]}. */
ZANTH_API int32_t update_policies(void *agent, const uint8_t *policy_bytes, uint64_t policy_len, uint8_t *buf,
                                  uint64_t capacity);
/* The policy updates applied since the last poll: {"new_policies_and_enablements":{...},"errors":[...]} or {}. */
ZANTH_API int32_t poll_new_policies(void *agent, uint8_t *buf, uint64_t capacity);
/*
 * As poll_new_policies, but waits until there is an update to answer. Answers {} at once when the
 * agent keeps no updates, and as soon as free_agent begins on the agent.
 */
ZANTH_API int32_t request_policies(void *agent, uint8_t *buf, uint64_t capacity);

/* ---- requests ------------------------------------------------------------ */

/* Queues a request/response (RequestResponseFfi) for inspection and runs the error and database sensors. */
ZANTH_API int32_t appfirewall_apply(void *agent, const uint8_t *req_res_json, uint64_t req_res_len, uint8_t *buf,
                                    uint64_t capacity);
/* Runs the virtual-patch rules on a request (PatchesRequestFfi): {"apply_response":{"status":"Ok"|...}}. */
ZANTH_API int32_t patches_apply(void *agent, const uint8_t *req_res_bytes, uint64_t req_res_len, uint8_t *buf,
                                uint64_t capacity);
/* Quick patch check: returns 0 Ok, 1 Suspicious, 2 Blocked, -1 on any failure. */
ZANTH_API int32_t suspicious_quick_check_apply(void *agent, const uint8_t *request_json, uint64_t request_len);
/* Judges a command execution (CommandExeInfo): {"blocked":bool}. */
ZANTH_API int32_t cmdi_apply(void *agent, const uint8_t *cmd_info_json, uint64_t cmd_info_len, uint8_t *buf,
                             uint64_t capacity);
/* Judges a file open (FileAccessRequest): {"blocked":bool}. */
ZANTH_API int32_t file_access_apply(void *agent, const uint8_t *file_access_info_json, uint64_t file_access_info_len,
                                    uint8_t *buf, uint64_t capacity);
/* Security headers for a response (HeadersReq): {"headers":[{"name":...,"value":...}]}. */
ZANTH_API int32_t get_headers(void *agent, const uint8_t *headers_req_bytes, uint64_t headers_req_len, uint8_t *buf,
                              uint64_t capacity);
/* Whether a redirect (HttpRedirectReq) is to be blocked: {"block":true} or {}. */
ZANTH_API int32_t check_http_redirect(void *agent, const uint8_t *http_redirect_req, uint64_t http_redirect_len,
                                      uint8_t *buf, uint64_t capacity);
/* The JavaScript agent's script tag for a page (JsAgentReq): {"script_tag":...} or {}. */
ZANTH_API int32_t get_js_agent_script_tag(void *agent, const uint8_t *jsagent_req_bytes, uint64_t jsagent_req_len,
                                          uint8_t *buf, uint64_t capacity);

/* ---- reports ------------------------------------------------------------- */

/* Route timing, request count and session metric of one request (MetricsRequest). */
ZANTH_API int32_t report_metrics(void *agent, const uint8_t *metrics_req_bytes, uint64_t metrics_req_len,
                                 uint8_t *buf, uint64_t capacity);
/* Hands a JSON array of routes to route discovery: returns 1 when taken, 0 otherwise. */
ZANTH_API int32_t route_info_apply(void *agent, const uint8_t *route_info_json, uint64_t route_info_len);
/* Reports a login (LoginInfo): {"events_created":0|1}. */
ZANTH_API int32_t login_fraud_apply(void *agent, const uint8_t *login_info_json, uint64_t login_info_len, uint8_t *buf,
                                    uint64_t capacity);
/* Writes a line ({"level":"WARN","thread":...,"message":...}) into the agent's log. */
ZANTH_API int32_t log_message(void *agent, const uint8_t *log_message, uint64_t log_message_len, uint8_t *buf,
                              uint64_t capacity);
/* Writes the message of the same document into the agent's payload log. */
ZANTH_API int32_t log_payload(void *agent, const uint8_t *log_message, uint64_t log_message_len, uint8_t *buf,
                              uint64_t capacity);
/* Queues events the caller built and sanitised itself ({"events":[...]}) for sending. */
ZANTH_API int32_t send_sanitized_events(void *agent, const uint8_t *event_bytes, uint64_t event_len, uint8_t *buf,
                                        uint64_t capacity);

/* ---- helpers without an agent -------------------------------------------- */

/*
 * Writes the URI with its query values removed ("/a?x=1&y" -> "/a?x=&y="), as
 * plain text, not JSON. Returns its length; -1 when the URI is not valid UTF-8;
 * -2 when uri or buf is NULL; minus the length when capacity is too small.
 */
ZANTH_API int32_t sanitize_uri(const uint8_t *uri, uint64_t uri_len, uint8_t *buf, uint64_t capacity);

/*
 * Tests bytes for injection: flags bit 0 asks for the SQL-injection test, bit 1
 * for the cross-site-scripting test. Returns 1 (SQL injection), 2 (cross-site
 * scripting) or 0 (neither, nothing asked for, or data NULL).
 */
ZANTH_API int32_t check_injection(uint32_t flags, const uint8_t *data, uint64_t data_len);

/* ---- self-tests (make their own service requests on the caller's thread) */

/* Checks a create-agent request end to end; answers plain text, empty when all went well. */
ZANTH_API int32_t test_agent(const uint8_t *request, uint64_t request_len, uint8_t *buf, uint64_t capacity);
/* Posts events once (TestSendEventsReq): {} or {"error":...}. */
ZANTH_API int32_t test_event_sender(const uint8_t *request, uint64_t request_len, uint8_t *buf, uint64_t capacity);
/* Requests the latest policies once (TestPoliciesReq): {} or {"error":...}. */
ZANTH_API int32_t test_policies(const uint8_t *request, uint64_t request_len, uint8_t *buf, uint64_t capacity);

#ifdef __cplusplus
}
#endif

#endif /* ZANTHAGENT_H */
