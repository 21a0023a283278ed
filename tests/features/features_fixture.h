// A feature set built as an agent builds it: real queues for events, discovered paths and
// diagnostics packages, a recording logger, and policy sets written as JSON.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "features/features.h"
#include "json/read.h"
#include "recording_logger.h"

namespace zanthagent::features::testing {

using Level = agent::logging::Level;

// The uuid bytes are fixed and read as 12345678-9abc-40de-8000-00000000000f. The key matches the
// one that FeatureSet gives its event sender.
inline config::model::internal::AgentConfig test_config() {
    config::model::internal::AgentConfig config;
    config.agent_uuid.bytes = {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0x40, 0xde, 0x80, 0, 0, 0, 0, 0, 0, 0x0f};
    config.applications.first.app_id = "app-1";
    config.applications.first.hmac_key = "key";
    config.endpoint_config.js_agent_url = "https://127.0.0.1:1/agent.js";
    return config;
}

// The policy set that a JSON text reads as.
inline policies::PoliciesDataUntyped policy_set(std::string_view text) {
    // Text that cannot be read fails the test with the text and the error in the message, but an
    // empty set is returned, so the caller runs on. The error is only asked for on failure,
    // because a gtest message is not evaluated when the check holds.
    auto set = json::from_slice<policies::PoliciesDataUntyped>(text);
    EXPECT_TRUE(set) << text << ": " << set.error().to_string();
    return set ? std::move(set).value() : policies::PoliciesDataUntyped{};
}

// Keeps the receiving ends of the queues whose sending ends Features was given, so whatever an
// update sends waits here until a take_ call drains it. Dereferencing reaches the Features itself.
class FeatureSet {
public:
    // push_enablements is passed on to NewPolicies and is off unless a test asks for it.
    explicit FeatureSet(config::model::internal::AgentConfig config = test_config(), bool push_enablements = false)
        : logger_(std::make_shared<zanthagent::testing::RecordingLogger>()) {
        // The queues take their sizes from the program's own constants, so they fill up in a test
        // just as they would in an agent.
        auto [event_sender, events] = agent::channel::bounded<events::EventPtr>(agent::eventsender::kEventQueueCapacity);
        auto [path_sender, paths] =
            agent::channel::bounded<states::PathDiscoveryRecord>(TaskSenders::kPathDiscoveryCapacity);
        auto [diagnostics_sender, packages] =
            agent::channel::bounded<states::DiagnosticsPackage>(TaskSenders::kDiagnosticsCapacity);
        events_ = std::move(events);
        paths_ = std::move(paths);
        packages_ = std::move(packages);
        features_ = Features::new_(
            config, logger_, NewPolicies::create(push_enablements),
            TaskSenders{std::move(path_sender), std::move(diagnostics_sender)},
            agent::eventsender::RefactoredEventSender(std::move(event_sender), "key", logger_));
    }

    Features& operator*() const { return *features_; }
    Features* operator->() const { return features_.get(); }
    const std::shared_ptr<Features>& shared() const { return features_; }

    // Applies one JSON policy set and returns the errors of the update; the caller decides whether
    // any were expected.
    Features::Errors update(std::string_view text) const { return features_->policies_updated(policy_set(text)); }

    // The compact JSON of every event sent since the last call.
    std::vector<std::string> take_events() {
        std::vector<std::string> texts;
        events::EventPtr event;
        // Does not wait: the loop ends at the first status other than Item, so events sent later
        // are left for the next call.
        while (events_.try_recv(event) == agent::channel::RecvStatus::Item) {
            auto text = event->to_json();
            // An event that cannot be written still takes a place in the list, so counts stay
            // right and a comparison shows the reason.
            texts.push_back(text ? *text : "unwritable: " + text.error());
        }
        return texts;
    }

    // The diagnostics packages queued since the last call.
    std::vector<states::DiagnosticsPackage> take_packages() {
        // Like take_events, empties the queue, so a second call returns only what was queued in
        // between.
        std::vector<states::DiagnosticsPackage> queued;
        while (auto package = packages_.try_recv()) queued.push_back(std::move(*package));
        return queued;
    }

    // The messages logged at `level` under `target`.
    std::vector<std::string> logged(Level level, std::string_view target = "zanthagent::features") const {
        std::vector<std::string> messages;
        for (const auto& record : logger_->records()) {
            // The target must match exactly; records of a nested target are left out. Messages
            // keep the logger's order.
            if (record.level == level && record.target == target) messages.push_back(record.message);
        }
        return messages;
    }

private:
    std::shared_ptr<zanthagent::testing::RecordingLogger> logger_;
    agent::channel::Receiver<events::EventPtr> events_;
    agent::channel::Receiver<states::PathDiscoveryRecord> paths_;
    agent::channel::Receiver<states::DiagnosticsPackage> packages_;
    // Declared last, so this reference is dropped first, while the receivers and the logger still
    // exist.
    std::shared_ptr<Features> features_;
};

// A directory removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir() {
        // The path is built from the seed and the running test's name, so an instance has to be
        // made inside a test, and one per test: a second would get the same path and empty it.
        path_ = std::filesystem::temp_directory_path() /
                ("zanth-features-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The name can repeat from run to run, so files left by a run that ended early are cleared
        // before the directory is made.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        // Keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace zanthagent::features::testing
