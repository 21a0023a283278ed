// The content-security-policy headers policy ("csp-headers"): the headers to add and the path rules
// under which they are left out or sent as report-only. The header record is shared with the
// clickjacking policy. Path rule texts are lower-cased while reading; header texts are kept.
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
#include "util/result.h"

namespace zanthagent::policies::cspheaders {

struct Header {
    // A header name, or the short names "csp" and "csp-report".
    std::string name;
    std::string value;
    std::optional<std::string> report_uri;

    bool operator==(const Header&) const = default;
};

enum class PathConfigMode : std::uint8_t { Exclude, ReportOnly };

// Which requests a path rule applies to; every text lower case, "*" for any.
struct PredicatePath {
    std::optional<std::string> method;
    std::optional<std::string> exact;
    std::optional<std::string> starts_with;

    bool operator==(const PredicatePath&) const = default;
};

struct PathConfig {
    PathConfigMode mode = PathConfigMode::Exclude;
    // Read from the key "path": one predicate, not a list.
    PredicatePath paths;

    bool operator==(const PathConfig&) const = default;
};

struct CspHeadersPolicy {
    std::string policy_id;
    std::optional<std::vector<Header>> headers;
    std::optional<std::vector<PathConfig>> paths_config;

    bool operator==(const CspHeadersPolicy&) const = default;
};

// Reads the "csp-headers" member of a policy set.
Result<CspHeadersPolicy, std::string> decode(const nlohmann::json& value);

}  // namespace zanthagent::policies::cspheaders

template <>
struct zanthagent::json::Enum<zanthagent::policies::cspheaders::PathConfigMode> {
    using M = zanthagent::policies::cspheaders::PathConfigMode;
    static constexpr Variant<M> variants[] = {{"Exclude", M::Exclude}, {"ReportOnly", M::ReportOnly}};
};

template <>
struct zanthagent::json::Record<zanthagent::policies::cspheaders::Header> {
    using P = zanthagent::policies::cspheaders::Header;
    static constexpr std::string_view name = "Header";
    static constexpr auto fields = std::make_tuple(required("name", &P::name), required("value", &P::value),
                                                   optional("report_uri", &P::report_uri));
};

template <>
struct zanthagent::json::Record<zanthagent::policies::cspheaders::PredicatePath> {
    using P = zanthagent::policies::cspheaders::PredicatePath;
    using Lower = zanthagent::policies::StringValueVisitor;
    static constexpr std::string_view name = "PredicatePath";
    static constexpr auto fields =
        std::make_tuple(optional<Lower>("method", &P::method), optional<Lower>("exact", &P::exact),
                        optional<Lower>("starts_with", &P::starts_with));
};

template <>
struct zanthagent::json::Record<zanthagent::policies::cspheaders::PathConfig> {
    using P = zanthagent::policies::cspheaders::PathConfig;
    static constexpr std::string_view name = "PathConfig";
    static constexpr auto fields = std::make_tuple(required("mode", &P::mode), required("path", &P::paths));
};

template <>
struct zanthagent::json::Record<zanthagent::policies::cspheaders::CspHeadersPolicy> {
    using P = zanthagent::policies::cspheaders::CspHeadersPolicy;
    static constexpr std::string_view name = "CspHeadersPolicy";
    static constexpr auto fields = std::make_tuple(required("policy_id", &P::policy_id), optional("headers", &P::headers),
                                                   optional("paths_config", &P::paths_config));
};
