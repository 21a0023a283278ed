/*
 * Turns environment variables into typed documents, and documents into JSON, from one table of
 * keys per document type. read_env_document strips the prefix, lower-cases the rest, finds the row
 * with that key and hands the value to read_value, which picks the parser by the member's type.
 * The first failure ends the read and no partly filled document is returned. Names without a row
 * are passed over in silence.
 */
#include "config/model/api/v2/env_documents.h"

#include <limits>
#include <tuple>
#include <type_traits>

#include "config/model/internal/log_level.h"
#include "json/error.h"
#include "util/str.h"

namespace zanthagent::config::model::api::v2 {

namespace {

using util::error::ZanthError;

// One table row: a key and the optional member it fills. M differs from row to row, which is why
// the tables are tuples walked with std::apply and not arrays.
template <class Doc, class M>
struct EnvField {
    // In lower case, since it is compared with the lower-cased variable name; a capital here would
    // never match.
    std::string_view key;
    std::optional<M> Doc::*member;
};

template <class Doc, class M>
constexpr EnvField<Doc, M> field(std::string_view key, std::optional<M> Doc::*member) {
    return {key, member};
}

template <class Doc>
struct EnvTable;

template <>
struct EnvTable<ConfigApiV2Env> {
    using E = ConfigApiV2Env;
    static constexpr auto fields = std::make_tuple(
        field("api_url", &E::api_url), field("cache_dir", &E::cache_dir), field("demo_mode", &E::demo_mode),
        field("enabled", &E::enabled), field("host_identifier", &E::host_identifier),
        field("input_url", &E::input_url), field("instrument", &E::instrument),
        field("js_agent_api_url", &E::js_agent_api_url), field("js_agent_url", &E::js_agent_url),
        field("log_destination", &E::log_destination), field("log_dir", &E::log_dir),
        field("log_enabled", &E::log_enabled), field("log_file_max_size_mb", &E::log_file_max_size_mb),
        field("log_filename", &E::log_filename), field("log_level", &E::log_level),
        field("max_routes", &E::max_routes), field("preload_policy_filename", &E::preload_policy_filename),
        field("preload_policy_file_dir", &E::preload_policy_file_dir), field("proxy_host", &E::proxy_host),
        field("proxy_password", &E::proxy_password), field("proxy_port", &E::proxy_port),
        field("proxy_username", &E::proxy_username), field("push_enablements", &E::push_enablements),
        field("send_events", &E::send_events), field("update_policy", &E::update_policy),
        field("iis_url_rewrite", &E::iis_url_rewrite), field("inspect_multipart_posts", &E::inspect_multipart_posts),
        field("enable_event_sources", &E::enable_event_sources),
        field("package_tracker_interval_ms", &E::package_tracker_interval_ms),
        field("servlet_filter_diag", &E::servlet_filter_diag),
        field("servlet_partial_pages", &E::servlet_partial_pages),
        field("tomcat_specific_redirects", &E::tomcat_specific_redirects),
        field("enable_policy_polling", &E::enable_policy_polling),
        field("enable_event_manager", &E::enable_event_manager),
        field("max_event_batch_size", &E::max_event_batch_size), field("server_header_off", &E::server_header_off));
};

template <>
struct EnvTable<ConfigApiV2LegacyEnv> {
    using E = ConfigApiV2LegacyEnv;
    // With the legacy prefix, agent_ is part of the key: once ZANTH_ is removed,
    // ZANTH_AGENT_LOG_FILE_SIZE gives agent_log_file_size and matches, whereas ZANTH_AGENT_API_URL
    // gives agent_api_url and matches no row here.
    static constexpr auto fields = std::make_tuple(
        field("demomode", &E::demomode), field("agent_log_file_size", &E::agent_log_file_size),
        field("api_url", &E::api_url), field("event_size_batch_limit", &E::event_size_batch_limit),
        field("jvmagent_servlet_filter_diag", &E::jvmagent_servlet_filter_diag));
};

template <>
struct EnvTable<ConfigApplicationApiV2Env> {
    using E = ConfigApplicationApiV2Env;
    static constexpr auto fields = std::make_tuple(
        field("allow_log_payloads", &E::allow_log_payloads), field("allow_payloads", &E::allow_payloads),
        field("api_key", &E::api_key), field("app_id", &E::app_id),
        field("enable_json_body_inspection", &E::enable_json_body_inspection), field("hmac_key", &E::hmac_key),
        field("log_file_access", &E::log_file_access), field("max_header_size", &E::max_header_size),
        field("password_hmac_key", &E::password_hmac_key), field("reverse_proxy", &E::reverse_proxy),
        field("reverse_proxy_ip_address_header", &E::reverse_proxy_ip_address_header));
};

template <>
struct EnvTable<ConfigApplicationApiV2LegacyEnv> {
    using E = ConfigApplicationApiV2LegacyEnv;
    static constexpr auto fields = std::make_tuple(
        field("agent_inspect_json_posts", &E::agent_inspect_json_posts), field("hmac_key", &E::hmac_key),
        field("max_http_header_size", &E::max_http_header_size), field("password_hmac_key", &E::password_hmac_key));
};

// An unsigned decimal with an optional "+" in front; the failure reason, or none.
template <class U>
std::optional<std::string_view> parse_unsigned(std::string_view text, U& out) {
    std::string_view digits = text;
    // Only one sign is dropped: +80 reads as 80, while ++80 and -1 fail on a character that is not
    // a digit.
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return "cannot parse integer from empty string";
    std::uint64_t v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return "invalid digit found in string";
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked after each digit, so v is within the limit of U before the next multiplication
        // and cannot wrap for the 16-bit and 32-bit types used here. With 16 bits, 65536 is still
        // fine at 6553 and fails on the last digit. 99999x counts as too large, because the x is
        // never reached.
        if (v > std::numeric_limits<U>::max()) return "number too large to fit in target type";
    }
    out = static_cast<U>(v);
    return std::nullopt;
}

// Reads one value into `out`; an error text on failure.
template <class M>
std::optional<std::string> read_value(std::string_view value, std::string_view label, std::optional<M>& out) {
    if constexpr (std::is_same_v<M, std::string>) {
        // Taken as it is: an empty value gives a set, empty text, whereas an empty value for a
        // number is an error.
        out.emplace(value);
        return std::nullopt;
    } else if constexpr (std::is_same_v<M, std::uint16_t> || std::is_same_v<M, std::uint32_t>) {
        M n{};
        if (auto reason = parse_unsigned(value, n)) {
            // label lacks the prefix but keeps its case: abc under MAX_ROUTES gives "invalid digit
            // found in string while parsing value 'abc' provided by MAX_ROUTES".
            std::string msg(*reason);
            msg += " while parsing value '";
            msg += value;
            msg += "' provided by ";
            msg += label;
            return msg;
        }
        out = n;
        return std::nullopt;
    } else if constexpr (std::is_same_v<M, agent::logging::Level>) {
        using Kind = json::EnumKind<agent::logging::Level>;
        auto level = Kind::from_name(value);
        // This text is made from the value alone; unlike a number's error, it does not get the
        // variable's name.
        if (!level) return Kind::unknown_message(value);
        out = *level;
        return std::nullopt;
    } else {
        // Stops the build for a member type that has no parser, bool included; a new type needs
        // its own branch above.
        static_assert(std::is_same_v<M, internal::LogDestination>);
        auto d = internal::read_env_log_destination(value);
        if (!d) return std::move(d.error());
        out = *d;
        return std::nullopt;
    }
}

template <class Doc>
Result<Doc, ZanthError> read_env_document(std::string_view prefix, std::span<const EnvVar> vars) {
    constexpr auto& fields = EnvTable<Doc>::fields;
    constexpr std::size_t kCount = std::tuple_size_v<std::remove_cvref_t<decltype(fields)>>;
    Doc doc;
    bool seen[kCount] = {};
    for (const EnvVar& var : vars) {
        const std::string_view value = var.second;
        std::string_view label = var.first;
        // The prefix must match in case; only the rest of the name may vary. An empty prefix is
        // refused because every name starts with it and removing it shortens nothing, so the loop
        // below would never end.
        if (prefix.empty() || !label.starts_with(prefix)) continue;
        while (label.starts_with(prefix)) label.remove_prefix(prefix.size());
        if (label.empty()) continue;
        const std::string key = util::str::to_lower_unicode(label);
        std::optional<std::string> failure;
        bool matched = false;
        std::size_t index = 0;
        std::apply(
            [&](const auto&... f) {
                (([&] {
                     // Counted before the early return, and the comma fold runs from left to
                     // right, so i is the row's position even after rows that do not match. A
                     // return leaves this row only; the fold still visits the others.
                     const std::size_t i = index++;
                     if (matched || f.key != key) return;
                     matched = true;
                     if (seen[i]) {
                         // Names that differ only in case after the prefix meet here:
                         // ZANTH_AGENT_API_URL and ZANTH_AGENT_api_url both give api_url, so the
                         // later one is an error and its value is not read.
                         failure = json::msg::duplicate_field(f.key);
                         return;
                     }
                     seen[i] = true;
                     failure = read_value(value, label, doc.*(f.member));
                 }()),
                 ...);
            },
            fields);
        if (failure) return Err{ZanthError(std::move(*failure))};
    }
    return doc;
}

template <class Doc>
nlohmann::json write_env_document(const Doc& doc) {
    nlohmann::json out = nlohmann::json::object();
    std::apply(
        [&](const auto&... f) {
            (([&] {
                 const auto& m = doc.*(f.member);
                 // Indexing creates the key with a null value before the member is looked at, so
                 // an unset member appears as null and is not left out.
                 auto& slot = out[std::string(f.key)];
                 if (!m) return;
                 using M = typename std::remove_cvref_t<decltype(m)>::value_type;
                 if constexpr (std::is_same_v<M, agent::logging::Level>) {
                     slot = std::string(agent::logging::level_name(*m));
                 } else if constexpr (std::is_same_v<M, internal::LogDestination>) {
                     slot = std::string(internal::display_name(*m));
                 } else {
                     slot = *m;
                 }
             }()),
             ...);
        },
        EnvTable<Doc>::fields);
    return out;
}

}  // namespace

// The public readers only choose the document type; the tables and templates stay private to this
// source.
Result<ConfigApiV2Env, ZanthError> read_agent_env(std::string_view prefix, std::span<const EnvVar> vars) {
    return read_env_document<ConfigApiV2Env>(prefix, vars);
}

Result<ConfigApiV2LegacyEnv, ZanthError> read_agent_legacy_env(std::string_view prefix, std::span<const EnvVar> vars) {
    return read_env_document<ConfigApiV2LegacyEnv>(prefix, vars);
}

Result<ConfigApplicationApiV2Env, ZanthError> read_app_env(std::string_view prefix, std::span<const EnvVar> vars) {
    return read_env_document<ConfigApplicationApiV2Env>(prefix, vars);
}

Result<ConfigApplicationApiV2LegacyEnv, ZanthError> read_app_legacy_env(std::string_view prefix,
                                                                         std::span<const EnvVar> vars) {
    return read_env_document<ConfigApplicationApiV2LegacyEnv>(prefix, vars);
}

nlohmann::json write_agent_env_document(const ConfigApiV2Env& env) { return write_env_document(env); }

nlohmann::json write_app_env_document(const ConfigApplicationApiV2Env& env) { return write_env_document(env); }

}  // namespace zanthagent::config::model::api::v2
