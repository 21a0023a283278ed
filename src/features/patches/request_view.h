// What the virtual-patch checks read of a request, whichever document it came in: views into the
// document, which outlives the check.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "exports/models/patches.h"
#include "exports/models/request_response.h"

namespace zanthagent::features::patches::patches_feature {

struct RequestItem {
    std::string_view name;
    std::string_view value;
};

struct RequestView {
    std::optional<std::string_view> method;
    std::optional<std::string_view> path;
    std::optional<std::string_view> remote_address;  // used as it comes, no proxy parsing
    // Each in the host's order; names may repeat.
    std::vector<RequestItem> query;
    std::vector<RequestItem> cookies;
    std::vector<RequestItem> form;
    std::vector<RequestItem> headers;
    std::optional<std::string_view> body;
    std::optional<std::string_view> content_type;

    static RequestView of(const exports::ffi::PatchesRequestFfi& request);
    // Each value of a name is an item of its own, names in the map's order.
    static RequestView of(const exports::jni::RequestResponseJni& request);

    // The same views written over this one, reusing its lists' room.
    void assign(const exports::ffi::PatchesRequestFfi& request);
    void assign(const exports::jni::RequestResponseJni& request);
};

}  // namespace zanthagent::features::patches::patches_feature
