// The copy of one request and its response that crosses from a host thread to the background
// application-firewall inspection. The host's document stays with the host: every text is copied.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "exports/models/request_response.h"

namespace zanthagent::agent {

// One name/value pair of a parameter collection; names may repeat, order is kept.
using exports::ffi::Parameter;
using exports::ffi::Parameters;

struct InspectionRecord {
    std::optional<std::string> method;
    std::optional<std::string> path;
    std::optional<std::string> route_id;
    std::optional<std::string> full_uri;
    std::optional<std::string> remote_address;
    std::optional<std::string> session_id;
    std::optional<std::string> user_id;
    std::optional<std::string> user_agent;
    std::optional<std::uint64_t> request_bytes_length;
    std::optional<std::uint64_t> response_bytes_length;
    Parameters query_params;
    Parameters post_params;
    Parameters headers;
    Parameters cookies;
    Parameters path_params;
    std::optional<std::string> request_body;
    std::optional<std::uint32_t> status_code;

    // From the C document: each parameter is one pair, in document order. The content type and
    // the error and database sensor inputs are not copied.
    static InspectionRecord from(const exports::ffi::RequestResponseFfi& document);
    // From the Java document: each value of a name is one pair with that name, the values of a
    // name in their order, the names in the map's order.
    static InspectionRecord from(const exports::jni::RequestResponseJni& document);
    // The same from a document the caller gives up: its texts and lists are moved, not copied.
    static InspectionRecord from(exports::ffi::RequestResponseFfi&& document);
    static InspectionRecord from(exports::jni::RequestResponseJni&& document);
};

}  // namespace zanthagent::agent
