// Request/response documents of the application-firewall and virtual-patch exports, and the
// application-firewall answer.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "appfirewall/exception.h"
#include "json/record.h"

namespace zanthagent::exports::ffi {

// One name/value pair of a parameter collection of a C document; names may repeat.
struct Parameter {
    // Names are neither merged nor sorted in this form: a=1, b=2, a=3 stays three pairs in that
    // order.
    std::string name;
    std::string value;
};

using Parameters = std::vector<Parameter>;

// The C document: the request, its response and the error and database sensor inputs.
struct RequestResponseFfi {
    // Every member is optional, so a host sends just what it knows; "{}" gives a document with
    // nothing set, and code reading it must test each member before use.
    std::optional<std::string> method;
    std::optional<std::uint32_t> status_code;
    std::optional<std::string> path;
    std::optional<std::string> route_id;
    std::optional<std::string> full_uri;
    // The key is `remote_address` here but `remote_addr` in the Java documents; the other spelling
    // does not fill this member.
    std::optional<std::string> remote_address;
    std::optional<std::string> session_id;
    std::optional<std::string> user_id;
    std::optional<std::string> user_agent;
    std::optional<std::uint64_t> request_bytes_length;
    std::optional<std::uint64_t> response_bytes_length;
    // Unset and empty are distinct for the five collections: a missing key leaves the optional
    // unset, while [] sets it to an empty list. PatchesRequestFfi draws no such line, as its lists
    // are empty in both cases.
    std::optional<Parameters> query_params;
    std::optional<Parameters> post_params;
    std::optional<Parameters> headers;
    std::optional<Parameters> cookies;
    std::optional<Parameters> path_params;
    std::optional<std::string> request_body;
    std::optional<std::string> content_type;
    // Has no counterpart in either of the Java documents.
    std::optional<std::string> response_code_payload;
    // From here on the members are sensor inputs; the Java side carries these three in
    // ErrorsAndDatabaseSensorInputJni instead.
    std::optional<std::vector<appfirewall::Exception>> sql_exceptions;
    std::optional<appfirewall::Exception> csrf_exception;
    std::optional<std::vector<std::uint32_t>> database_result_sizes;
};

}  // namespace zanthagent::exports::ffi

namespace zanthagent::exports::jni {

// Parameter collections of the Java documents: each name with its values in order.
using ParameterMap = std::map<std::string, std::vector<std::string>>;

// Holds the request facts of RequestResponseFfi without `response_code_payload` and the sensor
// inputs. The members are repeated, not shared, so a field meant for both documents has to be
// added to both structs and both records by hand.
struct RequestResponseJni {
    std::optional<std::string> method;
    std::optional<std::uint32_t> status_code;
    std::optional<std::string> path;
    std::optional<std::string> route_id;
    std::optional<std::string> full_uri;
    std::optional<std::string> remote_addr;
    std::optional<std::string> session_id;
    std::optional<std::string> user_id;
    std::optional<std::string> user_agent;
    std::optional<std::uint64_t> request_bytes_length;
    std::optional<std::uint64_t> response_bytes_length;
    // The map sorts by name, so the order between names is lost while the order of values within
    // one name stays: a=1, b=2, a=3 is held as a with [1, 3] and b with [2].
    std::optional<ParameterMap> query_params;
    std::optional<ParameterMap> post_params;
    std::optional<ParameterMap> headers;
    std::optional<ParameterMap> cookies;
    std::optional<ParameterMap> path_params;
    std::optional<std::string> request_body;
    std::optional<std::string> content_type;
};

// The error and database sensor inputs the Java agent sends apart from the request.
struct ErrorsAndDatabaseSensorInputJni {
    // Method through user id repeat facts of the request, since this document travels apart from
    // it; user agent, byte lengths, parameters and body are not part of it.
    std::optional<std::string> method;
    std::optional<std::uint32_t> status_code;
    std::optional<std::string> path;
    std::optional<std::string> route_id;
    std::optional<std::string> full_uri;
    std::optional<std::string> remote_addr;
    std::optional<std::string> session_id;
    std::optional<std::string> user_id;
    std::optional<std::vector<appfirewall::Exception>> sql_exceptions;
    std::optional<appfirewall::Exception> csrf_exception;
    std::optional<std::vector<std::uint32_t>> database_result_sizes;
};

}  // namespace zanthagent::exports::jni

namespace zanthagent::exports::internal {

// Detections are reported as events, never in this answer: `apply_response` stays absent.
struct AppFirewallApplyResponse {
    // The one key that can appear while `apply_response` stays absent; when it is unset too, the
    // answer is "{}".
    std::optional<std::string> error;
    std::optional<std::vector<nlohmann::json>> apply_response;
};

}  // namespace zanthagent::exports::internal

namespace zanthagent::json {
// Both keys are defaulted: {"name":"q"} is a pair with an empty value, and {} is a pair of two
// empty strings, not an error.
template <>
struct Record<exports::ffi::Parameter> {
    using P = exports::ffi::Parameter;
    static constexpr std::string_view name = "Parameter";
    static constexpr auto fields = std::make_tuple(defaulted("name", &P::name), defaulted("value", &P::value));
};

template <>
struct Record<exports::ffi::RequestResponseFfi> {
    using R = exports::ffi::RequestResponseFfi;
    static constexpr std::string_view name = "RequestResponseFfi";
    // The string in each entry is the key in the document, the pointer beside it the member it
    // belongs to. A member without an entry is neither read nor written, so the struct and this
    // list must change together.
    static constexpr auto fields = std::make_tuple(
        optional("method", &R::method), optional("status_code", &R::status_code), optional("path", &R::path),
        optional("route_id", &R::route_id), optional("full_uri", &R::full_uri),
        optional("remote_address", &R::remote_address), optional("session_id", &R::session_id),
        optional("user_id", &R::user_id), optional("user_agent", &R::user_agent),
        optional("request_bytes_length", &R::request_bytes_length),
        optional("response_bytes_length", &R::response_bytes_length), optional("query_params", &R::query_params),
        optional("post_params", &R::post_params), optional("headers", &R::headers), optional("cookies", &R::cookies),
        optional("path_params", &R::path_params), optional("request_body", &R::request_body),
        optional("content_type", &R::content_type), optional("response_code_payload", &R::response_code_payload),
        optional("sql_exceptions", &R::sql_exceptions), optional("csrf_exception", &R::csrf_exception),
        optional("database_result_sizes", &R::database_result_sizes));
};

template <>
struct Record<exports::jni::RequestResponseJni> {
    using R = exports::jni::RequestResponseJni;
    static constexpr std::string_view name = "RequestResponseJni";
    // The collections are objects in this document and arrays in the C one: {"q":["1","2"]} here
    // says what [{"name":"q","value":"1"},{"name":"q","value":"2"}] says there.
    static constexpr auto fields = std::make_tuple(
        optional("method", &R::method), optional("status_code", &R::status_code), optional("path", &R::path),
        optional("route_id", &R::route_id), optional("full_uri", &R::full_uri),
        optional("remote_addr", &R::remote_addr), optional("session_id", &R::session_id),
        optional("user_id", &R::user_id), optional("user_agent", &R::user_agent),
        optional("request_bytes_length", &R::request_bytes_length),
        optional("response_bytes_length", &R::response_bytes_length), optional("query_params", &R::query_params),
        optional("post_params", &R::post_params), optional("headers", &R::headers), optional("cookies", &R::cookies),
        optional("path_params", &R::path_params), optional("request_body", &R::request_body),
        optional("content_type", &R::content_type));
};

template <>
struct Record<exports::jni::ErrorsAndDatabaseSensorInputJni> {
    using E = exports::jni::ErrorsAndDatabaseSensorInputJni;
    static constexpr std::string_view name = "ErrorsAndDatabaseSensorInputJni";
    // No key is required, so sensor inputs without any request facts are accepted, and so is a
    // document that has neither.
    static constexpr auto fields = std::make_tuple(
        optional("method", &E::method), optional("status_code", &E::status_code), optional("path", &E::path),
        optional("route_id", &E::route_id), optional("full_uri", &E::full_uri),
        optional("remote_addr", &E::remote_addr), optional("session_id", &E::session_id),
        optional("user_id", &E::user_id), optional("sql_exceptions", &E::sql_exceptions),
        optional("csrf_exception", &E::csrf_exception), optional("database_result_sizes", &E::database_result_sizes));
};

template <>
struct Record<exports::internal::AppFirewallApplyResponse> {
    using A = exports::internal::AppFirewallApplyResponse;
    static constexpr std::string_view name = "AppFirewallApplyResponse";
    static constexpr auto fields =
        std::make_tuple(optional("error", &A::error), optional("apply_response", &A::apply_response));
};
}  // namespace zanthagent::json
