// The clickjacking policy ("clickjacking"): anti-framing content-security-policy headers, in the
// header record of the content-security-policy document.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/record.h"
#include "policies/cspheaders.h"
#include "util/result.h"

namespace zanthagent::policies::clickjacking {

struct ClickjackingPolicy {
    std::string policy_id;
    std::uint64_t version = 0;
    std::optional<std::vector<cspheaders::Header>> headers;

    bool operator==(const ClickjackingPolicy&) const = default;
};

// Reads the "clickjacking" member of a policy set.
Result<ClickjackingPolicy, std::string> decode(const nlohmann::json& value);

}  // namespace zanthagent::policies::clickjacking

template <>
struct zanthagent::json::Record<zanthagent::policies::clickjacking::ClickjackingPolicy> {
    using P = zanthagent::policies::clickjacking::ClickjackingPolicy;
    static constexpr std::string_view name = "ClickjackingPolicy";
    static constexpr auto fields = std::make_tuple(required("policy_id", &P::policy_id),
                                                   required("version", &P::version), optional("headers", &P::headers));
};
