// Answers of the policy exports.
#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "features/enablement_hints.h"
#include "json/record.h"

namespace zanthagent::exports::internal {

// Both keys are left out while their members are unset, so an update with nothing to tell answers
// "{}". The two are independent: one answer can carry errors and hints together.
struct UpdatePoliciesRsp {
    std::optional<std::vector<std::string>> errors;
    std::optional<features::EnablementHints> enablements;
};

// The hints are a plain member and always written, while `policies` drops out when unset, so hints
// can travel without policies but not the reverse.
struct PoliciesEnablements {
    features::EnablementHints enablements;
    // The waiting updates folded into one policy set, keys in ascending order.
    std::optional<nlohmann::json> policies;
};

// `errors` sits beside the pair and not inside it, so a poll can report errors with or without new
// policies.
struct PollPoliciesRsp {
    std::optional<PoliciesEnablements> new_policies_and_enablements;
    std::optional<std::vector<std::string>> errors;
};

}  // namespace zanthagent::exports::internal

namespace zanthagent::json {
template <>
struct Record<exports::internal::UpdatePoliciesRsp> {
    using U = exports::internal::UpdatePoliciesRsp;
    static constexpr std::string_view name = "UpdatePoliciesRsp";
    static constexpr auto fields =
        std::make_tuple(optional("errors", &U::errors), optional("enablements", &U::enablements));
};

// Stands above the record of PollPoliciesRsp, which nests this type: C++ wants an explicit
// specialization declared before its first implicit use.
template <>
struct Record<exports::internal::PoliciesEnablements> {
    using P = exports::internal::PoliciesEnablements;
    static constexpr std::string_view name = "PoliciesEnablements";
    static constexpr auto fields =
        std::make_tuple(required("enablements", &P::enablements), optional("policies", &P::policies));
};

template <>
struct Record<exports::internal::PollPoliciesRsp> {
    using P = exports::internal::PollPoliciesRsp;
    static constexpr std::string_view name = "PollPoliciesRsp";
    static constexpr auto fields = std::make_tuple(
        optional("new_policies_and_enablements", &P::new_policies_and_enablements), optional("errors", &P::errors));
};
}  // namespace zanthagent::json
