// Documents of the virtual-patch checks: the quick-check request and the verdict.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "json/record.h"

namespace zanthagent::features::patches::patches_feature {

// The verdict of a check; its code is what suspicious_quick_check_apply returns. Only Ok is
// produced until patch rules are applied.
struct BlockStatus {
    enum class Status : std::uint8_t { Ok = 0, Suspicious = 1, Blocked = 2 };
    Status status = Status::Ok;

    std::int32_t code() const { return static_cast<std::int32_t>(status); }
};

struct SuspiciousQuickCheckRequest {
    std::optional<std::string> reverse_proxy_header_value;
    std::optional<std::string> client_ip_override;
    std::optional<std::string> method;
    std::optional<std::string> path;
    std::optional<std::string> full_uri;
    std::optional<std::uint64_t> request_bytes_length;
};

// {"status":"Ok"}, {"status":"Suspicious"} or {"status":"Blocked",...}.
struct BlockStatusKind {
    static void write(json::Writer& w, const BlockStatus& s) {
        static constexpr std::string_view kNames[] = {"Ok", "Suspicious", "Blocked"};
        w.begin_object();
        w.key("status");
        w.string(kNames[static_cast<std::size_t>(s.status)]);
        w.end_object();
    }
};

}  // namespace zanthagent::features::patches::patches_feature

namespace zanthagent::json {
template <>
struct Decode<features::patches::patches_feature::BlockStatus> : features::patches::patches_feature::BlockStatusKind {};

template <>
struct Record<features::patches::patches_feature::SuspiciousQuickCheckRequest> {
    using S = features::patches::patches_feature::SuspiciousQuickCheckRequest;
    static constexpr std::string_view name = "SuspiciousQuickCheckRequest";
    static constexpr auto fields = std::make_tuple(
        optional("reverse_proxy_header_value", &S::reverse_proxy_header_value),
        optional("client_ip_override", &S::client_ip_override), optional("method", &S::method),
        optional("path", &S::path), optional("full_uri", &S::full_uri),
        optional("request_bytes_length", &S::request_bytes_length));
};
}  // namespace zanthagent::json
