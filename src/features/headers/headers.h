// The security-header feature: which content-security-policy, clickjacking and secure headers to
// add to an HTML response. A Headers state is built when the header policies change (names
// extended and approved) and is read by any number of host threads; each response asks it for the
// header values with the report-uri of that request.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "policies/clickjacking.h"
#include "policies/cspheaders.h"
#include "policies/secure_headers.h"

namespace zanthagent::features::headers {

using Errors = std::vector<std::string>;
// One produced header: (name, value).
using NameValue = std::pair<std::string, std::string>;
// The produced headers and the error texts of one header kind, both in header order.
struct HeaderResults {
    std::vector<NameValue> headers;
    Errors errors;
};

// "csp" and "csp-report" (any ASCII case) in full; nothing for any other name.
std::optional<std::string> get_extended_name(std::string_view name);

// One header value for one request: the allow-list test, the report-uri with the session and route
// ids, the length limit. Either (name, value) or an error text.
std::variant<NameValue, std::string> create_header(std::string name, std::string_view value,
                                                   const std::optional<std::string>& report_uri,
                                                   const std::optional<std::string>& sid,
                                                   const std::optional<std::string>& rid,
                                                   std::optional<std::uint64_t> max_header_length);

struct CspHeaders {
    std::optional<std::uint64_t> max_header_length;
    std::vector<policies::cspheaders::Header> headers;
    std::vector<policies::cspheaders::PathConfig> paths;
    // Approval errors, moved out by Headers::with_new_policies.
    Errors errors;

    static CspHeaders new_(std::optional<std::uint64_t> max_header_length,
                           const policies::cspheaders::CspHeadersPolicy& policy);
};

struct ClickjackingHeaders {
    std::optional<std::uint64_t> max_header_length;
    std::vector<policies::cspheaders::Header> headers;
};

struct SecureHeaders {
    std::optional<std::uint64_t> max_header_length;
    std::vector<policies::secure_headers::Header> headers;
};

HeaderResults partition_header_results(const CspHeaders& set, std::string_view method, std::string_view path,
                                       const std::optional<std::string>& sid, const std::optional<std::string>& rid);
HeaderResults partition_header_results(const ClickjackingHeaders& set, const std::optional<std::string>& sid,
                                       const std::optional<std::string>& rid);
HeaderResults partition_header_results(const SecureHeaders& set);

// The successes keyed by name (a later header of a name replaces an earlier one) and the errors.
std::pair<std::map<std::string, std::string>, Errors> destructure_results(HeaderResults results);

class Headers {
public:
    static Headers new_(std::optional<std::uint64_t> max_header_length) {
        Headers headers;
        headers.max_header_length_ = max_header_length;
        return headers;
    }
    // The new state with each given policy in place of the previous one, and the error texts
    // (content-security-policy first, then clickjacking, then secure headers).
    std::pair<Headers, Errors> with_new_policies(
        const std::optional<policies::cspheaders::CspHeadersPolicy>& csp,
        const std::optional<policies::clickjacking::ClickjackingPolicy>& clickjacking,
        const std::optional<policies::secure_headers::SecureHeadersPolicy>& secure) const;

    // Whether one of the three kinds is present and holds a header.
    bool has_headers() const;

    const std::optional<std::uint64_t>& max_header_length() const { return max_header_length_; }
    const std::optional<CspHeaders>& csp() const { return csp_; }
    const std::optional<ClickjackingHeaders>& clickjacking() const { return clickjacking_; }
    const std::optional<SecureHeaders>& secure_headers() const { return secure_; }

private:
    std::optional<std::uint64_t> max_header_length_;
    std::optional<CspHeaders> csp_;
    std::optional<ClickjackingHeaders> clickjacking_;
    std::optional<SecureHeaders> secure_;
};

}  // namespace zanthagent::features::headers
