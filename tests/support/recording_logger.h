// A logger handle that keeps every record, for tests that check what was logged.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "agent/logging/logger_delegate.h"

namespace zanthagent::testing {

class RecordingLogger final : public agent::logging::LoggerDelegate {
public:
    struct Record {
        agent::logging::Level level;
        std::string target;
        std::string message;
    };

    explicit RecordingLogger(agent::logging::Level max = agent::logging::Level::Trace) : max_(max) {}

    bool enabled(agent::logging::Level level) const override { return level <= max_; }
    void log(agent::logging::Level level, std::string_view target, std::string_view message) const override {
        std::lock_guard lock(mu_);
        records_.push_back({level, std::string(target), std::string(message)});
    }
    void log_payload(std::string_view target, std::string_view message) const override {
        std::lock_guard lock(mu_);
        payloads_.push_back({agent::logging::Level::Info, std::string(target), std::string(message)});
    }
    std::string debug() const override { return "RecordingLogger"; }

    std::vector<Record> records() const {
        std::lock_guard lock(mu_);
        return records_;
    }
    std::vector<Record> payloads() const {
        std::lock_guard lock(mu_);
        return payloads_;
    }

private:
    agent::logging::Level max_;
    mutable std::mutex mu_;
    mutable std::vector<Record> records_;
    mutable std::vector<Record> payloads_;
};

}  // namespace zanthagent::testing
