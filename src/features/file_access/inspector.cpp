/*
 * Judges file opens against the policy's read and write rule trees and offers their paths to path
 * discovery. The constructor builds the trees and sorts the allowed addresses; after that, apply
 * does the work for each open: it rejects relative paths, offers the path to discovery, then looks
 * up each opened mode in its own tree. An outcome can later be turned into an event, which takes
 * its request data from the caller's request. Checks only read the trees and the address list, so
 * concurrent calls need no lock for them.
 */
#include "features/file_access/inspector.h"

#include <algorithm>

#include "events/sanitizer.h"
#include "features/file_access/path_anchor.h"

namespace zanthagent::features::file_access {

using agent::logging::Level;

// Takes the request by value because its texts are moved into the event. The mode comes from this
// outcome rather than from the request, so the two outcomes of a ReadWrite open give two events,
// one saying read and one saying write.
std::unique_ptr<events::file_access::LFIEvent> FileAccessApplyResults::to_event(FileAccessRequest request) const {
    // Has to be done before the next statement, which moves full_uri out of the request.
    auto uri = events::sanitizer::sanitize_uri(request.full_uri);
    return std::make_unique<events::file_access::LFIEvent>(
        std::move(request.remote_address), std::move(request.route_id), std::move(request.session_id),
        std::move(request.user_id), std::move(uri), std::move(request.full_uri), std::move(request.method),
        action == FileAccessAction::Block, rule_id, std::filesystem::path(request.file_path.original()), mode,
        request.dir_classification, std::nullopt);
}

// Copies the rule id, so the outcome does not depend on the tree afterwards. A matching rule whose
// action is Ignore still returns its own id, unlike the empty id of no match.
FileAccessApplyResults get_matching_rule_helper(const FileAccessRuleTrie& trie, const FileAccessRequest& request,
                                                std::span<const std::string_view> path,
                                                FileAccessModeInternal mode) {
    if (const FileAccessRuleInternal* rule = trie.find(path, request)) return {rule->rule_id, rule->action, mode};
    return {"", FileAccessAction::Ignore, mode};
}

FileAccessInspector::FileAccessInspector(std::optional<policies::file_access::FileAccessPolicy> policy,
                                         std::optional<PathDiscoverySender> discovery, bool send_discovery,
                                         agent::logging::Logger logger)
    : discovery_(std::move(discovery)), logger_(std::move(logger)), send_discovery_(send_discovery) {
    // Returning here leaves the inspector disabled and without trees, yet discovery still works
    // because its members are already set.
    if (!policy) return;
    enabled_ = policy->enabled;
    // A policy that is enabled but has no data still yields one Ignore outcome per mode from
    // apply.
    if (!policy->data) return;
    auto& data = *policy->data;
    // The logger parameter was moved from in the initialiser list, so the member has to be used
    // from here on.
    read_rules_ = build_rules(data.read_rules, *logger_);
    write_rules_ = build_rules(data.write_rules, *logger_);
    if (data.ip_whitelist) {
        ip_whitelist_ = std::move(*data.ip_whitelist);
        // allowed_address does a binary search, which needs this order.
        std::sort(ip_whitelist_.begin(), ip_whitelist_.end());
    }
}

std::optional<FileAccessRuleTrie> FileAccessInspector::build_rules(
    const std::optional<std::vector<policies::file_access::FileAccessRule>>& rules,
    const agent::logging::LoggerDelegate& logger) {
    if (!rules) return std::nullopt;
    FileAccessRuleTrie trie;
    for (const auto& policy_rule : *rules) {
        auto rule = FileAccessRuleInternal::from(policy_rule);
        // The level is tested first so that the rule's text is only built when it will be logged.
        // This must also come before the insert, which moves the rule away.
        if (logger.enabled(Level::Debug)) logger.log(Level::Debug, kLogTarget, "LFI inserting rule " + rule.debug());
        trie.insert(std::move(rule));
    }
    return trie;
}

bool FileAccessInspector::allowed_address(const std::optional<std::string>& remote_address) const {
    // A request without a remote address is never allowed by the list, so it goes on to the rules.
    return remote_address && std::binary_search(ip_whitelist_.begin(), ip_whitelist_.end(), *remote_address);
}

FileAccessApplyResultList FileAccessInspector::apply(const FileAccessRequest& request) const {
    FileAccessApplyResultList results;
    const auto& path = request.file_path;
    const auto components = path.components();
    // The test is made on the path as given; on POSIX that is the form the components come from.
    const bool absolute =
        path.style() == util::path::PathStyle::Posix ? anchor_count(components, path.style()) > 0 : path.is_absolute();
    if (!absolute) {
        logger_->log(Level::Warn, kLogTarget,
                     "File System protection: file path is not absolute, ignoring: " + request.file_path.debug());
        return results;
    }
    // ReadWrite passes both tests: it differs from Write and from Read, so both flags are set.
    const bool reads = request.mode != FileOpenMode::Write;
    const bool writes = request.mode != FileOpenMode::Read;
    // Offered before the enabled and address checks, so discovery also sees opens that the rules
    // will not judge.
    if (reads) send_discovery(request, FileAccessModeInternal::Read);
    if (writes) send_discovery(request, FileAccessModeInternal::Write);

    if (!enabled_ || allowed_address(request.remote_address)) return results;

    auto lookup = [&](const std::optional<FileAccessRuleTrie>& trie, FileAccessModeInternal mode) {
        // A missing tree still gives an outcome, so the number of results depends on the open mode
        // and not on which lists the policy has.
        if (!trie) return FileAccessApplyResults{"", FileAccessAction::Ignore, mode};
        return get_matching_rule_helper(*trie, request, components, mode);
    };
    // At most one push per mode, which is exactly the two places the result list has.
    if (reads) results.push_back(lookup(read_rules_, FileAccessModeInternal::Read));
    if (writes) results.push_back(lookup(write_rules_, FileAccessModeInternal::Write));
    return results;
}

void FileAccessInspector::send_discovery(const FileAccessRequest& request, FileAccessModeInternal mode) const {
    if (!send_discovery_enabled() || !discovery_) return;
    PathDiscoveryRecord record{request.file_path, request.dir_classification, mode};
    // A full queue loses this record and the open carries on. That is logged at debug level only,
    // while a closed queue is logged as an error on each offer.
    switch (discovery_->try_send(record)) {
        case agent::channel::SendStatus::Ok: return;
        case agent::channel::SendStatus::Full:
            if (logger_->enabled(Level::Debug)) {
                logger_->log(Level::Debug, kLogTarget,
                             "File access request channel full.  dropped: " + record.path.debug());
            }
            return;
        case agent::channel::SendStatus::Closed:
            logger_->log(Level::Error, kLogTarget,
                         "Failed to put file access request data on channel, channel disconnected.");
            return;
    }
}

}  // namespace zanthagent::features::file_access
