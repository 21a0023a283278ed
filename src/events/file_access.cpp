/*
 * Builds and serialises the two file-access events. Each refuses to be written when its key path
 * is not UTF-8: LFIEvent checks `file_path`, LFIPathDiscoveryEvent checks `directory`, and the
 * field table is used only once that check passes. The path helpers also serve the header's
 * PathText writer, which replaces bad text instead of failing. LFIEvent queries the file system
 * once, in its constructor; later steps use the stored values.
 */
#include "events/file_access.h"

#include <system_error>

#include "util/str.h"

namespace zanthagent::events::file_access {

namespace {

// The check has to come first: PathText does not refuse a bad path but writes U+FFFD into it, so
// the error would go unnoticed in the output.
template <class T>
Result<std::string, std::string> checked_json(const T& record, const std::filesystem::path& strict) {
    if (!path_is_text(strict)) return Err{std::string(kInvalidPathText)};
    return record_to_json(record);
}

template <class T>
Result<nlohmann::json, std::string> checked_value(const T& record, const std::filesystem::path& strict) {
    if (!path_is_text(strict)) return Err{std::string(kInvalidPathText)};
    return record_to_value(record);
}

}  // namespace

bool path_is_text(const std::filesystem::path& p) {
    if constexpr (std::is_same_v<std::filesystem::path::value_type, char>) {
        return util::str::is_valid_utf8(p.native());
    } else {
        // Wide paths convert to UTF-8 unless they hold a lone surrogate.
        try {
            (void)p.u8string();
            return true;
        } catch (...) {
            return false;
        }
    }
}

std::string path_text(const std::filesystem::path& p) {
    if constexpr (std::is_same_v<std::filesystem::path::value_type, char>) {
        return util::str::to_utf8_lossy(p.native());
    } else {
        try {
            const auto u8 = p.u8string();
            // In C++20 u8string gives char8_t text, which does not convert to std::string, so it
            // is copied unit by unit.
            return std::string(u8.begin(), u8.end());
        } catch (...) {
            // These bytes are U+FFFD in UTF-8. The whole path becomes that one character, as a
            // failed conversion leaves no partial text.
            return "\xEF\xBF\xBD";
        }
    }
}

LFIEvent::LFIEvent(std::optional<std::string> remote_addr_, std::optional<std::string> rid_,
                   std::optional<std::string> sid_, std::optional<std::string> uid_, std::optional<std::string> uri_,
                   std::optional<std::string> full_uri_, std::optional<std::string> m_, bool blocked_,
                   std::string rule_id_, std::filesystem::path file_path_,
                   features::file_access::FileAccessModeInternal mode_,
                   features::file_access::DirectoryClassification dir_type_, std::optional<std::string> file_type_)
    : remote_addr(std::move(remote_addr_)),
      rid(std::move(rid_)),
      sid(std::move(sid_)),
      uid(std::move(uid_)),
      uri(std::move(uri_)),
      full_uri(std::move(full_uri_)),
      m(std::move(m_)),
      blocked(blocked_),
      rule_id(std::move(rule_id_)),
      file_path(std::move(file_path_)),
      mode(mode_),
      dir_type(dir_type_),
      file_type(std::move(file_type_)) {
    // A path holding a NUL names no file: the system would look up only the part before it.
    std::error_code ec;
    // Reads the member, since the parameter has been moved from. The NUL test runs first and skips
    // the lookup, so "a\0b" gives false even when "a" exists. Passing `ec` turns lookup errors
    // into false instead of an exception.
    file_exists = file_path.native().find('\0') == std::filesystem::path::string_type::npos &&
                  std::filesystem::exists(std::filesystem::status(file_path, ec)) && !ec;
}

Result<std::string, std::string> LFIEvent::to_json() const { return checked_json(*this, file_path); }

Result<nlohmann::json, std::string> LFIEvent::to_value() const { return checked_value(*this, file_path); }

void LFIEvent::sanitize(std::string_view hmac_key) {
    sanitizer::sanitize_session_id(sid, hmac_key);
    sanitizer::sanitize_uri_field(uri);
    sanitizer::sanitize_uri_field(full_uri);
}

LFIPathDiscoveryEvent::LFIPathDiscoveryEvent(features::file_access::FileAccessModeInternal mode_,
                                             std::filesystem::path directory_, std::filesystem::path file_name_,
                                             features::file_access::DirectoryClassification dir_type_)
    : mode(mode_), directory(std::move(directory_)), file_name(std::move(file_name_)), dir_type(dir_type_) {}

// Only `directory` is strict: a 0xFF byte there fails the write, while in `file_name` it comes out
// as U+FFFD.
Result<std::string, std::string> LFIPathDiscoveryEvent::to_json() const { return checked_json(*this, directory); }

Result<nlohmann::json, std::string> LFIPathDiscoveryEvent::to_value() const {
    return checked_value(*this, directory);
}

}  // namespace zanthagent::events::file_access
