// Documents of the security-header, redirect and script-tag exports.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "json/record.h"

namespace zanthagent::exports::internal {

// Method and path must be there; the other three may be missing and then stay unset rather than
// turning into "".
struct HeadersReq {
    std::optional<std::string> content_type;
    std::string method;
    std::string path;
    std::optional<std::string> route_id;
    std::optional<std::string> session_id;
};

// An entry of a list, not of a map, so headers keep their order and a name may occur more than
// once.
struct Header {
    std::string name;
    std::string value;
};

// `headers` is always written, also when empty; failures go to `errors`.
struct HeadersRsp {
    std::vector<Header> headers;
    // Holds a list, so several failures fit in one answer, beside whatever headers were produced.
    std::optional<std::vector<std::string>> errors;
};

// Only method and path are required. The rest, `location_header` and `status_code` included, may
// be absent, so code reading this must test each one before use.
struct HttpRedirectReq {
    std::string method;
    std::string path;
    std::optional<std::string> remote_addr;
    std::optional<std::string> full_uri;
    std::optional<std::string> route_id;
    std::optional<std::string> session_id;
    std::optional<std::string> user_id;
    std::optional<std::string> location_header;
    std::optional<std::string> local_server;
    std::optional<std::uint32_t> status_code;
};

// `block` is only ever written as true: an allowed redirect answers "{}".
struct HttpRedirectRsp {
    // Unset, not false, stands for an allowed redirect: storing false here would put
    // {"block":false} into the answer and break that rule.
    std::optional<bool> block;
    std::optional<std::string> error;
};

struct JsAgentReq {
    std::string method;
    std::string path;
};

// Nothing in the type ties the two members together: with neither set the answer is "{}", so a
// reader has to cope with no tag and no error.
struct JsAgentRsp {
    std::optional<std::string> script_tag;
    std::optional<std::string> error;
};

}  // namespace zanthagent::exports::internal

namespace zanthagent::json {
template <>
struct Record<exports::internal::HeadersReq> {
    using H = exports::internal::HeadersReq;
    static constexpr std::string_view name = "HeadersReq";
    static constexpr auto fields =
        std::make_tuple(optional("content_type", &H::content_type), required("method", &H::method),
                        required("path", &H::path), optional("route_id", &H::route_id),
                        optional("session_id", &H::session_id));
};

template <>
struct Record<exports::internal::Header> {
    using H = exports::internal::Header;
    static constexpr std::string_view name = "Header";
    // Both keys are required, unlike those of the C document's Parameter, so an empty value is
    // still written, as "value":"".
    static constexpr auto fields = std::make_tuple(required("name", &H::name), required("value", &H::value));
};

template <>
struct Record<exports::internal::HeadersRsp> {
    using H = exports::internal::HeadersRsp;
    static constexpr std::string_view name = "HeadersRsp";
    // `required` is what keeps an empty list in the answer: no headers and no errors give
    // {"headers":[]}, where an optional member would drop the key.
    static constexpr auto fields = std::make_tuple(required("headers", &H::headers), optional("errors", &H::errors));
};

template <>
struct Record<exports::internal::HttpRedirectReq> {
    using H = exports::internal::HttpRedirectReq;
    static constexpr std::string_view name = "HttpRedirectReq";
    static constexpr auto fields = std::make_tuple(
        required("method", &H::method), required("path", &H::path), optional("remote_addr", &H::remote_addr),
        optional("full_uri", &H::full_uri), optional("route_id", &H::route_id), optional("session_id", &H::session_id),
        optional("user_id", &H::user_id), optional("location_header", &H::location_header),
        optional("local_server", &H::local_server), optional("status_code", &H::status_code));
};

template <>
struct Record<exports::internal::HttpRedirectRsp> {
    using H = exports::internal::HttpRedirectRsp;
    static constexpr std::string_view name = "HttpRedirectRsp";
    static constexpr auto fields = std::make_tuple(optional("block", &H::block), optional("error", &H::error));
};

template <>
struct Record<exports::internal::JsAgentReq> {
    using J = exports::internal::JsAgentReq;
    static constexpr std::string_view name = "JsAgentReq";
    static constexpr auto fields = std::make_tuple(required("method", &J::method), required("path", &J::path));
};

template <>
struct Record<exports::internal::JsAgentRsp> {
    using J = exports::internal::JsAgentRsp;
    static constexpr std::string_view name = "JsAgentRsp";
    static constexpr auto fields =
        std::make_tuple(optional("script_tag", &J::script_tag), optional("error", &J::error));
};
}  // namespace zanthagent::json
