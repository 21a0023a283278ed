/*
 * Renders the versions in two forms, query text and JSON object, by walking one constant table
 * that pairs a key with a pointer to member. A kind absent from that table would appear in neither
 * form.
 */
#include "policies/policy_versions.h"

#include <array>
#include <utility>

namespace zanthagent::policies {

namespace {

using Member = std::pair<std::string_view, std::uint64_t PolicyVersions::*>;

// The order of the query items (not the declaration order).
constexpr std::array<Member, 14> kQueryOrder = {{
    {"appsensor", &PolicyVersions::appsensor},
    {"canaries", &PolicyVersions::canaries},
    {"clickjacking", &PolicyVersions::clickjacking},
    {"cmdi", &PolicyVersions::cmdi},
    {"csp-headers", &PolicyVersions::csp_headers},
    {"dlp", &PolicyVersions::dlp},
    {"http-redirect", &PolicyVersions::http_redirect},
    {"login", &PolicyVersions::login},
    {"patches", &PolicyVersions::patches},
    {"regex", &PolicyVersions::regex},
    {"secure-headers", &PolicyVersions::secure_headers},
    {"jsagentinjection", &PolicyVersions::jsagentinjection},
    {"localfileinclusion", &PolicyVersions::localfileinclusion},
    {"systemenablements", &PolicyVersions::systemenablements},
}};

}  // namespace

std::string PolicyVersions::as_parameter_string() const {
    std::string out;
    // With one-digit versions the text is 267 bytes, so this leaves 53 for longer numbers before a
    // reallocation.
    out.reserve(320);
    for (const auto& [key, member] : kQueryOrder) {
        // Empty only before the first item, so no separator leads or trails.
        if (!out.empty()) out += '&';
        out += "type=";
        out += key;
        out += ":v";
        out += std::to_string(this->*member);
    }
    return out;
}

nlohmann::json PolicyVersions::to_json_value() const {
    nlohmann::json out = nlohmann::json::object();
    // Keys are the query's spelling, not the member's: csp_headers goes under "csp-headers".
    for (const auto& [key, member] : kQueryOrder) out[std::string(key)] = this->*member;
    return out;
}

}  // namespace zanthagent::policies
