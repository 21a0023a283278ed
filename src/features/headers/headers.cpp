// Building the security-header state from the three header policies.
#include <algorithm>
#include <array>

#include "features/headers/headers.h"

namespace zanthagent::features::headers {
namespace {

constexpr std::array<std::string_view, 2> CSP_HEADER_NAMES = {"Content-Security-Policy",
                                                              "Content-Security-Policy-Report-Only"};
// The short name "csp" is accepted here too, because approve extends it first; "csp-report"
// extends to a name outside this list and is dropped.
constexpr std::array<std::string_view, 1> CLICKJACKING_HEADER_NAMES = {"content-security-policy"};
constexpr std::array<std::string_view, 6> SECURE_HEADER_NAMES = {
    "x-frame-options",        "strict-transport-security",         "x-xss-protection",
    "x-content-type-options", "x-permitted-cross-domain-policies", "x-download-options"};

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Texts of different length are unequal. Only ASCII letters are folded, so the result does not
// depend on the locale.
bool equals_ignore_ascii_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

// Keeps the headers whose (extended) name is in the list; one error text per dropped header.
template <class Header, std::size_t N>
std::vector<Header> approve(const std::optional<std::vector<Header>>& headers,
                            const std::array<std::string_view, N>& approved, Errors& errors) {
    std::vector<Header> kept;
    // A policy without a header list is not an error: it gives an empty set.
    if (!headers) return kept;
    for (Header header : *headers) {
        // Extension comes before the test, since the lists hold full names only. A name that needs
        // no extension keeps the policy's spelling, and an error text shows the extended name.
        if (auto extended = get_extended_name(header.name)) header.name = std::move(*extended);
        bool ok = false;
        for (auto name : approved) ok = ok || equals_ignore_ascii_case(header.name, name);
        if (ok) {
            kept.push_back(std::move(header));
        } else {
            errors.push_back("Header name not in approved headers: " + header.name);
        }
    }
    return kept;
}

}  // namespace

std::optional<std::string> get_extended_name(std::string_view name) {
    if (equals_ignore_ascii_case(name, "csp")) return std::string("Content-Security-Policy");
    if (equals_ignore_ascii_case(name, "csp-report")) return std::string("Content-Security-Policy-Report-Only");
    return std::nullopt;
}

CspHeaders CspHeaders::new_(std::optional<std::uint64_t> max_header_length,
                            const policies::cspheaders::CspHeadersPolicy& policy) {
    CspHeaders set;
    set.max_header_length = max_header_length;
    set.headers = approve(policy.headers, CSP_HEADER_NAMES, set.errors);
    // Without path rules the list stays empty, no rule decides, and the headers go out for every
    // method and path.
    if (policy.paths_config) set.paths = *policy.paths_config;
    return set;
}

std::pair<Headers, Errors> Headers::with_new_policies(
    const std::optional<policies::cspheaders::CspHeadersPolicy>& csp,
    const std::optional<policies::clickjacking::ClickjackingPolicy>& clickjacking,
    const std::optional<policies::secure_headers::SecureHeadersPolicy>& secure) const {
    // The work is done on a copy, so threads reading the current state see no change. A policy
    // that is not given leaves its kind as it was; one given without headers empties it.
    Headers next = *this;
    Errors errors;
    if (csp) {
        next.csp_ = CspHeaders::new_(max_header_length_, *csp);
        // This assignment replaces the whole error list, so it has to come before the two approve
        // calls below, which append to it. The clear leaves the stored state without errors, as a
        // moved-from vector has no specified content.
        errors = std::move(next.csp_->errors);
        next.csp_->errors.clear();
    }
    if (clickjacking) {
        next.clickjacking_ =
            ClickjackingHeaders{max_header_length_, approve(clickjacking->headers, CLICKJACKING_HEADER_NAMES, errors)};
    }
    if (secure) {
        next.secure_ = SecureHeaders{max_header_length_, approve(secure->headers, SECURE_HEADER_NAMES, errors)};
    }
    return {std::move(next), std::move(errors)};
}

bool Headers::has_headers() const {
    // A kind whose headers were all dropped at approval counts as having none; path rules play no
    // part here.
    return (csp_ && !csp_->headers.empty()) || (clickjacking_ && !clickjacking_->headers.empty()) ||
           (secure_ && !secure_->headers.empty());
}

}  // namespace zanthagent::features::headers
