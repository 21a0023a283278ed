// The policy loader: a background task that keeps asking the
// agent-management service for the latest policy set, hands new sets to the
// feature set and backs off after failures.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/async/task.h"
#include "agent/client/agent_mgmt.h"
#include "agent/logging/logger_delegate.h"
#include "policies/policies_data_untyped.h"
#include "util/result.h"

namespace zanthagent::agent::policyloader {

// Where accepted policy sets go (the feature set's policies_updated): an
// absent set means "did not change". Answers the error texts met applying it.
using PolicyUpdateSink = std::function<std::vector<std::string>(std::optional<policies::PoliciesDataUntyped>)>;

// The monotonic clock the back-off is measured on.
using Clock = std::function<std::chrono::steady_clock::time_point()>;

class RequestPoliciesTask final : public async::ClientTask {
public:
    static constexpr std::uint64_t kRetryResetMs = 15000;
    static constexpr std::uint64_t kRetryStepMs = 15000;
    static constexpr std::uint64_t kRetryCeilingMs = 120000;
    static constexpr std::chrono::milliseconds kRecheck{100};
    static constexpr std::chrono::seconds kRequestLimit{75};

    RequestPoliciesTask(client::agent_mgmt::AgentManagementServiceClient client, std::string version_params,
                        std::uint64_t last_id, logging::Logger logger, bool demo, PolicyUpdateSink features,
                        Clock clock = [] { return std::chrono::steady_clock::now(); });

    // One pass: waits while a back-off runs, else one request. Fails only when
    // the request cannot be formed.
    asio::awaitable<async::TaskResult> run(std::unique_ptr<async::TaskContext> context) override;

    // The judgement of a response: a new set (and `last_id` advanced), "no
    // change" (absent), or a failure text.
    static Result<std::optional<policies::PoliciesDataUntyped>, std::string> handle_rsp_status_code(
        std::uint16_t status, std::string_view body, std::uint64_t& last_id);

    std::uint64_t last_id() const { return last_id_; }
    std::uint64_t retry_interval_ms() const { return retry_interval_ms_; }

private:
    // The response of one request, judged.
    asio::awaitable<Result<std::optional<policies::PoliciesDataUntyped>, std::string>> request_once(
        client::PendingResponse pending, async::TaskContext& context);
    void back_off(const std::string& failure);

    client::agent_mgmt::AgentManagementServiceClient client_;
    std::string version_params_;
    std::uint64_t last_id_;
    logging::Logger logger_;
    std::optional<std::chrono::steady_clock::time_point> next_request_at_;
    std::uint64_t retry_interval_ms_;
    PolicyUpdateSink features_;
    bool demo_;
    Clock clock_;
};

}  // namespace zanthagent::agent::policyloader
