// Ignore rules of the application-firewall policy, and the method-and-path record that the sensor
// exclusions share with them. A rule says where it applies (destinations, parameter names per
// location, remote-address patterns) and what it suppresses there (detections of named sensors,
// or values that named safe patterns match). Texts are kept as received; patterns follow the
// policy string rule ("*", "x*", "*x", else equality, ASCII case ignored) at matching time.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "json/record.h"

namespace zanthagent::policies::appfirewall {

// A method pattern and a path pattern.
struct Path {
    std::string method;
    std::string path;

    bool operator==(const Path&) const = default;
};

struct Destinations {
    std::optional<std::vector<Path>> paths;
    // Route ids, compared exactly; "null" stands for a request without a route id.
    std::optional<std::vector<std::string>> routes;

    bool operator==(const Destinations&) const = default;
};

// Parameter-name patterns per request location.
struct Location {
    std::optional<std::vector<std::string>> header;
    std::optional<std::vector<std::string>> query;
    std::optional<std::vector<std::string>> cookie;
    std::optional<std::vector<std::string>> body;

    bool operator==(const Location&) const = default;
};

struct SizeConfig {
    bool ignored = false;

    bool operator==(const SizeConfig&) const = default;
};

struct ExceptionConfig {
    bool sql = false;
    bool csrf = false;

    bool operator==(const ExceptionConfig&) const = default;
};

// What a rule suppresses: pattern ids per pattern sensor ("*" for all), response-code detection
// codes, and the non-pattern sensors whose setting is true. There is no entry for xxe.
struct RuleSensors {
    std::optional<std::vector<std::string>> xss;
    std::optional<std::vector<std::string>> sqli;
    std::optional<std::vector<std::string>> fpt;
    std::optional<std::vector<std::string>> cmdi;
    std::optional<std::vector<std::string>> nullbyte;
    std::optional<std::vector<std::string>> retr;
    std::optional<std::vector<std::string>> resp_codes;
    std::optional<SizeConfig> req_size;
    std::optional<SizeConfig> resp_size;
    std::optional<ExceptionConfig> errors;
    std::optional<bool> ua;
    std::optional<SizeConfig> database;

    bool operator==(const RuleSensors&) const = default;
};

// A rule is a plain value: a copy (of a rule or of a list of rules) is deep and independent of the
// document it came from.
struct Rule {
    std::optional<Destinations> destinations;
    std::optional<Location> locations;
    // Remote-address patterns (text, not address prefixes).
    std::optional<std::vector<std::string>> ips;
    std::optional<RuleSensors> sensors;
    // Ids of patterns of the pattern table; a value one of them matches is safe.
    std::optional<std::vector<std::string>> safe_patterns;

    bool operator==(const Rule&) const = default;
};

// A rule with its position in the policy's list, as the ignore-rule matcher files it.
struct NumberedRule {
    std::size_t number = 0;
    Rule rule;

    bool operator==(const NumberedRule&) const = default;
};

using Rules = std::vector<Rule>;
using NumberedRules = std::vector<NumberedRule>;

}  // namespace zanthagent::policies::appfirewall

template <>
struct zanthagent::json::Record<zanthagent::policies::appfirewall::Path> {
    using P = zanthagent::policies::appfirewall::Path;
    static constexpr std::string_view name = "Path";
    static constexpr auto fields = std::make_tuple(required("method", &P::method), required("path", &P::path));
};

template <>
struct zanthagent::json::Record<zanthagent::policies::appfirewall::Destinations> {
    using P = zanthagent::policies::appfirewall::Destinations;
    static constexpr std::string_view name = "Destinations";
    static constexpr auto fields = std::make_tuple(optional("paths", &P::paths), optional("routes", &P::routes));
};

template <>
struct zanthagent::json::Record<zanthagent::policies::appfirewall::Location> {
    using P = zanthagent::policies::appfirewall::Location;
    static constexpr std::string_view name = "Location";
    static constexpr auto fields = std::make_tuple(optional("header", &P::header), optional("query", &P::query),
                                                   optional("cookie", &P::cookie), optional("body", &P::body));
};

template <>
struct zanthagent::json::Record<zanthagent::policies::appfirewall::SizeConfig> {
    using P = zanthagent::policies::appfirewall::SizeConfig;
    static constexpr std::string_view name = "SizeConfig";
    static constexpr auto fields = std::make_tuple(required("ignored", &P::ignored));
};

template <>
struct zanthagent::json::Record<zanthagent::policies::appfirewall::ExceptionConfig> {
    using P = zanthagent::policies::appfirewall::ExceptionConfig;
    static constexpr std::string_view name = "ExceptionConfig";
    static constexpr auto fields = std::make_tuple(required("sql", &P::sql), required("csrf", &P::csrf));
};

template <>
struct zanthagent::json::Record<zanthagent::policies::appfirewall::RuleSensors> {
    using P = zanthagent::policies::appfirewall::RuleSensors;
    static constexpr std::string_view name = "RuleSensors";
    static constexpr auto fields = std::make_tuple(
        optional("xss", &P::xss), optional("sqli", &P::sqli), optional("fpt", &P::fpt), optional("cmdi", &P::cmdi),
        optional("nullbyte", &P::nullbyte), optional("retr", &P::retr), optional("resp_codes", &P::resp_codes),
        optional("req_size", &P::req_size), optional("resp_size", &P::resp_size), optional("errors", &P::errors),
        optional("ua", &P::ua), optional("database", &P::database));
};

template <>
struct zanthagent::json::Record<zanthagent::policies::appfirewall::Rule> {
    using P = zanthagent::policies::appfirewall::Rule;
    static constexpr std::string_view name = "Rule";
    static constexpr auto fields =
        std::make_tuple(optional("destinations", &P::destinations), optional("locations", &P::locations),
                        optional("ips", &P::ips), optional("sensors", &P::sensors),
                        optional("safe_patterns", &P::safe_patterns));
};
