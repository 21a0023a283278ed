// The policy set as the service sends it: an optional `last_id` (larger for newer sets) and one
// untyped JSON value per policy kind. Read from a policies response, a host update or a policy
// file; written as one JSON object in declaration order; merged by `last_id`.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "json/read.h"
#include "policies/policy_config_ids.h"
#include "util/result.h"

namespace zanthagent::policies {

// A member is absent or holds a JSON value other than null (null reads as absent), so a newer set
// cannot remove a policy of an older one.
struct PoliciesDataUntyped {
    std::optional<std::uint64_t> last_id;
    std::optional<nlohmann::json> appsensor;
    std::optional<nlohmann::json> csp_headers;
    std::optional<nlohmann::json> clickjacking;
    std::optional<nlohmann::json> secure_headers;
    std::optional<nlohmann::json> patches;
    std::optional<nlohmann::json> regex;
    std::optional<nlohmann::json> http_redirect;
    std::optional<nlohmann::json> cmdi;
    std::optional<nlohmann::json> jsagentinjection;
    std::optional<nlohmann::json> login;
    std::optional<nlohmann::json> localfileinclusion;
    std::optional<nlohmann::json> systemenablements;
    std::optional<nlohmann::json> dlp;
    std::optional<nlohmann::json> canaries;

    bool operator==(const PoliciesDataUntyped&) const = default;

    // Deep copy: the two sets share nothing.
    PoliciesDataUntyped clone() const { return *this; }

    // Merges a newer set into an older one. The winner is `newer` only when it has a `last_id`
    // greater than the older one's (an absent older `last_id` counts as 0); ties go to `older`. The
    // result takes the winner's `last_id` and, per member, the winner's value when present, else
    // the loser's. Members are moved, never copied.
    static PoliciesDataUntyped add(PoliciesDataUntyped older, PoliciesDataUntyped newer);

    // The "configId" of each member that is an object holding an unsigned integer under that key.
    PolicyConfigIds get_config_ids() const;

    // The set as one compact JSON object: present fields in declaration order.
    std::string to_json_text() const;
    // The set as a JSON object value (keys in ascending order when printed).
    nlohmann::json to_json_value() const;

    // "PoliciesDataUntyped { last_id: Some(5), appsensor: None, ... }", for logs; the pretty form
    // puts every field, element and entry on its own line, indented four spaces per level.
    std::string debug_string() const;
    std::string debug_string_pretty(std::size_t level = 0) const;
};

// One policy member: its document key and its field name (as debug text shows it).
struct PolicyMember {
    std::string_view key;
    std::string_view field;
    std::optional<nlohmann::json> PoliciesDataUntyped::*member;
};

// The fourteen members in declaration order.
inline constexpr std::array<PolicyMember, 14> kPolicyMembers = {{
    {"appsensor", "appsensor", &PoliciesDataUntyped::appsensor},
    {"csp-headers", "csp_headers", &PoliciesDataUntyped::csp_headers},
    {"clickjacking", "clickjacking", &PoliciesDataUntyped::clickjacking},
    {"secure-headers", "secure_headers", &PoliciesDataUntyped::secure_headers},
    {"patches", "patches", &PoliciesDataUntyped::patches},
    {"regex", "regex", &PoliciesDataUntyped::regex},
    {"http-redirect", "http_redirect", &PoliciesDataUntyped::http_redirect},
    {"cmdi", "cmdi", &PoliciesDataUntyped::cmdi},
    {"jsagentinjection", "jsagentinjection", &PoliciesDataUntyped::jsagentinjection},
    {"login", "login", &PoliciesDataUntyped::login},
    {"localfileinclusion", "localfileinclusion", &PoliciesDataUntyped::localfileinclusion},
    {"systemenablements", "systemenablements", &PoliciesDataUntyped::systemenablements},
    {"dlp", "dlp", &PoliciesDataUntyped::dlp},
    {"canaries", "canaries", &PoliciesDataUntyped::canaries},
}};

// The body of a refused policies request.
struct PolicyUpdateErrorMessage {
    std::string message;
};

// Why a policy file could not be read: its document (with line and column), or the system's
// error text when it could not be opened or read.
struct PolicyFileError {
    std::optional<json::Error> document;
    std::string os_error;

    std::string to_string() const { return document ? document->to_string() : os_error; }
};

// A policy set from a policies response or a host update.
Result<PoliciesDataUntyped, json::Error> parse_policies_response(std::string_view bytes);
// A policy set from a file (the cache file or the preload file), read to its end.
Result<PoliciesDataUntyped, PolicyFileError> read_policy_cache_file(const std::string& path);
// The error body of a refused policies request.
Result<PolicyUpdateErrorMessage, json::Error> parse_policy_update_error(std::string_view bytes);

}  // namespace zanthagent::policies

template <>
struct zanthagent::json::Record<zanthagent::policies::PoliciesDataUntyped> {
    using P = zanthagent::policies::PoliciesDataUntyped;
    static constexpr std::string_view name = "PoliciesDataUntyped";
    static constexpr auto fields = std::make_tuple(
        optional("last_id", &P::last_id), optional("appsensor", &P::appsensor),
        optional("csp-headers", &P::csp_headers), optional("clickjacking", &P::clickjacking),
        optional("secure-headers", &P::secure_headers), optional("patches", &P::patches),
        optional("regex", &P::regex), optional("http-redirect", &P::http_redirect), optional("cmdi", &P::cmdi),
        optional("jsagentinjection", &P::jsagentinjection), optional("login", &P::login),
        optional("localfileinclusion", &P::localfileinclusion), optional("systemenablements", &P::systemenablements),
        optional("dlp", &P::dlp), optional("canaries", &P::canaries));
};

template <>
struct zanthagent::json::Record<zanthagent::policies::PolicyUpdateErrorMessage> {
    static constexpr std::string_view name = "PolicyUpdateErrorMessage";
    static constexpr auto fields =
        std::make_tuple(required("message", &zanthagent::policies::PolicyUpdateErrorMessage::message));
};
