/*
 * Fills a RequestView from either of two request documents without copying their text. A template
 * handles the fields that both documents name alike, and the assign_items overloads absorb the
 * difference between a flat parameter list and a map from names to value lists. The stored views
 * point into the document, so it must stay alive and unchanged while they are used.
 */
#include "features/patches/request_view.h"

#include <string>

namespace zanthagent::features::patches::patches_feature {

namespace {

// Absent and empty stay distinct: a missing text gives nullopt, an empty one a view of length
// zero.
std::optional<std::string_view> view(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return std::string_view(*text);
}

void assign_items(std::vector<RequestItem>& out, const exports::ffi::Parameters& params) {
    out.clear();
    out.reserve(params.size());
    for (const auto& p : params) out.push_back({p.name, p.value});
}

void assign_items(std::vector<RequestItem>& out, const std::optional<exports::jni::ParameterMap>& params) {
    // Clearing comes before the early return, so a reused view keeps no items of the previous
    // request when the map is absent.
    out.clear();
    if (!params) return;
    std::size_t count = 0;
    // Room is counted by values, not names: a name with two values takes two items, one with an
    // empty list none.
    for (const auto& [name, values] : *params) count += values.size();
    out.reserve(count);
    for (const auto& [name, values] : *params) {
        for (const auto& value : values) out.push_back({name, value});
    }
}

template <class Doc>
void assign_common(RequestView& v, const Doc& request) {
    v.method = view(request.method);
    v.path = view(request.path);
    assign_items(v.query, request.query_params);
    assign_items(v.cookies, request.cookies);
    assign_items(v.form, request.post_params);
    assign_items(v.headers, request.headers);
    v.body = view(request.request_body);
    v.content_type = view(request.content_type);
}

}  // namespace

void RequestView::assign(const exports::ffi::PatchesRequestFfi& request) {
    assign_common(*this, request);
    remote_address = view(request.remote_address);
}

void RequestView::assign(const exports::jni::RequestResponseJni& request) {
    assign_common(*this, request);
    remote_address = view(request.remote_addr);
}

RequestView RequestView::of(const exports::ffi::PatchesRequestFfi& request) {
    RequestView v;
    v.assign(request);
    return v;
}

RequestView RequestView::of(const exports::jni::RequestResponseJni& request) {
    RequestView v;
    v.assign(request);
    return v;
}

}  // namespace zanthagent::features::patches::patches_feature
