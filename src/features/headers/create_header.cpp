// One header value for one response, and the kind-by-kind production of a request's headers.
#include <cstddef>

#include "features/headers/headers.h"
#include "regex/lazy_regex.h"
#include "util/str.h"

namespace zanthagent::features::headers {
namespace {

// Anything outside the characters a header value may hold.
constexpr regex::LazyRegex VALUE_WHITELIST(R"([^\p{L}\w\d\-_ :/,;.'\*"%?@#=$])");

// Bytes are read as unsigned so that UTF-8 bytes from 0x80 up pass; as signed chars they would be
// negative and count as below 0x20.
bool has_control_character(std::string_view text) {
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) return true;
    }
    return false;
}

// The first path rule whose predicate matches the request decides; none when none does.
const policies::cspheaders::PathConfig* deciding_path_config(const std::vector<policies::cspheaders::PathConfig>& paths,
                                                             std::string_view method, std::string_view path) {
    if (paths.empty()) return nullptr;
    const std::string method_lower = util::str::to_lower_unicode(method);
    const std::string path_lower = util::str::to_lower_unicode(path);
    // An exact path is compared with the Unicode lower-casing, a prefix with the ASCII one. The
    // rule's own texts are compared as they stand, so they match only when already lower-case.
    const std::string path_lower_ascii = util::str::to_lower_ascii(path);
    for (const auto& config : paths) {
        const auto& p = config.paths;
        if (p.method && *p.method != "*" && *p.method != method_lower) continue;
        // One of the two path tests is enough, and a rule with neither matches no request. With
        // starts_with "/api", a request for "/API/users" is compared as "/api/users" and matches.
        const bool exact = p.exact && (*p.exact == "*" || *p.exact == path_lower);
        const bool starts = p.starts_with && (*p.starts_with == "*" || path_lower_ascii.starts_with(*p.starts_with));
        // The pointer leads into the caller's vector and holds only while that vector is left
        // unchanged.
        if (exact || starts) return &config;
    }
    return nullptr;
}

void sort_result(std::variant<NameValue, std::string> result, HeaderResults& out) {
    if (auto* header = std::get_if<NameValue>(&result)) {
        out.headers.push_back(std::move(*header));
    } else {
        out.errors.push_back(std::get<std::string>(std::move(result)));
    }
}

}  // namespace

std::variant<NameValue, std::string> create_header(std::string name, std::string_view value,
                                                   const std::optional<std::string>& report_uri,
                                                   const std::optional<std::string>& sid,
                                                   const std::optional<std::string>& rid,
                                                   std::optional<std::uint64_t> max_header_length) {
    const auto& whitelist = VALUE_WHITELIST.get();
    // Without a usable pattern the value is refused rather than let through untested.
    if (!whitelist) return "Header value invalid: " + std::string(value);
    // The pattern matches the characters that are not permitted, so a value passes only when
    // removing them changes nothing: "default-src 'self'" stays equal, while "a<b" becomes "ab"
    // and is refused.
    auto stripped = whitelist->replace_all(value, "");
    if (!stripped || *stripped != value) return "Header value invalid: " + std::string(value);

    std::string full(value);
    // An empty report-uri counts as none, and the two ids are then dropped as well.
    if (report_uri && !report_uri->empty()) {
        const std::size_t q = report_uri->find('?');
        const std::string_view uri(*report_uri);
        const std::string_view base = uri.substr(0, q);
        // The query keeps its "?", so an empty query means that the first id has to open one.
        // "/r?a=1" with sid "s" and rid "t" gives "/r?a=1&sid=s&rid=t"; "/r" without a sid gives
        // "/r?rid=t".
        std::string query(q == std::string_view::npos ? std::string_view() : uri.substr(q));
        if (sid) query += (query.empty() ? "?sid=" : "&sid=") + *sid;
        if (rid) query += (query.empty() ? "?rid=" : "&rid=") + *rid;
        full.append("; report-uri ").append(base).append(query);
        // The report-uri and the ids are not held to the allow-list, but a line break or another
        // control character would split or corrupt the response's header block.
        if (has_control_character(full)) return std::string("Header value invalid: control character in report-uri");
    }
    // The limit counts the bytes of the whole value, report-uri and ids included, but not the
    // name; a value of exactly that length passes.
    if (max_header_length && full.size() > *max_header_length) return std::string("Header was longer than max allowed");
    return NameValue{std::move(name), std::move(full)};
}

HeaderResults partition_header_results(const CspHeaders& set, std::string_view method, std::string_view path,
                                       const std::optional<std::string>& sid, const std::optional<std::string>& rid) {
    HeaderResults out;
    const auto* decided = deciding_path_config(set.paths, method, path);
    // An excluded path yields neither headers nor errors, since no value is built for it.
    if (decided && decided->mode == policies::cspheaders::PathConfigMode::Exclude) return out;
    const bool report_only = decided && decided->mode == policies::cspheaders::PathConfigMode::ReportOnly;
    for (const auto& header : set.headers) {
        auto result = create_header(header.name, header.value, header.report_uri, sid, rid, set.max_header_length);
        if (report_only) {
            // Only the name changes. Two headers of the set can then share this name, and
            // destructure_results keeps the later one.
            if (auto* produced = std::get_if<NameValue>(&result)) produced->first = "Content-Security-Policy-Report-Only";
        }
        sort_result(std::move(result), out);
    }
    return out;
}

HeaderResults partition_header_results(const ClickjackingHeaders& set, const std::optional<std::string>& sid,
                                       const std::optional<std::string>& rid) {
    HeaderResults out;
    for (const auto& header : set.headers) {
        sort_result(create_header(header.name, header.value, header.report_uri, sid, rid, set.max_header_length), out);
    }
    return out;
}

HeaderResults partition_header_results(const SecureHeaders& set) {
    HeaderResults out;
    for (const auto& header : set.headers) {
        // These headers take no report-uri, so only the allow-list and the length limit can refuse
        // one.
        sort_result(create_header(header.name, header.value, std::nullopt, std::nullopt, std::nullopt,
                                  set.max_header_length),
                    out);
    }
    return out;
}

std::pair<std::map<std::string, std::string>, Errors> destructure_results(HeaderResults results) {
    std::map<std::string, std::string> headers;
    // The last header of a name wins here, where a plain insert would keep the first. Keys compare
    // by exact case.
    for (auto& [name, value] : results.headers) headers.insert_or_assign(std::move(name), std::move(value));
    return {std::move(headers), std::move(results.errors)};
}

}  // namespace zanthagent::features::headers
