// What the inspector reads of one request/response: the texts and numbers it tests or copies into
// detections, and the five parameter collections as (name, value) pairs, one pair per value. The
// view borrows from the record it was made from and copies nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

namespace zanthagent::appfirewall {

struct NameValueRef {
    std::string_view name;
    std::string_view value;
};

// A borrowed sequence of (name, value) pairs: any contiguous container whose elements have two
// text parts (a pair, or a record of a name and a value).
class ParamList {
public:
    ParamList() = default;
    template <class Container>
    ParamList(const Container& pairs)  // NOLINT: a view of any pair list
        : data_(std::data(pairs)), size_(std::size(pairs)), at_(&at<std::remove_cvref_t<decltype(*std::data(pairs))>>) {}

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    NameValueRef operator[](std::size_t i) const { return at_(data_, i); }

    class iterator {
    public:
        using value_type = NameValueRef;
        using difference_type = std::ptrdiff_t;
        iterator(const ParamList* list, std::size_t i) : list_(list), i_(i) {}
        NameValueRef operator*() const { return (*list_)[i_]; }
        iterator& operator++() {
            ++i_;
            return *this;
        }
        bool operator==(const iterator& o) const { return i_ == o.i_; }

    private:
        const ParamList* list_;
        std::size_t i_;
    };
    iterator begin() const { return {this, 0}; }
    iterator end() const { return {this, size_}; }

private:
    template <class Element>
    static NameValueRef at(const void* data, std::size_t i) {
        const auto& [name, value] = static_cast<const Element*>(data)[i];
        return {name, value};
    }

    const void* data_ = nullptr;
    std::size_t size_ = 0;
    NameValueRef (*at_)(const void*, std::size_t) = nullptr;
};

struct RequestView {
    std::optional<std::string_view> method;
    std::optional<std::string_view> path;
    std::optional<std::string_view> route_id;
    std::optional<std::string_view> full_uri;
    std::optional<std::string_view> remote_address;
    std::optional<std::string_view> session_id;
    std::optional<std::string_view> user_id;
    std::optional<std::string_view> user_agent;
    std::optional<std::uint64_t> request_bytes_length;
    std::optional<std::uint64_t> response_bytes_length;
    ParamList query_params;
    ParamList post_params;
    ParamList headers;
    ParamList cookies;
    ParamList path_params;
    std::optional<std::string_view> request_body;
    std::optional<std::uint32_t> status_code;
};

namespace detail {
template <class T>
std::optional<std::string_view> text(const std::optional<T>& value) {
    if (!value) return std::nullopt;
    return std::string_view(*value);
}
inline std::optional<std::string> copy_text(std::optional<std::string_view> text) {
    if (!text) return std::nullopt;
    return std::string(*text);
}
template <class T>
ParamList params(const std::optional<T>& list) {
    return list ? ParamList(*list) : ParamList();
}
template <class T>
ParamList params(const T& list) {
    return ParamList(list);
}
}  // namespace detail

// The view of a request record that names its members as the inspection record does (a C
// request document qualifies: its collections are lists of name/value records).
template <class Record>
RequestView view_of(const Record& r) {
    RequestView v;
    v.method = detail::text(r.method);
    v.path = detail::text(r.path);
    v.route_id = detail::text(r.route_id);
    v.full_uri = detail::text(r.full_uri);
    if constexpr (requires { r.remote_address; }) {
        v.remote_address = detail::text(r.remote_address);
    } else {
        v.remote_address = detail::text(r.remote_addr);
    }
    v.session_id = detail::text(r.session_id);
    v.user_id = detail::text(r.user_id);
    v.user_agent = detail::text(r.user_agent);
    v.request_bytes_length = r.request_bytes_length;
    v.response_bytes_length = r.response_bytes_length;
    v.query_params = detail::params(r.query_params);
    v.post_params = detail::params(r.post_params);
    v.headers = detail::params(r.headers);
    v.cookies = detail::params(r.cookies);
    v.path_params = detail::params(r.path_params);
    v.request_body = detail::text(r.request_body);
    if (r.status_code) v.status_code = static_cast<std::uint32_t>(*r.status_code);
    return v;
}

}  // namespace zanthagent::appfirewall
