// The JavaScript agent policy ("jsagentinjection"): whether the browser agent's script tag is
// handed out, the key it carries, and the requests that get no tag. Exclusion texts are
// lower-cased and exclusion patterns compiled while reading, so no request compiles anything.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/record.h"
#include "policies/value_readers.h"
#include "regex/regex.h"
#include "util/result.h"

namespace zanthagent::policies::jsagent {

struct ExcludePath {
    std::optional<std::string> method;
    std::optional<std::string> exact;
    std::optional<std::string> starts_with;
    // Compiled as received (not lower-cased); the engine ignores case.
    std::optional<zanthagent::regex::Regex> regex;
};

struct JsAgentPolicy {
    std::string policy_id;
    std::uint64_t version = 0;
    bool enabled = false;
    // Issued by the service; without it no tag is made.
    std::optional<std::string> api_key;
    std::optional<std::vector<ExcludePath>> excludes;
};

// Reads the "jsagentinjection" member of a policy set.
Result<JsAgentPolicy, std::string> decode(const nlohmann::json& value);

}  // namespace zanthagent::policies::jsagent

template <>
struct zanthagent::json::Record<zanthagent::policies::jsagent::ExcludePath> {
    using P = zanthagent::policies::jsagent::ExcludePath;
    using Lower = zanthagent::policies::StringValueVisitor;
    static constexpr std::string_view name = "ExcludePath";
    static constexpr auto fields =
        std::make_tuple(optional<Lower>("method", &P::method), optional<Lower>("exact", &P::exact),
                        optional<Lower>("starts_with", &P::starts_with),
                        optional<zanthagent::policies::RegexVisitor>("regex", &P::regex));
};

template <>
struct zanthagent::json::Record<zanthagent::policies::jsagent::JsAgentPolicy> {
    using P = zanthagent::policies::jsagent::JsAgentPolicy;
    static constexpr std::string_view name = "JsAgentPolicy";
    static constexpr auto fields =
        std::make_tuple(required("policy_id", &P::policy_id), required("version", &P::version),
                        required("enabled", &P::enabled), optional("api_key", &P::api_key),
                        optional("excludes", &P::excludes));
};
