// The "configId" numbers of the policies of one set, sent with the policy-applied event.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>

#include "json/record.h"

namespace zanthagent::policies {

// One optional id per policy member of the set, in the set's member order; written as an object
// holding the present ids only ("{}" when there is none). Built by
// PoliciesDataUntyped::get_config_ids.
struct PolicyConfigIds {
    std::optional<std::uint64_t> appsensor;
    std::optional<std::uint64_t> csp_headers;
    std::optional<std::uint64_t> clickjacking;
    std::optional<std::uint64_t> secure_headers;
    std::optional<std::uint64_t> patches;
    std::optional<std::uint64_t> regex;
    std::optional<std::uint64_t> http_redirect;
    std::optional<std::uint64_t> cmdi;
    std::optional<std::uint64_t> jsagentinjection;
    std::optional<std::uint64_t> login;
    std::optional<std::uint64_t> localfileinclusion;
    std::optional<std::uint64_t> systemenablements;
    std::optional<std::uint64_t> dlp;
    std::optional<std::uint64_t> canaries;

    bool operator==(const PolicyConfigIds&) const = default;
};

}  // namespace zanthagent::policies

template <>
struct zanthagent::json::Record<zanthagent::policies::PolicyConfigIds> {
    using C = zanthagent::policies::PolicyConfigIds;
    static constexpr std::string_view name = "PolicyConfigIds";
    static constexpr auto fields = std::make_tuple(
        optional("appsensor", &C::appsensor), optional("csp-headers", &C::csp_headers),
        optional("clickjacking", &C::clickjacking), optional("secure-headers", &C::secure_headers),
        optional("patches", &C::patches), optional("regex", &C::regex), optional("http-redirect", &C::http_redirect),
        optional("cmdi", &C::cmdi), optional("jsagentinjection", &C::jsagentinjection), optional("login", &C::login),
        optional("localfileinclusion", &C::localfileinclusion), optional("systemenablements", &C::systemenablements),
        optional("dlp", &C::dlp), optional("canaries", &C::canaries));
};
