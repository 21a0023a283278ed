/*
 * Converts the FFI and JNI request documents into one common record, so later code needn't know
 * which came in. Each document type has a copying and a moving overload; both go through one
 * template for the shared members, then set the remote address, which the two types name
 * differently. Parameters end up as a flat list of name and value pairs, and absent ones become an
 * empty list.
 */
#include "agent/inspection_record.h"

#include <type_traits>
#include <utility>

namespace zanthagent::agent {

namespace {

Parameters pairs_of(const std::optional<Parameters>& parameters) { return parameters.value_or(Parameters{}); }
Parameters pairs_of(std::optional<Parameters>&& parameters) {
    return parameters ? std::move(*parameters) : Parameters{};
}

// Each value one pair with its name; the values are moved when the map is given up.
template <class Map>
    requires std::is_same_v<std::remove_cvref_t<Map>, std::optional<exports::jni::ParameterMap>>
Parameters pairs_of(Map&& parameters) {
    // A name with values "1" and "2" gives two pairs in that order, while a name with an empty
    // value list gives none.
    Parameters pairs;
    if (!parameters) return pairs;
    // Counting the values first lets the list be allocated once.
    std::size_t count = 0;
    for (const auto& [name, values] : *parameters) count += values.size();
    pairs.reserve(count);
    for (auto& [name, values] : *parameters) {
        for (auto& value : values) {
            // An lvalue map still belongs to the caller, so its values are copied.
            if constexpr (std::is_lvalue_reference_v<Map>) {
                pairs.push_back(Parameter{name, value});
            } else {
                // The name is copied even here, since the next value of the same name needs it
                // again.
                pairs.push_back(Parameter{name, std::move(value)});
            }
        }
    }
    return pairs;
}

// The members both documents share under the same names: copied from a document the caller
// keeps, moved from one it gives up.
template <class Document>
InspectionRecord common_members(Document&& document) {
    InspectionRecord record;
    // Forwarding the document repeatedly is sound because each line moves out only the member it
    // names, so every member must be read just once.
    record.method = std::forward<Document>(document).method;
    record.path = std::forward<Document>(document).path;
    record.route_id = std::forward<Document>(document).route_id;
    record.full_uri = std::forward<Document>(document).full_uri;
    record.session_id = std::forward<Document>(document).session_id;
    record.user_id = std::forward<Document>(document).user_id;
    record.user_agent = std::forward<Document>(document).user_agent;
    record.request_bytes_length = document.request_bytes_length;
    record.response_bytes_length = document.response_bytes_length;
    // The argument's type picks the overload: pair lists are taken over whole, parameter maps are
    // flattened.
    record.query_params = pairs_of(std::forward<Document>(document).query_params);
    record.post_params = pairs_of(std::forward<Document>(document).post_params);
    record.headers = pairs_of(std::forward<Document>(document).headers);
    record.cookies = pairs_of(std::forward<Document>(document).cookies);
    record.path_params = pairs_of(std::forward<Document>(document).path_params);
    record.request_body = std::forward<Document>(document).request_body;
    record.status_code = document.status_code;
    return record;
}

}  // namespace

InspectionRecord InspectionRecord::from(const exports::ffi::RequestResponseFfi& document) {
    InspectionRecord record = common_members(document);
    record.remote_address = document.remote_address;
    return record;
}

InspectionRecord InspectionRecord::from(const exports::jni::RequestResponseJni& document) {
    InspectionRecord record = common_members(document);
    record.remote_address = document.remote_addr;
    return record;
}

InspectionRecord InspectionRecord::from(exports::ffi::RequestResponseFfi&& document) {
    InspectionRecord record = common_members(std::move(document));
    // The shared step takes the document by reference and leaves this member untouched, so it can
    // still be moved from here.
    record.remote_address = std::move(document.remote_address);
    return record;
}

InspectionRecord InspectionRecord::from(exports::jni::RequestResponseJni&& document) {
    InspectionRecord record = common_members(std::move(document));
    record.remote_address = std::move(document.remote_addr);
    return record;
}

}  // namespace zanthagent::agent
