// Which part of an offending value may travel with a detection (`payload`, at most 2048
// characters) and which may go to the payload log (`full_payload`): the application's two
// permissions, the policy's two switches and its four per-parameter lists.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "appfirewall/detection_point.h"
#include "policies/appfirewall.h"

namespace zanthagent::appfirewall::payloads_redactor {

inline constexpr std::size_t kMaxPayloadChars = 2048;
inline constexpr std::size_t kMaxValueChars = 100000;

using ParamMap = policies::appfirewall::ParamMap;
using Span = std::pair<std::size_t, std::size_t>;

struct RedactedPayloads {
    std::optional<std::string> payload;
    std::optional<std::string> full_payload;
    // Only ever true or absent.
    std::optional<bool> payload_truncated;
};

// Whether a payload may be used under one switch and one pair of lists: the blacklist forbids a
// (lower-cased) name for "*" or the location's name, and a present whitelist allows only what it
// names the same way. Location names compare exactly.
bool allow_payload(bool enabled, const std::optional<ParamMap>& blacklist, const std::optional<ParamMap>& whitelist,
                   ParamLocation location, std::string_view name);

class PayloadsRedactor {
public:
    // Nothing is ever sent or logged.
    PayloadsRedactor() = default;
    PayloadsRedactor(const std::optional<policies::appfirewall::Payloads>& payloads, bool allow_payloads,
                     bool allow_log_payloads);

    // Payloads of a pattern finding. Only a value with both a name and a location gets any; the
    // payload is a window of at most 2048 characters around the match span (byte offsets).
    RedactedPayloads get_payloads(std::optional<std::string_view> name, std::optional<ParamLocation> location,
                                  std::string_view value, std::optional<Span> span) const;
    // Payloads of an application exception: no list applies.
    RedactedPayloads get_exception_payloads(std::string_view text) const;

private:
    std::optional<ParamMap> send_blacklist_;
    std::optional<ParamMap> send_whitelist_;
    std::optional<ParamMap> log_blacklist_;
    std::optional<ParamMap> log_whitelist_;
    bool allow_payloads_ = false;
    bool allow_log_payloads_ = false;
    bool send_payloads_ = false;
    bool log_payloads_ = false;
};

}  // namespace zanthagent::appfirewall::payloads_redactor
