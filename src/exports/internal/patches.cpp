// The virtual-patch exports.
#include "exports/internal/bodies.h"

namespace zanthagent::exports::internal {

namespace {

// One pair of names serves both document types read below, so the error text does not tell which
// export failed.
constexpr DocumentNames kNames{"req_res_bytes", "R"};

// A failure answer carries the status Ok: a host that reads only the status lets the request by.
PatchesResponse failed(std::string error) {
    // Only the error is set; the status is whatever a default-constructed response holds.
    PatchesResponse rsp;
    rsp.error = std::move(error);
    return rsp;
}

// Common path of the three exports that answer with a PatchesResponse: enter the agent, read the
// document as Doc, then run check on both. The check runs only when both steps succeeded, so it
// can take plain references.
template <class Doc, class Check>
PatchesResponse check_request(AgentHandle handle, Input request, Check&& check) {
    EnteredAgent agent = enter_agent(handle);
    if (agent == nullptr) return failed(no_agent_error());
    auto doc = read_document<Doc>(request, kNames);
    if (!doc) return failed(std::move(doc).error());
    PatchesResponse rsp;
    // The agent and the document are locals of this function, so check must not keep references to
    // them in its result.
    rsp.apply_response = check(*agent, *doc);
    return rsp;
}

}  // namespace

PatchesResponse patches_inspect_request(AgentHandle handle, Input request) {
    return check_request<ffi::PatchesRequestFfi>(
        handle, request, [](agent::Agent& agent, const ffi::PatchesRequestFfi& doc) { return agent.patches_full_check(doc); });
}

// Differs from patches_inspect_request only in the document type, which selects the matching
// patches_full_check overload.
PatchesResponse patches_inspect_request_jni(AgentHandle handle, Input request) {
    return check_request<jni::RequestResponseJni>(
        handle, request, [](agent::Agent& agent, const jni::RequestResponseJni& doc) { return agent.patches_full_check(doc); });
}

PatchesResponse patches_is_request_suspicious(AgentHandle handle, Input request) {
    return check_request<jni::RequestResponseJni>(handle, request,
                                                  [](agent::Agent& agent, const jni::RequestResponseJni& doc) {
                                                      // Only the address, method and path are passed on,
                                                      // but the whole document must still parse, or the
                                                      // caller gets an error instead of a check.
                                                      return agent.patches_quick_check(doc.remote_addr, doc.method,
                                                                                       doc.path);
                                                  });
}

// Answers with a bare number, so a null agent, a null document and one that does not parse all
// collapse into -1 with no text to tell them apart. That is why it bypasses check_request and
// read_document, which build messages.
std::int32_t suspicious_quick_check(AgentHandle handle, Input request) {
    EnteredAgent agent = enter_agent(handle);
    if (agent == nullptr || request.is_null()) return -1;
    auto doc = json::from_slice<features::patches::patches_feature::SuspiciousQuickCheckRequest>(request.text());
    if (!doc) return -1;
    return agent->suspicious_quick_check(std::move(doc).value()).code();
}

}  // namespace zanthagent::exports::internal
