// One blocking request to the policies endpoint, for the self-test export.
#pragma once

#include <chrono>
#include <string>

#include "util/result.h"

namespace zanthagent::agent::policyloader {

struct SyncPoliciesRequest {
    std::string api_key;
    std::string policies_url;  // the policies endpoint, built by the caller
    std::string version_params;
};

// The time limit of the whole exchange, as for the background requests.
inline constexpr std::chrono::seconds kSyncPoliciesLimit{75};

// HEAD policies_url?version_params&last_id=0 on a private event loop of the
// calling thread. The body (empty) when the service answered 200, else a
// failure text.
Result<std::string, std::string> request_policies_sync(const SyncPoliciesRequest& request);

}  // namespace zanthagent::agent::policyloader
