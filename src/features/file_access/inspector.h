// The local-file-access feature state: the read and write rule trees of the policy, the remote
// addresses whose requests are never judged, and the switch that offers every absolute path to
// path discovery. Immutable once built except for that switch; checks run on host threads at once.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "agent/logging/logger_delegate.h"
#include "events/file_access.h"
#include "features/file_access/discovery_record.h"
#include "features/file_access/file_access_request.h"
#include "features/file_access/rule.h"
#include "features/file_access/rule_trie.h"
#include "policies/file_access.h"

namespace zanthagent::features::file_access {

// The outcome of checking one mode of a file open.
struct FileAccessApplyResults {
    std::string rule_id;  // "" when no rule matched
    FileAccessAction action = FileAccessAction::Ignore;
    FileAccessModeInternal mode = FileAccessModeInternal::Read;

    // The "lfi" event of this outcome; `uri` is the request's full URI without query values.
    std::unique_ptr<events::file_access::LFIEvent> to_event(FileAccessRequest request) const;

    bool operator==(const FileAccessApplyResults&) const = default;
};

// Zero, one or two outcomes (read before write), held without allocating.
class FileAccessApplyResultList {
public:
    void push_back(FileAccessApplyResults result) { items_[size_++] = std::move(result); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const FileAccessApplyResults& operator[](std::size_t i) const { return items_[i]; }
    const FileAccessApplyResults* begin() const { return items_.data(); }
    const FileAccessApplyResults* end() const { return items_.data() + size_; }

private:
    std::array<FileAccessApplyResults, 2> items_;
    std::size_t size_ = 0;
};

// The lookup of one path (as comparison components) in one rule tree.
FileAccessApplyResults get_matching_rule_helper(const FileAccessRuleTrie& trie, const FileAccessRequest& request,
                                                std::span<const std::string_view> path,
                                                FileAccessModeInternal mode);

class FileAccessInspector {
public:
    // Without policy: no rules, not enabled. `discovery` is where absolute paths go while
    // `send_discovery` is on.
    FileAccessInspector(std::optional<policies::file_access::FileAccessPolicy> policy,
                        std::optional<PathDiscoverySender> discovery, bool send_discovery,
                        agent::logging::Logger logger);

    FileAccessInspector(const FileAccessInspector&) = delete;
    FileAccessInspector& operator=(const FileAccessInspector&) = delete;

    // An absent list gives no tree; a present one, even empty, a tree.
    static std::optional<FileAccessRuleTrie> build_rules(
        const std::optional<std::vector<policies::file_access::FileAccessRule>>& rules,
        const agent::logging::LoggerDelegate& logger);

    // Judges a file open: nothing for a relative path (logged) or when not enabled or the remote
    // address is allowed; else one outcome per checked mode, read before write. Absolute paths
    // are offered to path discovery first, whatever the policy says.
    FileAccessApplyResultList apply(const FileAccessRequest& request) const;

    // Offers the path to path discovery without waiting, when the switch is on.
    void send_discovery(const FileAccessRequest& request, FileAccessModeInternal mode) const;

    bool enabled() const { return enabled_; }
    // The one value that changes after building: written by policy updates while checks run.
    bool send_discovery_enabled() const { return send_discovery_.load(std::memory_order_relaxed); }
    void set_send_discovery(bool on) const { send_discovery_.store(on, std::memory_order_relaxed); }

private:
    bool allowed_address(const std::optional<std::string>& remote_address) const;

    std::optional<FileAccessRuleTrie> read_rules_;
    std::optional<FileAccessRuleTrie> write_rules_;
    std::vector<std::string> ip_whitelist_;  // sorted
    // Offers only touch the queue's shared state, which is safe from any thread.
    mutable std::optional<PathDiscoverySender> discovery_;
    agent::logging::Logger logger_;
    bool enabled_ = false;
    mutable std::atomic<bool> send_discovery_;
};

}  // namespace zanthagent::features::file_access
