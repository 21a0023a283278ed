// The file-access events: a judged file open ("lfi") and a discovered directory
// ("lfi_path_discovery").
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "events/event.h"
#include "features/file_access/types.h"
#include "json/record.h"

namespace zanthagent::events::file_access {

enum class PathStyle : std::uint8_t { Windows = 0, Unix = 1 };

// The style of the paths this build sees.
#ifdef _WIN32
inline constexpr PathStyle kBuildPathStyle = PathStyle::Windows;
#else
inline constexpr PathStyle kBuildPathStyle = PathStyle::Unix;
#endif

// The writer error of a path that is not UTF-8 text.
inline constexpr std::string_view kInvalidPathText = "path contains invalid UTF-8 characters";

// Field kind of file-system paths: written as their text, each invalid UTF-8 sequence replaced
// by U+FFFD. Records that must refuse such a path check it with path_is_text before writing.
struct PathText {
    template <class W>
    static void write(W& w, const std::filesystem::path& p);
};
bool path_is_text(const std::filesystem::path& p);
std::string path_text(const std::filesystem::path& p);

class LFIEvent final : public Event {
public:
    static constexpr std::string_view kEventType = "lfi";

    std::string_view event_type = kEventType;
    std::optional<std::string> remote_addr;
    std::optional<std::string> rid;
    std::optional<std::string> sid;
    std::optional<std::string> uid;
    std::optional<std::string> uri;  // already sanitised by the feature
    std::optional<std::string> full_uri;
    std::optional<std::string> m;
    bool blocked = false;
    std::string rule_id;
    std::filesystem::path file_path;
    features::file_access::FileAccessModeInternal mode = features::file_access::FileAccessModeInternal::Read;
    features::file_access::DirectoryClassification dir_type = features::file_access::DirectoryClassification::Unknown;
    std::optional<std::string> file_type;
    PathStyle path_style = kBuildPathStyle;
    bool file_exists = false;

    LFIEvent() = default;
    // Stores the values as given; `file_exists` is whether the path's metadata can be read now
    // (following links), any error counting as not existing.
    LFIEvent(std::optional<std::string> remote_addr, std::optional<std::string> rid, std::optional<std::string> sid,
             std::optional<std::string> uid, std::optional<std::string> uri, std::optional<std::string> full_uri,
             std::optional<std::string> m, bool blocked, std::string rule_id, std::filesystem::path file_path,
             features::file_access::FileAccessModeInternal mode,
             features::file_access::DirectoryClassification dir_type, std::optional<std::string> file_type);

    // Fail with kInvalidPathText when `file_path` is not UTF-8.
    Result<std::string, std::string> to_json() const override;
    Result<nlohmann::json, std::string> to_value() const override;
    // Hashes `sid` and sanitises `uri` and `full_uri`, like every event that carries them.
    void sanitize(std::string_view hmac_key) override;
};

class LFIPathDiscoveryEvent final : public Event {
public:
    static constexpr std::string_view kEventType = "lfi_path_discovery";

    std::string_view event_type = kEventType;
    features::file_access::FileAccessModeInternal mode = features::file_access::FileAccessModeInternal::Read;
    std::filesystem::path directory;
    std::filesystem::path file_name;  // written even when not UTF-8, with U+FFFD replacements
    PathStyle path_style = kBuildPathStyle;
    features::file_access::DirectoryClassification dir_type = features::file_access::DirectoryClassification::Unknown;

    LFIPathDiscoveryEvent() = default;
    LFIPathDiscoveryEvent(features::file_access::FileAccessModeInternal mode, std::filesystem::path directory,
                          std::filesystem::path file_name, features::file_access::DirectoryClassification dir_type);

    // Fail with kInvalidPathText when `directory` is not UTF-8.
    Result<std::string, std::string> to_json() const override;
    Result<nlohmann::json, std::string> to_value() const override;
    void sanitize(std::string_view) override {}
};

template <class W>
void PathText::write(W& w, const std::filesystem::path& p) {
    if constexpr (std::is_same_v<std::filesystem::path::value_type, char>) {
        if (path_is_text(p)) {
            w.string(p.native());
            return;
        }
    }
    w.string(path_text(p));
}

}  // namespace zanthagent::events::file_access

namespace zanthagent::json {

template <>
struct Enum<events::file_access::PathStyle> {
    using P = events::file_access::PathStyle;
    static constexpr std::array variants = {Variant<P>{"Windows", P::Windows}, Variant<P>{"Unix", P::Unix}};
};

template <>
struct Record<events::file_access::LFIEvent> {
    using T = events::file_access::LFIEvent;
    using PathText = events::file_access::PathText;
    static constexpr std::string_view name = "LFIEvent";
    static constexpr auto fields = std::make_tuple(
        required<events::FixedText>("event_type", &T::event_type), optional("remote_addr", &T::remote_addr),
        optional("rid", &T::rid), optional("sid", &T::sid), optional("uid", &T::uid), optional("uri", &T::uri),
        optional("full_uri", &T::full_uri), optional("m", &T::m), required("blocked", &T::blocked),
        required("rule_id", &T::rule_id), required<PathText>("file_path", &T::file_path), required("mode", &T::mode),
        required("dir_type", &T::dir_type), optional("file_type", &T::file_type),
        required("path_style", &T::path_style), required("file_exists", &T::file_exists));
};

template <>
struct Record<events::file_access::LFIPathDiscoveryEvent> {
    using T = events::file_access::LFIPathDiscoveryEvent;
    using PathText = events::file_access::PathText;
    static constexpr std::string_view name = "LFIPathDiscoveryEvent";
    static constexpr auto fields = std::make_tuple(
        required<events::FixedText>("event_type", &T::event_type), required("mode", &T::mode),
        required<PathText>("directory", &T::directory), required<PathText>("file_name", &T::file_name),
        required("path_style", &T::path_style), required("dir_type", &T::dir_type));
};

}  // namespace zanthagent::json
