// The application-firewall policy ("appsensor"): payload and URI options, the settings of the
// fourteen sensors, and the ignore rules (appfirewall_ignore_rules.h). A sensor has no switch of
// its own: it runs when its member is present. Nothing is lower-cased or compiled while reading.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/record.h"
#include "policies/appfirewall_ignore_rules.h"
#include "util/result.h"

namespace zanthagent::policies::appfirewall {

// Parameter name to location names ("*", "header", "form", "query", "cookie", "uri").
using ParamMap = std::map<std::string, std::vector<std::string>>;

// The map with every key in full Unicode lower case. When two keys become equal, the list of the
// key later in byte order is kept, so the outcome never depends on hashing or input order.
ParamMap lower_case_keys(const ParamMap& map);

// Request-size ("reqsz") or response-size ("rspsz") sensor.
struct SizeSensor {
    // In units of 1024 bytes.
    std::uint64_t limit = 0;
    std::optional<std::vector<std::string>> exclude_routes;
    std::optional<std::vector<Path>> exclude_url_paths;

    // `limit` times 1024; a limit whose byte count does not fit in 64 bits stays at the largest
    // count, which no size exceeds.
    std::uint64_t limit_bytes() const;

    bool operator==(const SizeSensor&) const = default;
};

struct RespCodes {
    // Only true turns the 400-series (500-series) detections on.
    std::optional<bool> series_400_enabled;
    std::optional<bool> series_500_enabled;
    std::optional<std::vector<std::string>> exclude_routes;
    std::optional<std::vector<Path>> exclude_url_paths;

    bool operator==(const RespCodes&) const = default;
};

// One of the seven pattern sensors. The form, cookie, header, route and per-parameter exclusions
// apply only when the policy has no ignore rules; `exclude_url_paths` always applies.
struct PatternSensorPolicy {
    // Kept; nothing acts on it (the libinjection tests are chosen by pattern id).
    std::optional<bool> libinjection;
    // Pattern ids, tried in order.
    std::optional<std::vector<std::string>> dynamic_patterns;
    std::optional<bool> exclude_forms;
    std::optional<bool> exclude_cookies;
    std::optional<bool> exclude_headers;
    std::optional<std::vector<std::string>> exclude_routes;
    std::optional<ParamMap> exclusions;
    std::optional<std::vector<Path>> exclude_url_paths;

    bool operator==(const PatternSensorPolicy&) const = default;
};

struct Errors {
    bool csrf_exception_enabled = false;
    bool sql_exception_enabled = false;
    std::optional<std::vector<std::string>> exclude_routes;
    std::optional<std::vector<Path>> exclude_url_paths;

    bool operator==(const Errors&) const = default;
};

struct UserAgent {
    bool empty_enabled = false;
    std::optional<std::vector<std::string>> exclude_routes;
    std::optional<std::vector<Path>> exclude_url_paths;

    bool operator==(const UserAgent&) const = default;
};

struct DatabaseLargeResult {
    // Row counts above it are reported.
    std::uint32_t limit = 0;

    bool operator==(const DatabaseLargeResult&) const = default;
};

struct Database {
    DatabaseLargeResult large_result;
    std::optional<std::vector<std::string>> exclude_routes;
    std::optional<std::vector<Path>> exclude_url_paths;

    bool operator==(const Database&) const = default;
};

struct Sensors {
    // Present (even empty): the pattern sensors' legacy exclusions are off.
    std::optional<Rules> ignore_rules;
    std::optional<SizeSensor> req_size;
    std::optional<SizeSensor> resp_size;
    std::optional<RespCodes> resp_codes;
    std::optional<PatternSensorPolicy> xss;
    std::optional<PatternSensorPolicy> xxe;
    std::optional<PatternSensorPolicy> sqli;
    std::optional<PatternSensorPolicy> fpt;
    std::optional<PatternSensorPolicy> cmdi;
    std::optional<PatternSensorPolicy> nullbyte;
    std::optional<PatternSensorPolicy> retr;
    std::optional<Errors> errors;
    std::optional<UserAgent> ua;
    std::optional<Database> database;

    bool operator==(const Sensors&) const = default;
};

struct UriOptions {
    bool collect_full_uri = false;

    bool operator==(const UriOptions&) const = default;
};

// When a detection's value may travel to the service or to the payload log.
struct Payloads {
    bool send_payloads = false;
    std::optional<ParamMap> send_blacklist;
    std::optional<ParamMap> send_whitelist;
    bool log_payloads = false;
    std::optional<ParamMap> log_blacklist;
    std::optional<ParamMap> log_whitelist;

    bool operator==(const Payloads&) const = default;
};

struct Options {
    Payloads payloads;
    std::optional<UriOptions> uri_options;

    bool operator==(const Options&) const = default;
};

struct Data {
    std::optional<Options> options;
    // None: the inspector has no sensors and reports nothing.
    std::optional<Sensors> sensors;

    bool operator==(const Data&) const = default;
};

struct AppFirewallPolicy {
    std::string policy_id;
    std::uint64_t version = 0;
    std::optional<Data> data;

    bool operator==(const AppFirewallPolicy&) const = default;
};

// Reads the "appsensor" member of a policy set.
Result<AppFirewallPolicy, std::string> decode(const nlohmann::json& value);

}  // namespace zanthagent::policies::appfirewall

template <>
struct zanthagent::json::Record<zanthagent::policies::appfirewall::SizeSensor> {
    using P = zanthagent::policies::appfirewall::SizeSensor;
    static constexpr std::string_view name = "SizeSensor";
    static constexpr auto fields = std::make_tuple(required("limit", &P::limit),
                                                   optional("exclude_routes", &P::exclude_routes),
                                                   optional("exclude_url_paths", &P::exclude_url_paths));
};

template <>
struct zanthagent::json::Record<zanthagent::policies::appfirewall::RespCodes> {
    using P = zanthagent::policies::appfirewall::RespCodes;
    static constexpr std::string_view name = "RespCodes";
    static constexpr auto fields =
        std::make_tuple(optional("series_400_enabled", &P::series_400_enabled),
                        optional("series_500_enabled", &P::series_500_enabled),
                        optional("exclude_routes", &P::exclude_routes), optional("exclude_url_paths", &P::exclude_url_paths));
};

template <>
struct zanthagent::json::Record<zanthagent::policies::appfirewall::PatternSensorPolicy> {
    using P = zanthagent::policies::appfirewall::PatternSensorPolicy;
    static constexpr std::string_view name = "PatternSensorPolicy";
    static constexpr auto fields = std::make_tuple(
        optional("libinjection", &P::libinjection), optional("dynamic_patterns", &P::dynamic_patterns),
        optional("exclude_forms", &P::exclude_forms), optional("exclude_cookies", &P::exclude_cookies),
        optional("exclude_headers", &P::exclude_headers), optional("exclude_routes", &P::exclude_routes),
        optional("exclusions", &P::exclusions), optional("exclude_url_paths", &P::exclude_url_paths));
};

template <>
struct zanthagent::json::Record<zanthagent::policies::appfirewall::Errors> {
    using P = zanthagent::policies::appfirewall::Errors;
    static constexpr std::string_view name = "Errors";
    static constexpr auto fields =
        std::make_tuple(required("csrf_exception_enabled", &P::csrf_exception_enabled),
                        required("sql_exception_enabled", &P::sql_exception_enabled),
                        optional("exclude_routes", &P::exclude_routes), optional("exclude_url_paths", &P::exclude_url_paths));
};

template <>
struct zanthagent::json::Record<zanthagent::policies::appfirewall::UserAgent> {
    using P = zanthagent::policies::appfirewall::UserAgent;
    static constexpr std::string_view name = "UserAgent";
    static constexpr auto fields = std::make_tuple(required("empty_enabled", &P::empty_enabled),
                                                   optional("exclude_routes", &P::exclude_routes),
                                                   optional("exclude_url_paths", &P::exclude_url_paths));
};

template <>
struct zanthagent::json::Record<zanthagent::policies::appfirewall::DatabaseLargeResult> {
    using P = zanthagent::policies::appfirewall::DatabaseLargeResult;
    static constexpr std::string_view name = "DatabaseLargeResult";
    static constexpr auto fields = std::make_tuple(required("limit", &P::limit));
};

template <>
struct zanthagent::json::Record<zanthagent::policies::appfirewall::Database> {
    using P = zanthagent::policies::appfirewall::Database;
    static constexpr std::string_view name = "Database";
    static constexpr auto fields = std::make_tuple(required("large_result", &P::large_result),
                                                   optional("exclude_routes", &P::exclude_routes),
                                                   optional("exclude_url_paths", &P::exclude_url_paths));
};

template <>
struct zanthagent::json::Record<zanthagent::policies::appfirewall::Sensors> {
    using P = zanthagent::policies::appfirewall::Sensors;
    static constexpr std::string_view name = "Sensors";
    static constexpr auto fields = std::make_tuple(
        optional("ignore_rules", &P::ignore_rules), optional("req_size", &P::req_size),
        optional("resp_size", &P::resp_size), optional("resp_codes", &P::resp_codes), optional("xss", &P::xss),
        optional("xxe", &P::xxe), optional("sqli", &P::sqli), optional("fpt", &P::fpt), optional("cmdi", &P::cmdi),
        optional("nullbyte", &P::nullbyte), optional("retr", &P::retr), optional("errors", &P::errors),
        optional("ua", &P::ua), optional("database", &P::database));
};

template <>
struct zanthagent::json::Record<zanthagent::policies::appfirewall::UriOptions> {
    using P = zanthagent::policies::appfirewall::UriOptions;
    static constexpr std::string_view name = "UriOptions";
    static constexpr auto fields = std::make_tuple(required("collect_full_uri", &P::collect_full_uri));
};

template <>
struct zanthagent::json::Record<zanthagent::policies::appfirewall::Payloads> {
    using P = zanthagent::policies::appfirewall::Payloads;
    static constexpr std::string_view name = "Payloads";
    static constexpr auto fields = std::make_tuple(
        required("send_payloads", &P::send_payloads), optional("send_blacklist", &P::send_blacklist),
        optional("send_whitelist", &P::send_whitelist), required("log_payloads", &P::log_payloads),
        optional("log_blacklist", &P::log_blacklist), optional("log_whitelist", &P::log_whitelist));
};

template <>
struct zanthagent::json::Record<zanthagent::policies::appfirewall::Options> {
    using P = zanthagent::policies::appfirewall::Options;
    static constexpr std::string_view name = "Options";
    static constexpr auto fields =
        std::make_tuple(required("payloads", &P::payloads), optional("uri_options", &P::uri_options));
};

template <>
struct zanthagent::json::Record<zanthagent::policies::appfirewall::Data> {
    using P = zanthagent::policies::appfirewall::Data;
    static constexpr std::string_view name = "Data";
    static constexpr auto fields = std::make_tuple(optional("options", &P::options), optional("sensors", &P::sensors));
};

template <>
struct zanthagent::json::Record<zanthagent::policies::appfirewall::AppFirewallPolicy> {
    using P = zanthagent::policies::appfirewall::AppFirewallPolicy;
    static constexpr std::string_view name = "AppFirewallPolicy";
    static constexpr auto fields = std::make_tuple(required("policy_id", &P::policy_id),
                                                   required("version", &P::version), optional("data", &P::data));
};
