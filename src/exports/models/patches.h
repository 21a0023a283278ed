// The virtual-patch request of the C interface and the answer of the patch exports.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "exports/models/request_response.h"
#include "features/patches/patches_feature.h"
#include "json/record.h"

namespace zanthagent::exports::ffi {

// The four parameter lists default to empty when absent; null there is refused.
struct PatchesRequestFfi {
    std::optional<std::string> method;
    std::optional<std::string> path;
    std::optional<std::string> full_uri;
    std::optional<std::string> remote_address;
    std::optional<std::uint64_t> request_bytes_length;
    Parameters query_params;
    Parameters post_params;
    Parameters headers;
    Parameters cookies;
    std::optional<std::string> request_body;
    std::optional<std::string> content_type;
};

}  // namespace zanthagent::exports::ffi

namespace zanthagent::exports::internal {

// `apply_response` is always written: a failure answer carries the status Ok.
struct PatchesResponse {
    std::optional<std::string> error;
    features::patches::patches_feature::BlockStatus apply_response;
};

}  // namespace zanthagent::exports::internal

namespace zanthagent::json {
template <>
struct Record<exports::ffi::PatchesRequestFfi> {
    using P = exports::ffi::PatchesRequestFfi;
    static constexpr std::string_view name = "PatchesRequestFfi";
    static constexpr auto fields = std::make_tuple(
        optional("method", &P::method), optional("path", &P::path), optional("full_uri", &P::full_uri),
        optional("remote_address", &P::remote_address), optional("request_bytes_length", &P::request_bytes_length),
        defaulted("query_params", &P::query_params), defaulted("post_params", &P::post_params),
        defaulted("headers", &P::headers), defaulted("cookies", &P::cookies),
        optional("request_body", &P::request_body), optional("content_type", &P::content_type));
};

template <>
struct Record<exports::internal::PatchesResponse> {
    using P = exports::internal::PatchesResponse;
    static constexpr std::string_view name = "PatchesResponse";
    static constexpr auto fields =
        std::make_tuple(optional("error", &P::error), required("apply_response", &P::apply_response));
};
}  // namespace zanthagent::json
