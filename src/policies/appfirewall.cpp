#include "policies/appfirewall.h"

#include <limits>

#include "policies/document.h"
#include "util/str.h"

namespace zanthagent::policies::appfirewall {

ParamMap lower_case_keys(const ParamMap& map) {
    ParamMap out;
    // `map` iterates in byte order of its keys: a later colliding key overwrites an earlier one.
    for (const auto& [key, locations] : map) out.insert_or_assign(util::str::to_lower_unicode(key), locations);
    return out;
}

std::uint64_t SizeSensor::limit_bytes() const {
    constexpr std::uint64_t kUnit = 1024;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    return limit > kMax / kUnit ? kMax : limit * kUnit;
}

Result<AppFirewallPolicy, std::string> decode(const nlohmann::json& value) {
    return read_document<AppFirewallPolicy>(value);
}

}  // namespace zanthagent::policies::appfirewall
