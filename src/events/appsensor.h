// The application-sensor event ("as"): one application-firewall detection as the service gets it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "events/event.h"
#include "json/record.h"

namespace zanthagent::events::appsensor {

// A request header on the approved list, with its value.
struct Header {
    std::string n;
    std::string v;
};

// Any other request header: its name and the byte length of its value.
struct HeaderSize {
    std::string n;
    std::uint64_t s = 0;
};

// Where a finding was made and a summary of the request headers; every member is optional.
struct AppSensorEventMeta {
    std::optional<std::string> l;  // "header", "body", "query", "cookie" or "uri"
    std::optional<std::string> jpath;
    std::optional<std::uint64_t> sz;
    std::optional<std::uint32_t> code;
    std::optional<std::uint32_t> rows;
    std::optional<std::vector<Header>> h;
    std::optional<std::uint64_t> num_headers;
    std::optional<std::vector<HeaderSize>> summary;
};

class AppSensorEvent final : public Event {
public:
    static constexpr std::string_view kEventType = "as";

    std::string_view event_type = kEventType;
    std::string dp;  // detection point code
    std::optional<std::string> m;  // written as null when absent
    std::optional<std::string> param;
    std::optional<std::string> uri;  // already sanitised when the detection was built
    std::optional<std::string> full_uri;
    std::optional<std::string> remote_addr;
    std::optional<std::string> rid;
    std::optional<std::uint64_t> cnt;
    std::optional<std::string> payload;
    std::optional<std::string> full_payload;  // never written; shown only in the payload log
    std::optional<std::string> sid;
    std::optional<std::string> uid;
    std::optional<std::string> pattern;
    std::optional<AppSensorEventMeta> meta;

    // With a full payload: a copy whose `payload` is the full payload; otherwise nothing.
    EventPtr to_loggable() const override;
    Result<std::string, std::string> to_json() const override;
    Result<nlohmann::json, std::string> to_value() const override;
    // Hashes `sid`; the URI was sanitised before.
    void sanitize(std::string_view hmac_key) override;
};

}  // namespace zanthagent::events::appsensor

namespace zanthagent::json {

template <>
struct Record<events::appsensor::Header> {
    using T = events::appsensor::Header;
    static constexpr std::string_view name = "Header";
    static constexpr auto fields = std::make_tuple(required("n", &T::n), required("v", &T::v));
};

template <>
struct Record<events::appsensor::HeaderSize> {
    using T = events::appsensor::HeaderSize;
    static constexpr std::string_view name = "HeaderSize";
    static constexpr auto fields = std::make_tuple(required("n", &T::n), required("s", &T::s));
};

template <>
struct Record<events::appsensor::AppSensorEventMeta> {
    using T = events::appsensor::AppSensorEventMeta;
    static constexpr std::string_view name = "AppSensorEventMeta";
    static constexpr auto fields = std::make_tuple(
        optional("l", &T::l), optional("jpath", &T::jpath), optional("sz", &T::sz), optional("code", &T::code),
        optional("rows", &T::rows), optional("h", &T::h), optional("num_headers", &T::num_headers),
        optional("summary", &T::summary));
};

template <>
struct Record<events::appsensor::AppSensorEvent> {
    using T = events::appsensor::AppSensorEvent;
    static constexpr std::string_view name = "AppSensorEvent";
    static constexpr auto fields = std::make_tuple(
        required<events::FixedText>("event_type", &T::event_type), required("dp", &T::dp),
        null_when_absent(optional("m", &T::m)), optional("param", &T::param), optional("uri", &T::uri),
        optional("full_uri", &T::full_uri), optional("remote_addr", &T::remote_addr), optional("rid", &T::rid),
        optional("cnt", &T::cnt), optional("payload", &T::payload),
        never_written(optional("full_payload", &T::full_payload)), optional("sid", &T::sid),
        optional("uid", &T::uid), optional("pattern", &T::pattern), optional("meta", &T::meta));
};

}  // namespace zanthagent::json
