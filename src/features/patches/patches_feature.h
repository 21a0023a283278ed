// Documents of the virtual-patch checks: the quick-check request and the verdict with its details.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "features/patches/patches_meta.h"
#include "json/record.h"

namespace zanthagent::features::patches::patches_feature {

// One request item a blocking rule matched: where it was ("query", "cookie", "body" or "header"),
// its name as sent (for absence checks the policy's name) and its value, cut to 2048 characters
// or masked as "BLACKLISTED"; no value for absence checks.
struct PatchesPayload {
    std::string l;
    std::string name;
    std::optional<std::string> val;

    bool operator==(const PatchesPayload&) const = default;
};

struct BlockDetails {
    std::string patches_policy_id;
    std::string rule_id;  // empty when the rule had none
    std::optional<std::string> regex_pid;
    // Full-check BlockIf blocks with payload sending on only.
    std::optional<std::vector<PatchesPayload>> payload;
    // Full-check blocks only.
    std::optional<patches_event::PatchesMeta> meta;
};

// The verdict of a check; its code is what suspicious_quick_check_apply returns.
struct BlockStatus {
    enum class Status : std::uint8_t { Ok = 0, Suspicious = 1, Blocked = 2 };
    Status status = Status::Ok;
    std::optional<BlockDetails> details;  // present exactly when Blocked

    static BlockStatus ok() { return {}; }
    static BlockStatus suspicious() { return {Status::Suspicious, std::nullopt}; }
    static BlockStatus blocked(BlockDetails details) { return {Status::Blocked, std::move(details)}; }

    std::int32_t code() const { return static_cast<std::int32_t>(status); }
    bool is_blocked() const { return status == Status::Blocked; }
};

struct SuspiciousQuickCheckRequest {
    std::optional<std::string> reverse_proxy_header_value;
    std::optional<std::string> client_ip_override;
    std::optional<std::string> method;
    std::optional<std::string> path;
    std::optional<std::string> full_uri;
    std::optional<std::uint64_t> request_bytes_length;
};

}  // namespace zanthagent::features::patches::patches_feature

namespace zanthagent::json {
template <>
struct Record<features::patches::patches_feature::PatchesPayload> {
    using P = features::patches::patches_feature::PatchesPayload;
    static constexpr std::string_view name = "PatchesPayload";
    static constexpr auto fields =
        std::make_tuple(required("l", &P::l), required("name", &P::name), null_when_absent(optional("val", &P::val)));
};

template <>
struct Record<features::patches::patches_feature::BlockDetails> {
    using D = features::patches::patches_feature::BlockDetails;
    static constexpr std::string_view name = "BlockDetails";
    static constexpr auto fields =
        std::make_tuple(required("patches_policy_id", &D::patches_policy_id), required("rule_id", &D::rule_id),
                        optional("regex_pid", &D::regex_pid), optional("payload", &D::payload),
                        optional("meta", &D::meta));
};

// {"status":"Ok"}, {"status":"Suspicious"} or {"status":"Blocked"} followed in the same object by
// the members of the details.
template <>
struct Decode<features::patches::patches_feature::BlockStatus> {
    using S = features::patches::patches_feature::BlockStatus;
    template <class W>
    static void write(W& w, const S& s) {
        static constexpr std::string_view kNames[] = {"Ok", "Suspicious", "Blocked"};
        w.begin_object();
        w.key("status");
        w.string(kNames[static_cast<std::size_t>(s.status)]);
        if (s.details) {
            const auto& d = *s.details;
            w.key("patches_policy_id");
            w.string(d.patches_policy_id);
            w.key("rule_id");
            w.string(d.rule_id);
            if (d.regex_pid) {
                w.key("regex_pid");
                w.string(*d.regex_pid);
            }
            if (d.payload) {
                w.key("payload");
                Decode<std::vector<features::patches::patches_feature::PatchesPayload>>::write(w, *d.payload);
            }
            if (d.meta) {
                w.key("meta");
                Decode<features::patches::patches_event::PatchesMeta>::write(w, *d.meta);
            }
        }
        w.end_object();
    }
};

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
