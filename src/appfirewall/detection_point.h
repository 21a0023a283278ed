// The kinds of finding the application firewall reports, and where an inspected value came from.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zanthagent::appfirewall::detection_point {

// Numbered 0 to 18; the response-code family is the range S401..S5xx.
enum class DetectionPoint : std::uint8_t {
    Xss = 0,
    Xxe,
    Sqli,
    Cmdi,
    Fpt,
    Null,
    Retr,
    S401,
    S403,
    S404,
    S4xx,
    S500,
    S5xx,
    ReqSz,
    RspSz,
    UaEmpty,
    ExSql,
    DbMaxRows,
    ExCsrf,
};

inline constexpr std::size_t kDetectionPointCount = 19;

// The code the service tells findings apart by: "xss" ... "excsrf".
inline constexpr std::array<std::string_view, kDetectionPointCount> kCodes = {
    "xss",  "xxe",  "sqli", "cmdi",  "fpt",   "null",    "retr",  "s401",      "s403",  "s404",
    "s4xx", "s500", "s5xx", "reqsz", "rspsz", "uaempty", "exsql", "dbmaxrows", "excsrf"};

// How policies and ignore rules name the sensor of each detection point; differs from the code at
// the null-byte ("nullbyte") and user-agent ("ua") sensors.
inline constexpr std::array<std::string_view, kDetectionPointCount> kPolicySensorNames = {
    "xss",  "xxe",  "sqli", "cmdi",  "fpt",   "nullbyte", "retr",  "s401",      "s403",  "s404",
    "s4xx", "s500", "s5xx", "reqsz", "rspsz", "ua",       "exsql", "dbmaxrows", "excsrf"};

constexpr std::string_view code(DetectionPoint dp) { return kCodes[static_cast<std::size_t>(dp)]; }
inline std::string to_string(DetectionPoint dp) { return std::string(code(dp)); }
constexpr std::string_view policy_sensor_name(DetectionPoint dp) {
    return kPolicySensorNames[static_cast<std::size_t>(dp)];
}
constexpr bool is_response_code(DetectionPoint dp) {
    return dp >= DetectionPoint::S401 && dp <= DetectionPoint::S5xx;
}

}  // namespace zanthagent::appfirewall::detection_point

namespace zanthagent::appfirewall {

using detection_point::DetectionPoint;

// Where an inspected value came from.
enum class ParamLocation : std::uint8_t { Any = 0, Header, Form, Query, Cookie, Uri };

// The location's name in the payload lists: "*", "header", "form", "query", "cookie", "uri".
constexpr std::string_view payload_rule_name(ParamLocation location) {
    constexpr std::array<std::string_view, 6> names = {"*", "header", "form", "query", "cookie", "uri"};
    return names[static_cast<std::size_t>(location)];
}

// The location as a detection's meta reports it; none for Any.
constexpr std::optional<std::string_view> meta_name(ParamLocation location) {
    constexpr std::array<std::string_view, 6> names = {"", "header", "body", "query", "cookie", "uri"};
    if (location == ParamLocation::Any) return std::nullopt;
    return names[static_cast<std::size_t>(location)];
}

}  // namespace zanthagent::appfirewall
