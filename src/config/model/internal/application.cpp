/*
 * Converts one application of the resolved document into the form the agent uses. Most settings
 * carry over unchanged; the work lies in choosing the HMAC key bytes, where a key that isn't valid
 * hex falls back to its plain text instead of causing an error.
 */
#include "config/model/internal/application.h"

#include <utility>

#include "json/error.h"
#include "util/result.h"

namespace zanthagent::config::model::internal {

namespace {

constexpr std::string_view kTarget = "zanthagent::config::model::internal";

// Value 0-15 of a hex digit in either case, or -1 for any other character.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "Invalid character 'c' at position i": the whole character that starts at byte i (the key is
// text), escaped as a debug rendering escapes it so that the message stays on one line.
std::string invalid_character(std::string_view text, std::size_t i) {
    // Unsigned, so that bytes from 0x80 up compare correctly with the UTF-8 lead-byte limits;
    // 0xC3, for instance, starts a two-byte character.
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 1;
    std::string out = "Invalid character '";
    json::append_debug_escaped(out, text.substr(i, length), '\'');
    out += "' at position ";
    out += std::to_string(i);
    return out;
}

// Two digits make one byte: "4a6F" gives 74 and 111, the text "Jo". Empty text succeeds with an
// empty result.
Result<std::string, std::string> decode_hex(std::string_view text) {
    if (text.size() % 2 != 0) return Err{std::string("Odd number of digits")};
    std::string out;
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        for (std::size_t j = i; j < i + 2; ++j) {
            // Everything before the first bad byte was a one-byte hex digit, so j is at the start
            // of a character, as `invalid_character` expects.
            if (hex_digit(text[j]) < 0) return Err{invalid_character(text, j)};
        }
        out.push_back(static_cast<char>(hex_digit(text[i]) * 16 + hex_digit(text[i + 1])));
    }
    return out;
}

std::string key_bytes(const api::v2::ConfigApplicationApiV2& app, AgentType agent_type,
                      const agent::logging::Logger& logger) {
    using agent::logging::Level;
    if (!app.hmac_key) {
        logger->log(Level::Info, kTarget, "HMAC key set to default");
        return app.app_id;
    }
    // Other agent types use the key's text as it stands, even when it looks like hex.
    if (agent_type != AgentType::Jvm) return *app.hmac_key;
    auto decoded = decode_hex(*app.hmac_key);
    if (decoded) return std::move(decoded).value();
    if (logger->enabled(Level::Debug)) {
        logger->log(Level::Debug, kTarget,
                    "Failed to decode the HMAC key as hex, will treat the key as a normal string: " + decoded.error());
    }
    return *app.hmac_key;
}

}  // namespace

Application Application::from_config_app_api(api::v2::ConfigApplicationApiV2 app, AgentType agent_type,
                                              const agent::logging::Logger& logger) {
    Application out;
    // Must come before the moves below, since `key_bytes` reads `app_id` when no key is
    // configured.
    out.hmac_key = key_bytes(app, agent_type, logger);
    out.allow_log_payloads = app.allow_log_payloads;
    out.allow_payloads = app.allow_payloads;
    out.api_key = std::move(app.api_key);
    out.app_id = std::move(app.app_id);
    out.enable_json_body_inspection = app.enable_json_body_inspection;
    out.log_file_access = app.log_file_access;
    out.max_header_size = app.max_header_size;
    out.password_hmac_key = std::move(app.password_hmac_key);
    out.reverse_proxy = app.reverse_proxy;
    out.reverse_proxy_ip_address_header = std::move(app.reverse_proxy_ip_address_header);
    out.session_identifiers = std::move(app.session_identifiers);
    return out;
}

}  // namespace zanthagent::config::model::internal
