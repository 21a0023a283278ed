#include "features/patches/request_view.h"

#include <string>

namespace zanthagent::features::patches::patches_feature {

namespace {

std::optional<std::string_view> view(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return std::string_view(*text);
}

std::vector<RequestItem> items(const exports::ffi::Parameters& params) {
    std::vector<RequestItem> out;
    out.reserve(params.size());
    for (const auto& p : params) out.push_back({p.name, p.value});
    return out;
}

std::vector<RequestItem> items(const std::optional<exports::jni::ParameterMap>& params) {
    std::vector<RequestItem> out;
    if (!params) return out;
    std::size_t count = 0;
    for (const auto& [name, values] : *params) count += values.size();
    out.reserve(count);
    for (const auto& [name, values] : *params) {
        for (const auto& value : values) out.push_back({name, value});
    }
    return out;
}

template <class Doc>
RequestView common(const Doc& request) {
    RequestView v;
    v.method = view(request.method);
    v.path = view(request.path);
    v.query = items(request.query_params);
    v.cookies = items(request.cookies);
    v.form = items(request.post_params);
    v.headers = items(request.headers);
    v.body = view(request.request_body);
    v.content_type = view(request.content_type);
    return v;
}

}  // namespace

RequestView RequestView::of(const exports::ffi::PatchesRequestFfi& request) {
    RequestView v = common(request);
    v.remote_address = view(request.remote_address);
    return v;
}

RequestView RequestView::of(const exports::jni::RequestResponseJni& request) {
    RequestView v = common(request);
    v.remote_address = view(request.remote_addr);
    return v;
}

}  // namespace zanthagent::features::patches::patches_feature
