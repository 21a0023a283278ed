// Requests of the self-test exports that reach the services directly.
#pragma once

#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/record.h"

namespace zanthagent::exports::models {

// The document itself carries the credentials and the address to post to. `api_key` is a secret,
// so keep a parsed request out of logs.
struct TestSendEventsReq {
    std::string uuid;
    std::string hostname;
    std::string agent_type;
    std::string agent_version;
    std::string app_id;
    std::string api_key;
    std::string zanth_input_url;
    std::vector<nlohmann::json> events;  // posted unchanged
};

// Takes the same app id and key as TestSendEventsReq but another address: the key is
// `zanth_api_url` here and `zanth_input_url` there, and one does not stand in for the other.
struct TestPoliciesReq {
    std::string app_id;
    std::string api_key;
    std::string zanth_api_url;
};

}  // namespace zanthagent::exports::models

namespace zanthagent::json {
template <>
struct Record<exports::models::TestSendEventsReq> {
    using T = exports::models::TestSendEventsReq;
    static constexpr std::string_view name = "TestSendEventsReq";
    // All eight keys are required; leaving one out is an error, not an empty default.
    static constexpr auto fields = std::make_tuple(
        required("uuid", &T::uuid), required("hostname", &T::hostname), required("agent_type", &T::agent_type),
        required("agent_version", &T::agent_version), required("app_id", &T::app_id),
        required("api_key", &T::api_key), required("zanth_input_url", &T::zanth_input_url),
        required("events", &T::events));
};

template <>
struct Record<exports::models::TestPoliciesReq> {
    using T = exports::models::TestPoliciesReq;
    static constexpr std::string_view name = "TestPoliciesReq";
    static constexpr auto fields = std::make_tuple(required("app_id", &T::app_id), required("api_key", &T::api_key),
                                                   required("zanth_api_url", &T::zanth_api_url));
};
}  // namespace zanthagent::json
