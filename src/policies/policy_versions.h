// The layout version of each policy kind that the agent asks the service for; sent in the query of
// every policies request and shown as "policy_versions" in the configuration.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include <nlohmann/json.hpp>

#include "json/record.h"

namespace zanthagent::policies {

// Read from JSON with every member defaulted and unknown keys refused; always written whole.
struct PolicyVersions {
    std::uint64_t patches = 1;
    std::uint64_t login = 1;
    std::uint64_t appsensor = 3;
    std::uint64_t regex = 1;
    std::uint64_t csp_headers = 1;
    std::uint64_t http_redirect = 1;
    std::uint64_t clickjacking = 1;
    std::uint64_t secure_headers = 1;
    std::uint64_t canaries = 1;
    std::uint64_t dlp = 1;
    std::uint64_t cmdi = 1;
    std::uint64_t jsagentinjection = 1;
    std::uint64_t localfileinclusion = 1;
    std::uint64_t systemenablements = 1;

    bool operator==(const PolicyVersions&) const = default;

    // "appsensor" 3, every other kind 1.
    static PolicyVersions default_policy_versions() { return PolicyVersions{}; }

    // "type=appsensor:v3&type=canaries:v1&...": fourteen items in a fixed order.
    std::string as_parameter_string() const;

    // An object value of the fourteen members (ascending key order when printed).
    nlohmann::json to_json_value() const;
};

}  // namespace zanthagent::policies

template <>
struct zanthagent::json::Record<zanthagent::policies::PolicyVersions> {
    using V = zanthagent::policies::PolicyVersions;
    static constexpr std::string_view name = "PolicyVersions";
    static constexpr bool deny_unknown_fields = true;
    static constexpr auto fields = std::make_tuple(
        defaulted("patches", &V::patches), defaulted("login", &V::login), defaulted("appsensor", &V::appsensor),
        defaulted("regex", &V::regex), defaulted("csp-headers", &V::csp_headers),
        defaulted("http-redirect", &V::http_redirect), defaulted("clickjacking", &V::clickjacking),
        defaulted("secure-headers", &V::secure_headers), defaulted("canaries", &V::canaries),
        defaulted("dlp", &V::dlp), defaulted("cmdi", &V::cmdi), defaulted("jsagentinjection", &V::jsagentinjection),
        defaulted("localfileinclusion", &V::localfileinclusion),
        defaulted("systemenablements", &V::systemenablements));
};
