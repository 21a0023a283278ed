// A route of the protected application, as the host discovers it.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/record.h"
#include "util/str.h"

namespace zanthagent::features::routes::routes {

// A new enumerator needs a case in debug_name and an entry in the Enum table below; without the
// case it would be logged as "Unknown".
enum class ParamType { Unknown, Integer, Float, String, Boolean, Char, Object };

// Unknown, Integer, ... Object: how log lines name a type (documents use the lower-case names).
std::string_view debug_name(ParamType type);

struct ParamInfo {
    std::string name;
    ParamType param_type = ParamType::Unknown;
    std::optional<std::string> pattern;
    // Three states: true, false, or not stated by the host.
    std::optional<bool> required;
};

// Method and URI are normalised only on the way in through the Record below; a RouteInfo filled in
// directly by code keeps whatever it was given. The id and the route hash are both computed from
// these stored values, so "GET /a/" and "get /a" count as the same method and URI only after
// reading.
struct RouteInfo {
    std::string method;  // ASCII lower-cased when read
    std::string uri;     // cleaned when read: see clean_uri
    std::vector<ParamInfo> path_params;
    std::vector<ParamInfo> request_params;
    std::optional<std::vector<std::string>> legacy_params;
    std::optional<std::string> destination;
    std::optional<std::string> view;
    std::optional<std::string> handler_method;
    std::optional<std::vector<std::string>> request_content_type;
    // Held as a plain JSON value, so its shape is not checked against a type here.
    std::optional<nlohmann::json> metadata;
    std::optional<std::string> legacy_rid;

    // White space trimmed at both ends, then every trailing "/" removed except a first character:
    // " /a/b// " -> "/a/b", "//" -> "/".
    static std::string clean_uri(std::string_view uri);
};

// Reads the "uri" key through RouteInfo::clean_uri.
struct CleanUri {
    static constexpr std::string_view expected = "a string";
    template <class R>
    static bool read(R& r, std::string& out) {
        std::string_view v;
        // A value that is not a string fails the read and leaves out unchanged.
        if (!r.read_str(v, expected)) return false;
        // The cleaned text is an owned string, so the field does not depend on how long the
        // reader's view stays valid.
        out = RouteInfo::clean_uri(v);
        return true;
    }
    // Writes the stored text as it is; cleaning happens only on reading.
    static void write(json::Writer& w, const std::string& v) { w.string(v); }
};

}  // namespace zanthagent::features::routes::routes

namespace zanthagent::json {
template <>
struct Enum<features::routes::routes::ParamType> {
    using P = features::routes::routes::ParamType;
    // Lower-case document names, separate from the capitalised ones of debug_name: Integer is
    // "integer" in a document and "Integer" in a log line.
    static constexpr std::array variants = {
        Variant<P>{"unknown", P::Unknown}, Variant<P>{"integer", P::Integer}, Variant<P>{"float", P::Float},
        Variant<P>{"string", P::String},   Variant<P>{"boolean", P::Boolean}, Variant<P>{"char", P::Char},
        Variant<P>{"object", P::Object}};
};

template <>
struct Record<features::routes::routes::ParamInfo> {
    using P = features::routes::routes::ParamInfo;
    static constexpr std::string_view name = "ParamInfo";
    // The type is stored under the key "type", although the member is called param_type.
    static constexpr auto fields =
        std::make_tuple(required("name", &P::name), named(defaulted("type", &P::param_type), "param_type"),
                        optional("pattern", &P::pattern), optional("required", &P::required));
};

template <>
struct Record<features::routes::routes::RouteInfo> {
    using R = features::routes::routes::RouteInfo;
    static constexpr std::string_view name = "RouteInfo";
    // The converters on method and uri do the normalising: "GET" is stored as "get" and " /a/b// "
    // as "/a/b". Removing either one would let different spellings of one route get different ids
    // and hashes, so the route would be reported more than once.
    static constexpr auto fields = std::make_tuple(
        required<util::str::ToLowerAscii>("method", &R::method),
        required<features::routes::routes::CleanUri>("uri", &R::uri), required("path_params", &R::path_params),
        required("request_params", &R::request_params), optional("legacy_params", &R::legacy_params),
        optional("destination", &R::destination), optional("view", &R::view),
        optional("handler_method", &R::handler_method), optional("request_content_type", &R::request_content_type),
        optional("metadata", &R::metadata), optional("legacy_rid", &R::legacy_rid));
};
}  // namespace zanthagent::json
