/*
 * Asks for policy sets, one request per pass of `run`, each carrying the last accepted id.
 * `request_once` reads the reply and `handle_rsp_status_code` judges it. A failure goes to
 * `back_off`, which sets the time before which later passes send nothing; a success resets the
 * interval and reaches the sink, even when nothing changed. The id, the interval and the next
 * request time are plain members without a lock, so passes must not overlap.
 */
#include "agent/policyloader/request_policies_task.h"

#include "agent/client/status.h"

namespace zanthagent::agent::policyloader {

namespace {
constexpr std::string_view kTarget = "zanthagent::agent::policyloader";
}  // namespace

RequestPoliciesTask::RequestPoliciesTask(client::agent_mgmt::AgentManagementServiceClient client,
                                         std::string version_params, std::uint64_t last_id, logging::Logger logger,
                                         bool demo, PolicyUpdateSink features, Clock clock)
    : client_(std::move(client)),
      version_params_(std::move(version_params)),
      last_id_(last_id),
      logger_(std::move(logger)),
      retry_interval_ms_(demo ? 1 : kRetryResetMs),
      features_(std::move(features)),
      demo_(demo),
      clock_(std::move(clock)) {}

// `last_id` moves only when a newer set is accepted; every failure leaves it, so the next request
// asks from the same point. With `last_id` 5, a received 7 yields the set and stores 7, 5 yields
// an absent value, and 4 is a failure.
Result<std::optional<policies::PoliciesDataUntyped>, std::string> RequestPoliciesTask::handle_rsp_status_code(
    std::uint16_t status, std::string_view body, std::uint64_t& last_id) {
    if (status == 200) {
        auto set = policies::parse_policies_response(body);
        if (!set) return Err{"Failed to decode policy from bytes: " + set.error().to_string()};
        if (!set->last_id) return Err{std::string("Policies response did not have a last_id field")};
        const std::uint64_t received = *set->last_id;
        if (received > last_id) {
            last_id = received;
            return std::optional<policies::PoliciesDataUntyped>(std::move(*set));
        }
        if (received == last_id) return std::optional<policies::PoliciesDataUntyped>();
        return Err{"Policies response last_id field " + std::to_string(received) + " was lower than current last_id " +
                   std::to_string(last_id)};
    }
    const std::string shown = client::status_display(status);
    if (status == 400) {
        auto message = policies::parse_policy_update_error(body);
        // A 400 whose body does not parse is reported as the decoding failure, and the status code
        // is then not in the text.
        if (!message) return Err{"Failed to decode policy update error message from bytes: " + message.error().to_string()};
        return Err{"Policies query returned status code " + shown + " with message '" + message->message + "'"};
    }
    return Err{"Policies query returned status code " + shown};
}

asio::awaitable<Result<std::optional<policies::PoliciesDataUntyped>, std::string>> RequestPoliciesTask::request_once(
    client::PendingResponse pending, async::TaskContext& context) {
    // The body is read within what remains of the request's time limit.
    const auto deadline = std::chrono::steady_clock::now() + kRequestLimit;
    auto response = co_await context.handle_response(std::move(pending), kRequestLimit, "policyloader");
    if (!response) co_return Err{"Error performing policies request: " + response.error().message};
    if (logger_->enabled(logging::Level::Debug)) {
        logger_->log(logging::Level::Debug, kTarget,
                     "Policy request received status code: " + client::status_display(response->status));
    }
    // The deadline was taken before the wait for the response: one that took 70 s to arrive leaves
    // the body about 5 s of the 75.
    auto body = co_await context.read_body(*response, deadline, "policyloader");
    if (!body) co_return Err{"Failed to read policies body: " + body.error().message};
    co_return handle_rsp_status_code(response->status, *body, last_id_);
}

// The step is added before the interval is used, so from the reset value of 15000 the first
// failure waits 30000 ms, the second 45000, and the seventh in a row reaches the ceiling of
// 120000. Demo mode stays at 1 ms.
void RequestPoliciesTask::back_off(const std::string& failure) {
    if (demo_) {
        retry_interval_ms_ = 1;
    } else if (retry_interval_ms_ >= kRetryCeilingMs) {
        retry_interval_ms_ = kRetryCeilingMs;
    } else {
        retry_interval_ms_ = std::min(retry_interval_ms_ + kRetryStepMs, kRetryCeilingMs);
    }
    next_request_at_ = clock_() + std::chrono::milliseconds(retry_interval_ms_);
    logger_->log(logging::Level::Error, kTarget,
                 "Failed to receive policies " + failure + ", retrying in " + std::to_string(retry_interval_ms_) + " ms");
}

asio::awaitable<async::TaskResult> RequestPoliciesTask::run(std::unique_ptr<async::TaskContext> context) {
    if (next_request_at_ && clock_() < *next_request_at_) {
        // Waits a short slice and ends the pass instead of sleeping through the whole back-off; a
        // later pass checks the clock again.
        co_return co_await context->timeout(kRecheck);
    }
    auto pending = client_.get_policies(version_params_, last_id_);
    if (!pending) {
        // Goes to the caller as an error with no back-off set, unlike a failed request, which is
        // logged and tried again.
        co_return Err{async::IoError{async::IoErrorKind::Other,
                                     "Failed to encode policy endpoint URI string: " + pending.error()}};
    }
    next_request_at_.reset();
    auto judged = co_await request_once(std::move(*pending), *context);
    if (!judged) {
        back_off(judged.error());
        co_return async::Unit{};
    }
    retry_interval_ms_ = demo_ ? 1 : kRetryResetMs;
    // `last_id_` has already advanced for a new set, so errors met applying it are only logged:
    // they start no back-off, and the next request carries the new id.
    for (const auto& error : features_(std::move(*judged))) {
        logger_->log(logging::Level::Error, kTarget, "Policy update error: " + error);
    }
    co_return async::Unit{};
}

}  // namespace zanthagent::agent::policyloader
